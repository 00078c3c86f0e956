/*
 * Works out what a world frame needs before it is drawn: the view matrix, the shadow matrices, the
 * map view's camera and light, the layers and the frame buffer. Nearly all of it is arithmetic on
 * values passed in; PrepareFrameBuffer alone also changes shared settings and the buffer. What
 * must last between frames, such as the snapped cell and the last camera, switches and light, sits
 * in WorldViewState, which is compared first and updated after. FitShadows leads the shadow fit,
 * calling the near map's snapping and the whole-world fit as its input asks.
 */
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_draw.h"

#include "classes/client/client_options.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/world_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace WorldViewDraw {

namespace {

const engine::Vec3 kUp{0.0f, 0.0f, 1.0f};
const engine::Vec3 kNorth{0.0f, 1.0f, 0.0f};
const float kSqrtTwo = std::sqrt(2.0f);
// A light whose sideways part is shorter than this counts as vertical.
constexpr float kVerticalLightSideways = 1e-4f;

// The up direction of a light's view: the world's up axis, or north for a
// light straight down (the map view's), along which the up axis gives no
// view at all and every caster would fall on one line of the map.
const engine::Vec3& LightViewUp(const engine::Vec3& light) {
    const bool vertical = std::fabs(light.x) < kVerticalLightSideways && std::fabs(light.y) < kVerticalLightSideways;
    return vertical ? kNorth : kUp;
}

std::int32_t SignedCellStep(std::uint16_t now, std::uint16_t stored) {
    // Both cells are widened to signed 32 bits first, so a step back stays small and negative:
    // from 5 to 3 gives -2.
    return static_cast<std::int32_t>(now) - static_cast<std::int32_t>(stored);
}

bool ScaleChanged(const NearRefreshInput& input) {
    return input.scaleIndex != input.storedScaleIndex;
}

bool LongStep(const NearRefreshInput& input) {
    const std::int32_t dx = SignedCellStep(input.column, input.storedColumn);
    const std::int32_t dy = SignedCellStep(input.row, input.storedRow);
    // Compares squared lengths, which needs no root: 3 columns and 4 rows away gives 25.
    return dx * dx + dy * dy > kNearLongStepSquared;
}

std::int32_t CaptureAntialiasing(const CaptureOptions& options) {
    // The highest level set wins, so msaa8 together with msaa2 gives 8; with none set the capture
    // runs without antialiasing.
    if (options.msaa16) {
        return 16;
    }
    if (options.msaa8) {
        return 8;
    }
    if (options.msaa4) {
        return 4;
    }
    return options.msaa2 ? 2 : 0;
}

// The window multiplied by the largest of x2 .. x16, or halved for x0;
// 0 when none is set.
std::int32_t CaptureMultiplier(const CaptureOptions& options) {
    if (options.x16) {
        return 16;
    }
    if (options.x8) {
        return 8;
    }
    if (options.x4) {
        return 4;
    }
    return options.x2 ? 2 : 0;
}

bool ScreenshotFlag(const ClientOptions& options, std::string_view name) {
    // The flags are stored by position in the name list, so the name's index picks the flag. A
    // name that is not in the list reads as off.
    const auto& names = ClientOptions::kScreenshotFlagNames;
    const auto found = std::find(names.begin(), names.end(), name);
    return found != names.end() && options.screenshotFlags[static_cast<std::size_t>(found - names.begin())] != 0;
}

bool BeginFrameBuffer(FrameBuffer& buffer, const FrameBufferRequest& request) {
    return buffer.Begin(request.width, request.height, request.fallBackToPlain, request.alpha, request.forceRebuild);
}

engine::Vec3 Transformed(const engine::Mat4& matrix, const engine::Vec3& point) {
    float p[3] = {point.x, point.y, point.z};
    MatrixTransformPoint(matrix, p);
    return {p[0], p[1], p[2]};
}

engine::Vec3 Scaled(const engine::Vec3& v, float factor) {
    return {v.x * factor, v.y * factor, v.z * factor};
}

bool LightMoved(const engine::Vec3& light, const engine::Vec3& stored) {
    const engine::Vec3 d(light.x - stored.x, light.y - stored.y, light.z - stored.z);
    return d.dot(d) > kLightStillSquared;
}

// The grid cell of a coordinate, kept in 16 bits as the grid keeps it.
std::uint16_t CellOf(float coordinate, std::int32_t origin, std::int32_t cellSize) {
    // A cell size of zero or less counts as 1, which keeps the division defined.
    const std::int32_t size = cellSize > 0 ? cellSize : 1;
    return static_cast<std::uint16_t>((static_cast<std::int32_t>(coordinate) - origin) / size);
}

std::int32_t CellCentre(std::uint16_t cell, std::int32_t origin, std::int32_t cellSize) {
    // With origin 1000 and cells of 100, coordinate 1234.7 falls into cell 2, whose centre is 2 *
    // 100 + 50 + 1000 = 1250.
    return static_cast<std::int32_t>(cell) * cellSize + cellSize / 2 + origin;
}

void SnapNearCell(const ShadowFitInput& input, WorldViewState& state, ShadowFitPass& pass) {
    NearRefreshInput refresh;
    refresh.column = CellOf(input.eye.x, input.gridOriginX, input.cellSize);
    refresh.row = CellOf(input.eye.y, input.gridOriginY, input.cellSize);
    refresh.storedColumn = state.snapColumn;
    refresh.storedRow = state.snapRow;
    refresh.nowMs = input.nowMs;
    refresh.lastSnapMs = pass.lastSnapMs;
    refresh.transitionRunning = input.transitionRunning;
    refresh.scaleIndex = input.scaleIndex;
    refresh.storedScaleIndex = state.lastScaleIndex;
    refresh.settingsChanged = input.settingsChanged;
    // When no refresh is due, the stored cell, scale index and time all stay as they were. The
    // next call therefore still measures the step from the last real snap, and small moves add up
    // instead of being lost.
    if (!NeedsNearRefresh(refresh)) {
        return;
    }
    state.snapColumn = refresh.column;
    state.snapRow = refresh.row;
    state.lastScaleIndex = input.scaleIndex;
    pass.lastSnapMs = input.nowMs;
    const auto x = static_cast<float>(CellCentre(refresh.column, input.gridOriginX, input.cellSize));
    const auto y = static_cast<float>(CellCentre(refresh.row, input.gridOriginY, input.cellSize));
    // Without a height callback the centre lies at height 0.
    state.nearCentre = engine::Vec3(x, y, input.groundHeight ? input.groundHeight(x, y) : 0.0f);
    // The centre may have moved, so what was drawn around the old one no longer fits.
    pass.cacheRedraw = true;
}

void FitNearMap(const ShadowFitInput& input, WorldViewState& state, ShadowFitPass& pass) {
    // The snap must come first, as it may replace state.nearCentre, which is read below. Between
    // snaps the centre stays put, while the size, light and matrices follow the current input on
    // each call.
    SnapNearCell(input, state, pass);
    const float scale = ScaleForIndex(input.scaleIndex);
    const float nearSize = scale * input.distance;
    pass.half = nearSize / 2.0f;
    // A near size of 1000 and a map of 2048 texels give 2.048 texels per unit. An empty size gives
    // 0, for which SnapToTexels returns the centre unchanged.
    const float texelsPerUnit = nearSize > 0.0f ? static_cast<float>(input.mapSize) / nearSize : 0.0f;
    // The snapped centre goes only into the pass; state.nearCentre keeps the exact one, so
    // rounding does not build up over the frames.
    const engine::Vec3 centre = SnapToTexels(state.nearCentre, input.light, texelsPerUnit);
    pass.nearCentre = centre;
    pass.nearLightOffset = Scaled(input.light, nearSize);
    // The eye stands one near size back from the centre, against the light, and looks along it.
    const engine::Vec3 eye(centre.x - pass.nearLightOffset.x, centre.y - pass.nearLightOffset.y,
                           centre.z - pass.nearLightOffset.z);
    engine::Mat4::createLookAt(eye, centre, LightViewUp(input.light), &pass.mainView);
    engine::Mat4::createOrthographicBounds(-pass.half, pass.half, -pass.half, pass.half, input.planeNear * scale,
                                           input.planeFar * scale, &pass.mainProjection);
    pass.mainShadowMatrix = MatrixProduct(pass.mainProjection, pass.mainView);
}

} // namespace

std::int32_t ScaleIndexForDistance(float cameraDistance) {
    if (!(cameraDistance > kScaleDistanceStart)) {
        return 0; // at or below the start, and not a number
    }
    // The index grows linearly over the span and is cut to a whole number: halfway through gives
    // half of kLastScaleIndex, rounded down. Distances beyond the span are held at the last index.
    const float reach = std::min(1.0f, (cameraDistance - kScaleDistanceStart) / kScaleDistanceSpan);
    return std::clamp(static_cast<std::int32_t>(reach * static_cast<float>(kLastScaleIndex)), 0, kLastScaleIndex);
}

float ScaleForIndex(std::int32_t index) {
    // The clamp keeps the table read in range for any index.
    return kScaleTable[static_cast<std::size_t>(std::clamp(index, 0, kLastScaleIndex))];
}

std::uint32_t NearRefreshIntervalMs(const NearRefreshInput& input) {
    // A running transition, a long step or a new scale only shortens the wait; none of them forces
    // a refresh at once.
    const bool quick = input.transitionRunning || LongStep(input) || ScaleChanged(input);
    return quick ? kNearQuickRefreshMs : kNearRefreshMs;
}

bool NeedsNearRefresh(const NearRefreshInput& input) {
    // Changed settings skip the wait altogether. Otherwise time alone decides, so a refresh also
    // comes due when the eye has not moved.
    return input.settingsChanged || input.nowMs - input.lastSnapMs > NearRefreshIntervalMs(input);
}

WholeWorldFit FitWholeWorld(const engine::Vec3& light, float radiusWorld) {
    WholeWorldFit fit;
    // The lower the light stands, the farther back the eye must go. The lower bound keeps a level
    // light, with z at 0, from dividing by zero.
    const float steepness = std::max(std::fabs(light.z), kMinLightSteepness);
    // With a radius of 1000 and a light whose z is -0.5 this gives 1000 / 0.5 * 2 * 1.414, about
    // 5657.
    fit.distance = radiusWorld / steepness * 2.0f * kSqrtTwo;
    fit.lightOffset = engine::Vec3(light.x * fit.distance, light.y * fit.distance, light.z * fit.distance);
    // The fit is centred on the world's origin, so the eye is simply the negated offset.
    const engine::Vec3 eye(-fit.lightOffset.x, -fit.lightOffset.y, -fit.lightOffset.z);
    engine::Mat4::createLookAt(eye, engine::Vec3(0.0f, 0.0f, 0.0f), LightViewUp(light), &fit.view);
    engine::Mat4::createOrthographicBounds(-radiusWorld, radiusWorld, -radiusWorld, radiusWorld, kWholeWorldNear,
                                           fit.distance * kWholeWorldFarFactor, &fit.projection);
    fit.matrix = MatrixProduct(fit.projection, fit.view);
    return fit;
}

engine::Mat4 TexelBasis(const engine::Vec3& light, float texelsPerUnit) {
    engine::Mat4 basis;
    // The view turns the world so that x and y run across the light; the scale below then makes
    // one unit equal one texel.
    engine::Mat4::createLookAt(engine::Vec3(0.0f, 0.0f, 0.0f), engine::Vec3(-light.x, -light.y, -light.z), kUp, &basis);
    engine::Mat4 scale;
    scale.scale(texelsPerUnit, texelsPerUnit, texelsPerUnit);
    return MatrixProduct(scale, basis);
}

engine::Vec3 SnapToTexels(const engine::Vec3& centre, const engine::Vec3& light, float texelsPerUnit) {
    // Written as a negated comparison so that a value that is not a number is turned away as well.
    if (!(texelsPerUnit > 0.0f) || !std::isfinite(texelsPerUnit)) {
        return centre;
    }
    const engine::Mat4 basis = TexelBasis(light, texelsPerUnit);
    engine::Mat4 inverse = basis;
    if (!inverse.invert()) {
        return centre; // a light along the up axis has no texel grid to snap to
    }
    // Rounding x and y down to whole texels moves the map in whole-texel steps, which keeps shadow
    // edges from crawling as the centre moves. At 2 texels per unit, 10.3 across the light is 20.6
    // texels, becomes 20 and returns as 10.0. The depth along the light is left alone.
    engine::Vec3 texels = Transformed(basis, centre);
    texels.x = std::floor(texels.x);
    texels.y = std::floor(texels.y);
    return Transformed(inverse, texels);
}

bool TakeSwitchChanges(const FrameSwitches& now, WorldViewState& state, bool& mapViewChanged) {
    const auto byte = [](bool on) { return static_cast<std::uint8_t>(on ? 1 : 0); };
    // The comparisons must precede the writes below. Since the new values are stored here, a
    // change is reported once and a second call with the same switches returns false.
    mapViewChanged = state.lastMapMatrix != byte(now.mapView);
    const bool changed = mapViewChanged || state.lastFreeCamera != byte(now.freeCamera) ||
                         state.lastShadowFront != byte(now.shadowFront);
    state.lastFreeCamera = byte(now.freeCamera);
    state.lastShadowFront = byte(now.shadowFront);
    state.lastMapMatrix = byte(now.mapView);
    return changed;
}

ShadowParams ShadowParamsFor(const ShadowQuality& quality, bool shadowFront, bool farRange) {
    ShadowParams params;
    // Only the bias depends on shadowFront; the far range stretches the far plane and the distance
    // by the same factor.
    params.bias = shadowFront ? quality.bias / kShadowFrontBiasDivisor : quality.bias;
    const float range = farRange ? kFarRangeFactor : 1.0f;
    params.farPlane = quality.farPlane * range;
    params.distance = quality.mapDistance * range;
    return params;
}

bool TakeCameraChange(const GameCamera& camera, bool settingsChanged, WorldViewState& state, engine::Mat4& view) {
    // On an unchanged camera the view is not written, so the caller must keep the matrix of an
    // earlier call. Changed settings force a rebuild even then.
    if (!settingsChanged && SameCameraWords(camera, state.lastCamera)) {
        return false;
    }
    view.setIdentity();
    // The look-at needs a point, not a direction, so the forward vector is added to the eye.
    const engine::Vec3 centre(camera.eye.x + camera.forward.x, camera.eye.y + camera.forward.y,
                              camera.eye.z + camera.forward.z);
    MatrixLookAt(view, camera.eye, centre, camera.up);
    state.lastCamera = camera;
    return true;
}

void FitShadows(const ShadowFitInput& input, WorldViewState& state, ShadowFitPass& pass) {
    pass.lightChanged = false;
    // The light is compared with the one last fitted, not with the last frame's. A slow drift
    // therefore adds up until it passes the threshold and triggers a refit.
    const bool refit = LightMoved(input.light, state.lastLightDirection) || input.settingsChanged;
    // Without the added low map, the main matrices cover the whole world. With it, they belong to
    // the near map and the low matrices take the whole world.
    if (!input.useAddedLowMap) {
        if (input.shadowsOn && refit) {
            // The light is stored only together with a fit, so a change that comes while shadows
            // are off still counts as new once they are on.
            state.lastLightDirection = input.light;
            const WholeWorldFit fit = FitWholeWorld(input.light, input.radiusWorld);
            pass.wholeLightOffset = fit.lightOffset;
            pass.mainView = fit.view;
            pass.mainProjection = fit.projection;
            pass.mainShadowMatrix = fit.matrix;
            pass.lightChanged = true;
        }
        return;
    }
    // The near map is fitted on each call, as it depends on the eye and the scale; the whole-world
    // map below waits for a refit.
    FitNearMap(input, state, pass);
    if (input.lowMapOn && refit) {
        state.lastLightDirection = input.light;
        const WholeWorldFit fit = FitWholeWorld(input.light, input.radiusWorld);
        pass.wholeLightOffset = fit.lightOffset;
        pass.lowView = fit.view;
        pass.lowProjection = fit.projection;
        pass.lowShadowMatrix = fit.matrix;
        pass.lightChanged = true;
    }
}

GameCamera MapViewCamera(const MapViewWorld& world, const GameCamera& from) {
    // A terrain size of 257 with cells of 10 spans 256 * 10 = 2560. With a world radius of 1280
    // the corner is then 1280 - 1280 = 0, and the eye stands at (0, 0, 2560).
    const float extent = static_cast<float>(world.terrainSize - 1) * world.cellSize;
    const float corner = world.radiusWorld - extent / 2.0f;
    GameCamera camera = from;
    camera.eye = engine::Vec3(corner, corner, extent);
    // The target lies one unit along y from the point below the eye, so the view direction is not
    // exactly vertical.
    camera.LookAt(engine::Vec3(corner, corner + 1.0f, 0.0f));
    return camera;
}

void SwitchMapView(bool on, const MapViewWorld& world, ViewLighting& live, ViewLighting& saved) {
    if (!on) {
        live = saved;
        return;
    }
    // Call this only when the switch changes: a second call with `on` set would overwrite the
    // saved lighting with the map view's own, and switching off could not bring the original back.
    saved = live;
    constexpr float kByte = 255.0f;
    live.lightDirection = kMapViewLight;
    live.lightColour =
        engine::Vec3(static_cast<float>(world.lightColour[0]) / kByte, static_cast<float>(world.lightColour[1]) / kByte,
                     static_cast<float>(world.lightColour[2]) / kByte);
    live.gamma = world.gamma;
    // The live camera is the starting point for the fields that the map view does not set.
    live.camera = MapViewCamera(world, live.camera);
}

CaptureOptions CaptureOptionsOf(const ClientOptions& options) {
    CaptureOptions capture;
    // Pairs each field with its option name; a new option needs an entry here, and a name missing
    // from kScreenshotFlagNames leaves its field false.
    const std::pair<bool*, std::string_view> flags[] = {
        {&capture.terrain, "terrain"}, {&capture.skybox, "skybox"}, {&capture.objects, "objects"},
        {&capture.active, "active"},   {&capture.head, "head"},     {&capture.black, "black"},
        {&capture.msaa16, "msaa16"},   {&capture.msaa8, "msaa8"},   {&capture.msaa4, "msaa4"},
        {&capture.msaa2, "msaa2"},     {&capture.x0, "x0"},         {&capture.x2, "x2"},
        {&capture.x4, "x4"},           {&capture.x8, "x8"},         {&capture.x16, "x16"},
        {&capture.layers, "layers"},
    };
    for (const auto& [field, name] : flags) {
        *field = ScreenshotFlag(options, name);
    }
    return capture;
}

FrameLayers DecideLayers(const RenderSwitches& switches, std::int32_t captureState, const CaptureOptions& options,
                         bool mapView) {
    // Outside a capture the options do not matter and the render switches decide. During one, a
    // layer needs both its switch and its option: with only "terrain" chosen, the sky, objects and
    // heads stay out.
    const bool everything = captureState == kCaptureNone;
    FrameLayers layers;
    layers.terrain = switches.terrain != 0 && (everything || options.terrain);
    // The map view drops the sky and the active objects whatever the switches and options say.
    layers.sky = switches.skyBox != 0 && (everything || options.skybox) && !mapView;
    layers.passive = switches.passiveObjects != 0 && (everything || options.objects);
    layers.active = switches.activeObjects != 0 && (everything || options.active) && !mapView;
    layers.heads = everything || options.head;
    layers.blackBackground = !everything && options.black;
    layers.layerShots = everything || options.layers;
    return layers;
}

CaptureBufferPlan PlanCaptureBuffer(const CaptureOptions& options, bool mapView, std::int32_t oldLevel,
                                    std::int32_t windowWidth, std::int32_t windowHeight) {
    CaptureBufferPlan plan;
    plan.antialiasingLevel = CaptureAntialiasing(options);
    FrameBufferRequest& request = plan.request;
    // The map view comes first, since it ignores the options for size, antialiasing and layers and
    // uses a fixed square buffer.
    if (mapView) {
        plan.antialiasingLevel = kMapViewAntialiasing;
        plan.begin = true;
        request = {kMapViewBufferSize, kMapViewBufferSize, false, false, oldLevel != kMapViewAntialiasing};
        return plan;
    }
    const bool levelChanged = plan.antialiasingLevel != oldLevel;
    const std::int32_t multiplier = CaptureMultiplier(options);
    if (multiplier != 0 || options.x0) {
        plan.begin = true;
        // A multiplier wins over x0. For a window of 1920 by 1080, x4 asks for 7680 by 4320, and
        // x0 alone for 960 by 540.
        const bool half = multiplier == 0;
        request.width = half ? windowWidth / 2 : windowWidth * multiplier;
        request.height = half ? windowHeight / 2 : windowHeight * multiplier;
        request.alpha = options.layers;
        request.forceRebuild = levelChanged;
        return plan;
    }
    // At plain window size a new buffer is needed only for another antialiasing level or for the
    // layers' alpha; otherwise the current buffer serves as it is.
    if (levelChanged || options.layers) {
        plan.begin = true;
        request = {windowWidth, windowHeight, true, options.layers, levelChanged};
    }
    return plan;
}

std::int32_t PrepareFrameBuffer(FrameBuffer& buffer, const FrameBufferFrame& frame) {
    FrameBufferSettings& settings = GetFrameBufferSettings();
    std::int32_t& level = GetRenderClientState().antialiasingLevel;
    // Read before anything changes it and returned on each path, so that the caller can put the
    // level back after the capture.
    const std::int32_t savedLevel = level;
    // A pending rebuild is served before the capture is looked at, so a capture plans on top of
    // the normal buffer. Without a size the buffer is released instead.
    if (settings.rebuild != 0) {
        if (frame.hasSize) {
            settings.active = BeginFrameBuffer(buffer, {frame.width, frame.height, false, false, false}) ? 1 : 0;
        } else {
            buffer.Release();
            settings.active = 0;
        }
        settings.rebuild = 0;
    }
    if (frame.captureState != kCaptureOwnBuffer) {
        return savedLevel;
    }
    const CaptureBufferPlan plan =
        PlanCaptureBuffer(frame.options, frame.mapView, savedLevel, frame.windowWidth, frame.windowHeight);
    // The request carries no level, so the shared one is set before the buffer is begun.
    level = plan.antialiasingLevel;
    if (plan.begin) {
        settings.active = BeginFrameBuffer(buffer, plan.request) ? 1 : 0;
    }
    if (settings.active != 0) {
        settings.rebuild = 1; // the next frame goes back to the normal buffer
    } else {
        // No buffer is active, so the level of before the capture is put back.
        level = savedLevel;
    }
    return savedLevel;
}

} // namespace WorldViewDraw
