#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

struct GLFWwindow;

namespace testing_support {

// One pixel as GL reads it back: red, green, blue, alpha.
using Pixel = std::array<std::uint8_t, 4>;

// Opaque colours as read back.
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// True when an X display is reachable; GL tests skip with a clear message
// otherwise (CI always runs them under xvfb-run).
bool displayAvailable();

#define TARNHOLD_REQUIRE_DISPLAY()                                                                                     \
    do {                                                                                                               \
        if (!::testing_support::displayAvailable())                                                                    \
            GTEST_SKIP() << "no X display: run GL tests under xvfb-run";                                               \
    } while (0)

// Opens a hidden GLFW window with a compatibility-profile context (no version
// hint, so Mesa hands out its compatibility profile) and makes it current.
class GlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // The RGBA bytes of one pixel of the back buffer, origin bottom-left.
    Pixel readPixel(int x, int y) const;

    GLFWwindow* window = nullptr;
};

} // namespace testing_support
