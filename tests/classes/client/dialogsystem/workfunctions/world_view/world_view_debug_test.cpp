// The map view's top-down camera: the terrain, which spans -R .. -R + E
// on both axes, fills the picture, with a border of the held zoom key.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_debug.h"

#include "classes/vantor/renderer/scene_backend.h"

#include <gtest/gtest.h>

namespace {

using WorldViewDraw::MapMatrixCamera;
using WorldViewDraw::MapMatrixFor;

constexpr float kRadius = 4096.0f;
constexpr float kCell = 64.0f;
constexpr float kExtent = 64.0f * kCell; // 65 points a side
constexpr float kCorner = kRadius - kExtent / 2.0f;

// Clip coordinates of a point (orthographic: w stays 1).
engine::Vec3 OrthographicClip(const engine::Mat4& matrix, const engine::Vec3& point) {
    float p[3] = {point.x, point.y, point.z};
    MatrixTransformPoint(matrix, p);
    return {p[0], p[1], p[2]};
}

TEST(WorldViewDebugTest, TheMapCameraFramesTheTerrainWithTheZoomBorder) {
    const struct {
        const char* name;
        float zoom;
        float edge; // where the terrain's edge lands in clip x and y
    } cases[] = {
        {"no key", 0.0f, 1.0f},
        {"key 1", 0.5f, kExtent / (kExtent + kCell)},
        {"key 3", 2.0f, kExtent / (kExtent + 4.0f * kCell)},
    };
    const engine::Vec3 low(-kRadius, -kRadius, 0.0f);
    const engine::Vec3 high(-kRadius + kExtent, -kRadius + kExtent, 0.0f);
    const engine::Vec3 middle(-kRadius + kExtent / 2.0f, -kRadius + kExtent / 2.0f, 0.0f);
    for (const auto& c : cases) {
        const MapMatrixCamera camera = MapMatrixFor(kCorner, kExtent, c.zoom, kCell);
        const engine::Vec3 a = OrthographicClip(camera.matrix, low);
        const engine::Vec3 b = OrthographicClip(camera.matrix, high);
        const engine::Vec3 m = OrthographicClip(camera.matrix, middle);
        EXPECT_NEAR(a.x, -c.edge, 1e-4f) << c.name;
        EXPECT_NEAR(a.y, -c.edge, 1e-4f) << c.name;
        EXPECT_NEAR(b.x, c.edge, 1e-4f) << c.name;
        EXPECT_NEAR(b.y, c.edge, 1e-4f) << c.name;
        EXPECT_NEAR(m.x, 0.0f, 1e-4f) << c.name;
        // Ground at height 0 and hills up to half the map's size lie inside
        // the depth range.
        for (const float height : {0.0f, kExtent / 2.0f}) {
            const engine::Vec3 ground = OrthographicClip(camera.matrix, engine::Vec3(middle.x, middle.y, height));
            EXPECT_GT(ground.z, -1.0f) << c.name << " " << height;
            EXPECT_LT(ground.z, 1.0f) << c.name << " " << height;
        }
    }
}

} // namespace
