// The world's view of a frame: the view volume and its test, the focus and
// the distances, the light values handed to the renderer, the passive
// objects in view and the terrain window around the focus.
//
// Sections: the view volume; distances and the far end; World::UpdateView
// and its passive collection; World::IsInView; World::UpdateTerrainWindow;
// removal from the view lists.

#include "classes/world/world_view.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/world.h"

#include "engine/core/mat4.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

WorldViewServices& ViewServices() {
    static WorldViewServices services;
    return services;
}

// B = range x base + this margin, in world units.
constexpr float kViewMargin = 15000.0f;
constexpr float kBaseRadiusCap = 64000.0f;
constexpr float kBaseDiagonal = 1.4143f;
// Passive objects are drawn to half of B, but at most this far at the two
// highest graphics qualities.
constexpr float kNearFactor = 0.5f;
constexpr float kNearCap = 20000.0f;
constexpr float kFarFactor = 1.1f;
constexpr std::int32_t kHighQuality = 3;
constexpr std::int32_t kHighestQuality = 4;
// The back-end's far plane lies this far behind the view's far end.
constexpr float kFarPlaneMargin = 50000.0f;
// Lighting: t = light scale x weight + base; ambient while lighting is off
// for debugging, else the normal one; the clear colour's gamma exponent is
// 1 / (gamma x weight + 1).
constexpr float kLightScaleWeight = 0.7f;
constexpr float kLightScaleBase = 0.3f;
constexpr float kDebugAmbient = 1.0f;
constexpr float kAmbient = 0.6f;
constexpr float kGammaWeight = 1.2f;
// Rectangles around the focus: passives to B x 1.1, actives at most 0.9 of
// that.
constexpr float kPassiveRectFactor = 1.1f;
constexpr float kActiveRectCap = 0.9f;
constexpr float kActiveRangeWeight = 0.5f;
// Passive objects whose half size is below the first never reach past the
// near distance; below the second, not past half of B.
constexpr float kLargePassiveRadius = 500.0f;
constexpr float kSmallPassiveRadius = 250.0f;
// An object whose r^2 / distance exceeds this looks large: it is drawn in
// the depth pre-pass too.
constexpr float kNearPassiveRatio = 50.0f;
constexpr std::uint32_t kTickedObjectClass = 0x21300000u;
// How many objects ahead of the one tested the collection asks for memory.
constexpr std::size_t kPrefetchAhead = 8;
// The debug views that show the whole map query this much of it.
constexpr float kWholeTreeExtent = 1000000.0f;
// A terrain window of 16-bit indices has at most this many samples a side.
constexpr std::int64_t kNarrowWindowSide = 255;
constexpr std::int64_t kWidestWindowSide = 32767;

engine::Vec3 Add(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

engine::Vec3 Sub(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

engine::Vec3 Scale(const engine::Vec3& v, float f) {
    return {v.x * f, v.y * f, v.z * f};
}

float Length(const engine::Vec3& v) {
    return std::sqrt(v.dot(v));
}

// The unit vector of v and its length; a vector too short to normalise is
// used as it is, with length 0.
engine::Vec3 UnitOf(const engine::Vec3& v, float& length) {
    length = Length(v);
    if (length < WorldView::kMinNormalLength) {
        length = 0.0f;
        return v;
    }
    return Scale(v, 1.0f / length);
}

float DistanceXY(const engine::Vec3& a, const engine::Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A float to int32 with the ends of the range held, NaN as 0.
std::int64_t SaturatingInt(float value) {
    if (!(value == value)) {
        return 0;
    }
    constexpr float kLow = -2147483648.0f;
    constexpr float kHigh = 2147483520.0f;
    return static_cast<std::int64_t>(std::clamp(value, kLow, kHigh));
}

engine::Vec3 FromArray(const std::array<float, 3>& values) {
    return {values[0], values[1], values[2]};
}

std::array<float, 3> ToArray(const engine::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Columns: the x, y and z axes, then the origin.
engine::Mat4 MatrixFromAxes(const std::array<float, 9>& axes, const engine::Vec3& origin) {
    engine::Mat4 matrix;
    for (int axis = 0; axis < 3; ++axis) {
        for (int row = 0; row < 3; ++row) {
            matrix.m[axis * 4 + row] = axes[static_cast<std::size_t>(axis * 3 + row)];
        }
        matrix.m[axis * 4 + 3] = 0.0f;
    }
    matrix.m[12] = origin.x;
    matrix.m[13] = origin.y;
    matrix.m[14] = origin.z;
    matrix.m[15] = 1.0f;
    return matrix;
}

bool HighQualityInEffect() {
    const std::int32_t quality = GetRenderClientState().graphicsQuality;
    return quality == kHighQuality || quality == kHighestQuality;
}

bool WholeMapDebugView() {
    const RenderClientState& client = GetRenderClientState();
    return client.debugFlag(RenderDebugFlag::LightMatrix) || client.debugFlag(RenderDebugFlag::LightLowMatrix) ||
           client.debugFlag(RenderDebugFlag::ScreenshotMapMatrix);
}

float ViewAspect() {
    const std::int32_t width = r_GetViewWidth();
    const std::int32_t height = r_GetViewHeight();
    // Before the layer knows its window there is no shape to keep.
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

// One window side: the first sample and the count, clipped to the grid; a
// count of 0 or less when nothing of it lies on the grid.
void ClipWindowSide(std::int64_t centre, std::int64_t n, std::int64_t gridSide, std::int64_t& first,
                    std::int64_t& count) {
    first = centre - n / 2;
    count = first + n > gridSide ? gridSide - std::max<std::int64_t>(first, 0) : n + std::min<std::int64_t>(first, 0);
    first = std::max<std::int64_t>(first, 0);
}

} // namespace

void SetWorldViewServices(WorldViewServices services) {
    ViewServices() = std::move(services);
}

const WorldViewServices& GetWorldViewServices() {
    return ViewServices();
}

// ---- the view volume

void WorldView::BuildFrustum(const GameCamera& eyeCamera, float farDistance, float nearDistance, float aspect) {
    const float h = std::tan(eyeCamera.fieldOfView * 0.5f * kDegreesToRadians);
    auto corners = [&](float distance, std::array<engine::Vec3, 4>& out) {
        const engine::Vec3 centre = Add(eyeCamera.eye, Scale(eyeCamera.forward, distance));
        const engine::Vec3 side = Scale(eyeCamera.right, aspect * h * distance);
        const engine::Vec3 up = Scale(eyeCamera.up, h * distance);
        out[ViewVolume::kTopLeft] = Add(Sub(centre, side), up);
        out[ViewVolume::kTopRight] = Add(Add(centre, side), up);
        out[ViewVolume::kBottomLeft] = Sub(Sub(centre, side), up);
        out[ViewVolume::kBottomRight] = Sub(Add(centre, side), up);
    };
    corners(farDistance, volume.farCorners);
    corners(nearDistance, volume.nearCorners);
    volume.eye = eyeCamera.eye;

    auto edge = [&](ViewVolume::Corner corner) { return Sub(volume.farCorners[corner], volume.nearCorners[corner]); };
    auto side = [&](ViewVolume::Plane plane, ViewVolume::Corner a, ViewVolume::Corner b) {
        engine::Vec3 normal = edge(a).cross(edge(b));
        float length = 0.0f;
        normal = UnitOf(normal, length);
        volume.planeN[plane] = normal;
        volume.planeD[plane] = -normal.dot(volume.eye);
    };
    side(ViewVolume::kLeft, ViewVolume::kBottomLeft, ViewVolume::kTopLeft);
    side(ViewVolume::kRight, ViewVolume::kTopRight, ViewVolume::kBottomRight);
    side(ViewVolume::kTop, ViewVolume::kTopLeft, ViewVolume::kTopRight);
    side(ViewVolume::kBottom, ViewVolume::kBottomRight, ViewVolume::kBottomLeft);
    volume.planeN[ViewVolume::kFar] = Scale(eyeCamera.forward, -1.0f);
    volume.planeD[ViewVolume::kFar] = -volume.planeN[ViewVolume::kFar].dot(volume.farCorners[ViewVolume::kTopLeft]);
    volume.planeN[ViewVolume::kNear] = eyeCamera.forward;
    volume.planeD[ViewVolume::kNear] = -volume.planeN[ViewVolume::kNear].dot(volume.nearCorners[ViewVolume::kTopLeft]);
}

bool SameCameraWords(const GameCamera& a, const GameCamera& b) {
    auto words = [](const GameCamera& c) {
        return std::array<float, 15>{c.firstValue, c.fieldOfView, c.eye.x,   c.eye.y,     c.eye.z,
                                     c.right.x,    c.right.y,     c.right.z, c.forward.x, c.forward.y,
                                     c.forward.z,  c.up.x,        c.up.y,    c.up.z,      c.verticalSpeed};
    };
    const std::array<float, 15> left = words(a);
    const std::array<float, 15> right = words(b);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(left[i]) != std::bit_cast<std::uint32_t>(right[i])) {
            return false;
        }
    }
    return true;
}

// ---- distances and the far end

float ComputeFarDistance(const GameCamera& camera, const engine::Vec3& focus, float base, std::int32_t viewWidth,
                         std::int32_t viewHeight) {
    const float aspect =
        viewWidth > 0 && viewHeight > 0 ? static_cast<float>(viewWidth) / static_cast<float>(viewHeight) : 1.0f;
    engine::Vec3 lookAt;
    const int width = std::max(viewWidth, 0);
    const int height = std::max(viewHeight, 0);
    if (!camera.ScreenToPlane(width, height, static_cast<float>(width / 2), static_cast<float>(height / 2), focus.z,
                              aspect, lookAt)) {
        // A ray along the ground never meets it: the view reaches B.
        return base;
    }
    const engine::Vec3 toLook = Sub(lookAt, camera.eye);
    float lookLength = 0.0f;
    const engine::Vec3 u = UnitOf(toLook, lookLength);
    float groundLength = 0.0f;
    const engine::Vec3 ground = UnitOf(engine::Vec3(toLook.x, toLook.y, 0.0f), groundLength);
    const engine::Vec3 q = Add(toLook, Scale(ground, base));
    float qLength = 0.0f;
    const engine::Vec3 qUnit = UnitOf(q, qLength);
    return std::min(base, qLength) * qUnit.dot(u) + lookLength;
}

float World::GetViewBaseDistance() const {
    const float base =
        renderDistance > 0.0f
            ? renderDistance
            : std::min(2.0f * static_cast<float>(terrain.worldRadius), kBaseRadiusCap) * kBaseDiagonal - kViewMargin;
    const float range = renderRange > 0.0f ? renderRange : GetRenderClientState().renderRange;
    return range * base + kViewMargin;
}

ViewDistances World::GetViewDistances() const {
    const float b = GetViewBaseDistance();
    ViewDistances distances;
    distances.nearDistance = b * kNearFactor;
    if (distances.nearDistance > kNearCap && GetRenderClientState().graphicsQuality >= kHighQuality) {
        distances.nearDistance = kNearCap;
    }
    distances.farDistance = b * kFarFactor;
    distances.nearSquared = distances.nearDistance * distances.nearDistance;
    distances.farSquared = distances.farDistance * distances.farDistance;
    distances.baseSquared = b * b;
    return distances;
}

// ---- World::UpdateView

namespace {

// The free camera while it is on, else the player's robot; with neither,
// the eye itself.
engine::Vec3 FindFocus(const GameCamera& camera) {
    const RenderClientState& client = GetRenderClientState();
    if (client.freeCameraOn) {
        return FromArray(client.freeCameraPosition);
    }
    if (auto* robot = dynamic_cast<Object*>(entity_services::GetPlayerHolder())) {
        return robot->GetPosition();
    }
    return camera.eye;
}

void StoreDistances(const ViewDistances& distances) {
    RenderClientState& client = GetRenderClientState();
    client.nearDrawDistance = distances.nearDistance;
    client.farDrawDistance = distances.farDistance;
    client.nearDistanceSquared = distances.nearSquared;
    client.farDistanceSquared = distances.farSquared;
    client.baseDistanceSquared = distances.baseSquared;
}

void StoreLightSpace(const engine::Vec3& focus, const engine::Vec3& eye) {
    RenderClientState& client = GetRenderClientState();
    const engine::Mat4 light = MatrixFromAxes(client.lightAxes, focus);
    engine::Mat4 product;
    engine::Mat4::multiply(GetRenderLayerState().currentView.viewMatrix, light, &product);
    client.lightSpaceRow = {product.m[12], product.m[13], product.m[14]};
    client.viewFocus = ToArray(focus);
    client.viewEye = ToArray(eye);
}

void ApplyLighting() {
    RenderClientState& client = GetRenderClientState();
    const float t = client.lightScale * kLightScaleWeight + kLightScaleBase;
    engine::Vec3& viewLight = GetRenderLayerState().currentView.lightColour;
    viewLight = Scale(viewLight, t);
    const float viewLights[3] = {viewLight.x, viewLight.y, viewLight.z};
    const float exponent = 1.0f / (client.shaderGamma * kGammaWeight + 1.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        client.lightColour[i] = client.skyColour[i] * t;
        client.clearColour[i] = std::pow(viewLights[i] * client.lightColour[i], exponent);
    }
    client.ambientFactor = client.debugFlag(RenderDebugFlag::LightOff) ? kDebugAmbient : kAmbient;
}

void SetRect(std::array<engine::Vec3, 2>& rect, const engine::Vec3& focus, float half) {
    rect[0] = engine::Vec3(focus.x - half, focus.y - half, focus.z);
    rect[1] = engine::Vec3(focus.x + half, focus.y + half, focus.z);
}

} // namespace

void World::UpdateView(const GameCamera& camera) {
    RenderClientState& client = GetRenderClientState();
    view.viewChanged = 0;
    view.focusCellChanged = 0;

    focus_ = FindFocus(camera);
    const GridPos cell = passability.PositionToCell(focus_.x, focus_.y);
    const auto column = static_cast<std::int32_t>(cell.column);
    const auto row = static_cast<std::int32_t>(cell.row);
    if (column != view.focusColumn || row != view.focusRow) {
        view.focusColumn = column;
        view.focusRow = row;
        view.focusCellChanged = 1;
    }

    const float base = GetViewBaseDistance();
    const float farDistance = ComputeFarDistance(camera, focus_, base, r_GetViewWidth(), r_GetViewHeight());
    r_FarPlane() = farDistance + kFarPlaneMargin;

    StoreDistances(GetViewDistances());
    StoreLightSpace(focus_, camera.eye);

    const float range = renderRange > 0.0f ? renderRange : client.renderRange;
    if (!SameCameraWords(camera, view.camera) || range != view.rangeUsed) {
        view.camera = camera;
        view.rangeUsed = range;
        view.viewChanged = 1;
    }

    ApplyLighting();
    view.BuildFrustum(camera, farDistance, r_NearPlane(), ViewAspect());

    const float passiveHalf = base * kPassiveRectFactor;
    float activeHalf = client.visionRange * kActiveRangeWeight * (1.0f + client.renderRangeActive);
    if (activeHalf > passiveHalf) {
        activeHalf = passiveHalf * kActiveRectCap;
    }
    SetRect(view.volume.passiveRect, focus_, passiveHalf);
    SetRect(view.volume.activeRect, focus_, activeHalf);
    SetRect(view.volume.containerRect, focus_, std::min(activeHalf, client.visionRange));

    if (client.debugFlag(RenderDebugFlag::Frustum)) {
        if (client.frustumCaptureHeld) {
            view.frozen = view.volume;
        } else {
            view.volume = view.frozen;
        }
    }

    if (view.viewChanged || visiblePassives.empty()) {
        CollectPassives();
    }

    terrain.UpdateStreaming();
    ResetRenderBatches();

    if (view.tickPending) {
        for (Object* object : tickedPassives) {
            if (object->GetRenderEntity().visible) {
                object->Tick();
            }
        }
        view.tickPending = 0;
    }
}

void World::CollectPassives() {
    RenderClientState& client = GetRenderClientState();
    client.culledPassives = 0;
    visiblePassives.clear();
    nearPassives.clear();
    tickedPassives.clear();

    if (view.focusCellChanged) {
        quadTreeHits.clear();
        quadTree.QueryRect(view.volume.passiveRect[0], view.volume.passiveRect[1], quadTreeHits);
    }
    PassiveLimits limits;
    limits.highQuality = HighQualityInEffect();
    limits.farDistance = GetViewDistances().farDistance;
    limits.halfBase = GetViewBaseDistance() * kNearFactor;
    for (std::size_t i = 0; i < quadTreeHits.size(); ++i) {
        if (i + kPrefetchAhead < quadTreeHits.size()) {
            quadTreeHits[i + kPrefetchAhead]->PrefetchPlace();
        }
        Object* object = quadTreeHits[i];
        if (!KeepPassive(*object, limits)) {
            ++client.culledPassives;
            continue;
        }
        const engine::Vec3 position = object->GetPosition();
        const float distance = DistanceXY(position, view.camera.eye);
        const auto key = static_cast<std::int32_t>(SaturatingInt(distance));
        visiblePassives.Append(key, object);
        const float r = object->GetRadius() * 0.5f;
        if (r * r / distance > kNearPassiveRatio && object->GetRenderEntity().lodMode != RenderEntity::kLodModeFixed) {
            nearPassives.Append(key, object);
        }
    }
    if (WholeMapDebugView()) {
        CollectPassivesForDebugView();
    }
    visiblePassives.SortByKey();
    nearPassives.SortByKey();
    client.visiblePassives = static_cast<std::int32_t>(visiblePassives.size());
    client.quadtreeHits = static_cast<std::int32_t>(quadTreeHits.size());
    client.worldEntities = static_cast<std::int32_t>(entities.Size() - entities.GetFreeIndices().size());
    if (view.viewChanged) {
        UpdateTerrainWindow(focus_.x, focus_.y);
    }
}

bool World::KeepPassive(Object& object, const PassiveLimits& limits) {
    const engine::Vec3 position = object.GetPosition();
    const float r = object.GetRadius() * 0.5f;
    if (!view.IsSphereVisible(r, position)) {
        return false;
    }
    if (object.GetType() == kTickedObjectClass) {
        tickedPassives.push_back(&object);
        return true;
    }
    if (object.HasFlag(entity_flag::kRotating)) {
        tickedPassives.push_back(&object);
    }
    if (limits.highQuality || r >= kLargePassiveRadius) {
        return true;
    }
    const float d = DistanceXY(position, focus_);
    if (d > limits.farDistance) {
        return false;
    }
    return !(d > limits.halfBase && r < kSmallPassiveRadius);
}

void World::CollectPassivesForDebugView() {
    visiblePassives.clear();
    quadTreeHits.clear();
    quadTree.QueryRect(engine::Vec3(-kWholeTreeExtent, -kWholeTreeExtent, 0.0f),
                       engine::Vec3(kWholeTreeExtent, kWholeTreeExtent, 0.0f), quadTreeHits);
    for (Object* object : quadTreeHits) {
        if (object->HasFlag(entity_flag::kNotDistanceOrdered)) {
            continue;
        }
        const float distance = DistanceXY(object->GetPosition(), view.camera.eye);
        visiblePassives.Append(static_cast<std::int32_t>(SaturatingInt(distance)), object);
    }
}

// ---- World::IsInView

bool World::IsInView(std::int32_t prototypeIndex, const engine::Vec3& point) {
    const EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(prototypeIndex);
    if (prototype == nullptr || !class_code::IsKindOf(prototype->GetType(), 0x11000000u)) {
        return false;
    }
    const auto* objectPrototype = static_cast<const ObjectPrototype*>(prototype);
    const engine::Vec3 ground(point.x, point.y, point.z + terrain.GetHeight(point.x, point.y));
    return view.IsSphereVisible(objectPrototype->radius, ground);
}

// ---- World::UpdateTerrainWindow

void World::UpdateTerrainWindow(float x, float y) {
    if (!terrain.CanRequestWindow() || GetRenderClientState().debugFlag(RenderDebugFlag::Frustum) ||
        !(terrain.cell > 0.0f) || !std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    const ViewDistances distances = GetViewDistances();
    const float radius = static_cast<float>(terrain.worldRadius);
    const std::int64_t column = SaturatingInt((radius + x) / terrain.cell);
    const std::int64_t row = SaturatingInt((radius + y) / terrain.cell);
    std::int64_t n = SaturatingInt(static_cast<float>(SaturatingInt(GetViewBaseDistance() * 2.0f)) / terrain.cell);
    n = std::max<std::int64_t>(n, 0);
    if (n > kNarrowWindowSide && !terrain.wideIndices) {
        n = kNarrowWindowSide;
    }
    // A view so deep (or cells so small) that 2 x n x n would not fit the
    // capacity's 32 bits asks for the widest window that does.
    n = std::min(n, kWidestWindowSide);

    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    ClipWindowSide(column, n, terrain.sizeX, x0, width);
    ClipWindowSide(row, n, terrain.sizeY, y0, height);
    if (!terrain.wideIndices) {
        width = std::min(width, kNarrowWindowSide);
        height = std::min(height, kNarrowWindowSide);
    }
    if (width <= 0 || height <= 0 || x0 >= terrain.sizeX || y0 >= terrain.sizeY) {
        return; // the focus is so far off the grid that nothing of it is seen
    }
    if (x0 == terrain.requestedX0 && y0 == terrain.requestedY0 && width == terrain.windowWidth &&
        height == terrain.windowHeight) {
        return;
    }
    terrain.requestedX0 = static_cast<std::int32_t>(x0);
    terrain.requestedY0 = static_cast<std::int32_t>(y0);
    Terrain::WindowRequest request;
    request.x0 = static_cast<std::uint16_t>(x0);
    request.y0 = static_cast<std::uint16_t>(y0);
    request.width = static_cast<std::uint16_t>(width);
    request.height = static_cast<std::uint16_t>(height);
    request.capacity = static_cast<std::int32_t>(2 * n * n);
    request.nearDistance = distances.nearDistance;
    request.farDistance = distances.farDistance;
    request.focusX = x;
    request.focusY = y;
    request.focusHeight = terrain.GetHeight(x, y);
    // Writes the window, loads the render resources and hands the window to
    // the loader thread, waking it.
    terrain.RequestWindow(request);
}

// ---- removal from the view lists

namespace {

void EraseAll(std::vector<Object*>& list, const Object* object) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

void EraseAll(KeyedObjectList& list, const Object* object) {
    list.EraseObject(object);
}

} // namespace

void World::DropFromViewLists(const Entity& entity) {
    const auto* object = dynamic_cast<const Object*>(&entity);
    if (object == nullptr) {
        return;
    }
    // Every list that may name it, so no later frame reaches it once its
    // storage has freed it.
    EraseAll(view.activeCandidates, object);
    EraseAll(view.containerCandidates, object);
    EraseAll(visibleActives, object);
    EraseAll(shadowActives, object);
    EraseAll(visibleContainers, object);
    EraseAll(visiblePassives, object);
    EraseAll(nearPassives, object);
    EraseAll(tickedPassives, object);
    EraseAll(quadTreeHits, object);
}
