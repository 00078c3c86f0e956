#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {
class GLProgram;
}
struct RenderClientState;
struct RenderView;

// Sets an engine program's built-in time uniforms from the client's clock;
// the surface drawing installs it. Without one the time uniforms are left
// as they are.
using EngineTimeUniformsHook = void (*)(engine::GLProgram& program);
void SetEngineTimeUniformsHook(EngineTimeUniformsHook hook);

// One program of the game's 3-D drawing with the locations of the game's
// attributes and uniforms (-1 where the program lacks them or where there is
// no program). The records belong to the program manager and live as long
// as it does, so callers may keep pointers to them; a record whose build
// failed or whose program was removed has no program and every location -1.
// Member names are the GLSL names, so a reader finds them in the sources.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Takes one reference to the program (null allowed), releasing the one
    // held before, and binds the locations anew.
    void Reset(engine::GLProgram* newProgram);

    // Fills the locations from the current program; -1 for all without one.
    void BindLocations();

    // Uploads the per-frame uniforms (time, matrices when asked, fog, eye,
    // weapon ranges, light, shadows) once after each MarkAllDirty.
    void SetFrameUniforms(bool withMatrices);

    // Sets "u_gamma" to (v, v, v): `withPbrMask` for programs that sample a
    // PBR mask, `plain` for the others. Makes the program current.
    void SetGamma(float plain, float withPbrMask);

    // Whether the program samples a PBR mask (and so takes the other gamma).
    bool HasPbrMask() const;

    engine::GLProgram* program = nullptr; // one reference held

    std::int32_t a_position = -1;
    std::int32_t a_texCoord = -1;
    std::int32_t a_normal = -1;
    std::int32_t a_tangent = -1;
    std::int32_t a_binormal = -1;

    std::int32_t u_snow = -1;
    std::int32_t u_texture = -1;
    std::int32_t u_texture1 = -1;
    std::int32_t u_texture2 = -1;
    std::int32_t u_texture3 = -1;
    std::int32_t u_texture4 = -1;
    std::int32_t u_texture_layer_ids_size = -1;
    std::int32_t u_texture_layer_ids = -1;
    std::int32_t u_layers_color = -1;
    std::int32_t u_layers_base_color = -1;
    std::int32_t u_layers_shininess = -1;
    std::int32_t u_texture_layer_blend = -1;
    std::int32_t u_texture_atlas = -1;
    std::int32_t u_texture_atlas_normal = -1;
    std::int32_t u_texture_atlas_pbr_mask = -1;
    std::int32_t u_texture_layers = -1;
    std::int32_t u_texture_layers_n = -1;
    std::int32_t u_texture_layers_pbr_mask = -1;
    std::int32_t u_layersUV = -1;
    std::int32_t u_layersDetail = -1;
    std::int32_t u_gamma = -1;
    std::int32_t u_color = -1;
    std::int32_t u_colors = -1;
    std::int32_t u_color_mask = -1;
    std::int32_t u_colors_pbr = -1;
    std::int32_t u_colors_emission = -1;
    std::int32_t u_texCoordMod = -1;
    std::int32_t u_fog_color = -1;
    std::int32_t u_eye_view = -1;
    std::int32_t u_eye = -1;
    std::int32_t u_camera = -1;
    std::int32_t u_weapon_range = -1;
    std::int32_t u_fog_distance_squared = -1;
    std::int32_t u_Detail = -1;
    std::int32_t u_DetailUV = -1;
    std::int32_t u_DetailFactor = -1;
    std::int32_t u_Blend = -1;
    std::int32_t u_light_direction = -1;
    std::int32_t u_light_position = -1;
    std::int32_t u_light_color = -1;
    std::int32_t u_light_ambient = -1;
    std::int32_t u_params = -1;
    std::int32_t u_emissionTex = -1;
    std::int32_t u_emissionScale = -1;
    std::int32_t u_specularTex = -1;
    std::int32_t u_specularShininess = -1;
    std::int32_t u_occlusionTex = -1;
    std::int32_t u_maskPbrTex = -1;
    std::int32_t u_normalTex = -1;
    std::int32_t u_matrix_normal = -1;
    std::int32_t u_matrix_model = -1;
    std::int32_t EN_MVPMatrix = -1;
    std::int32_t u_matrix_light_space = -1;
    std::int32_t u_shadow_map = -1;
    std::int32_t u_matrix_light_space_low = -1;
    std::int32_t u_shadow_map_low = -1;
    std::int32_t u_texel_size = -1;
    std::int32_t u_shadow_bias = -1;
    std::int32_t u_texel_size_low = -1;
    std::int32_t u_shadow_bias_low = -1;
    std::int32_t u_shadow_map_discard = -1;
    std::int32_t u_start_time_s = -1;

    bool frameUniformsStale = false;

    // The attribute and uniform names with their members, in lookup order.
    struct LocationName {
        const char* name;
        std::int32_t ShaderProgram::*member;
    };
    static const LocationName kAttributeNames[];
    static const std::size_t kAttributeCount;
    static const LocationName kUniformNames[];
    static const std::size_t kUniformCount;

private:
    void SetFrameMatrices();
    void SetFogUniforms(const RenderView& view, const RenderClientState& client);
    void SetWeaponRange(const RenderClientState& client);
    void SetLightUniforms(const RenderView& view, const RenderClientState& client);
    void SetShadowUniforms(const RenderView& view);
};
