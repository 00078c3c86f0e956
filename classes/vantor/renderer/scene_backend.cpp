/*
 * Queues models as surface records in sorted draw lists and draws the lists for a colour,
 * depth-only or shadow-map pass. In the colour pass, records whose instance counts as hidden are
 * set aside and their boxes are drawn under occlusion queries; a later r_UpdateOcclusion turns the
 * results into the counter that decides the next drawing. One static Backend holds the lists, the
 * projection, the query pool and the hooks. r_BeginScene pushes the projection that r_EndScene
 * pops, so the two must be paired, while the lists stay filled until r_ClearDrawLists.
 */
#include "classes/vantor/renderer/scene_backend.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/occlusion_queries.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/vantor/renderer/render_state_helpers.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/skinning.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"
#include "os/heap.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>

// Sections: state and hooks; scene; queuing; drawing the lists; occlusion;
// depth state; timers; small math.

std::int32_t r_RenderPass = render_pass::kColour;

namespace {

// A counter above 0 means visible, 0 or less hidden, and its size tells for how long. The limits
// keep it inside a signed byte.
constexpr std::int8_t kCounterMax = 127;
constexpr std::int8_t kCounterMin = -127;
constexpr std::int8_t kHiddenCounterCap = 10;
constexpr std::int8_t kExemptVisibility = 127;
constexpr std::int8_t kReturningRobotCounter = 5;
constexpr std::int8_t kReturningOtherCounter = 15;
constexpr std::int8_t kLongVisible = 100;
constexpr std::int8_t kLongHidden = -100;
constexpr std::int32_t kFarHiddenDistance = 10000;
constexpr float kContinuousRequeryRadius = 400.0f;
constexpr std::int32_t kMaxDelayFrames = 255;
constexpr float kFastReadFramesPerSecond = 50.0f;
constexpr std::int32_t kFastReadQuality = 2;
constexpr float kBoxUnits = 100.0f;
// Clears the low 12 bits of a type, so that types differing only there compare as one class.
constexpr std::uint32_t kRobotClassMask = ~0xFFFu;
// The freed heap a software rasteriser keeps for the next frame: a frame of
// 500 queried objects frees and takes back less than this (16 MB was too
// little).
constexpr std::size_t kSoftwareFrameHeapBytes = std::size_t{64} << 20;

// What the back-end keeps between calls and between scenes.
struct Backend {
    std::array<std::vector<DrawSurface>, kDrawListCount> lists;
    // Sized once and not grown: queued records point into this vector, and a reallocation would
    // leave those pointers dangling.
    std::vector<PoseLayer> poseLayers = std::vector<PoseLayer>(kPoseLayerCapacity);
    std::size_t poseLayersUsed = 0;
    FrameLightList lights;
    // Points into the lists, so nothing may be queued between filling it and reading it; the
    // colour pass empties it first.
    std::vector<const DrawSurface*> deferred;
    // A list's records as (shader, place in the list), sorted to draw them
    // grouped; kept from frame to frame so that grouping allocates nothing.
    std::vector<std::pair<std::int32_t, std::uint32_t>> grouped;
    float nearPlane = RenderLayerState::kDefaultNearPlane;
    float farPlane = 0.0f;
    engine::Mat4 projection;
    bool projectionBuilt = false;
    // The inputs of the last projection built, compared by projectionStale.
    float cachedHorizontal = 0.0f, cachedVertical = 0.0f, cachedNear = 0.0f, cachedFar = 0.0f;
    std::unique_ptr<OcclusionQueryPool> pool;
    QueryBox box;
    bool boxCreated = false;
    SceneBackendHooks hooks;
    // A fixed seed, so that the query delays come from the same random sequence at every start.
    std::mt19937 random{0x7A11u};
};

Backend& backend() {
    static Backend state;
    return state;
}

const RenderClientState& client() {
    return GetRenderClientState();
}

bool frustumDebug() {
    return client().debugFlag(RenderDebugFlag::Frustum);
}

// The hook, when set, replaces the GL capability test; the same pattern serves the frame counter,
// the random range and the clock.
bool queriesSupported() {
    if (backend().hooks.occlusionSupported)
        return backend().hooks.occlusionSupported();
    return gl_HasOcclusionQuery();
}

std::int32_t terrainLayerCount() {
    return backend().hooks.terrainLayerCount ? backend().hooks.terrainLayerCount() : 0;
}

std::int32_t frameCounter() {
    if (backend().hooks.frameCounter)
        return backend().hooks.frameCounter();
    engine::Director* director = engine::Director::getInstanceIfExists();
    // Without a director the frame stays 0, so no instance is seen as having missed frames.
    return director ? static_cast<std::int32_t>(director->getTotalFrames()) : 0;
}

std::int32_t randomRange(std::int32_t low, std::int32_t high) {
    if (backend().hooks.randomRange)
        return backend().hooks.randomRange(low, high);
    return std::uniform_int_distribution<std::int32_t>(low, high)(backend().random);
}

// Null both when there is no pool and when the pool is not open, so callers need one test before
// starting a query.
OcclusionQueryPool* openPool() {
    OcclusionQueryPool* pool = backend().pool.get();
    return pool != nullptr && pool->open() ? pool : nullptr;
}

// An unknown shader goes to list 1, and a sort value outside the lists is moved to the nearest
// one, so the result can be used as an index unchecked.
std::int32_t sortListOf(std::int32_t shaderHandle) {
    const ShaderScript* shader = shader_GetShader(shaderHandle);
    if (shader == nullptr)
        return 1;
    return std::clamp(shader->sort, 0, kDrawListCount - 1);
}

} // namespace

// --- state and hooks ---

void r_SetSceneBackendHooks(SceneBackendHooks hooks) {
    // Hooks for the query functions must be set before the first r_InitOcclusionQueries: a pool
    // that exists keeps the functions it was made with.
    backend().hooks = std::move(hooks);
}

const SceneBackendHooks& r_GetSceneBackendHooks() {
    return backend().hooks;
}

OcclusionQueryPool* r_GetOcclusionPool() {
    return backend().pool.get();
}

// Returns to the state before the first scene, hooks included. The random generator is not
// reseeded, so its sequence goes on.
void r_ResetSceneBackend() {
    Backend& b = backend();
    if (b.boxCreated)
        b.box.Release();
    b.boxCreated = false;
    b.pool.reset();
    for (auto& list : b.lists)
        list.clear();
    b.poseLayersUsed = 0;
    b.lights.count = 0;
    b.deferred.clear();
    b.nearPlane = RenderLayerState::kDefaultNearPlane;
    b.farPlane = 0.0f;
    b.projection = engine::Mat4();
    // This alone forces a rebuild at the next scene, which is why the cached planes and angles
    // need no reset.
    b.projectionBuilt = false;
    b.hooks = SceneBackendHooks{};
    r_RenderPass = render_pass::kColour;
}

// A reference, so that callers can write the plane; the value is rounded in place by the next
// r_BeginScene.
float& r_NearPlane() {
    return backend().nearPlane;
}
float& r_FarPlane() {
    return backend().farPlane;
}
const engine::Mat4& r_Projection() {
    return backend().projection;
}
const std::vector<DrawSurface>& r_DrawList(std::int32_t list) {
    return backend().lists[static_cast<std::size_t>(std::clamp(list, 0, kDrawListCount - 1))];
}
std::size_t r_PoseLayersUsed() {
    return backend().poseLayersUsed;
}
FrameLightList& r_FrameLights() {
    return backend().lights;
}

// --- scene ---

namespace {

// Under llvmpipe a frame of 500 queried objects takes and frees tens of
// megabytes inside the driver's draws (each query's start and end changes
// the driver's shader state, which it copies into the frame): glibc gave
// them back to the kernel at the frame's end and the next frame faulted them
// in again, two thirds of the frame. A hardware driver keeps its state in
// memory of its own, so only software gets the setting.
void keepSoftwareFrameHeap() {
    if (r_IsSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER))))
        os::keepFreedHeapMemory(kSoftwareFrameHeapBytes);
}

} // namespace

// Runs at every scene start but does its work once: an existing pool ends it at once. While
// queries are unsupported no pool is made and the next scene asks again.
void r_InitOcclusionQueries() {
    Backend& b = backend();
    if (b.pool != nullptr || !queriesSupported())
        return;
    b.pool = std::make_unique<OcclusionQueryPool>(b.hooks.queryGl ? b.hooks.queryGl() : DefaultOcclusionQueryGl());
    // With substituted query functions no GL box is made, and the box counts as created so that
    // the pool still opens.
    b.boxCreated = b.hooks.queryGl ? true : b.box.Create();
    if (!b.hooks.queryGl)
        keepSoftwareFrameHeap();
    // Without its box the pool is never opened: nothing is queried and
    // everything keeps being drawn.
    if (b.boxCreated)
        b.pool->Create();
}

namespace {

// Exact comparison is enough because the cached numbers are copies of the values last used. A
// changed horizontal angle also causes a rebuild, although the matrix is given the vertical one.
bool projectionStale(const RenderView& view) {
    const Backend& b = backend();
    return !b.projectionBuilt || view.horizontalFieldOfView != b.cachedHorizontal ||
           view.verticalFieldOfView != b.cachedVertical || b.nearPlane != b.cachedNear || b.farPlane != b.cachedFar;
}

void rebuildProjection(const RenderView& view) {
    Backend& b = backend();
    b.projection = engine::Mat4();
    // MatrixPerspective takes no near plane as an argument; the plane is put into the layer state
    // before the call, so keep this order.
    GetRenderLayerState().nearPlane = b.nearPlane;
    MatrixPerspective(b.projection, view.verticalFieldOfView, b.farPlane);
    b.cachedHorizontal = view.horizontalFieldOfView;
    b.cachedVertical = view.verticalFieldOfView;
    b.cachedNear = b.nearPlane;
    b.cachedFar = b.farPlane;
    b.projectionBuilt = true;
}

// Does nothing without a director, as does the pop in r_EndScene; the director must therefore
// exist at both ends of a scene or at neither.
void pushProjection() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director == nullptr)
        return;
    director->pushMatrix(engine::Director::MatrixStackType::PROJECTION);
    director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, backend().projection);
}

// Keeps the engine's default block in step with depth calls made directly to GL. A mismatch would
// make later blocks skip a change that GL still needs.
void markDefaultBlock(void (*mark)(engine::RenderState::StateBlock&)) {
    if (engine::RenderState::StateBlock::defaultState != nullptr)
        mark(*engine::RenderState::StateBlock::defaultState);
}

} // namespace

// The far plane ends up at least 1 beyond the near plane. With a near plane of 4, a far plane of
// 3.2 is rounded to 4 and then raised to 5; one that was left at 0 also becomes 5.
void r_RoundClipPlanes() {
    Backend& b = backend();
    b.nearPlane = std::max(CeilFloat(b.nearPlane), kMinNearPlane);
    b.farPlane = std::max(CeilFloat(b.farPlane), b.nearPlane + 1.0f);
}

// Copies the view, so later changes to the caller's view do not reach this scene.
void r_BeginScene(const RenderView& view) {
    GetRenderLayerState().currentView = view;
    // The blocks below apply only what differs from the engine's defaults,
    // so GL starts the scene at those defaults (the last scene's end left
    // depth testing off).
    engine::RenderState::StateBlock::restore(0);
    glEnable(GL_DEPTH_TEST);
    markDefaultBlock([](engine::RenderState::StateBlock& block) { block.setDepthTest(true); });
    r_InitStateBlocks();
    r_InitOcclusionQueries();
    // Rounding precedes the staleness test because the cached planes are rounded ones; testing
    // first would compare unlike values and could keep an outdated matrix.
    r_RoundClipPlanes();
    gl_SetMultisample(!(client().clientExists && client().antialiasingLevel <= 1));
    const RenderView& current = GetRenderLayerState().currentView;
    if (projectionStale(current))
        rebuildProjection(current);
    pushProjection();
}

// glClear obeys the depth mask, so with writes off the depth buffer would keep its old contents.
// Writes therefore go on first and are still on afterwards.
void r_ClearDepth() {
    glDepthMask(GL_TRUE);
    markDefaultBlock([](engine::RenderState::StateBlock& block) { block.setDepthWrite(true); });
    glClear(GL_DEPTH_BUFFER_BIT);
}

// Records and their pose layers go together, since the records point into the layer store. They
// also hold plain pointers to entities, so this must run before a queued entity is destroyed. The
// memory of the lists is kept for the next filling.
void r_ClearDrawLists() {
    Backend& b = backend();
    for (auto& list : b.lists)
        list.clear();
    b.poseLayersUsed = 0;
    b.lights.count = 0;
}

// Undoes r_BeginScene and leaves depth test and writes off for what is drawn next. The shared
// state is restored first, so that it cannot overwrite the direct GL calls, and the default block
// is then told the same values.
void r_EndScene() {
    if (engine::Director* director = engine::Director::getInstanceIfExists())
        director->popMatrix(engine::Director::MatrixStackType::PROJECTION);
    gl_SetMultisample(false);
    engine::RenderState::StateBlock::restore(0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    markDefaultBlock([](engine::RenderState::StateBlock& block) {
        block.setDepthTest(false);
        block.setDepthWrite(false);
        block.setDepthFunction(engine::RenderState::StateBlock::kLess);
    });
}

// --- queuing ---

namespace {

// Puts shaders and bare textures into one number range: a texture with GL name 12 becomes
// kTextureHandleBase + 12, and r_AddSurface tells the two apart by comparing with the base. A
// reference that is neither gives 0.
std::int32_t shaderHandleOf(const ShaderRef& ref) {
    if (ref.isShader())
        return ref.handle();
    if (ref.isTexture())
        return kTextureHandleBase + static_cast<std::int32_t>(ref.texturePointer()->getName());
    return 0;
}

// The shaders of the model's current level. A bare texture freed by a
// texture flush is taken again by name first: its GL name is read below.
std::vector<ShaderRef> currentSurfaceShaders(const RenderEntity& entity) {
    std::vector<ShaderRef> shaders;
    ModelRecord* model = r_GetModel(entity.modelHandle);
    // A model that is not ready gives an empty list, and the caller then queues nothing.
    if (model == nullptr || model->State() != model_state::kReady)
        return shaders;
    std::int8_t level = static_cast<std::int8_t>(entity.lodStep);
    const ModelLod* lod = r_ModelLod(*model, level);
    if (lod == nullptr)
        return shaders;
    for (const ModelSurface& surface : lod->surfaces) {
        // The cast lets the refreshed reference be stored in the model's own surface, so the
        // texture is not looked up again for the next scene.
        ShaderRef& ref = const_cast<ModelSurface&>(surface).shader;
        r_RefreshShaderRef(ref, surface.shaderName);
        shaders.push_back(ref);
    }
    return shaders;
}

// The object marks a level-of-detail change with 1; each scene that queues
// the new level's surfaces moves the mark on, so that what waits for the
// surfaces (the robot's label, from 5) knows they have been drawn.
void advanceSurfaceState(RenderEntity& entity) {
    // A mark of 1 becomes 5 after four such calls. Marks of 0 or less are left alone, and the mark
    // stops at 127 instead of overflowing.
    if (entity.surfaceState > 0 && entity.surfaceState < std::numeric_limits<std::int8_t>::max())
        ++entity.surfaceState;
}

// Copies the caller's layers, which may be temporaries, into the store that lasts until the lists
// are cleared. A full store cuts the copy short without an error: with one place left, a record
// given two layers gets the first.
void copyPoseLayers(DrawSurface& record, std::int32_t layerCount, const PoseLayer* layers) {
    Backend& b = backend();
    if (layerCount <= 0 || layers == nullptr || b.poseLayersUsed >= kPoseLayerCapacity)
        return;
    record.poseLayers = &b.poseLayers[b.poseLayersUsed];
    for (std::int32_t i = 0; i < layerCount && b.poseLayersUsed < kPoseLayerCapacity; ++i) {
        b.poseLayers[b.poseLayersUsed++] = layers[i];
        ++record.poseLayerCount;
    }
}

} // namespace

// The two weights add up to 1: a blend weight of 0.25 gives the first pose 0.75 and the second
// 0.25.
std::array<PoseLayer, 2> r_PoseLayersOf(const RenderEntity& entity) {
    std::array<PoseLayer, 2> layers{};
    layers[0].type = PoseLayer::kFrameBlend;
    layers[0].weight = 1.0f - entity.blendWeight;
    layers[0].frameA = entity.frameA;
    layers[0].frameB = entity.frameB;
    layers[0].fraction = entity.frameFraction;
    layers[1].type = PoseLayer::kFrameBlend;
    layers[1].weight = entity.blendWeight;
    layers[1].frameA = entity.blendFrameA;
    layers[1].frameB = entity.blendFrameB;
    layers[1].fraction = entity.blendFraction;
    return layers;
}

// Decides how many records a model needs. The shadow map, particles and entities with a shader of
// their own take one for the whole model; otherwise the surfaces' shaders decide.
void r_AddModelToScene(RenderEntity& entity, std::int32_t layerCount, const PoseLayer* layers) {
    if (!entity.active)
        return;
    if (r_RenderPass == render_pass::kShadowMap || entity.particle || entity.shaderHandle != 0) {
        // An entity drawn in a shader of its own (a robot's) has its surfaces
        // queued here as well: what waits on them counts this scene too.
        if (r_RenderPass != render_pass::kShadowMap && !entity.particle)
            advanceSurfaceState(entity);
        // Surface index -1 stands for the whole model instead of one surface.
        r_AddSurface(entity, layerCount, layers, -1, entity.shaderHandle);
        return;
    }
    const std::vector<ShaderRef> shaders = currentSurfaceShaders(entity);
    if (shaders.empty())
        return;
    advanceSurfaceState(entity);
    // When the surfaces share one shader a single record does, which saves list entries and copies
    // of the pose layers.
    if (std::all_of(shaders.begin(), shaders.end(), [&](const ShaderRef& ref) { return ref == shaders.front(); })) {
        r_AddSurface(entity, layerCount, layers, -1, shaderHandleOf(shaders.front()));
        return;
    }
    // Each record copies the layers anew, so a model with three different surfaces and two layers
    // takes six places in the store.
    for (std::size_t i = 0; i < shaders.size(); ++i)
        r_AddSurface(entity, layerCount, layers, static_cast<std::int32_t>(i), shaderHandleOf(shaders[i]));
}

std::int32_t r_ParticleShaderHandle(const RenderEntity& entity) {
    const SceneBackendHooks& hooks = backend().hooks;
    return hooks.particleShader ? hooks.particleShader(entity) : 0;
}

// Picks the list and stores the record, which keeps a pointer to the entity; the entity must
// therefore outlive the lists' contents.
void r_AddSurface(RenderEntity& entity, std::int32_t layerCount, const PoseLayer* layers, std::int32_t surfaceIndex,
                  std::int32_t shaderHandle) {
    if (!entity.active)
        return;
    std::int32_t list = 1;
    if (r_RenderPass == render_pass::kShadowMap) {
        // The shadow pass ignores shaders and keeps to list 1, the one list that r_RenderScene
        // draws for it.
        shaderHandle = 0;
    } else {
        // A particle entity's shader comes from the hook and replaces the one passed in.
        if (entity.particle)
            shaderHandle = r_ParticleShaderHandle(entity);
        list = shaderHandle < kTextureHandleBase ? sortListOf(shaderHandle) : 1;
    }
    // The depth-only pass takes lists 0 and 1; a surface whose shader sorts into list 2 is left
    // out here and queued in the colour pass.
    if (r_RenderPass == render_pass::kDepthOnly && list > 1)
        return;
    DrawSurface record;
    record.entity = &entity;
    record.surfaceIndex = surfaceIndex;
    record.shaderHandle = shaderHandle;
    copyPoseLayers(record, layerCount, layers);
    backend().lists[static_cast<std::size_t>(list)].push_back(record);
}

// --- drawing the lists ---

namespace {

// Returns the program in use after the switch, which can be null; drawDeferredBoxes checks for
// that before it sets uniforms.
ShaderProgram* useNamedProgram(const char* name) {
    r_UseProgram(GetShaderProgramManager().GetProgram(name));
    return r_CurrentProgram();
}

// Ignores whether a record was drawn: in the passes without colour, hidden records are skipped and
// not set aside for a box query.
void drawListPlain(std::int32_t list) {
    for (const DrawSurface& record : backend().lists[static_cast<std::size_t>(list)])
        r_DrawSurfaceRecord(record);
}

void renderShadowOrDepth(const char* programName, std::int32_t firstList, std::int32_t lastList) {
    useNamedProgram(programName);
    // The mask has bit 0 set, so attribute 0 alone is enabled for these passes.
    engine::GLStateCache::enableVertexAttribs(1u << 0);
    for (std::int32_t list = firstList; list <= lastList; ++list)
        drawListPlain(list);
    engine::GLStateCache::enableVertexAttribs(0);
    r_UseProgram(nullptr);
}

// The list's records grouped by shader, the groups in shader order and each
// group's records in the list's order, so that each program is bound once.
void drawListGrouped(std::int32_t list) {
    Backend& b = backend();
    const std::vector<DrawSurface>& records = b.lists[static_cast<std::size_t>(list)];
    b.grouped.clear();
    for (std::size_t i = 0; i < records.size(); ++i)
        b.grouped.emplace_back(records[i].shaderHandle, static_cast<std::uint32_t>(i));
    // Pairs compare by shader, then by place, so a plain sort keeps the list's order within a
    // group: (7,0), (3,1), (7,2) becomes (3,1), (7,0), (7,2).
    std::sort(b.grouped.begin(), b.grouped.end());
    for (const auto& [handle, index] : b.grouped) {
        const DrawSurface& record = records[index];
        // The record was hidden and not drawn, so its box is queried after the lists to find out
        // whether it has come into view.
        if (!r_DrawSurfaceRecord(record))
            b.deferred.push_back(&record);
    }
}

// The box matrix applies first, then view, then projection. A negative location means that the
// program has no such uniform, and nothing is set.
void setBoxMatrix(ShaderProgram& program, const engine::Mat4& box) {
    const engine::Mat4 mvp =
        MatrixProduct(MatrixProduct(backend().projection, GetRenderLayerState().currentView.viewMatrix), box);
    if (program.EN_MVPMatrix >= 0)
        glUniformMatrix4fv(program.EN_MVPMatrix, 1, GL_FALSE, mvp.m);
}

// Starts one query for each hidden instance that is due. Results are not read here but by a later
// stepOcclusion, through the index stored in the instance.
void queryDeferredBoxes(ShaderProgram& program) {
    OcclusionQueryPool* pool = openPool();
    if (pool == nullptr)
        return;
    for (const DrawSurface* record : backend().deferred) {
        // A model queued surface by surface appears several times in the deferred list; the index
        // set at its first query stops the later ones.
        RenderInstance* instance = record->entity->OwnInstance();
        if (instance == nullptr || instance->owner == nullptr || instance->queryIndex != 0)
            continue;
        if (!r_OcclusionQueryWanted(*instance, kBoxQuerySurface))
            continue;
        const std::int32_t index = pool->Begin({instance, kBoxQuerySurface});
        // Index 0 means that no query was started, so the instance stays as it was and can try
        // again.
        if (index == 0)
            continue;
        instance->queryIndex = index;
        instance->occlusionState = occlusion_state::kPending;
        setBoxMatrix(program, instance->occlusionBox);
        backend().box.Draw();
        pool->End();
    }
}

// Declared early because the debug drawing below rebuilds boxes too.
void buildBox(RenderInstance& instance, std::int32_t positionMode, const engine::Vec3& position);

constexpr float kByteMax = 255.0f;

// The debug view's colour of a box: red for hidden, green for exempt, grey
// growing with the visible count.
void setBoxColour(ShaderProgram& program, const RenderInstance& instance) {
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const int counter = instance.visibilityCounter;
    if (instance.occlusionState == occlusion_state::kExempt) {
        rgba[1] = 1.0f;
    } else if (counter <= 0) {
        // A counter of 0 gives 127 / 255, about half red, and -127 gives 254 / 255, almost full
        // red.
        rgba[0] = static_cast<float>(kCounterMax - counter) / kByteMax;
    } else {
        // The grey runs from 128 / 255 at a counter of 1 to 254 / 255 at 127.
        rgba[0] = rgba[1] = rgba[2] = static_cast<float>(counter + kCounterMax) / kByteMax;
    }
    if (program.u_color >= 0)
        glUniform4fv(program.u_color, 1, rgba);
}

// Outlines the boxes of all instances of the queued entities and starts no query. Line mode
// applies to everything GL draws, so it must be set back to fill at the end.
void drawFrustumBoxes(ShaderProgram& program) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (std::int32_t list = 0; list < kDrawListCount; ++list) {
        for (const DrawSurface& record : backend().lists[static_cast<std::size_t>(list)]) {
            for (RenderInstance* instance : record.entity->instances) {
                if (instance->owner == nullptr)
                    continue;
                // r_UpdateOcclusion returns early for exempt instances, so their box has to be
                // built here from the owner's place.
                if (instance->occlusionState == occlusion_state::kExempt)
                    buildBox(*instance, occlusion_position::kOwner, engine::Vec3());
                setBoxColour(program, *instance);
                setBoxMatrix(program, instance->occlusionBox);
                backend().box.Draw();
            }
        }
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void queryOrShowBoxes(ShaderProgram& program) {
    if (frustumDebug()) {
        drawFrustumBoxes(program);
        return;
    }
    // With colour and depth writes off, a box can pass the depth test and be counted without
    // marking the picture or hiding the boxes after it. The masks go back on afterwards, or later
    // drawing would be lost.
    gl_SetMultisample(false);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    queryDeferredBoxes(program);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    gl_SetMultisample(true);
}

void drawDeferredBoxes() {
    Backend& b = backend();
    ShaderProgram* program = useNamedProgram(frustumDebug() ? kShaderDepthOnlyDebug : kShaderDepthOnly);
    engine::GLStateCache::enableVertexAttribs(0);
    if (program == nullptr)
        return;
    // Bound once for all boxes, so that each one needs just its matrix and a draw call.
    b.box.Bind();
    queryOrShowBoxes(*program);
    b.box.Unbind();
    r_UseProgram(nullptr);
    engine::GLStateCache::enableVertexAttribs(0);
}

// Box queries wait until every list is drawn, so the boxes are tested against the depth of the
// whole scene and not of the part drawn so far.
void renderColourPass() {
    Backend& b = backend();
    b.deferred.clear();
    for (std::int32_t list = 0; list < kDrawListCount; ++list)
        drawListGrouped(list);
    if (queriesSupported() && !b.deferred.empty())
        drawDeferredBoxes();
}

} // namespace

void r_RenderScene() {
    const auto start = std::chrono::steady_clock::now();
    if (backend().hooks.resetPoseList)
        backend().hooks.resetPoseList();
    else
        r_ResetPoseList();
    if (r_RenderPass == render_pass::kShadowMap)
        renderShadowOrDepth(kShaderShadowMapRender, 1, 1);
    else if (r_RenderPass == render_pass::kDepthOnly)
        renderShadowOrDepth(kShaderDepthOnly, 0, kDrawListCount - 1);
    else
        renderColourPass();
    if (backend().hooks.addRenderStatistics) {
        // Measures the time the processor spends here. GL may carry out the commands later, so
        // this is not the drawing time of the graphics card.
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        backend().hooks.addRenderStatistics(elapsed.count());
    }
}

// False means hidden and not drawn. A particle entity gives true even in passes that draw nothing
// for it, which keeps it off the deferred list.
bool r_DrawSurfaceRecord(const DrawSurface& record) {
    RenderEntity& entity = *record.entity;
    const RenderInstance* own = entity.OwnInstance();
    // The shadow-map pass is left out of the test: an object hidden from the camera can still cast
    // a shadow into view.
    const bool depthOrColour = r_RenderPass == render_pass::kColour || r_RenderPass == render_pass::kDepthOnly;
    if (queriesSupported() && depthOrColour && own != nullptr && own->occlusionState != occlusion_state::kExempt &&
        own->visibilityCounter <= 0)
        return false;
    if (entity.particle) {
        if (r_RenderPass == render_pass::kColour && backend().hooks.drawParticleSystem)
            backend().hooks.drawParticleSystem(entity);
        return true;
    }
    r_DrawModelEntity(entity, record.poseLayerCount, record.poseLayers, record.surfaceIndex);
    return true;
}

// --- occlusion ---

namespace {

bool ownerIsRobot(const RenderInstance& instance) {
    return instance.owner != nullptr && IsRobot(*instance.owner);
}

// Repeats the last verdict in a frame without a new result, so the counter goes on measuring how
// long the instance has been visible or hidden.
void stepCounterAsBefore(RenderInstance& instance) {
    r_UpdateOcclusionCounter(instance, instance.visibilityCounter > 0);
}

// Needs an owner; the callers check. The size is divided by 100, so an owner 250 long gets a scale
// of 2.5 on that axis.
void buildBox(RenderInstance& instance, std::int32_t positionMode, const engine::Vec3& position) {
    Object& owner = *instance.owner;
    const engine::Vec3 at = positionMode == occlusion_position::kGiven ? position : owner.GetPosition();
    const Basis& axes = owner.GetBasis();
    const engine::Vec3 size = owner.GetSize();
    instance.occlusionBox.setAxesScaleTranslation(
        axes[0], axes[1], axes[2], at, engine::Vec3(size.x / kBoxUnits, size.y / kBoxUnits, size.z / kBoxUnits));
}

bool readSlotVisible(const OcclusionQueryPool& pool, const RenderInstance& instance, std::int32_t surface,
                     std::int32_t queryIndex) {
    std::uint32_t samples = 0;
    // A query without a result counts as visible, so missing information never hides an object.
    return !pool.GetResult(queryIndex, {&instance, surface}, samples) || samples != 0;
}

// One visible surface makes the whole instance visible. A slot with no new query adds its last
// known answer, and indices are set to 0 so that no result is taken twice.
bool collectQueryResults(RenderInstance& instance, const OcclusionQueryPool& pool) {
    bool visible = false;
    for (std::size_t i = 0; i < instance.querySlots.size(); ++i) {
        OcclusionQuerySlot& slot = instance.querySlots[i];
        if (slot.queryIndex != 0) {
            slot.visible = readSlotVisible(pool, instance, static_cast<std::int32_t>(i), slot.queryIndex) ? 1 : 0;
            slot.queryIndex = 0;
        }
        visible = visible || slot.visible != 0;
    }
    if (instance.queryIndex != 0) {
        visible = visible || readSlotVisible(pool, instance, kBoxQuerySurface, instance.queryIndex);
        instance.queryIndex = 0;
    }
    return visible;
}

// At 60 frames per second a long-visible instance waits 30 to 60 frames, and a far one that has
// long been hidden 15 to 30; others wait 0. The random part spreads the queries over frames, and
// the cap of 255 lets the delay fit its byte.
std::int32_t chooseDelay(const RenderInstance& instance) {
    const std::int32_t framesPerSecond =
        std::clamp(static_cast<std::int32_t>(client().framesPerSecond), 0, kMaxDelayFrames);
    std::int32_t delay = 0;
    if (instance.visibilityCounter > kLongVisible)
        delay = framesPerSecond;
    else if (instance.visibilityCounter < kLongHidden && instance.owner->GetViewDistance() > kFarHiddenDistance)
        delay = framesPerSecond / 2;
    return delay != 0 ? randomRange(delay / 2, delay) : 0;
}

void finishPendingQuery(RenderInstance& instance, const OcclusionQueryPool& pool) {
    // The counter is updated first because chooseDelay reads it.
    r_UpdateOcclusionCounter(instance, collectQueryResults(instance, pool));
    instance.occlusionState = occlusion_state::kIdle;
    instance.queryDelay = static_cast<std::uint8_t>(chooseDelay(instance));
}

// Forgets outstanding queries unread, since their answers describe the view before the gap. A
// positive starting counter makes the instance drawn at once.
void resetAfterGap(RenderInstance& instance) {
    instance.queryDelay = 0;
    instance.occlusionState = occlusion_state::kIdle;
    instance.queryIndex = 0;
    for (OcclusionQuerySlot& slot : instance.querySlots)
        slot.queryIndex = 0;
    instance.visibilityCounter = ownerIsRobot(instance) ? kReturningRobotCounter : kReturningOtherCounter;
}

void stepOcclusion(RenderInstance& instance) {
    if (instance.queryDelay > 0)
        --instance.queryDelay;
    // Without terrain layers, other objects than robots are held fully visible, and
    // r_OcclusionQueryWanted refuses to query them by the same test. lastFrame is not moved on, so
    // after the terrain returns the instance goes through resetAfterGap.
    if (terrainLayerCount() == 0 && !ownerIsRobot(instance)) {
        instance.visibilityCounter = kCounterMax;
        instance.queryDelay = 0;
        instance.occlusionState = occlusion_state::kIdle;
        instance.queryIndex = 0;
        return;
    }
    const std::int32_t frame = frameCounter();
    // An instance back after missed frames starts visible again, with the
    // returning counter as it stands this frame.
    if (frame - instance.lastFrame > 1)
        resetAfterGap(instance);
    else if (instance.occlusionState == occlusion_state::kIdle)
        stepCounterAsBefore(instance);
    else if (instance.occlusionState == occlusion_state::kPending && openPool() != nullptr)
        finishPendingQuery(instance, *openPool());
    instance.lastFrame = frame;
}

} // namespace

// The box is rebuilt in any pass, but the counter moves in the colour pass alone; otherwise a
// frame with shadow and depth passes would age it several times. The debug view freezes the
// counters.
void r_UpdateOcclusion(RenderInstance& instance, std::int32_t positionMode, const engine::Vec3& position) {
    if (!queriesSupported() || instance.occlusionState == occlusion_state::kExempt)
        return;
    if (instance.owner != nullptr &&
        (positionMode == occlusion_position::kGiven || positionMode == occlusion_position::kOwner))
        buildBox(instance, positionMode, position);
    if (r_RenderPass != render_pass::kColour || instance.owner == nullptr || frustumDebug())
        return;
    stepOcclusion(instance);
}

// Slow to hide and quick to show. From 127 the first hidden result drops the counter to 10, and
// the eleventh in a row brings it to 0, hidden; one visible result lifts any value of 0 or less to
// 1. The steps are computed as int, so the byte cannot overflow.
void r_UpdateOcclusionCounter(RenderInstance& instance, bool visible) {
    std::int8_t& counter = instance.visibilityCounter;
    if (visible)
        counter = counter <= 0 ? 1 : static_cast<std::int8_t>(std::min<int>(counter + 1, kCounterMax));
    else
        counter = counter > kHiddenCounterCap ? kHiddenCounterCap
                                              : static_cast<std::int8_t>(std::max<int>(counter - 1, kCounterMin));
}

// Gives 0 for hidden, up to 127 for long visible or exempt.
std::int32_t r_OcclusionVisibility(const RenderInstance& instance) {
    if (instance.occlusionState == occlusion_state::kExempt)
        return kExemptVisibility;
    return std::max<std::int32_t>(instance.visibilityCounter, 0);
}

bool r_OcclusionQueryWanted(const RenderInstance& instance, std::int32_t surfaceIndex) {
    if (frustumDebug() || instance.occlusionState == occlusion_state::kExempt || instance.owner == nullptr)
        return false;
    if (terrainLayerCount() == 0 && !ownerIsRobot(instance))
        return false;
    // While results are outstanding, a surface that has no query of its own yet may still start
    // one, so all surfaces of a model can be measured in the same round.
    if (instance.occlusionState == occlusion_state::kPending) {
        const std::size_t index = static_cast<std::size_t>(surfaceIndex);
        return surfaceIndex < 0 || index >= instance.querySlots.size() || instance.querySlots[index].queryIndex == 0;
    }
    // In a continuous view an owner with a radius above 400 is queried without regard to its
    // delay.
    if (GetRenderLayerState().currentView.continuous && instance.owner->GetRadius() > kContinuousRequeryRadius)
        return true;
    return instance.queryDelay == 0;
}

// After true, the caller draws the surface and then calls r_EndInstanceQuery; after false there is
// no query to end.
bool r_BeginInstanceQuery(RenderInstance& instance, std::int32_t surfaceIndex) {
    OcclusionQueryPool* pool = openPool();
    if (pool == nullptr || surfaceIndex < 0 || !r_OcclusionQueryWanted(instance, surfaceIndex))
        return false;
    const std::int32_t index = pool->Begin({&instance, surfaceIndex});
    if (index == 0)
        return false;
    const std::size_t slot = static_cast<std::size_t>(surfaceIndex);
    // Slots appear as surfaces are first queried: surface 2 on an empty list makes three.
    if (instance.querySlots.size() <= slot)
        instance.querySlots.resize(slot + 1);
    instance.querySlots[slot].queryIndex = index;
    instance.occlusionState = occlusion_state::kPending;
    return true;
}

void r_EndInstanceQuery() {
    if (backend().pool != nullptr)
        backend().pool->End();
}

void r_ReadOcclusionQueries() {
    if (backend().pool != nullptr)
        backend().pool->Read();
}

void r_EndOcclusionQueries() {
    OcclusionQueryPool* pool = backend().pool.get();
    if (pool == nullptr)
        return;
    // All three conditions must hold, with strict limits: 51 frames per second at quality 3
    // qualifies, 50 does not.
    const bool readAtOnce = GetRenderLayerState().currentView.continuous &&
                            client().framesPerSecond > kFastReadFramesPerSecond &&
                            client().graphicsQuality > kFastReadQuality;
    pool->Close(readAtOnce);
}

// --- depth state of the shared blocks ---

namespace {

// The two-sided block is left out, and blocks not created yet are skipped. Plain function pointers
// take lambdas without captures, which is why the value travels as an argument; callers that need
// none pass 0.
void forDepthBlocks(void (*change)(engine::RenderState::StateBlock&, std::uint32_t), std::uint32_t value) {
    for (SharedStateBlock which : {SharedStateBlock::CulledBlended, SharedStateBlock::Culled}) {
        if (engine::RenderState::StateBlock* block = r_GetStateBlock(which))
            change(*block, value);
    }
}

} // namespace

// Lasts until r_DepthStateOn or the next r_InitStateBlocks, which turns test and writes on again.
void r_DepthStateOff() {
    forDepthBlocks(
        [](engine::RenderState::StateBlock& block, std::uint32_t) {
            block.setDepthTest(false);
            block.setDepthWrite(false);
        },
        0);
}

void r_DepthStateOn() {
    forDepthBlocks(
        [](engine::RenderState::StateBlock& block, std::uint32_t) {
            block.setDepthTest(true);
            block.setDepthWrite(true);
        },
        0);
}

// r_InitStateBlocks does not set the comparison, so the value given here carries over into later
// scenes until it is set again.
void r_SetDepthFunc(std::uint32_t comparison) {
    forDepthBlocks([](engine::RenderState::StateBlock& block, std::uint32_t value) { block.setDepthFunction(value); },
                   comparison);
}

// --- timers ---

namespace {

std::int64_t timerMilliseconds() {
    if (backend().hooks.clockMilliseconds)
        return backend().hooks.clockMilliseconds();
    // A steady clock does not jump when the system time is changed, so differences stay usable.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The index is not checked; the caller keeps it within the array.
void r_TimerStart(RenderTimerSlot* slots, std::size_t index) {
    slots[index].startMilliseconds = timerMilliseconds();
}

void r_TimerStop(RenderTimerSlot* slots, std::size_t index) {
    RenderTimerSlot& slot = slots[index];
    // Adds to the total: a start at 1000 and a stop at 1016 add 16, and nothing here resets the
    // sum.
    slot.totalMilliseconds += static_cast<double>(timerMilliseconds() - slot.startMilliseconds);
    ++slot.calls;
}

// --- small math ---

engine::Mat4 MatrixProduct(const engine::Mat4& left, const engine::Mat4& right) {
    engine::Mat4 product;
    engine::Mat4::multiply(left, right, &product);
    return product;
}

void MatrixTransformPoint(const engine::Mat4& matrix, float point[3]) {
    const float* m = matrix.m;
    // The coordinates are copied first because the point is overwritten in place. It is taken with
    // w = 1, so the translation in elements 12 to 14 applies, and there is no division by w.
    const float x = point[0], y = point[1], z = point[2];
    point[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    point[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    point[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

float CeilFloat(float value) {
    return std::ceil(value);
}

bool IsRobot(const Object& object) {
    return (object.GetType() & kRobotClassMask) == class_code::kRobot;
}

// --- the entities' render seam ---

namespace {

// The floats of a light record that the entity does not write.
constexpr std::size_t kFrameLightKeptFirst = 4;
constexpr std::size_t kFrameLightKeptLast = 6;

} // namespace

// Fills the table through which entities reach the renderer, so that their code calls functions of
// the table and not the renderer itself.
void r_InstallEntityRenderServices(EntityServices& services) {
    services.updateOcclusion = [](RenderEntity& render, std::int32_t mode, const engine::Vec3& position) {
        if (RenderInstance* own = render.OwnInstance())
            r_UpdateOcclusion(*own, mode, position);
    };
    services.addModelToScene = [](RenderEntity& render) {
        // Without a blend no layers are passed, which spares places in the pose-layer store.
        if (render.blendWeight > 0.0f) {
            const std::array<PoseLayer, 2> layers = r_PoseLayersOf(render);
            r_AddModelToScene(render, static_cast<std::int32_t>(layers.size()), layers.data());
        } else {
            r_AddModelToScene(render);
        }
    };
    services.startParticleSystem = ps_StartParticleSystem;
    services.updateParticleSystem = ps_UpdateParticleSystem;
    services.freeParticleSystem = ps_FreeParticleSystem;
    services.isParticleTextureLoading = [](std::int32_t slot) {
        const ParticleScript* script = ps_GetScript(slot);
        return script != nullptr && shader_GetLoadState(script->shader) == texture_state::kLoading;
    };
    services.createTrafaretTexture = [](const std::string& name, const std::uint8_t* pixels) {
        // The texture pointer travels as an integer, and the release below casts it back; pass
        // there nothing but a value from here.
        return reinterpret_cast<std::intptr_t>(r_CreateTextureFromPixels(name, pixels));
    };
    services.releaseTrafaretTexture = [](std::intptr_t texture) {
        r_ReleaseTexture(reinterpret_cast<engine::Texture2D*>(texture));
    };
    services.addFrameLight = [](const FrameLightRecord& record) {
        static_assert(kFrameLightRecordFloats == kFrameLightFloats);
        FrameLightList& lights = r_FrameLights();
        // A full list refuses the light and leaves the count unchanged. The sign is tested before
        // the cast, which would turn a negative count into a huge index.
        if (lights.count < 0 || static_cast<std::size_t>(lights.count) >= kMaxFrameLights) {
            return false;
        }
        // Floats 4 to 6 are the renderer's own and stay as they are.
        std::array<float, kFrameLightFloats>& slot = lights.records[static_cast<std::size_t>(lights.count)];
        // Copies floats 0 to 3 and from 7 on. Since clearing the lists resets just the count,
        // floats 4 to 6 still hold what this slot had before.
        for (std::size_t i = 0; i < kFrameLightFloats; ++i) {
            if (i < kFrameLightKeptFirst || i > kFrameLightKeptLast) {
                slot[i] = record[i];
            }
        }
        ++lights.count;
        return true;
    };
}
