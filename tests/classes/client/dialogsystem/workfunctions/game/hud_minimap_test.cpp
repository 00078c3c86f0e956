// The minimap's numbers without a window: how markers fade with distance,
// how the compass reads the camera and how the arrow turns.

#include "classes/client/dialogsystem/workfunctions/game/hud_minimap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HudMinimapNumbersTest, MarkersFadeFromHalfTheRadiusTo127AtTheRadius) {
    struct Case {
        float distance;
        int opacity;
    };
    const Case cases[] = {
        {0.0f, 255}, {1999.0f, 255}, {2000.0f, 255}, {3000.0f, 191}, {4000.0f, 127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(minimap::FadedOpacity(c.distance), c.opacity) << c.distance;
    }
}

// The compass's angle of the camera's right vector, and the arrow's
// rotation for a robot facing along an axis with the compass at 0: both in
// degrees, the compass counted from +x towards +y, the arrow clockwise.
TEST(HudMinimapNumbersTest, CompassAndArrowAnglesByDirection) {
    struct Case {
        engine::Vec3 direction;
        float compass;
        float arrow;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 0.0f, 450.0f},
        {{0.0f, 2.0f, 0.0f}, 90.0f, 360.0f},
        {{-1.0f, 0.0f, 0.0f}, 180.0f, 270.0f},
        {{0.0f, -1.0f, 0.0f}, 270.0f, 180.0f},
        // Not level: the length counts the height too.
        {{0.6f, 0.0f, 0.8f}, 53.1301f, 396.8699f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(minimap::CompassAngle(c.direction), c.compass, 1e-3f);
        EXPECT_NEAR(minimap::ArrowRotation(c.direction, 0.0f), c.arrow, 1e-3f);
    }
    EXPECT_NEAR(minimap::ArrowRotation({1.0f, 0.0f, 0.0f}, 30.0f), 480.0f, 1e-3f);
}

TEST(HudMinimapNumbersTest, TheScaleFitsTheWholeWorldInto1024Units) {
    EXPECT_FLOAT_EQ(minimap::MarkerScale(4096, 1.0f), 0.125f);
    EXPECT_FLOAT_EQ(minimap::MarkerScale(4096, 2.0f), 0.25f);
    EXPECT_EQ(minimap::MarkerScale(0, 1.0f), 0.0f) << "a world without a radius";
}

} // namespace
