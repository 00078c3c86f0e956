/*
 * Turns what a surface needs into a compiled shader program. The surface's state and its optional
 * stage become a bit key, the key becomes a program name, and the name is looked up in the program
 * manager or registered there first. A stage with its own program name goes to the manager on each
 * call, while the shared variants pass through a per-key cache that also records failure. The
 * particle names and the shader-or-texture lookup stand apart from this path.
 */
#include "classes/vantor/renderer/common_program.h"

#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_feature_set.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_stages.h"
#include "classes/vantor/renderer/texture_loader.h"

#include <cstdio>

namespace {

constexpr const char* kCommonVertexFile = "common.vert";
constexpr const char* kCommonFragmentFile = "common.frag";

// A slot counts as filled as soon as it has a file name, even while its texture pointer is still
// null, so the key does not depend on loading.
bool has(const ShaderTextureSlot& slot) {
    return !slot.fileName.empty() || slot.texture != nullptr;
}

// Gives false without a stage, which lets CommonFeatureKey ask before it has tested the stage
// pointer.
bool normalMapped(const CommonFeatureInputs& in) {
    return in.stage != nullptr && in.surfaceNormalsAndTangents && has(in.stage->normal) && !in.lightOffDebug;
}

std::uint32_t stageBits(const ShaderStage& stage) {
    using F = ShaderFeatureSet;
    std::uint32_t key = 0;
    if (has(stage.emission))
        key |= F::kEmission;
    if (stage.uniformCount > 0)
        key |= F::kUniformParams;
    // Texture mode with an empty slot sets kSpecularShininess but not kSpecular; mode kNone also
    // sets just the shininess bit, and other modes set neither.
    if (stage.specularMode == SpecularMode::kTexture && has(stage.specular))
        key |= F::kSpecular;
    if (stage.specularMode == SpecularMode::kTexture || stage.specularMode == SpecularMode::kNone)
        key |= F::kSpecularShininess;
    if (has(stage.occlusion))
        key |= F::kOcclusion;
    if (has(stage.maskPbr))
        key |= F::kMaskPbr;
    if (stage.flags & stage_flag::kPlayerColours)
        key |= F::kSettingColors;
    return key;
}

// A key of 0x1a on base "ShaderCommon" gives "ShaderCommon_1a". The longest suffix is an
// underscore and eight digits, which fits the 16 characters with its terminator.
std::string hexName(const std::string& base, std::uint32_t key) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%x", key);
    return base + suffix;
}

} // namespace

std::uint32_t CommonFeatureKey(const CommonFeatureInputs& in) {
    using F = ShaderFeatureSet;
    const bool normalMap = normalMapped(in);
    std::uint32_t key = 0;
    // Normal mapping wins over the detail texture: with both present the key carries
    // kNormalMapping and no kDetail.
    if (in.detailTexture && !normalMap)
        key |= F::kDetail;
    if (in.blendTexture)
        key |= F::kBlend;
    if (in.textureTransform)
        key |= F::kUvTransformation;
    if (in.stageColour)
        key |= F::kColor;
    if (in.fogOff)
        key |= F::kWithoutFog;
    if (normalMap)
        key |= F::kNormalMapping;
    if (in.entityFeatureFlag)
        key |= F::kLandscape;
    // The stage can set this same bit through its uniform count, so either source is enough and
    // having both changes nothing.
    if (in.surfaceFlags & surface_flag::kObjectParameters)
        key |= F::kUniformParams;
    if (in.stage != nullptr)
        key |= stageBits(*in.stage);
    return key;
}

std::string CommonProgramName(std::uint32_t key, const ShaderStage* stage) {
    if (stage != nullptr && !stage->programName.empty())
        return hexName(stage->programName, key);
    return hexName(kShaderCommon, key);
}

namespace {

// Registers the name once and then fetches it. The key is part of the name, so a recipe found
// under it already has the matching feature defines. An entry without a GL program behind it is
// returned as null, so callers need one test.
ShaderProgram* buildVariant(const std::string& name, std::uint32_t key, const std::string& stageDefines) {
    ShaderProgramManager& manager = GetShaderProgramManager();
    if (!manager.HasProgram(name) && !manager.HasRecipe(name)) {
        std::string defines = manager.CommonDefines() + stageDefines;
        ShaderFeatureSet(key).AppendDefines(defines);
        manager.RegisterProgram(name, kCommonVertexFile, kCommonFragmentFile, manager.VersionLine(), defines, false);
    }
    ShaderProgram* program = manager.GetProgram(name);
    return program != nullptr && program->program != nullptr ? program : nullptr;
}

} // namespace

ShaderProgram* r_GetCommonProgram(std::uint32_t key, const ShaderStage* stage) {
    // The cache is indexed by the key alone and cannot tell two stages apart, so a stage with its
    // own name and defines must bypass it.
    if (stage != nullptr && !stage->programName.empty())
        return buildVariant(CommonProgramName(key, stage), key, stage->programDefines);
    ShaderFeatureCache& cache = GetShaderProgramManager().FeatureCache();
    const FeatureSlot& slot = cache.Get(key);
    if (slot.state == FeatureSlotState::Built)
        return slot.program;
    if (slot.state == FeatureSlotState::Failed)
        return nullptr;
    // Reached when the key's slot is neither Built nor Failed; the result is stored either way, so
    // the next call for this key ends at one of the two tests above.
    ShaderProgram* program = buildVariant(CommonProgramName(key, nullptr), key, "");
    if (program != nullptr)
        cache.SetBuilt(key, program);
    else
        cache.SetFailed(key);
    return program;
}

// The two fade bits and the transform choose one of eight names. For example, the alpha bit alone
// with a non-identity transform gives kShaderParticleUVFadeAlpha.
const char* ParticleProgramName(std::uint32_t flags, bool identityTransform) {
    const bool alpha = (flags & surface_flag::kParticleFadeAlpha) != 0;
    const bool rgb = (flags & surface_flag::kParticleFadeRgb) != 0;
    if (identityTransform) {
        if (alpha && rgb)
            return kShaderParticleFadeAlphaRgb;
        if (alpha)
            return kShaderParticleFadeAlpha;
        return rgb ? kShaderParticleFadeRgb : kShaderParticle;
    }
    if (alpha && rgb)
        return kShaderParticleUVFadeAlphaRgb;
    if (alpha)
        return kShaderParticleUVFadeAlpha;
    return rgb ? kShaderParticleUVFadeRgb : kShaderParticleUV;
}

ShaderRef r_RegisterShaderOrTexture(const std::string& name, std::uint32_t textureFlags) {
    if (name.empty() || !GetRenderLayerState().ready)
        return ShaderRef();
    // Handle 0 means no shader has this name, and only then is it loaded as a texture. The
    // reference keeps the texture generation so that r_RefreshShaderRef can tell when it is stale.
    if (const std::int32_t handle = r_RegisterShader(name, textureFlags); handle != 0)
        return ShaderRef::shader(handle);
    return ShaderRef::texture(r_LoadTexture(name, textureFlags), r_TextureGeneration());
}

void r_RefreshShaderRef(ShaderRef& ref, const std::string& name) {
    // The repeated lookup uses the default texture flags and tries shaders first again, so a stale
    // texture reference may come back as a shader.
    if (ref.isTexture() && !ref.isCurrentTexture(r_TextureGeneration()))
        ref = r_RegisterShaderOrTexture(name);
}
