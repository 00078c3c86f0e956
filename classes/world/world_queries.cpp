// The world's rectangle and ray queries over its grid of actives: everything
// in a rectangle, the robots in a rectangle, and the robots a ray enters.

#include "classes/world/world.h"

#include "engine/core/mat4.h"

#include <algorithm>
#include <cfloat>
#include <map>

namespace {

// Saturating: a rectangle corner far outside still clamps to the near edge.
std::int64_t TruncateSaturating(float value) {
    if (!(value > -2147483648.0f)) {
        return -2147483648LL; // NaN too
    }
    if (!(value < 2147483647.0f)) {
        return 2147483647;
    }
    return static_cast<std::int64_t>(value);
}

// The cell column (or row) of a coordinate clamped to [origin, origin + extent].
std::int64_t ClampedCell(float value, std::int32_t origin, std::int32_t extent, std::uint32_t cellSize) {
    const std::int64_t low = origin;
    const std::int64_t high = low + std::max<std::int32_t>(extent, 0);
    return (std::clamp(TruncateSaturating(value), low, high) - low) / cellSize;
}

ActivePositionDispatcher::Rect SegmentBounds(const engine::Vec3& from, const engine::Vec3& to) {
    return {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
}

// Where a ray in box space enters the box of half sizes `half` centred on the
// origin: the largest slab start and the smallest slab end, or false when
// the ray runs beside a slab it never crosses.
bool SlabInterval(const engine::Vec3& origin, const engine::Vec3& direction, const engine::Vec3& half, float& tmin,
                  float& tmax) {
    const float o[3] = {origin.x, origin.y, origin.z};
    const float c[3] = {direction.x, direction.y, direction.z};
    const float h[3] = {half.x, half.y, half.z};
    tmin = -FLT_MAX;
    tmax = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis) {
        if (c[axis] == 0.0f) {
            if (!(-h[axis] <= o[axis] && o[axis] < h[axis])) {
                return false;
            }
            continue;
        }
        float t0 = (-h[axis] - o[axis]) / c[axis];
        float t1 = (h[axis] - o[axis]) / c[axis];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
    }
    return true;
}

engine::Vec3 TransformPoint(const engine::Mat4& matrix, const engine::Vec3& point, float w) {
    const float* m = matrix.m;
    return {m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12] * w,
            m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13] * w,
            m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14] * w};
}

// The distance along the unit ray at which it enters the robot's box, when
// that lies ahead of `from`.
bool RayEntersRobot(Object& robot, const engine::Vec3& from, const engine::Vec3& direction, float& distance) {
    const engine::Vec3 size = robot.GetSize();
    const engine::Vec3 half{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    const engine::Vec3 ground = robot.GetPosition(); // refreshes a stale height
    const Basis& basis = robot.GetBasis();
    engine::Mat4 toBox;
    toBox.setAxesScaleTranslation(basis[0], basis[1], basis[2], ground, {1.0f, 1.0f, 1.0f});
    if (!toBox.invert()) {
        return false; // a flat basis has no inside
    }
    float tmin = 0.0f;
    float tmax = 0.0f;
    if (!SlabInterval(TransformPoint(toBox, from, 1.0f), TransformPoint(toBox, direction, 0.0f), half, tmin, tmax)) {
        return false;
    }
    distance = tmin;
    return tmin > 0.0f && tmin < tmax; // a ray starting inside does not pick
}

} // namespace

std::int32_t World::GetActivesInRect(const engine::Vec3& a, const engine::Vec3& b, std::vector<Object*>& out) const {
    const PassabilityGrid& grid = passability;
    // An edge at the far end of the extent lies on the last cell's border:
    // it scans the last cell, and nothing past the grid is scanned.
    const std::int64_t lastColumn = static_cast<std::int64_t>(grid.columns) - 1;
    const std::int64_t lastRow = static_cast<std::int64_t>(grid.rows) - 1;
    const std::int64_t c0 = std::min(ClampedCell(a.x, grid.originX, grid.extentX, grid.cellSize), lastColumn);
    const std::int64_t r0 = std::min(ClampedCell(a.y, grid.originY, grid.extentY, grid.cellSize), lastRow);
    const std::int64_t c1 = std::min(ClampedCell(b.x, grid.originX, grid.extentX, grid.cellSize), lastColumn);
    const std::int64_t r1 = std::min(ClampedCell(b.y, grid.originY, grid.extentY, grid.cellSize), lastRow);
    for (std::int64_t row = r0; row <= r1; ++row) {
        for (std::int64_t column = c0; column <= c1; ++column) {
            activeGrid.AppendCell(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row), out);
        }
    }
    return static_cast<std::int32_t>(out.size());
}

std::int32_t World::GetRobotsInRect(const engine::Vec3& a, const engine::Vec3& b, std::vector<Object*>& out) const {
    activeGrid.GetRobotsInRect({a.x, a.y, b.x, b.y}, out);
    return static_cast<std::int32_t>(out.size());
}

float World::PickRobotsOnRay(const engine::Vec3& from, const engine::Vec3& to, std::vector<Object*>& out) {
    engine::Vec3 direction{to.x - from.x, to.y - from.y, to.z - from.z};
    direction.normalize(); // shorter than the tolerance: used as it is
    out.clear();
    std::vector<Object*> candidates;
    activeGrid.GetRobotsInRect(SegmentBounds(from, to), candidates);
    std::multimap<float, Object*> hits;
    for (Object* robot : candidates) {
        float distance = 0.0f;
        if (RayEntersRobot(*robot, from, direction, distance)) {
            hits.emplace(distance, robot);
        }
    }
    for (const auto& [distance, robot] : hits) {
        out.push_back(robot);
    }
    return hits.empty() ? 0.0f : hits.begin()->first;
}

bool World::IsInEnabledZone(const engine::Vec3& point) const {
    const auto x = static_cast<std::int32_t>(point.x);
    const auto y = static_cast<std::int32_t>(point.y);
    for (const auto& zone : zones.GetZones()) {
        if (zone->enabled && zone->Contains(x, y)) {
            return true;
        }
    }
    return false;
}
