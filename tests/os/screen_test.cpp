/*
 * Checks that the size of the primary screen is read when a display is there and refused when none
 * is named.
 */
#include "os/screen.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ScreenTest, MeasuresThePrimaryMonitorOfTheDisplay) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        GTEST_SKIP() << "no X display";
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(os::primaryScreenSize(&width, &height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

TEST(ScreenTest, NoDisplayNoSize) {
    testing_support::ScopedEnv display("DISPLAY", std::nullopt);
    // A preset value that shows a failed call leaves the width alone.
    std::int32_t width = 7;
    std::int32_t height = 7;
    EXPECT_FALSE(os::primaryScreenSize(&width, &height));
    EXPECT_EQ(width, 7);
}

} // namespace
