/*
 * Draws one frame of the world for a dialog item. DrawWorld fills a Frame on the stack and passes
 * it through a fixed chain of steps: read the switches, make and fit the shadow maps, begin the
 * scene, draw shadows, depth, terrain, sky and objects, then present the off-screen buffer. What
 * must outlast the frame, such as the maps, the light fit and the matrices that views point to,
 * lives in one static PassState. Two render views are in play: the pass's own, filled before
 * r_BeginScene, and the scene's current one, which later steps change and put back. The steps hand
 * results on through both structures, so their order cannot be changed freely.
 */
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/world_view/layer_shot.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_debug.h"
#include "classes/client/interface/interface.h"
#include "classes/common/game_camera.h"
#include "classes/entities/object.h"
#include "classes/entities/robot.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/frame_buffer_depth_copy.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/vantor/renderer/render_state_helpers.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace WorldViewDraw {

namespace {

using Stack = engine::Director::MatrixStackType;

// The render view's light offsets start this far along the light.
constexpr float kSeedLightDistance = 90000.0f;
// This ambient holds only until a frame with a world runs; FollowWorldStep then replaces it with
// the client state's factor.
constexpr float kSeedAmbient = 0.6f;
// The fog starts and ends at these parts of the renderer's far plane.
constexpr float kFogStartShare = 0.6f;
constexpr float kFogEndShare = 0.9f;
// Before the world has drawn a frame its background is this grey.
constexpr float kStartBackground = 0.38f;
// The client's shadow quality above which the low map also takes the terrain.
constexpr std::int32_t kLowMapTerrainQuality = 4;
// The near cache takes the casters this far beyond its square.
constexpr float kCacheCasterMargin = 1000.0f;
// The map view's zoom keys and their factors; "4" and "5" shrink the area.
constexpr float kMapZoomKey1 = 0.5f;
constexpr float kMapZoomKey2 = 1.0f;
constexpr float kMapZoomKey3 = 2.0f;
// Keys 4 and 5 are tested separately and multiply, so holding both leaves 0.5 x 0.25 = 0.125 of
// the extent.
constexpr float kMapHalfArea = 0.5f;
constexpr float kMapQuarterArea = 0.25f;

// A function-local static is built on the first call, so the hooks can be set or read however
// early that call comes.
PassServices& Services() {
    static PassServices services;
    return services;
}

// An unset hook counts as a key that is not held.
bool Held(char digit) {
    return Services().digitHeld && Services().digitHeld(digit);
}

void Call(const std::function<void(bool)>& call, bool viewChanged) {
    if (call) {
        call(viewChanged);
    }
}

// What one frame has decided and carries from step to step.
struct Frame {
    // The pointers from here to the dialog system may be null, and the steps test them before use;
    // a frame without a world still runs through and clears to the start background.
    DialogItem* item = nullptr;
    WorldViewState* state = nullptr;
    Client* client = nullptr;
    Interface* ui = nullptr;
    World* world = nullptr;
    DialogSystem* dialogs = nullptr;
    std::int32_t captureState = kCaptureNone;
    CaptureOptions options;
    FrameLayers layers;
    ShadowQuality quality;
    ShadowParams params;
    bool mapView = false;
    bool mapViewChanged = false;
    bool settingsChanged = false;
    // Set when the maps are made anew or when the fit moves the near map; either one makes
    // DrawCacheMap draw the scenery again.
    bool cacheRedraw = false;
    std::int32_t scaleIndex = 0;
    float scale = 1.0f;
    // Half the near map's width in world units. It bounds both the cached casters and the actives
    // gathered round the near centre.
    float half = 0.0f;
    bool viewChanged = false;
    // Starts as viewChanged, goes through both gatherings of the actives, which may change it, and
    // finally decides whether DrawOverlays draws the active labels.
    bool labels = false;
    // The antialiasing level to put back in PresentBuffer, since a capture may draw this frame at
    // another one.
    std::int32_t savedLevel = 0;
    GLint rememberedFrameBuffer = 0;
    bool prepassRan = false;
    // Becomes GL_LEQUAL when the pre-pass has already laid down the terrain's depth. With GL_LESS
    // the colour draw would then fail against its own equal depths.
    std::uint32_t terrainDepthFunction = GL_LESS;
    GameCamera camera;
};

RenderClientState& ClientState() {
    return GetRenderClientState();
}

// The fog for the renderer's far plane (squared distances, as the shaders
// compare them), in the sky's colour.
void SetFog(RenderView& view, float farPlane) {
    // A far plane of 10000 starts the fog at 6000 and ends it at 9000, stored as 36000000 and
    // 81000000. Any reader of these fields has to compare squared distances too.
    const float start = farPlane * kFogStartShare;
    const float end = farPlane * kFogEndShare;
    view.fogDistancesSquared[0] = start * start;
    view.fogDistancesSquared[1] = end * end;
    view.fogDistancesSquared[2] = farPlane * farPlane;
    const auto& sky = ClientState().skyColour;
    // The loop runs over the sky colour's length, so fogColour must hold at least as many
    // elements.
    for (std::size_t i = 0; i < sky.size(); ++i) {
        view.fogColour[i] = sky[i];
    }
}

// The values a render view leaves to whoever fills it, so that no frame
// reads one unset.
void ClearCallerFields(RenderView& view) {
    view.timeSine = 0.0f;
    view.timeFastSine = 0.0f;
    view.pulse = 0.0f;
    std::fill(std::begin(view.fogDistancesSquared), std::end(view.fogDistancesSquared), 0.0f);
    std::fill(std::begin(view.fogColour), std::end(view.fogColour), 0.0f);
    view.eyeView = engine::Vec3();
    view.eyePosition = engine::Vec3();
    view.cameraPosition = engine::Vec3();
    view.lightPosition = engine::Vec3();
    view.lightTarget = engine::Vec3();
    view.shadowMap = 0;
    view.farShadowMap = 0;
    view.shadowBias = 0.0f;
    view.farShadowBias = 0.0f;
}

bool Debug(RenderDebugFlag flag) {
    return ClientState().debugFlag(flag);
}

RenderView& CurrentView() {
    return GetRenderLayerState().currentView;
}

// Asked afresh at each step instead of being kept in Frame, because PrepareFrameBuffer and
// PresentBuffer can change the setting within one frame.
bool BufferInUse() {
    return GetFrameBufferSettings().active != 0;
}

// Layer shots need both the option itself and the layer decision for this frame; either alone
// leaves the flag off.
LayerShot::Frame ShotFrame(const Frame& frame) {
    return {BufferInUse(), frame.options.layers && frame.layers.layerShots, frame.captureState};
}

void Shot(const Frame& frame, const char* name) {
    LayerShot::Capture(ShotFrame(frame), name);
}

engine::Director* Director() {
    return engine::Director::getInstanceIfExists();
}

// The window's size in pixels as the GL view has it now, which follows a
// resize; the renderer's size read at start-up stands in without a view.
struct WindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

WindowSize CurrentWindowSize() {
    if (engine::Director* director = Director()) {
        if (engine::GLView* view = director->getOpenGLView()) {
            const engine::Size frame = view->getFrameSize();
            return {static_cast<std::int32_t>(frame.width), static_cast<std::int32_t>(frame.height)};
        }
    }
    return {r_GetViewWidth(), r_GetViewHeight()};
}

void SetWindowViewport() {
    const WindowSize window = CurrentWindowSize();
    glViewport(0, 0, window.width, window.height);
}

// Needs a matching PopProjection. Without a director both do nothing, so the pair stays balanced.
void PushProjection(const engine::Mat4& projection) {
    if (engine::Director* director = Director()) {
        director->pushMatrix(Stack::PROJECTION);
        director->loadMatrix(Stack::PROJECTION, projection);
    }
}

void PopProjection() {
    if (engine::Director* director = Director()) {
        director->popMatrix(Stack::PROJECTION);
    }
}

// ----- what the frame draws and which settings changed

void ReadFrame(Frame& frame, DialogItem* item) {
    frame.item = item;
    frame.state = FindWorldViewState(item);
    frame.client = GetClient();
    frame.ui = frame.client != nullptr ? &frame.client->GetInterface() : nullptr;
    WorldManager* manager = WorldManager::Current();
    frame.world = manager != nullptr ? manager->GetCurrentWorld() : nullptr;
    frame.dialogs = item != nullptr ? item->GetDialogSystem() : nullptr;
    // Without a dialog system the frame counts as no capture, and every switched-on layer is
    // drawn.
    frame.captureState = frame.dialogs != nullptr ? frame.dialogs->screenshotRequest : kCaptureNone;
    if (frame.client != nullptr) {
        frame.options = CaptureOptionsOf(frame.client->GetOptions());
    }
    frame.mapView = Debug(RenderDebugFlag::ScreenshotMapMatrix);
    // The layers depend on the capture state, the options and the map view, so all three must be
    // read before this call.
    frame.layers = DecideLayers(GetRenderSwitches(), frame.captureState, frame.options, frame.mapView);
    frame.quality = CurrentShadowQuality();
    if (frame.ui != nullptr) {
        // The camera is copied, so a later change of it has to be written both here and to the
        // interface, as SwitchMapViewLighting does.
        frame.camera = frame.ui->camera;
    }
}

MapViewWorld MapViewWorldOf(const World& world) {
    MapViewWorld map;
    for (std::size_t i = 0; i < 3; ++i) {
        map.lightColour[i] = world.screenshotLight[i];
    }
    map.gamma = world.screenshotGamma;
    // Only the terrain's x size is taken, so the map camera treats the terrain as square.
    map.terrainSize = world.terrain.sizeX;
    map.cellSize = world.terrain.cell;
    map.radiusWorld = static_cast<float>(world.terrain.worldRadius);
    return map;
}

// Gathers the same six values that PutShadowValues writes back. A field added to one must be added
// to the other, or it will not survive the map view.
ShadowViewValues ShadowValuesOf(const RenderView& view) {
    ShadowViewValues values;
    values.mainMatrix = view.lightSpaceMatrix;
    values.lowMatrix = view.farLightSpaceMatrix;
    values.mainTexel[0] = view.texelSize[0];
    values.mainTexel[1] = view.texelSize[1];
    values.lowTexel[0] = view.farTexelSize[0];
    values.lowTexel[1] = view.farTexelSize[1];
    values.mainBias = view.shadowBias;
    values.lowBias = view.farShadowBias;
    return values;
}

void PutShadowValues(const ShadowViewValues& values, RenderView& view) {
    view.lightSpaceMatrix = values.mainMatrix;
    view.farLightSpaceMatrix = values.lowMatrix;
    view.texelSize[0] = values.mainTexel[0];
    view.texelSize[1] = values.mainTexel[1];
    view.farTexelSize[0] = values.lowTexel[0];
    view.farTexelSize[1] = values.lowTexel[1];
    view.shadowBias = values.mainBias;
    view.farShadowBias = values.lowBias;
}

// The map view swaps the light, gamma and camera for its own and gives them
// back exactly when it goes off.
void SwitchMapViewLighting(Frame& frame) {
    // Runs only in the frame where the map view changes. It gathers the present lighting, lets
    // SwitchMapView exchange it with savedLighting, and writes the result back, so one path serves
    // both directions. A second run with the map view still on would put the map's own lighting
    // aside and lose the real one.
    PassState& pass = GetPassState();
    if (frame.world != nullptr) {
        frame.world->terrain.LoadRenderResources();
    }
    ViewLighting live;
    live.lightDirection = pass.environment.lightDirection;
    live.lightColour = pass.environment.lightColour;
    live.gamma = ClientState().shaderGamma;
    live.camera = frame.camera;
    live.shadow = ShadowValuesOf(pass.renderView);
    const MapViewWorld map = frame.world != nullptr ? MapViewWorldOf(*frame.world) : MapViewWorld{};
    SwitchMapView(frame.mapView, map, live, pass.savedLighting);
    pass.environment.lightDirection = live.lightDirection;
    pass.environment.lightColour = live.lightColour;
    ClientState().shaderGamma = live.gamma;
    // The interface's camera and the frame's copy must agree: later steps of this frame read the
    // copy, while the next frame reads the interface.
    if (frame.ui != nullptr) {
        frame.ui->camera = live.camera;
    }
    frame.camera = live.camera;
    // The shadow values go back only when the map view ends; on the way in they are merely put
    // aside.
    if (!frame.mapView) {
        PutShadowValues(live.shadow, pass.renderView);
    }
    GetShaderProgramManager().ApplyGamma();
}

// Without an item state nothing is compared and the shadow parameters stay zero, which is why
// FitFrame skips its fit in that case.
void DecideSettings(Frame& frame) {
    if (frame.state == nullptr) {
        return;
    }
    const FrameSwitches switches{ClientState().freeCameraOn, Debug(RenderDebugFlag::ShadowFront), frame.mapView};
    // This assigns the flag, so the scenery test further down must follow it; placed before, its
    // result would be overwritten.
    frame.settingsChanged = TakeSwitchChanges(switches, *frame.state, frame.mapViewChanged);
    // The lighting is exchanged here, ahead of FitFrame, so that the shadow fit and the view
    // already use the new light and camera in the frame of the switch.
    if (frame.mapViewChanged) {
        SwitchMapViewLighting(frame);
    }
    if (World::TakeStaticSceneryChanged()) {
        frame.settingsChanged = true;
    }
    // An unset hook means the normal range; otherwise the far plane and map distance are doubled.
    const bool farRange = Services().farCameraRange && Services().farCameraRange();
    frame.params = ShadowParamsFor(frame.quality, Debug(RenderDebugFlag::ShadowFront), farRange);
}

// ----- the shadow maps, made again when the settings ask

void MakeShadowMaps(Frame& frame) {
    ShadowMapSettings& settings = GetShadowMapSettings();
    if (settings.rebuild == 0) {
        return;
    }
    // The request is cleared before the maps are tried, so a failed attempt is not repeated each
    // frame but waits for the next request.
    settings.rebuild = 0;
    PassState& pass = GetPassState();
    // The cache and main maps share one size because the cache's depth is copied over the main map
    // as a whole. Shadows need both maps; if either fails they stay off.
    const bool cache = pass.cacheMap.Init(frame.quality.mapSize);
    const bool main = pass.mainMap.Init(frame.quality.mapSize);
    pass.cacheMapPresent = cache;
    pass.shadowsOn = cache && main;
    // The low map is tried only when the quality asks for it. If it fails, shadows stay on and
    // DrawCacheCasters takes the scenery without the near square's limit.
    pass.lowMapOn = frame.quality.useAddedLowMap && pass.lowMap.Init(frame.quality.lowMapSize);
    frame.cacheRedraw = true;
    // New maps hold nothing yet: the whole-world maps are fitted and drawn
    // again even under a still light, which alone would keep them.
    frame.settingsChanged = true;
}

// ----- scale, light fit, camera, clock

ShadowFitInput FitInput(const Frame& frame) {
    const PassState& pass = GetPassState();
    ShadowFitInput input;
    // The fits stand the light's eye off along the direction by their own
    // distances: a direction of any other length, such as the environment's
    // start value (-1, -1, -1), would put the world past the map's far plane.
    input.light = pass.environment.lightDirection;
    // Only the input's copy is normalised; the environment's direction, which also goes to the
    // render view, keeps its length.
    NormalizeIfLong(input.light);
    input.settingsChanged = frame.settingsChanged;
    input.shadowsOn = pass.shadowsOn;
    input.useAddedLowMap = frame.quality.useAddedLowMap;
    input.lowMapOn = pass.lowMapOn;
    input.eye = frame.camera.eye;
    // Taken as unsigned so that the difference to the last snap stays right when the clock wraps.
    input.nowMs = static_cast<std::uint32_t>(ClientState().clientTimeMs);
    // An unset hook reads as a finished fade (1.0), which leaves the near map on its normal
    // refresh wait.
    const float progress = Services().transitionProgress ? Services().transitionProgress() : 1.0f;
    input.transitionRunning = progress < 1.0f;
    input.scaleIndex = frame.scaleIndex;
    input.distance = frame.params.distance;
    input.mapSize = frame.quality.mapSize;
    input.planeNear = frame.quality.nearPlane;
    input.planeFar = frame.params.farPlane;
    if (frame.world != nullptr) {
        const World& world = *frame.world;
        input.radiusWorld = static_cast<float>(world.terrain.worldRadius);
        input.gridOriginX = world.passability.originX;
        input.gridOriginY = world.passability.originY;
        input.cellSize = static_cast<std::int32_t>(world.passability.cellSize);
        // The lambda holds the world by reference. That is sound while the input lives only for
        // the FitShadows call, so the input must not be stored.
        input.groundHeight = [&world](float x, float y) { return world.terrain.GetHeight(x, y); };
    }
    return input;
}

// Joins the zoom scale, the light fit and the camera into the pass's render view. It must run
// before BeginScene, which hands that view to the scene.
void FitFrame(Frame& frame) {
    PassState& pass = GetPassState();
    frame.scaleIndex = ScaleIndexForDistance(GetCameraDistance());
    frame.scale = ScaleForIndex(frame.scaleIndex);
    // A scale of 0.4 over a map distance of 5000 gives a near map 2000 wide, so half is 1000.
    frame.half = frame.scale * frame.params.distance / 2.0f;
    RenderView& view = pass.renderView;
    view.lightDirection = pass.environment.lightDirection;
    view.lightColour = pass.environment.lightColour;
    // Without a world there is nothing to cast a shadow, nor a radius to
    // fit a map to.
    if (frame.state != nullptr && frame.world != nullptr) {
        pass.fit.cacheRedraw = false;
        FitShadows(FitInput(frame), *frame.state, pass.fit);
        // Joined with the earlier value, so that a redraw asked for by new maps is not lost when
        // the fit itself sees no reason for one.
        frame.cacheRedraw = frame.cacheRedraw || pass.fit.cacheRedraw;
    }
    if (frame.state != nullptr) {
        // When the camera is unchanged the view matrix keeps the value of an earlier frame, and
        // viewChanged stays false so that BeginScene can keep its product as well.
        frame.viewChanged = TakeCameraChange(frame.camera, frame.settingsChanged, *frame.state, view.viewMatrix);
    }
    view.lightPosition = pass.fit.nearLightOffset;
    view.lightTarget = pass.fit.wholeLightOffset;
    view.lightSpaceMatrix = pass.fit.mainShadowMatrix;
    view.farLightSpaceMatrix = pass.fit.lowShadowMatrix;
    if (frame.viewChanged) {
        view.horizontalFieldOfView = frame.camera.firstValue;
        view.verticalFieldOfView = frame.camera.fieldOfView;
    }
    // The fog and the terrain's detail are measured from the eye.
    view.eyePosition = frame.camera.eye;
    view.cameraPosition = frame.camera.eye;
    view.SetTime(ClientState().clientTimeMs);
}

// ----- frame buffer, scene, debug cameras, visible objects

void PrepareBuffer(Frame& frame) {
    FrameBufferFrame buffer;
    buffer.captureState = frame.captureState;
    buffer.options = frame.options;
    buffer.mapView = frame.mapView;
    const WindowSize window = CurrentWindowSize();
    buffer.windowWidth = window.width;
    buffer.windowHeight = window.height;
    if (frame.client != nullptr) {
        buffer.hasSize = frame.client->GetOptions().GetFrameBufferSize(buffer.width, buffer.height);
    }
    // From here on BufferInUse tells whether this frame goes off-screen. BeginScene and
    // BindMainTarget rely on that, so the buffer must be settled first.
    frame.savedLevel = PrepareFrameBuffer(GetFrameBuffer(), buffer);
}

void BeginScene(Frame& frame) {
    PassState& pass = GetPassState();
    if (BufferInUse()) {
        // The frame buffer bound before the pass binds its own. PresentBuffer draws the finished
        // picture into it, which need not be the window's buffer 0.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frame.rememberedFrameBuffer);
    }
    // The map view draws the whole map alike, as no main pass does.
    pass.renderView.continuous = frame.mapView ? 0 : 1;
    r_BeginScene(pass.renderView);
    r_ClearDrawLists();
    const engine::Mat4& projection = r_Projection();
    // Compared bit for bit, because the projection can change while the camera stands still, after
    // a window resize for instance. Testing viewChanged alone would then leave an old product in
    // use.
    const bool projectionMoved = std::memcmp(projection.m, pass.viewProjectionSource.m, sizeof projection.m) != 0;
    if (frame.viewChanged || projectionMoved || pass.renderView.viewProjectionOverride == nullptr) {
        pass.viewProjectionSource = projection;
        pass.viewProjection = MatrixProduct(projection, pass.renderView.viewMatrix);
        // The views keep a pointer, not a copy, so the matrix must live in PassState and outlast
        // the frame.
        pass.renderView.viewProjectionOverride = &pass.viewProjection;
    }
    // The scene's view was set up by r_BeginScene, before the override above could be assigned, so
    // it gets the pointer directly.
    CurrentView().viewProjectionOverride = &pass.viewProjection;
}

// Loads the projection over the top of the stack without a push, so later push and pop pairs come
// back to this one. The matrix is kept by pointer and must outlive the scene; callers pass members
// of PassState.
void UseLightCamera(const engine::Mat4& view, const engine::Mat4* matrix, const engine::Mat4& projection) {
    CurrentView().viewMatrix = view;
    CurrentView().viewProjectionOverride = matrix;
    if (engine::Director* director = Director()) {
        director->loadMatrix(Stack::PROJECTION, projection);
    }
}

void UseMapCamera(Frame& frame) {
    PassState& pass = GetPassState();
    const MapViewWorld map = frame.world != nullptr ? MapViewWorldOf(*frame.world) : MapViewWorld{};
    // The size counts points, so there is one cell fewer: 257 points with cells of 128 span 256 x
    // 128 = 32768. Holding 4 makes that 16384.
    float extent = static_cast<float>(map.terrainSize - 1) * map.cellSize;
    if (Held('4')) {
        extent *= kMapHalfArea;
    }
    if (Held('5')) {
        extent *= kMapQuarterArea;
    }
    // The first held key in the order 1, 2, 3 wins, and none of them gives 0.
    const float zoom = Held('1') ? kMapZoomKey1 : Held('2') ? kMapZoomKey2 : Held('3') ? kMapZoomKey3 : 0.0f;
    // Worked out from the full terrain size, so keys 4 and 5 shrink the area shown without moving
    // this corner.
    const float corner = map.radiusWorld - static_cast<float>(map.terrainSize - 1) * map.cellSize / 2.0f;
    const MapMatrixCamera camera = MapMatrixFor(corner, extent, zoom, map.cellSize);
    pass.mapMatrixView = camera.view;
    pass.mapMatrixProjection = camera.projection;
    pass.mapMatrix = camera.matrix;
    UseLightCamera(camera.view, &pass.mapMatrix, camera.projection);
    CurrentView().continuous = 0;
}

// Each camera overwrites the one before it, so with several switches on the low map's light wins
// over the main one, and the map view wins over both.
void UseDebugCamera(Frame& frame) {
    PassState& pass = GetPassState();
    if (Debug(RenderDebugFlag::LightMatrix)) {
        UseLightCamera(pass.fit.mainView, &pass.renderView.lightSpaceMatrix, pass.fit.mainProjection);
    }
    if (Debug(RenderDebugFlag::LightLowMatrix)) {
        UseLightCamera(pass.fit.lowView, &pass.renderView.farLightSpaceMatrix, pass.fit.lowProjection);
    }
    if (frame.mapView) {
        UseMapCamera(frame);
    }
}

// The world's step moved the far plane and the light: the fog and the
// ambient follow, in the pass's view and in the scene's copy of it.
void FollowWorldStep() {
    const float ambient = ClientState().ambientFactor;
    // Both views need the values: the scene took its copy before UpdateView ran, so changing the
    // pass's view alone would reach the scene a frame late.
    for (RenderView* view : {&GetPassState().renderView, &CurrentView()}) {
        SetFog(*view, r_FarPlane());
        view->lightAmbient = ambient;
    }
}

void CollectVisible(Frame& frame) {
    if (frame.world != nullptr) {
        frame.world->UpdateView(frame.camera);
        FollowWorldStep();
    }
    GetShaderProgramManager().MarkAllDirty();
}

// ----- the shadow pass

// The current view as a shadow map's light sees it.
void UseLightView(const engine::Mat4& view, const engine::Mat4* matrix) {
    CurrentView().viewMatrix = view;
    CurrentView().viewProjectionOverride = matrix;
    CurrentView().continuous = 0;
}

// Objects flagged kNoShadow are dropped here, so the lists passed in may still contain them. The
// entries themselves must not be null.
void DrawShadowList(World& world, const std::vector<Object*>& objects) {
    for (Object* object : objects) {
        if (!object->HasFlag(entity_flag::kNoShadow)) {
            object->Draw(0, true);
        }
    }
    world.DrawRenderBatches();
}

// Ends one map's drawing. The lists and batches are emptied so that its casters do not turn up
// again in the next map or in the colour pass.
void RenderAndEnd(World* world) {
    r_RenderScene();
    r_ClearDrawLists();
    if (world != nullptr) {
        world->ResetRenderBatches();
    }
}

// Every caster of the world into the bound whole-world map.
// `lightMatrix` is the map's projection times its light view.
void DrawWholeWorldCasters(Frame& frame, const engine::Mat4& lightMatrix, bool withTerrain) {
    if (frame.world == nullptr) {
        RenderAndEnd(nullptr);
        return;
    }
    if (withTerrain) {
        frame.world->terrain.DrawShadow(lightMatrix);
        r_ClearDrawLists();
    }
    DrawShadowList(*frame.world, frame.world->shadowPassives);
    RenderAndEnd(frame.world);
}

void SetShadowTextures(const Frame& frame) {
    PassState& pass = GetPassState();
    RenderView& view = CurrentView();
    // At least 1, so that a size of zero cannot divide by zero.
    const float size = static_cast<float>(std::max(frame.quality.mapSize, 1));
    const float texel = 1.0f / size;
    view.shadowMap = pass.mainMap.DepthTexture();
    view.texelSize[0] = texel;
    view.texelSize[1] = texel;
    // The near map covers only the scaled part of the distance, so its bias is divided by the
    // scale. With a map of 2048, a bias of 2 and a scale of 0.5 the result is 2 / 2048 / 0.5,
    // about 0.00195; the whole-world map would use about 0.00098.
    view.shadowBias =
        frame.quality.useAddedLowMap ? texel * frame.params.bias / frame.scale : texel * frame.params.bias;
    if (pass.lowMapOn) {
        const float lowSize = static_cast<float>(std::max(frame.quality.lowMapSize, 1));
        view.farShadowMap = pass.lowMap.DepthTexture();
        view.farTexelSize[0] = 1.0f / lowSize;
        view.farTexelSize[1] = 1.0f / lowSize;
        view.farShadowBias = frame.quality.lowBias / lowSize;
    }
}

void DrawWholeWorldMap(Frame& frame) {
    PassState& pass = GetPassState();
    if (!pass.fit.lightChanged) {
        return; // the map of earlier frames still holds
    }
    PushProjection(pass.fit.mainProjection);
    UseLightView(pass.fit.mainView, &pass.renderView.lightSpaceMatrix);
    pass.mainMap.Begin(false);
    ++pass.counts.wholeWorldMap;
    DrawWholeWorldCasters(frame, pass.renderView.lightSpaceMatrix, true);
    PopProjection();
}

void DrawLowMap(Frame& frame) {
    PassState& pass = GetPassState();
    if (!pass.lowMapOn || !pass.fit.lightChanged) {
        return;
    }
    UseLightView(pass.fit.lowView, &pass.renderView.farLightSpaceMatrix);
    // Pushed on top of the near map's projection, which DrawNearMaps has already set; the pop
    // below brings that one back for the cache and the actives.
    PushProjection(pass.fit.lowProjection);
    pass.lowMap.Begin(false);
    ++pass.counts.lowMap;
    // The comparison is strict: quality 4 still leaves the terrain out, and 5 is the first to
    // include it.
    DrawWholeWorldCasters(frame, pass.renderView.farLightSpaceMatrix,
                          ClientState().shadowQuality > kLowMapTerrainQuality);
    PopProjection();
}

// Expects a world, which the caller has tested. With a low map covering the far scenery, the cache
// needs only the casters near its square; without one it takes the unflagged passives wherever
// they stand.
void DrawCacheCasters(Frame& frame) {
    PassState& pass = GetPassState();
    World& world = *frame.world;
    if (!pass.lowMapOn) {
        world.DrawUnflaggedPassives();
        return;
    }
    // A half width of 1000 gives a reach of 2000, so a tall object standing outside the square can
    // still throw its shadow into it.
    const float reach = frame.half + kCacheCasterMargin;
    const engine::Vec3& centre = pass.fit.nearCentre;
    pass.cacheCasters.clear();
    world.quadTree.QueryRect(engine::Vec3(centre.x - reach, centre.y - reach, 0.0f),
                             engine::Vec3(centre.x + reach, centre.y + reach, 0.0f), pass.cacheCasters);
    DrawShadowList(world, pass.cacheCasters);
}

void DrawCacheMap(Frame& frame) {
    PassState& pass = GetPassState();
    // Set before the early return on purpose: DrawLowMap may have left its own light view in
    // place, and DrawActivesIntoMain draws with whatever is set here.
    UseLightView(pass.fit.mainView, &pass.renderView.lightSpaceMatrix);
    if (!frame.cacheRedraw && !pass.nearCacheRedraw) {
        // The cache is bound even when it is not redrawn, because the image copy that may follow
        // reads from the bound frame buffer. Here its depth must be kept, hence true where a
        // redraw passes false.
        pass.cacheMap.Begin(true);
        return;
    }
    pass.nearCacheRedraw = false;
    pass.cacheMap.Begin(false);
    ++pass.counts.cacheMap;
    if (frame.world != nullptr) {
        DrawCacheCasters(frame);
    }
    RenderAndEnd(frame.world);
}

bool CopyByImage(PassState& pass, std::int32_t size) {
    // Older errors are cleared first, so that the check at the end reports on this copy alone.
    r_ClearGlErrors();
    // Bound through the engine's cache, which would otherwise skip the next
    // bind of the texture it believes is still there.
    engine::GLStateCache::bindTexture2DUnit(0, pass.mainMap.DepthTexture());
    // Reads depth from the bound frame buffer, the cache map, and defines the main map's texture
    // anew at this size. The size must therefore be the one both maps were made with.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GetShadowMapSettings().depthFormat, 0, 0, size, size, 0);
    engine::GLStateCache::bindTexture2DUnit(0, 0);
    return glGetError() == GL_NO_ERROR;
}

// The cache's depth into the main map, by the console's copy mode.
bool CopyCacheIntoMain(const Frame& frame) {
    // Returns false when the main map did not receive the depth; DrawActivesIntoMain then falls
    // back to the cache. A failed blit is followed by the image copy, but a missing blit function
    // gives up at once.
    PassState& pass = GetPassState();
    switch (GetShadowMapSettings().copyMode) {
    case shadow_copy::kBlit:
        if (GetGameGLFunctionTable().blitFramebuffer == nullptr) {
            return false;
        }
        return FrameBufferDepthCopy::BlitDepth(pass.mainMap, pass.cacheMap) || CopyByImage(pass, frame.quality.mapSize);
    case shadow_copy::kShader:
        return pass.mainMap.Begin(true) &&
               FrameBufferDepthCopy::DrawDepthTexture(pass.mainMap, pass.cacheMap.DepthTexture());
    default:
        return CopyByImage(pass, frame.quality.mapSize);
    }
}

void DrawActivesIntoMain(Frame& frame) {
    PassState& pass = GetPassState();
    if (!CopyCacheIntoMain(frame)) {
        // Without a copy the colour pass samples the cache itself. The scenery keeps its shadows,
        // and the actives cast none in this frame.
        CurrentView().shadowMap = pass.cacheMap.DepthTexture();
        return;
    }
    ++pass.counts.depthCopies;
    // Keeps the copied scenery depth, so the actives are added to it; a fresh start would wipe the
    // scenery's shadows.
    pass.mainMap.Begin(true);
    if (frame.world != nullptr) {
        bool labels = frame.labels;
        frame.world->CollectAndDrawActives(labels, true, pass.fit.nearCentre.x, pass.fit.nearCentre.y, frame.half);
        frame.labels = labels;
    }
    r_RenderScene();
    r_ClearDrawLists();
}

// The order is fixed: the low map first, as it changes the light view, then the cache, which sets
// the main light view again, then the copy that needs the cache complete.
void DrawNearMaps(Frame& frame) {
    PassState& pass = GetPassState();
    PushProjection(pass.fit.mainProjection);
    DrawLowMap(frame);
    DrawCacheMap(frame);
    DrawActivesIntoMain(frame);
    PopProjection();
}

void DrawShadowPass(Frame& frame) {
    PassState& pass = GetPassState();
    if (!pass.shadowsOn || frame.world == nullptr) {
        return;
    }
    // Saved whole, but only the matrix, the override and the continuous flag are put back. The
    // shadow textures, texel sizes and biases written meanwhile must stay, since the colour pass
    // reads them.
    const RenderView cameraView = CurrentView();
    gl_SetMultisample(false);
    r_RenderPass = render_pass::kShadowMap;
    SetShadowTextures(frame);
    if (frame.quality.useAddedLowMap) {
        DrawNearMaps(frame);
    } else {
        DrawWholeWorldMap(frame);
    }
    r_RenderPass = render_pass::kColour;
    RenderView& view = CurrentView();
    view.viewMatrix = cameraView.viewMatrix;
    view.viewProjectionOverride = cameraView.viewProjectionOverride;
    view.continuous = cameraView.continuous;
    gl_SetMultisample(true);
}

// ----- the main target and the depth pre-pass

void BindMainTarget(const Frame& frame) {
    // With neither a buffer nor shadows, no step of the pass has bound another target, so the
    // binding and viewport are left alone.
    if (BufferInUse()) {
        GetFrameBuffer().Bind();
    } else if (GetPassState().shadowsOn) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        SetWindowViewport();
    }
    r_ClearDepth();
    const bool capturing = frame.captureState != kCaptureNone;
    // A capture that draws both terrain and sky leaves the colour uncleared. Layer shots are
    // excepted and start from a cleared background, as does any frame outside a capture.
    const bool keepColour = capturing && !frame.options.layers && frame.layers.terrain && frame.layers.sky;
    if (keepColour) {
        return;
    }
    // The backgrounds all have alpha 0, so in a buffer with alpha the pixels no layer covers stay
    // transparent.
    if (frame.layers.blackBackground) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    } else if (frame.world != nullptr) {
        const auto& colour = ClientState().clearColour;
        glClearColor(colour[0], colour[1], colour[2], 0.0f);
    } else {
        glClearColor(kStartBackground, kStartBackground, kStartBackground, 0.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

std::int32_t TerrainLayerCount() {
    const SceneBackendHooks& hooks = r_GetSceneBackendHooks();
    return hooks.terrainLayerCount ? hooks.terrainLayerCount() : 0;
}

// Lays down depth before any colour. It needs occlusion queries and at least one terrain layer;
// otherwise the depth functions stay as they were and prepassRan remains false.
void DrawDepthPrepass(Frame& frame) {
    frame.terrainDepthFunction = GL_LESS;
    const std::int32_t layers = TerrainLayerCount();
    if (!gl_HasOcclusionQuery() || layers <= 0) {
        return;
    }
    frame.prepassRan = true;
    RenderView& view = CurrentView();
    const std::uint8_t mainPass = view.continuous;
    view.continuous = 0;
    gl_SetMultisample(true);
    r_SetDepthFunc(GL_LESS);
    r_RenderPass = render_pass::kDepthOnly;
    // With a single layer the terrain is left out and its colour draw writes the depth itself
    // under GL_LESS.
    if (frame.world != nullptr && frame.layers.terrain && layers > 1) {
        frame.world->terrain.DrawDepthPrepass(view);
        frame.terrainDepthFunction = GL_LEQUAL;
    }
    if (frame.world != nullptr && frame.layers.passive) {
        frame.world->DrawNearPassives();
    }
    r_RenderScene();
    r_ClearDrawLists();
    r_RenderPass = render_pass::kColour;
    // Objects drawn in the pre-pass meet their own depth again in the colour pass, so equal values
    // must pass. DrawMarkersAndEnd sets GL_LESS again.
    r_SetDepthFunc(GL_LEQUAL);
    view.continuous = mainPass;
}

// ----- the colour pass

void DrawTerrain(Frame& frame) {
    gl_SetMultisample(true);
    if (frame.layers.terrain && frame.world != nullptr) {
        frame.world->terrain.Draw(CurrentView(), frame.terrainDepthFunction);
        Shot(frame, "terrain");
    }
}

Robot* PlayerRobot(const Frame& frame) {
    return frame.ui != nullptr ? frame.ui->GetPlayerRobot() : nullptr;
}

void DrawSun(const Frame& frame) {
    SunDebug sun;
    sun.modelView = DebugModelView(CurrentView().viewMatrix);
    if (Robot* robot = PlayerRobot(frame)) {
        sun.robot = robot->GetPosition();
    }
    sun.moveVector = Services().moveVector ? Services().moveVector() : engine::Vec3();
    sun.light = GetPassState().environment.lightDirection;
    if (Services().aimPoints) {
        sun.aimPoints = Services().aimPoints();
    }
    sun.radiusWorld = frame.world != nullptr ? static_cast<float>(frame.world->terrain.worldRadius) : 0.0f;
    DrawSunDebug(sun);
}

void DrawDebugViews(const Frame& frame) {
    if (Debug(RenderDebugFlag::TerrainPosition) && frame.world != nullptr && frame.world->terrain.enabled) {
        if (Robot* robot = PlayerRobot(frame)) {
            frame.world->terrain.DrawHeightProbe(robot->GetPosition().x, robot->GetPosition().y);
        }
    }
    if (Debug(RenderDebugFlag::Wasd) && Services().drawMoveDirection) {
        Services().drawMoveDirection(CurrentView());
    }
    if (Debug(RenderDebugFlag::Sun)) {
        DrawSun(frame);
    }
    if (Debug(RenderDebugFlag::Frustum) && frame.world != nullptr) {
        frame.world->DrawFrustumDebug(frame.world->view.frozen);
    }
}

float SkyFarClip(const Frame& frame) {
    return frame.world != nullptr ? frame.world->GetSkyBoxSettings().farClip : SkyBoxSettings{}.farClip;
}

void BuildSkyProjection(const Frame& frame) {
    PassState& pass = GetPassState();
    const RenderView& view = pass.renderView;
    // The sky's projection is rebuilt only when a field of view or the far clip differs exactly
    // from the last one. The horizontal angle is part of the key although the matrix is built from
    // the vertical one.
    const std::array<float, 3> key{view.horizontalFieldOfView, view.verticalFieldOfView, SkyFarClip(frame)};
    if (pass.skyProjectionBuilt && key == pass.skyKey) {
        return;
    }
    pass.skyProjection.setIdentity();
    MatrixPerspective(pass.skyProjection, view.verticalFieldOfView, key[2]);
    pass.skyKey = key;
    pass.skyProjectionBuilt = true;
}

void DrawSky(Frame& frame) {
    PassState& pass = GetPassState();
    BuildSkyProjection(frame);
    PushProjection(pass.skyProjection);
    RenderView& view = CurrentView();
    // The override holds the main camera's product, with the main projection in it. It is taken
    // off so that the sky's own projection can apply, and set again once that projection is
    // popped.
    view.viewProjectionOverride = nullptr;
    if (frame.layers.sky) {
        Call(Services().drawSkyObject, frame.viewChanged);
        const std::uint8_t mainPass = view.continuous;
        view.continuous = 0;
        r_RenderScene();
        r_ClearDrawLists();
        view.continuous = mainPass;
        Shot(frame, "skybox");
    }
    PopProjection();
    view.viewProjectionOverride = &pass.viewProjection;
}

void DrawObjects(Frame& frame) {
    PassState& pass = GetPassState();
    Call(Services().drawRouteObjects, frame.viewChanged);
    if (frame.layers.passive && frame.world != nullptr) {
        frame.world->DrawPassives();
        Shot(frame, "passive");
    }
    if (frame.layers.active && frame.world != nullptr) {
        bool labels = frame.labels;
        // The same centre and half width as in the shadow pass; false asks for the colour draw
        // instead of the shadow one.
        frame.world->CollectAndDrawActives(labels, false, pass.fit.nearCentre.x, pass.fit.nearCentre.y, frame.half);
        frame.labels = labels;
        Shot(frame, "active");
    }
    Call(Services().drawSnowAndMarkers, frame.viewChanged);
    if (Services().drawEnvironments) {
        Services().drawEnvironments();
    }
    // Times the drawing of the gathered lists, not the submissions above.
    r_TimerStart(pass.timers.data(), kSceneTimerSlot);
    r_RenderScene();
    r_ClearDrawLists();
    r_TimerStop(pass.timers.data(), kSceneTimerSlot);
}

void DrawMarkersAndEnd(Frame& frame) {
    Call(Services().drawMarkers, frame.viewChanged);
    // The markers are drawn with the depth state off, so the world in front does not hide them.
    // The lists were emptied by DrawObjects, so no scenery is drawn this way.
    r_DepthStateOff();
    RenderView& view = CurrentView();
    const std::uint8_t mainPass = view.continuous;
    view.continuous = 0;
    r_RenderScene();
    view.continuous = mainPass;
    r_ClearDrawLists();
    r_DepthStateOn();
    if (frame.prepassRan) {
        r_SetDepthFunc(GL_LESS);
    }
    r_EndScene();
}

// ----- presenting the buffer, labels, heads, debug maps

void PresentBuffer(Frame& frame) {
    // Put back before the early return, so that frames drawn straight to the window restore the
    // level too.
    ClientState().antialiasingLevel = frame.savedLevel;
    if (!BufferInUse()) {
        return;
    }
    // Taken before the binding changes, while the off-screen buffer still holds the whole picture.
    LayerShot::CaptureFullFrame(ShotFrame(frame));
    SetWindowViewport();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frame.rememberedFrameBuffer));
    // If the buffer cannot be drawn it is released and marked unused, so nothing goes on treating
    // it as the target.
    if (!GetFrameBuffer().Draw()) {
        GetFrameBuffer().Release();
        GetFrameBufferSettings().active = 0;
    }
}

void DrawOverlays(Frame& frame) {
    r_EndOcclusionQueries();
    const bool inGame = frame.ui != nullptr && frame.ui->IsInGame() != 0;
    if (inGame && frame.layers.heads && frame.world != nullptr) {
        // The labels are drawn only when the flag survived the gathering of the actives, while the
        // update below runs in every in-game frame that shows heads.
        if (frame.labels) {
            frame.world->DrawActiveLabels();
        }
        // The heads: every visible active's label, submitted in its groups.
        frame.world->UpdateActiveLabels();
    }
    PassState& pass = GetPassState();
    if (Debug(RenderDebugFlag::Shadow) && pass.shadowsOn) {
        pass.mainMap.DrawDebug(true);
    }
    if (Debug(RenderDebugFlag::ShadowLow) && pass.lowMapOn) {
        pass.lowMap.DrawDebug(false);
    }
}

} // namespace

// Hands back the earlier hooks, so a caller can install its own for a while and then restore what
// was there.
PassServices SetPassServices(PassServices services) {
    PassServices previous = std::move(Services());
    Services() = std::move(services);
    return previous;
}

const PassServices& GetPassServices() {
    return Services();
}

PassState::PassState() {
    ClearCallerFields(renderView);
}
PassState::~PassState() = default;

PassState& GetPassState() {
    static PassState state;
    return state;
}

// Brings the pass back to its start, releasing the maps. The rebuild request at the end makes the
// next DrawWorld create them again; without it shadowsOn would stay false and no shadows would be
// drawn.
void ResetPassState() {
    PassState& pass = GetPassState();
    pass.mainMap.Release();
    pass.cacheMap.Release();
    pass.lowMap.Release();
    pass.nearCacheRedraw = true;
    pass.shadowsOn = false;
    pass.cacheMapPresent = false;
    pass.lowMapOn = false;
    pass.fit = ShadowFitPass{};
    pass.viewProjection = engine::Mat4();
    pass.viewProjectionSource = engine::Mat4();
    pass.skyProjection = engine::Mat4();
    pass.skyKey = {};
    pass.skyProjectionBuilt = false;
    pass.savedLighting = ViewLighting{};
    pass.renderView = RenderView{};
    // A fresh RenderView leaves these fields to its filler, so they are cleared again just as in
    // the constructor.
    ClearCallerFields(pass.renderView);
    pass.environment = PassEnvironment{};
    pass.counts = ShadowDrawCounts{};
    pass.timers = {};
    pass.cacheCasters.clear();
    GetShadowMapSettings().rebuild = 1;
}

// Gives the view usable values before the first frame. FitFrame later replaces the light offsets,
// the time and the light, and BeginScene the continuous flag.
void SeedRenderView(std::int32_t clientMs) {
    PassState& pass = GetPassState();
    RenderView& view = pass.renderView;
    view.SetTime(clientMs);
    const PassEnvironment& environment = pass.environment;
    SetFog(view, r_FarPlane());
    view.lightDirection = environment.lightDirection;
    view.lightColour = environment.lightColour;
    view.lightAmbient = kSeedAmbient;
    view.continuous = 1;
    const engine::Vec3& light = environment.lightDirection;
    // A light of (0, 0, -1) gives (0, 0, -90000); the direction is not normalised here, so a
    // longer one reaches further.
    const engine::Vec3 offset(light.x * kSeedLightDistance, light.y * kSeedLightDistance, light.z * kSeedLightDistance);
    view.lightPosition = offset;
    view.lightTarget = offset;
    pass.nearCacheRedraw = true;
}

// Runs the steps in the order their results depend on each other, and returns 1 whatever was
// drawn.
std::int32_t DrawWorld(DialogItem* item) {
    r_TimerStart(GetPassState().timers.data(), kPassTimerSlot);
    Frame frame;
    ReadFrame(frame, item);
    DecideSettings(frame);
    MakeShadowMaps(frame);
    FitFrame(frame);
    // Set only now because FitFrame has just decided viewChanged; both gatherings of the actives
    // may still alter it.
    frame.labels = frame.viewChanged;
    PrepareBuffer(frame);
    BeginScene(frame);
    UseDebugCamera(frame);
    CollectVisible(frame);
    DrawShadowPass(frame);
    BindMainTarget(frame);
    CurrentView().continuous = GetPassState().renderView.continuous;
    // Earlier query results are read before the pre-pass starts this frame's drawing, and only
    // when a pool exists.
    if (r_GetOcclusionPool() != nullptr) {
        r_ReadOcclusionQueries();
    }
    DrawDepthPrepass(frame);
    DrawTerrain(frame);
    DrawDebugViews(frame);
    DrawSky(frame);
    DrawObjects(frame);
    DrawMarkersAndEnd(frame);
    PresentBuffer(frame);
    DrawOverlays(frame);
    r_TimerStop(GetPassState().timers.data(), kPassTimerSlot);
    return 1;
}

} // namespace WorldViewDraw

std::int32_t Item_WorldView_Show(DialogItem* item) {
    return WorldViewDraw::DrawWorld(item);
}
