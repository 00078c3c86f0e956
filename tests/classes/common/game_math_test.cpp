/*
 * Checks that DirectionXY ignores height: from (1, 1) to (4, 5) gives (3/5, 4/5), and coinciding
 * points give zero.
 */
#include "classes/common/game_math.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectionXYTest, UnitDirectionInThePlane) {
    engine::Vec3 out;
    DirectionXY({1, 1, 5}, {4, 5, -3}, out);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, 0.8f);
    EXPECT_EQ(out.z, 0.0f);
    DirectionXY({2, 2, 0}, {2, 2, 9}, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}

} // namespace
