#include "classes/client/dialogsystem/workfunctions/world_view/world_view_draw.h"

#include "classes/vantor/renderer/scene_backend.h"

#include <algorithm>
#include <cmath>

namespace WorldViewDraw {

namespace {

const engine::Vec3 kUp{0.0f, 0.0f, 1.0f};
const float kSqrtTwo = std::sqrt(2.0f);

std::int32_t SignedCellStep(std::uint16_t now, std::uint16_t stored) {
    return static_cast<std::int32_t>(now) - static_cast<std::int32_t>(stored);
}

bool ScaleChanged(const NearRefreshInput& input) {
    return input.scaleIndex != input.storedScaleIndex;
}

bool LongStep(const NearRefreshInput& input) {
    const std::int32_t dx = SignedCellStep(input.column, input.storedColumn);
    const std::int32_t dy = SignedCellStep(input.row, input.storedRow);
    return dx * dx + dy * dy > kNearLongStepSquared;
}

engine::Vec3 Transformed(const engine::Mat4& matrix, const engine::Vec3& point) {
    float p[3] = {point.x, point.y, point.z};
    MatrixTransformPoint(matrix, p);
    return {p[0], p[1], p[2]};
}

} // namespace

std::int32_t ScaleIndexForDistance(float cameraDistance) {
    if (!(cameraDistance > kScaleDistanceStart)) {
        return 0; // at or below the start, and not a number
    }
    const float reach = std::min(1.0f, (cameraDistance - kScaleDistanceStart) / kScaleDistanceSpan);
    return std::clamp(static_cast<std::int32_t>(reach * static_cast<float>(kLastScaleIndex)), 0, kLastScaleIndex);
}

float ScaleForIndex(std::int32_t index) {
    return kScaleTable[static_cast<std::size_t>(std::clamp(index, 0, kLastScaleIndex))];
}

std::uint32_t NearRefreshIntervalMs(const NearRefreshInput& input) {
    const bool quick = input.transitionRunning || LongStep(input) || ScaleChanged(input);
    return quick ? kNearQuickRefreshMs : kNearRefreshMs;
}

bool NeedsNearRefresh(const NearRefreshInput& input) {
    return input.settingsChanged || input.nowMs - input.lastSnapMs > NearRefreshIntervalMs(input);
}

WholeWorldFit FitWholeWorld(const engine::Vec3& light, float radiusWorld) {
    WholeWorldFit fit;
    const float steepness = std::max(std::fabs(light.z), kMinLightSteepness);
    fit.distance = radiusWorld / steepness * 2.0f * kSqrtTwo;
    fit.lightOffset = engine::Vec3(light.x * fit.distance, light.y * fit.distance, light.z * fit.distance);
    const engine::Vec3 eye(-fit.lightOffset.x, -fit.lightOffset.y, -fit.lightOffset.z);
    engine::Mat4::createLookAt(eye, engine::Vec3(0.0f, 0.0f, 0.0f), kUp, &fit.view);
    engine::Mat4::createOrthographicBounds(-radiusWorld, radiusWorld, -radiusWorld, radiusWorld, kWholeWorldNear,
                                           fit.distance * kWholeWorldFarFactor, &fit.projection);
    fit.matrix = MatrixProduct(fit.projection, fit.view);
    return fit;
}

engine::Mat4 TexelBasis(const engine::Vec3& light, float texelsPerUnit) {
    engine::Mat4 basis;
    engine::Mat4::createLookAt(engine::Vec3(0.0f, 0.0f, 0.0f), engine::Vec3(-light.x, -light.y, -light.z), kUp, &basis);
    engine::Mat4 scale;
    scale.scale(texelsPerUnit, texelsPerUnit, texelsPerUnit);
    return MatrixProduct(scale, basis);
}

engine::Vec3 SnapToTexels(const engine::Vec3& centre, const engine::Vec3& light, float texelsPerUnit) {
    if (!(texelsPerUnit > 0.0f) || !std::isfinite(texelsPerUnit)) {
        return centre;
    }
    const engine::Mat4 basis = TexelBasis(light, texelsPerUnit);
    engine::Mat4 inverse = basis;
    if (!inverse.invert()) {
        return centre; // a light along the up axis has no texel grid to snap to
    }
    engine::Vec3 texels = Transformed(basis, centre);
    texels.x = std::floor(texels.x);
    texels.y = std::floor(texels.y);
    return Transformed(inverse, texels);
}

GameCamera MapViewCamera(const MapViewWorld& world, const GameCamera& from) {
    const float extent = static_cast<float>(world.terrainSize - 1) * world.cellSize;
    const float corner = world.radiusWorld - extent / 2.0f;
    GameCamera camera = from;
    camera.eye = engine::Vec3(corner, corner, extent);
    camera.LookAt(engine::Vec3(corner, corner + 1.0f, 0.0f));
    return camera;
}

void SwitchMapView(bool on, const MapViewWorld& world, ViewLighting& live, ViewLighting& saved) {
    if (!on) {
        live = saved;
        return;
    }
    saved = live;
    constexpr float kByte = 255.0f;
    live.lightDirection = kMapViewLight;
    live.lightColour =
        engine::Vec3(static_cast<float>(world.lightColour[0]) / kByte, static_cast<float>(world.lightColour[1]) / kByte,
                     static_cast<float>(world.lightColour[2]) / kByte);
    live.gamma = world.gamma;
    live.camera = MapViewCamera(world, live.camera);
}

} // namespace WorldViewDraw
