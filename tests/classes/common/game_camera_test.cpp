/*
 * Checks the camera's axes, the ray from a window pixel to a level plane, and the bounded camera
 * distance. LookAt derives forward, right and up from the eye and a target, so the eye must be set
 * first; ScreenToPlane then builds its ray from those axes and the field of view. The world is
 * z-up, and right is forward x (0, 0, 1). The distance is shared state outside the camera, with
 * bounds and storage supplied through replaceable services.
 */
#include "classes/common/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kTolerance = 1e-4f;

void ExpectVec(const engine::Vec3& actual, const engine::Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// Right is forward x (0, 0, 1) made unit length, and up is right x forward. For the 45-degree row,
// forward (s, 0, -s) gives (0, -s, 0), hence right (0, -1, 0) and up (s, 0, s).
TEST(GameCameraTest, LookAtBuildsALevelRightAndAnUpright) {
    const float s = 1.0f / std::sqrt(2.0f);
    const struct {
        const char* name;
        engine::Vec3 eye;
        engine::Vec3 target;
        engine::Vec3 forward;
        engine::Vec3 right;
        engine::Vec3 up;
    } cases[] = {
        {"level along +x", {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {"level along +y", {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"45 degrees down along +x", {0, 0, 10}, {10, 0, 0}, {s, 0, -s}, {0, -1, 0}, {s, 0, s}},
    };
    for (const auto& c : cases) {
        GameCamera camera;
        camera.eye = c.eye;
        camera.LookAt(c.target);
        ExpectVec(camera.forward, c.forward, c.name);
        ExpectVec(camera.right, c.right, c.name);
        ExpectVec(camera.up, c.up, c.name);
    }
}

TEST(GameCameraTest, LookingStraightDownLeavesTheLevelAxesUnnormalised) {
    GameCamera camera;
    camera.eye = engine::Vec3(0, 0, 10);
    camera.LookAt(engine::Vec3(0, 0, 0));
    ExpectVec(camera.forward, {0, 0, -1}, "forward");
    // forward x (0, 0, 1) is zero: too short to normalise, it stays zero.
    ExpectVec(camera.right, {0, 0, 0}, "right");
}

// The axes start with wrong lengths and slightly off square. The checks ask only for unit length
// and right angles, not for which axis keeps its direction, except that up must still point
// upward.
TEST(GameCameraTest, OrthonormalizeRepairsADriftedBasis) {
    GameCamera camera;
    camera.forward = engine::Vec3(2.0f, 0.1f, 0.0f);
    camera.right = engine::Vec3(0.05f, -3.0f, 0.0f);
    camera.up = engine::Vec3(0.0f, 0.0f, 0.5f);
    camera.Orthonormalize();
    EXPECT_NEAR(camera.forward.length(), 1.0f, kTolerance);
    EXPECT_NEAR(camera.right.length(), 1.0f, kTolerance);
    EXPECT_NEAR(camera.up.length(), 1.0f, kTolerance);
    EXPECT_NEAR(camera.forward.dot(camera.right), 0.0f, kTolerance);
    EXPECT_NEAR(camera.forward.dot(camera.up), 0.0f, kTolerance);
    EXPECT_NEAR(camera.right.dot(camera.up), 0.0f, kTolerance);
    EXPECT_GT(camera.up.z, 0.99f);
}

// A camera 100 above the ground looking 45 degrees down along +x with a
// 90-degree field of view (t = 1) on a square 200 x 200 window: the centre
// pixel's ray meets the ground 100 ahead; the top edge's ray runs level.
TEST(GameCameraTest, ScreenToPlaneCastsThroughThePixel) {
    GameCamera camera;
    camera.fieldOfView = 90.0f;
    camera.eye = engine::Vec3(0, 0, 100);
    camera.LookAt(engine::Vec3(100, 0, 0));
    // Window y counts down from the top. At the bottom edge the ray is forward - up = (0, 0, -2s),
    // straight down; at the top edge it is forward + up = (2s, 0, 0), which never meets the
    // ground. On such a miss the point comes back as the eye.
    const struct {
        const char* name;
        float x;
        float y;
        bool hits;
        engine::Vec3 point;
    } cases[] = {
        {"centre", 100, 100, true, {100, 0, 0}},
        {"bottom edge: straight down", 100, 200, true, {0, 0, 0}},
        {"top edge: level", 100, 0, false, {0, 0, 100}},
        // The ray right x 1 + forward = (s, -1, -s) reaches the ground
        // after 100 / s of its length: at (100, -100 / s).
        {"right edge at the centre row", 200, 100, true, {100, -100 * std::sqrt(2.0f), 0}},
    };
    for (const auto& c : cases) {
        engine::Vec3 point;
        engine::Vec3 direction;
        EXPECT_EQ(camera.ScreenToPlane(200, 200, c.x, c.y, 0.0f, 1.0f, point, &direction), c.hits) << c.name;
        ExpectVec(point, c.point, c.name);
    }
}

class CameraDistanceTest : public ::testing::Test {
protected:
    // Fixed bounds and a recording store replace the real services, so the tests depend on no
    // saved setting.
    void SetUp() override {
        CameraDistanceServices services;
        services.minimum = [] { return 300.0f; };
        services.maximum = [] { return 3000.0f; };
        services.store = [this](float d) { stored.push_back(d); };
        SetCameraDistanceServices(std::move(services));
        ResetCameraDistance(1000.0f);
    }
    // The store callback holds a pointer to this fixture, so it must be removed before the fixture
    // is destroyed.
    void TearDown() override {
        SetCameraDistanceServices({});
        ResetCameraDistance();
    }
    std::vector<float> stored;
};

// Both setters refuse the maximum itself. Only SetCameraDistanceInRange has a lower bound, also
// exclusive: 300 is refused and 300.5 taken, while the plain setter accepts 100. A refused value
// leaves the distance at 1000 and stores nothing.
TEST_F(CameraDistanceTest, TheTwoSettersKeepTheirBounds) {
    const struct {
        const char* name;
        bool inRange;
        float wanted;
        bool taken;
    } cases[] = {
        {"below the maximum", false, 2999.0f, true},       {"at the maximum", false, 3000.0f, false},
        {"below the minimum, plain", false, 100.0f, true}, {"in range", true, 1500.0f, true},
        {"at the minimum, in range", true, 300.0f, false}, {"at the maximum, in range", true, 3000.0f, false},
        {"just above the minimum", true, 300.5f, true},
    };
    for (const auto& c : cases) {
        ResetCameraDistance(1000.0f);
        // Cleared after the reset, so that only the setter's own store calls are compared.
        stored.clear();
        const bool taken = c.inRange ? SetCameraDistanceInRange(c.wanted) : SetCameraDistance(c.wanted);
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_FLOAT_EQ(GetCameraDistance(), c.taken ? c.wanted : 1000.0f) << c.name;
        EXPECT_EQ(stored, c.taken ? std::vector<float>{c.wanted} : std::vector<float>{}) << c.name;
    }
}

TEST(CameraDistanceDefaultsTest, WithoutServicesTheBoundsAre300And3000) {
    EXPECT_FLOAT_EQ(GetCameraDistanceMin(), 300.0f);
    EXPECT_FLOAT_EQ(GetCameraDistanceMax(), 3000.0f);
}

} // namespace
