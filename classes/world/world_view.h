#pragma once

#include "classes/common/game_camera.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class Entity;
class Object;

// The distances of a frame: where passive objects stop being drawn, the far
// end of the view, and the base distance, with their squares.
struct ViewDistances {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float nearSquared = 0.0f;
    float farSquared = 0.0f;
    float baseSquared = 0.0f;
};

// The view volume of a frame and the rectangles around the focus in which
// objects are looked for. The frustum freeze keeps a copy of it.
struct ViewVolume {
    enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };
    enum Plane { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3, kFar = 4, kNear = 5 };
    static constexpr std::size_t kPlaneCount = 6;

    std::array<engine::Vec3, 4> farCorners{};
    std::array<engine::Vec3, 4> nearCorners{};
    engine::Vec3 eye;
    std::array<float, kPlaneCount> planeD{};
    std::array<engine::Vec3, kPlaneCount> planeN{}; // unit length, pointing inward
    std::array<engine::Vec3, 2> passiveRect{};      // only x and y matter
    std::array<engine::Vec3, 2> activeRect{};
    std::array<engine::Vec3, 2> containerRect{};
};

// What the world keeps of the camera between frames: the camera and range of
// the last change, the view flags, the focus cell, the active and container
// candidates and the view volume.
struct WorldView {
    // No cell yet, so the first update always sees the focus move.
    static constexpr std::int32_t kNoCell = std::numeric_limits<std::int32_t>::min();
    // Plane normals shorter than this are kept as they are.
    static constexpr float kMinNormalLength = 2e-37f;

    GameCamera camera;
    float rangeUsed = -1.0f;
    std::uint8_t viewChanged = 1;
    std::uint8_t focusCellChanged = 1;
    std::uint8_t tickPending = 1;
    std::int32_t focusColumn = kNoCell;
    std::int32_t focusRow = kNoCell;
    std::vector<Object*> activeCandidates;
    std::vector<Object*> containerCandidates;
    ViewVolume volume;
    ViewVolume frozen; // kept by the frustum freeze

    // False as soon as the sphere lies wholly outside the left, right, near,
    // bottom or top plane, tested in that order; on a plane counts as
    // inside. The far plane is never tested: distance rules do that.
    bool IsSphereVisible(float radius, const engine::Vec3& point) const;
    // The corners at the far and near distances and the six planes, for a
    // camera seeing aspect (width / height) times as wide as high.
    void BuildFrustum(const GameCamera& eyeCamera, float farDistance, float nearDistance, float aspect);
};

// Here, not in the source file, so that the loops over thousands of objects
// that call it can inline it.
inline bool WorldView::IsSphereVisible(float radius, const engine::Vec3& point) const {
    static constexpr ViewVolume::Plane kOrder[] = {ViewVolume::kLeft, ViewVolume::kRight, ViewVolume::kNear,
                                                   ViewVolume::kBottom, ViewVolume::kTop};
    for (ViewVolume::Plane plane : kOrder) {
        if (volume.planeN[plane].dot(point) + volume.planeD[plane] < -radius) {
            return false;
        }
    }
    return true;
}

// The ray through the screen centre meets the ground plane at the focus
// height; the view reaches `base` past that point, along the ground, away
// from the eye. A ray parallel to the plane (or meeting it behind the eye)
// gives `base` itself.
float ComputeFarDistance(const GameCamera& camera, const engine::Vec3& focus, float base, std::int32_t viewWidth,
                         std::int32_t viewHeight);

// Whether two cameras hold the same fifteen words, bit for bit.
bool SameCameraWords(const GameCamera& a, const GameCamera& b);

// What the world's drawing asks of the parts above it: the screen-label
// occupancy, the label layers of the engine, the hero's status value,
// whether GL occlusion queries work and whether the current shadow quality
// uses the added low map. Each empty member has a neutral answer (nothing
// to clear, the engine helper's layers, status 0, the GL capability's
// answer, no low map).
struct WorldViewServices {
    std::function<void()> clearLabelOccupancy;
    std::function<void()> renderLabelGroups;
    std::function<std::int32_t(const Entity& hero)> heroStatus;
    std::function<bool()> occlusionSupported;
    std::function<bool()> useAddedLowMap;
};

void SetWorldViewServices(WorldViewServices services);
const WorldViewServices& GetWorldViewServices();
