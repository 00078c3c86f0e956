/*
 * Holds one GL program together with the locations the drawing code needs, and uploads the values
 * that stay the same for a whole frame. Reset swaps the program, looks up the locations through
 * two name tables and marks the frame values stale. SetFrameUniforms then sends them at the next
 * use, reading the current view and the client state, and clears the mark until it is set again.
 * Gamma is separate and is sent whenever SetGamma is called. Both upload paths make the program
 * current first, because GL writes uniforms to the current program.
 */
#include "classes/vantor/renderer/shader_program.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

#include <iterator>

namespace {

// Weapon ranges are compared squared and scaled down, to stay well inside
// single precision on the GPU.
constexpr float kRangeScale = 0.001f;
// The second and fourth range only draw a ring beyond this distance.
constexpr float kMinOuterRange = 200.0f;

// The hook lives in a function-local static, so it exists whenever it is first asked for, even
// during static initialisation. It is null until one is installed.
EngineTimeUniformsHook& timeUniformsHook() {
    static EngineTimeUniformsHook hook = nullptr;
    return hook;
}

// A range of 300 becomes 300 * 300 * 0.001 = 90. A shader comparing against it has to scale its
// squared distance in the same way.
float scaledSquare(float range) {
    return range * range * kRangeScale;
}

} // namespace

const ShaderProgram::LocationName ShaderProgram::kAttributeNames[] = {
    {"a_position", &ShaderProgram::a_position}, {"a_texCoord", &ShaderProgram::a_texCoord},
    {"a_normal", &ShaderProgram::a_normal},     {"a_tangent", &ShaderProgram::a_tangent},
    {"a_binormal", &ShaderProgram::a_binormal},
};
const std::size_t ShaderProgram::kAttributeCount = std::size(kAttributeNames);

// A new uniform needs both a member in the class and a row here; without the row its location
// stays -1. The count below follows the table by itself.
const ShaderProgram::LocationName ShaderProgram::kUniformNames[] = {
    {"u_snow", &ShaderProgram::u_snow},
    {"u_texture", &ShaderProgram::u_texture},
    {"u_texture1", &ShaderProgram::u_texture1},
    {"u_texture2", &ShaderProgram::u_texture2},
    {"u_texture3", &ShaderProgram::u_texture3},
    {"u_texture4", &ShaderProgram::u_texture4},
    {"u_texture_layer_ids_size", &ShaderProgram::u_texture_layer_ids_size},
    {"u_texture_layer_ids", &ShaderProgram::u_texture_layer_ids},
    {"u_layers_color", &ShaderProgram::u_layers_color},
    {"u_layers_base_color", &ShaderProgram::u_layers_base_color},
    {"u_layers_shininess", &ShaderProgram::u_layers_shininess},
    {"u_texture_layer_blend", &ShaderProgram::u_texture_layer_blend},
    {"u_texture_atlas", &ShaderProgram::u_texture_atlas},
    {"u_texture_atlas_normal", &ShaderProgram::u_texture_atlas_normal},
    {"u_texture_atlas_pbr_mask", &ShaderProgram::u_texture_atlas_pbr_mask},
    {"u_texture_layers", &ShaderProgram::u_texture_layers},
    {"u_texture_layers_n", &ShaderProgram::u_texture_layers_n},
    {"u_texture_layers_pbr_mask", &ShaderProgram::u_texture_layers_pbr_mask},
    {"u_layersUV", &ShaderProgram::u_layersUV},
    {"u_layersDetail", &ShaderProgram::u_layersDetail},
    {"u_gamma", &ShaderProgram::u_gamma},
    {"u_color", &ShaderProgram::u_color},
    {"u_colors", &ShaderProgram::u_colors},
    {"u_color_mask", &ShaderProgram::u_color_mask},
    {"u_colors_pbr", &ShaderProgram::u_colors_pbr},
    {"u_colors_emission", &ShaderProgram::u_colors_emission},
    {"u_texCoordMod", &ShaderProgram::u_texCoordMod},
    {"u_fog_color", &ShaderProgram::u_fog_color},
    {"u_eye_view", &ShaderProgram::u_eye_view},
    {"u_eye", &ShaderProgram::u_eye},
    {"u_camera", &ShaderProgram::u_camera},
    {"u_weapon_range", &ShaderProgram::u_weapon_range},
    {"u_fog_distance_squared", &ShaderProgram::u_fog_distance_squared},
    {"u_Detail", &ShaderProgram::u_Detail},
    {"u_DetailUV", &ShaderProgram::u_DetailUV},
    {"u_DetailFactor", &ShaderProgram::u_DetailFactor},
    {"u_Blend", &ShaderProgram::u_Blend},
    {"u_light_direction", &ShaderProgram::u_light_direction},
    {"u_light_position", &ShaderProgram::u_light_position},
    {"u_light_color", &ShaderProgram::u_light_color},
    {"u_light_ambient", &ShaderProgram::u_light_ambient},
    {"u_params", &ShaderProgram::u_params},
    {"u_emissionTex", &ShaderProgram::u_emissionTex},
    {"u_emissionScale", &ShaderProgram::u_emissionScale},
    {"u_specularTex", &ShaderProgram::u_specularTex},
    {"u_specularShininess", &ShaderProgram::u_specularShininess},
    {"u_occlusionTex", &ShaderProgram::u_occlusionTex},
    {"u_maskPbrTex", &ShaderProgram::u_maskPbrTex},
    {"u_normalTex", &ShaderProgram::u_normalTex},
    {"u_matrix_normal", &ShaderProgram::u_matrix_normal},
    {"u_matrix_model", &ShaderProgram::u_matrix_model},
    {"EN_MVPMatrix", &ShaderProgram::EN_MVPMatrix},
    {"u_matrix_light_space", &ShaderProgram::u_matrix_light_space},
    {"u_shadow_map", &ShaderProgram::u_shadow_map},
    {"u_matrix_light_space_low", &ShaderProgram::u_matrix_light_space_low},
    {"u_shadow_map_low", &ShaderProgram::u_shadow_map_low},
    {"u_texel_size", &ShaderProgram::u_texel_size},
    {"u_shadow_bias", &ShaderProgram::u_shadow_bias},
    {"u_texel_size_low", &ShaderProgram::u_texel_size_low},
    {"u_shadow_bias_low", &ShaderProgram::u_shadow_bias_low},
    {"u_shadow_map_discard", &ShaderProgram::u_shadow_map_discard},
    {"u_start_time_s", &ShaderProgram::u_start_time_s},
};
const std::size_t ShaderProgram::kUniformCount = std::size(kUniformNames);

// Passing null removes the hook, and later frame uploads then skip the time uniforms.
void SetEngineTimeUniformsHook(EngineTimeUniformsHook hook) {
    timeUniformsHook() = hook;
}

ShaderProgram::~ShaderProgram() {
    if (program != nullptr)
        program->release();
}

// The new program is retained before the old one is released. If both are the same object and this
// record holds its last reference, the other order would destroy it before it is taken again.
void ShaderProgram::Reset(engine::GLProgram* newProgram) {
    if (newProgram != nullptr)
        newProgram->retain();
    if (program != nullptr)
        program->release();
    program = newProgram;
    // Locations belong to one linked program, so those of the previous program must not outlive
    // the swap.
    BindLocations();
    // A program made in the middle of a frame has none of the frame's values
    // yet; it takes them at its first use instead of drawing unlit until the
    // next frame marks every program.
    frameUniformsStale = program != nullptr;
}

void ShaderProgram::BindLocations() {
    // Name 0 stands for no program here. GL is then not asked at all and each table member gets
    // -1, the same value GL returns for a name that is not active in the program.
    const GLuint name = program != nullptr ? program->getProgram() : 0;
    for (std::size_t i = 0; i < kAttributeCount; ++i)
        this->*kAttributeNames[i].member = name != 0 ? glGetAttribLocation(name, kAttributeNames[i].name) : -1;
    for (std::size_t i = 0; i < kUniformCount; ++i)
        this->*kUniformNames[i].member = name != 0 ? glGetUniformLocation(name, kUniformNames[i].name) : -1;
}

// One location is enough: the mask may come as a single texture, an atlas or a layer texture, and
// a uniform the linked program does not use has location -1.
bool ShaderProgram::HasPbrMask() const {
    return u_maskPbrTex != -1 || u_texture_atlas_pbr_mask != -1 || u_texture_layers_pbr_mask != -1;
}

void ShaderProgram::SetGamma(float plain, float withPbrMask) {
    // Leaving here also leaves the current program unchanged, so callers can't count on this one
    // being bound afterwards.
    if (u_gamma == -1 || program == nullptr)
        return;
    engine::GLStateCache::useProgram(program->getProgram());
    const float value = HasPbrMask() ? withPbrMask : plain;
    const float values[3] = {value, value, value};
    // The GL call is made only when cacheUniformValue returns true for these three floats.
    if (program->cacheUniformValue(u_gamma, values, sizeof values))
        glUniform3f(u_gamma, value, value, value);
}

void ShaderProgram::SetFrameUniforms(bool withMatrices) {
    // Only the first call after the mark does any work, so that call's withMatrices decides for
    // the frame: a later call with true sends no matrices until the record is marked again. A
    // record without a program returns here with its mark untouched.
    if (!frameUniformsStale || program == nullptr)
        return;
    engine::GLStateCache::useProgram(program->getProgram());
    if (timeUniformsHook() != nullptr)
        timeUniformsHook()(*program);
    if (withMatrices)
        SetFrameMatrices();
    const RenderView& view = GetRenderLayerState().currentView;
    const RenderClientState& client = GetRenderClientState();
    SetFogUniforms(view, client);
    program->setUniformVec3Array(u_eye_view, &view.eyeView.x, 1);
    program->setUniformVec3Array(u_eye, &view.eyePosition.x, 1);
    program->setUniformVec3Array(u_camera, &view.cameraPosition.x, 1);
    SetWeaponRange(client);
    SetLightUniforms(view, client);
    // With shadows off the shadow uniforms keep whatever values they had.
    if (!client.shadowsOff)
        SetShadowUniforms(view);
    frameUniformsStale = false;
}

void ShaderProgram::SetFrameMatrices() {
    using engine::GLProgram;
    // Each matrix is sent only if the program's usage bits ask for it. The model-view is the
    // identity, so the projection alone serves as the model-view-projection.
    if ((program->getUsage() & GLProgram::USAGE_MV_MATRIX) != 0)
        program->setUniformMat4Array(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MV_MATRIX),
                                     engine::Mat4::IDENTITY.m, 1);
    if ((program->getUsage() & GLProgram::USAGE_MVP_MATRIX) != 0)
        program->setUniformMat4Array(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
                                     engine::Director::getInstance()->getProjectionMatrix(0).m, 1);
}

void ShaderProgram::SetFogUniforms(const RenderView& view, const RenderClientState& client) {
    // Squared distances of {1, 4, 9} are sent as {18, 18, 18}.
    if (client.debugFlag(RenderDebugFlag::ScreenshotMapMatrix)) {
        // The map screenshot looks from far above: push the fog out of it.
        const float far = 2.0f * view.fogDistancesSquared[2];
        const float distances[3] = {far, far, far};
        program->setUniformVec3Array(u_fog_distance_squared, distances, 1);
    } else {
        program->setUniformVec3Array(u_fog_distance_squared, view.fogDistancesSquared, 1);
    }
    program->setUniformVec3Array(u_fog_color, view.fogColour, 1);
}

void ShaderProgram::SetWeaponRange(const RenderClientState& client) {
    // Zeros are uploaded too when the rings are hidden; otherwise the rings of an earlier frame
    // would stay in the program.
    float ranges[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (client.showAttackRadius && !client.freeCameraOn && !client.debugFlag(RenderDebugFlag::ScreenshotMapMatrix)) {
        const auto& r = client.weaponRanges;
        ranges[0] = scaledSquare(r[0]);
        // The comparison is strict: a range of exactly 200 sends 0, while 300 sends 90. The first
        // and third ranges have no such limit.
        ranges[1] = r[1] > kMinOuterRange ? scaledSquare(r[1]) : 0.0f;
        ranges[2] = scaledSquare(r[2]);
        ranges[3] = r[3] > kMinOuterRange ? scaledSquare(r[3]) : 0.0f;
    }
    program->setUniformVec4Array(u_weapon_range, ranges, 1);
    // This second upload replaces the ranges sent just above, so it has to come after them. A
    // worldViewRadius of 1000 gives 500 * 500 * 0.001 = 250.
    if (client.debugFlag(RenderDebugFlag::LightMatrix) || client.debugFlag(RenderDebugFlag::LightLowMatrix)) {
        // The light-matrix views ring the view radius instead.
        const float viewRing[4] = {scaledSquare(client.worldViewRadius / 2.0f), 0.0f, 0.0f, 0.0f};
        program->setUniformVec4Array(u_weapon_range, viewRing, 1);
    }
}

void ShaderProgram::SetLightUniforms(const RenderView& view, const RenderClientState& client) {
    // Without lighting only the direction and position are left out; colour and ambient are still
    // sent.
    if (!client.lightingDisabled) {
        program->setUniformVec3Array(u_light_direction, &view.lightDirection.x, 1);
        program->setUniformVec3Array(u_light_position, &view.lightPosition.x, 1);
    }
    program->setUniformVec3Array(u_light_color, &view.lightColour.x, 1);
    program->setUniformFloat(u_light_ambient, view.lightAmbient);
}

void ShaderProgram::SetShadowUniforms(const RenderView& view) {
    // The "_low" uniforms take the view's far values: matrix, texel size and bias belong together
    // and must come from the same map.
    program->setUniformMat4Array(u_matrix_light_space, view.lightSpaceMatrix.m, 1);
    program->setUniformMat4Array(u_matrix_light_space_low, view.farLightSpaceMatrix.m, 1);
    program->setUniformVec2Array(u_texel_size, view.texelSize, 1);
    program->setUniformFloat(u_shadow_bias, view.shadowBias);
    program->setUniformVec2Array(u_texel_size_low, view.farTexelSize, 1);
    program->setUniformFloat(u_shadow_bias_low, view.farShadowBias);
}
