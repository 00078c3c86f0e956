#pragma once

// The world render pass's fitting rules: how far the near shadow map
// reaches at a camera distance, when its cached scenery is redrawn, the
// light matrices that cover the whole world, and the snap of the near map's
// centre to whole texels. Pure computations, so that the pass's frame
// decisions can be checked without a GL context.
//
// The world owns the name WorldView (its camera record); the pass's pieces
// live in WorldViewDraw.

#include "classes/client/dialogsystem/workfunctions/world_view/item_world_view.h"
#include "classes/common/game_camera.h"

#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/render_settings.h"

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <functional>

namespace WorldViewDraw {

// The camera distances the near map's scale is spread over.
inline constexpr float kScaleDistanceStart = 300.0f;
inline constexpr float kScaleDistanceSpan = 2700.0f;
inline constexpr std::int32_t kScaleCount = 10;
inline constexpr std::int32_t kLastScaleIndex = kScaleCount - 1;
inline constexpr std::array<float, kScaleCount> kScaleTable = {0.2f, 0.25f, 0.3f, 0.35f, 0.4f,
                                                               0.5f, 0.7f,  0.8f, 1.0f,  1.0f};

// How often the near map follows the camera: normally, and while the
// environment fades, after a long step or a change of scale.
inline constexpr std::uint32_t kNearRefreshMs = 3000;
inline constexpr std::uint32_t kNearQuickRefreshMs = 100;
// A step of more than five cells (squared) asks for the quick refresh.
inline constexpr std::int32_t kNearLongStepSquared = 25;

// The whole-world light stands this far beyond the world's radius over the
// light's steepness; a light flatter than kMinLightSteepness is taken as
// that steep, so that the fit stays finite.
inline constexpr float kMinLightSteepness = 0.01f;
inline constexpr float kWholeWorldNear = 10.0f;
inline constexpr float kWholeWorldFarFactor = 1.3f;

// The near map's scale index for the interface's zoom distance: 0 up to
// kScaleDistanceStart + one ninth of the span, 9 from the far end on. A
// distance at or below zero (or not a number) still gives 0.
std::int32_t ScaleIndexForDistance(float cameraDistance);
float ScaleForIndex(std::int32_t index);

// What decides whether the near map's cached scenery follows the camera.
struct NearRefreshInput {
    std::uint16_t column = 0; // the eye's cell now
    std::uint16_t row = 0;
    std::uint16_t storedColumn = 0; // the cell of the last snap
    std::uint16_t storedRow = 0;
    std::uint32_t nowMs = 0; // client clock, wraps
    std::uint32_t lastSnapMs = 0;
    bool transitionRunning = false; // the environment fade is not complete
    std::int32_t scaleIndex = 0;
    std::int32_t storedScaleIndex = 0;
    bool settingsChanged = false;
};

// The wait before the next snap: the quick one while the environment fades,
// after a step of more than five cells or a change of scale.
std::uint32_t NearRefreshIntervalMs(const NearRefreshInput& input);
// True when more than that wait has passed since the last snap (the clock
// subtracted unsigned, so a wrap does not stall it), or settings changed.
bool NeedsNearRefresh(const NearRefreshInput& input);

// The light matrices that put the whole world (radius `radiusWorld` round
// the origin) in one shadow map for the light direction `light`.
struct WholeWorldFit {
    float distance = 0.0f;    // M: how far the light's eye stands
    engine::Vec3 lightOffset; // light x M
    engine::Mat4 view;        // from -light x M toward the origin
    engine::Mat4 projection;  // orthographic, +-radius, near 10, far 1.3 M
    engine::Mat4 matrix;      // projection x view
};
WholeWorldFit FitWholeWorld(const engine::Vec3& light, float radiusWorld);

// The near map's centre moved onto whole texels of a map seen along the
// light: the light-space x and y of the centre, counted in texels, are
// floored. `texelsPerUnit` is the map size over the near size.
engine::Vec3 SnapToTexels(const engine::Vec3& centre, const engine::Vec3& light, float texelsPerUnit);
// The light-space basis (in texels) the snap floors in.
engine::Mat4 TexelBasis(const engine::Vec3& light, float texelsPerUnit);

// ----- the frame's settings

// The switches whose change refits the shadows, as this frame has them.
struct FrameSwitches {
    bool freeCamera = false;
    bool shadowFront = false;
    bool mapView = false;
};
// Compares the switches with the item's last ones and keeps them; true when
// any differs. `mapViewChanged` tells the map view's own change.
bool TakeSwitchChanges(const FrameSwitches& now, WorldViewState& state, bool& mapViewChanged);

// The bias, far plane and map distance a frame's shadows use: the bias a
// tenth while "shadow-front" is on, plane and distance doubled while the
// camera asks for the far range.
struct ShadowParams {
    float bias = 0.0f;
    float farPlane = 0.0f;
    float distance = 0.0f;
};
inline constexpr float kShadowFrontBiasDivisor = 10.0f;
inline constexpr float kFarRangeFactor = 2.0f;
ShadowParams ShadowParamsFor(const ShadowQuality& quality, bool shadowFront, bool farRange);

// The camera view, rebuilt only when the camera differs bit for bit from
// the item's last one or settings changed; true then (the view changed for
// this frame), and the camera is kept.
bool TakeCameraChange(const GameCamera& camera, bool settingsChanged, WorldViewState& state, engine::Mat4& view);

// ----- the shadow fit of a frame

// A light that moved less than this (squared) counts as still.
inline constexpr float kLightStillSquared = 1e-5f;

// What a frame's shadow fit reads.
struct ShadowFitInput {
    engine::Vec3 light;
    bool settingsChanged = false;
    bool shadowsOn = false;
    bool useAddedLowMap = false;
    bool lowMapOn = false;
    float radiusWorld = 0.0f;
    engine::Vec3 eye;
    // The world's passability grid: origin and cell size in world units.
    std::int32_t gridOriginX = 0;
    std::int32_t gridOriginY = 0;
    std::int32_t cellSize = 1;
    std::uint32_t nowMs = 0;
    bool transitionRunning = false;
    std::int32_t scaleIndex = 0;
    float distance = 0.0f; // the map distance (doubled with the camera flag)
    std::int32_t mapSize = 0;
    float planeNear = 0.0f;
    float planeFar = 0.0f; // the far plane (doubled with the camera flag)
    // The terrain's height at a point; the ground at 0 without one.
    std::function<float(float x, float y)> groundHeight;
};

// What the fit keeps for the whole pass and hands to the shadow pass.
struct ShadowFitPass {
    engine::Mat4 mainView;
    engine::Mat4 mainProjection;
    engine::Mat4 mainShadowMatrix;
    engine::Mat4 lowView;
    engine::Mat4 lowProjection;
    engine::Mat4 lowShadowMatrix;
    engine::Vec3 nearLightOffset;
    engine::Vec3 wholeLightOffset;
    // The near map's centre on whole texels, and its half width.
    engine::Vec3 nearCentre;
    float half = 0.0f;
    std::uint32_t lastSnapMs = 0;
    // Set by the fit, cleared by the shadow pass once drawn.
    bool cacheRedraw = false;
    bool lightChanged = false;
};

// Fits the main (and low) shadow map to this frame's light and camera: the
// whole world for a still light only once, the near map following the eye
// by the refresh waits. The state's raw near centre is kept unsnapped, so
// that snapping it again each frame cannot walk it across texels.
void FitShadows(const ShadowFitInput& input, WorldViewState& state, ShadowFitPass& pass);

// ----- the top-down map view ("screenshot-map-matrix")

// What the world gives the map view: its screenshot light (colour bytes and
// gamma from its settings) and its extent.
struct MapViewWorld {
    std::uint8_t lightColour[3] = {255, 255, 255};
    float gamma = 1.0f;
    std::int32_t terrainSize = 0; // points per side
    float cellSize = 0.0f;
    float radiusWorld = 0.0f;
};

// The render view's shadow values the map view puts aside.
struct ShadowViewValues {
    engine::Mat4 mainMatrix;
    engine::Mat4 lowMatrix;
    float mainTexel[2] = {0.0f, 0.0f};
    float lowTexel[2] = {0.0f, 0.0f};
    float mainBias = 0.0f;
    float lowBias = 0.0f;
};

// The lighting and camera the map view replaces while it is on.
struct ViewLighting {
    engine::Vec3 lightDirection;
    engine::Vec3 lightColour;
    float gamma = 1.0f;
    GameCamera camera;
    ShadowViewValues shadow;
};

// The light straight down while the map view is on.
inline const engine::Vec3 kMapViewLight{0.0f, 0.0f, -1.0f};

// The camera over the map: with E = (terrain size - 1) x cell size and
// c = radius - E / 2, the eye at (c, c, E) looking at (c, c + 1, 0).
GameCamera MapViewCamera(const MapViewWorld& world, const GameCamera& from);

// Turning the map view on puts `live` aside in `saved` and lights the map
// from straight above with the world's screenshot light and gamma over the
// map camera; turning it off gives back exactly what was put aside.
void SwitchMapView(bool on, const MapViewWorld& world, ViewLighting& live, ViewLighting& saved);

// ----- the frame buffer of a frame and of a capture

// The dialog system's capture states: none, a screenshot, a screenshot
// drawn into a buffer of its own.
inline constexpr std::int32_t kCaptureNone = 0;
inline constexpr std::int32_t kCapturePlain = 1;
inline constexpr std::int32_t kCaptureOwnBuffer = 2;
// The map view's capture buffer and its sample count.
inline constexpr std::int32_t kMapViewBufferSize = 8192;
inline constexpr std::int32_t kMapViewAntialiasing = 16;

// The screenshot options the pass reads: which layers a capture keeps, on
// what background, and what buffer it is drawn into.
struct CaptureOptions {
    bool terrain = false;
    bool skybox = false;
    bool objects = false; // the passive objects
    bool active = false;
    bool head = false;
    bool black = false;
    bool msaa16 = false;
    bool msaa8 = false;
    bool msaa4 = false;
    bool msaa2 = false;
    bool x0 = false; // half the window
    bool x2 = false;
    bool x4 = false;
    bool x8 = false;
    bool x16 = false;
    bool layers = false;
};

} // namespace WorldViewDraw

class ClientOptions;

namespace WorldViewDraw {

// The client's screenshot flags, read by their names.
CaptureOptions CaptureOptionsOf(const ClientOptions& options);

// What a frame draws. Outside a capture every switched-on layer; in a
// capture only the layers its options name; the map view leaves out the sky
// and the actives.
struct FrameLayers {
    bool terrain = false;
    bool sky = false;
    bool passive = false;
    bool active = false;
    bool heads = false;
    bool blackBackground = false;
    bool layerShots = false;
};
FrameLayers DecideLayers(const RenderSwitches& switches, std::int32_t captureState, const CaptureOptions& options,
                         bool mapView);

// The arguments of one FrameBuffer::Begin.
struct FrameBufferRequest {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fallBackToPlain = false;
    bool alpha = false; // the layer shots need it
    bool forceRebuild = false;
};

// A capture's antialiasing level for the frame and the buffer it asks for
// (none when the buffer in place will do).
struct CaptureBufferPlan {
    std::int32_t antialiasingLevel = 0;
    bool begin = false;
    FrameBufferRequest request;
};
CaptureBufferPlan PlanCaptureBuffer(const CaptureOptions& options, bool mapView, std::int32_t oldLevel,
                                    std::int32_t windowWidth, std::int32_t windowHeight);

// What the frame's buffer step reads besides the process's frame-buffer
// settings and antialiasing level.
struct FrameBufferFrame {
    std::int32_t captureState = kCaptureNone;
    CaptureOptions options;
    bool mapView = false;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    // The client's frame-buffer size; none draws straight to the window.
    bool hasSize = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace WorldViewDraw

class FrameBuffer;

namespace WorldViewDraw {

// Makes or drops the off-screen buffer as the settings ask, then a
// capture's own buffer. A buffer that cannot be made leaves the frame to
// the window, at the level it had; a capture's buffer in use is given up
// again next frame. Returns the antialiasing level to put back at the end
// of the pass.
std::int32_t PrepareFrameBuffer(FrameBuffer& buffer, const FrameBufferFrame& frame);

} // namespace WorldViewDraw
