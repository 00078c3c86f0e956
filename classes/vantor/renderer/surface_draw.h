#pragma once

#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/surface_context.h"

#include <cstdint>
#include <vector>

class ShaderProgram;
struct RenderEntity;

// Drawing one surface in the current pass: the colour pass with the stages
// of its shader script or a bare texture, the shadow pass and the depth
// pre-pass; one indexed draw call per instance, with the per-instance
// uniforms and the occlusion query of each. Main thread, GL current.

// The program the pass draws with; null for none (fixed function).
void r_UseProgram(ShaderProgram* program);
ShaderProgram* r_CurrentProgram();

void r_DrawSurface(SurfaceContext& context);
void r_DrawShaderSurface(SurfaceContext& context);
void r_DrawTextureSurface(SurfaceContext& context);
void r_DrawShadowSurface(SurfaceContext& context);
void r_DrawDepthSurface(SurfaceContext& context);
void r_PrepareVertices(SurfaceContext& context, bool tangentUse);
void r_DrawIndexed(SurfaceContext& context);
void r_UnbindStageTextures();

// Fills the context of one model surface and hands it to the current pass:
// the pose result (static, vertex frames or skeletal), the surface's key in
// the skinned-vertex cache with the entry found for it (or null), and the
// bones built from the entity's pose base (0 when not known).
// `surfaceIndex` is the surface's place in its level: its occlusion slot.
void r_SubmitModelSurface(ModelSurface& surface, RenderEntity& entity, std::int32_t poseResult,
                          const SkinCacheKey& firstKey, SkinCacheEntry* cacheEntry, std::int32_t surfaceIndex = 0,
                          std::int32_t poseBoneCount = 0);
// The context r_SubmitModelSurface hands on: the surface's arrays, buffers
// and shader (the entity's override first); the entity's flags in the upper
// 16 bits with the pose result and its colour, parameter and override bits;
// no detail texture on a farther level at the lowest graphics quality.
SurfaceContext r_ModelSurfaceContext(ModelSurface& surface, RenderEntity& entity, std::int32_t poseResult,
                                     const SkinCacheKey& firstKey, SkinCacheEntry* cacheEntry,
                                     std::int32_t surfaceIndex, std::int32_t poseBoneCount);

namespace engine {
class GLProgram;
}

// For an engine program (the terrain's): the model-view into its model-view
// uniform and projection x model-view into its model-view-projection uniform,
// each when the program has it.
void r_SetProgramMatrices(engine::GLProgram& program, const engine::Mat4& modelView);
// The engine programs' time uniforms from the client's clock, and their
// random values when they use them. Installed as the programs' time hook by
// r_InstallSurfaceHooks.
void r_SetTimeUniforms(engine::GLProgram& program);
void r_InstallSurfaceHooks();

// The sky's colour and fade, which the interface sets when it switches the
// sky box: the sky shader's "u_fog_color", and its seconds since the switch
// (0 at a fading switch, 30 at an immediate one).
struct SkyColourState {
    static constexpr float kStartShade = 0.67999f;
    float colour[3] = {kStartShade, kStartShade, kStartShade};
    float secondsSinceSwitch = 0.0f;
};
SkyColourState& r_SkyColour();

// The engine draw calls and vertices the surfaces added, for tests.
struct SurfaceDrawCounters {
    std::int32_t drawCalls = 0;
    std::int32_t indices = 0;
};
SurfaceDrawCounters& r_SurfaceDrawCounters();
