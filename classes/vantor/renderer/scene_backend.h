#pragma once

#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/render_view.h"
#include "engine/core/mat4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct EntityServices;
struct OcclusionQueryGl;
class OcclusionQueryPool;

// The immediate-mode core of the 3-D layer. A caller draws one scene as:
// fill a RenderView and the far plane; r_BeginScene; r_ClearDepth and
// r_ClearDrawLists; for every visible object r_UpdateOcclusion and
// r_AddModelToScene; r_RenderScene, then r_ClearDrawLists before the next
// batch; r_EndScene. Nothing queued survives r_ClearDrawLists. Main thread
// only; every table here is a process global.
//
// Sections: limits; records; scene; queuing; occlusion; depth state; timers;
// small math.

// --- limits ---

constexpr std::int32_t kDrawListCount = 17;
constexpr std::size_t kPoseLayerCapacity = 2048;
// Shader handles from here on name a bare texture: the handle minus this is
// the GL texture name.
constexpr std::int32_t kTextureHandleBase = 3072;
// The surface index of an instance's box query: beyond every slot vector.
constexpr std::int32_t kBoxQuerySurface = 10000;
constexpr std::size_t kMaxFrameLights = 32;
constexpr std::size_t kFrameLightFloats = 15;
constexpr float kMinNearPlane = 0.01f;

// Render passes of r_RenderPass.
namespace render_pass {
constexpr std::int32_t kColour = 0;
constexpr std::int32_t kShadowMap = 1;
constexpr std::int32_t kDepthOnly = 2;
} // namespace render_pass

// --- records ---

// One animation layer an entity is drawn with (the skinning reads them); 112
// bytes as the scene records pass them, the gaps unused here.
struct PoseLayer {
    static constexpr std::int32_t kFrameBlend = 1;
    static constexpr std::int32_t kBoneMatrix = 2;
    std::int32_t type = 0;
    float weight = 0.0f;
    std::int32_t frameA = 0;
    std::int32_t frameB = 0;
    float fraction = 0.0f;
    std::array<std::uint8_t, 12> unused1{};
    std::int32_t bone = 0;
    std::array<std::uint8_t, 12> unused2{};
    engine::Mat4 matrix; // identity until a layer is copied in
};
static_assert(offsetof(PoseLayer, type) == 0);
static_assert(offsetof(PoseLayer, weight) == 4);
static_assert(offsetof(PoseLayer, frameA) == 8);
static_assert(offsetof(PoseLayer, frameB) == 12);
static_assert(offsetof(PoseLayer, fraction) == 16);
static_assert(offsetof(PoseLayer, bone) == 32);
static_assert(offsetof(PoseLayer, matrix) == 48);
static_assert(sizeof(PoseLayer) == 112);

struct DrawSurface {
    std::int32_t poseLayerCount = 0;
    const PoseLayer* poseLayers = nullptr; // in the scene's pose-layer buffer
    RenderEntity* entity = nullptr;
    std::int32_t surfaceIndex = -1; // -1: every surface of the model
    // 0 none, 1..3071 a shader, kTextureHandleBase + GL name a bare texture.
    std::int32_t shaderHandle = 0;
};

// The lights of the frame, appended while they are drawn: position (x, y,
// z, 1), three unused floats, range, colour (r, g, b, 1), three
// attenuation terms.
struct FrameLightList {
    std::int32_t count = 0;
    std::array<std::array<float, kFrameLightFloats>, kMaxFrameLights> records{};
};

// The pass of the surfaces queued and drawn next (render_pass).
extern std::int32_t r_RenderPass;

// --- hooks ---

// What the back-end asks of later parts of the layer, of the world and of
// the clock. Empty members give: no particles drawn, the skinning's pose list
// emptied, terrain without texture layers, the GL capability answer, the
// director's frame counter, a seeded random generator, GL queries, the steady
// clock.
struct SceneBackendHooks {
    std::function<void(RenderEntity& entity)> drawParticleSystem; // ps_DrawParticleSystem
    std::function<std::int32_t(const RenderEntity& entity)> particleShader;
    std::function<void()> resetPoseList;
    std::function<void(double milliseconds)> addRenderStatistics;
    std::function<std::int32_t()> terrainLayerCount; // GetTerrainLayerCountForRender
    std::function<bool()> occlusionSupported;
    std::function<std::int32_t()> frameCounter;
    std::function<std::int32_t(std::int32_t low, std::int32_t high)> randomRange;
    std::function<OcclusionQueryGl()> queryGl; // set: no GL box is made either
    std::function<std::int64_t()> clockMilliseconds;
};
void r_SetSceneBackendHooks(SceneBackendHooks hooks);
// The hooks in place, so that one part of the layer can add its own.
const SceneBackendHooks& r_GetSceneBackendHooks();
// Back to the start: no pool, empty lists, default planes, no hooks.
void r_ResetSceneBackend();
OcclusionQueryPool* r_GetOcclusionPool();
// Creates the query pool and its box once, when queries are supported; part
// of r_BeginScene.
void r_InitOcclusionQueries();
// Fills the entity model's render calls (occlusion, queuing).
void r_InstallEntityRenderServices(EntityServices& services);

// --- scene ---

void r_BeginScene(const RenderView& view);
void r_ClearDepth();
// Empties the 17 lists, the pose-layer buffer and the frame's lights.
void r_ClearDrawLists();
void r_RenderScene();
void r_EndScene();

// The clip planes outside the view; r_BeginScene rounds them up.
float& r_NearPlane();
float& r_FarPlane();
// Rounds both planes up to whole units; near at least 0.01, far at least
// near + 1. Part of r_BeginScene.
void r_RoundClipPlanes();
// The projection the scene draws with.
const engine::Mat4& r_Projection();

const std::vector<DrawSurface>& r_DrawList(std::int32_t list);
std::size_t r_PoseLayersUsed();
FrameLightList& r_FrameLights();

// --- queuing ---

void r_AddModelToScene(RenderEntity& entity, std::int32_t layerCount = 0, const PoseLayer* layers = nullptr);
// An entity's two animation layers as frame-blend layers: the first with the
// weight its second leaves. A skeletal model blends them; a model animated
// by its vertices has no bones to blend and draws the first alone.
std::array<PoseLayer, 2> r_PoseLayersOf(const RenderEntity& entity);
void r_AddSurface(RenderEntity& entity, std::int32_t layerCount, const PoseLayer* layers, std::int32_t surfaceIndex,
                  std::int32_t shaderHandle);
// The registered shader of a particle entity's script.
std::int32_t r_ParticleShaderHandle(const RenderEntity& entity);
// False when it was skipped as hidden.
bool r_DrawSurfaceRecord(const DrawSurface& record);

// The model drawing of one entity into the current pass; -1 draws every
// surface. Builds the entity's pose from its layers or frames, unless every
// surface is found in the skinned-vertex cache.
void r_DrawModelEntity(RenderEntity& entity, std::int32_t layerCount, const PoseLayer* layers,
                       std::int32_t surfaceIndex);

// --- occlusion ---

// Position modes of r_UpdateOcclusion.
namespace occlusion_position {
constexpr std::int32_t kKeepBox = 0;
constexpr std::int32_t kGiven = 1;
constexpr std::int32_t kOwner = 2;
} // namespace occlusion_position

void r_UpdateOcclusion(RenderInstance& instance, std::int32_t positionMode, const engine::Vec3& position);
void r_UpdateOcclusionCounter(RenderInstance& instance, bool visible);
std::int32_t r_OcclusionVisibility(const RenderInstance& instance);
bool r_OcclusionQueryWanted(const RenderInstance& instance, std::int32_t surfaceIndex);
bool r_BeginInstanceQuery(RenderInstance& instance, std::int32_t surfaceIndex);
void r_EndInstanceQuery();
void r_ReadOcclusionQueries();
void r_EndOcclusionQueries();

// --- depth state of the shared blocks ---

void r_DepthStateOff();
void r_DepthStateOn();
void r_SetDepthFunc(std::uint32_t comparison);

// --- timers ---

struct RenderTimerSlot {
    std::int32_t calls = 0;
    double totalMilliseconds = 0.0;
    std::int64_t startMilliseconds = 0;
};
void r_TimerStart(RenderTimerSlot* slots, std::size_t index);
void r_TimerStop(RenderTimerSlot* slots, std::size_t index);

// --- small math ---

// Left times right.
engine::Mat4 MatrixProduct(const engine::Mat4& left, const engine::Mat4& right);
// Rotation, scale and translation of a column-major matrix; no divide.
void MatrixTransformPoint(const engine::Mat4& matrix, float point[3]);
float CeilFloat(float value);
bool IsRobot(const Object& object);
