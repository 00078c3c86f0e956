/*
 * Checks the plain arithmetic behind a view, with no GL context: the values a new RenderView
 * starts with, the waves SetTime derives from a time in milliseconds, and the upload rate worked
 * out from an elapsed time. Each test runs a small table or a list of fields through the code and
 * compares the results with values worked out beforehand.
 */
#include "classes/vantor/renderer/render_view.h"

#include "classes/vantor/renderer/render_layer_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RenderViewTest, TheConstructorSetsTheLightAndLeavesTheClockAtZero) {
    const RenderView view;
    EXPECT_EQ(view.lightDirection.x, -1.0f);
    EXPECT_EQ(view.lightDirection.y, -1.0f);
    EXPECT_EQ(view.lightDirection.z, -0.5f);
    EXPECT_EQ(view.lightColour.x, 1.0f);
    EXPECT_EQ(view.lightColour.z, 1.0f);
    EXPECT_EQ(view.lightAmbient, 0.5f);
    EXPECT_EQ(view.continuous, 1);
    EXPECT_EQ(view.horizontalFieldOfView, 0.0f);
    EXPECT_EQ(view.verticalFieldOfView, 0.0f);
    EXPECT_EQ(view.viewProjectionOverride, nullptr);
    EXPECT_EQ(view.timeMs, 0);
    EXPECT_EQ(view.timeSeconds, 0.0f);
    EXPECT_EQ(view.fogOn, 0);
    EXPECT_EQ(view.texelSize[1], 0.0f);
    EXPECT_EQ(view.farTexelSize[0], 0.0f);
    for (int i = 0; i < 16; ++i) {
        // In a 4 x 4 matrix of 16 values the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
        const float identity = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(view.viewMatrix.m[i], identity) << i;
        EXPECT_EQ(view.lightSpaceMatrix.m[i], identity) << i;
        EXPECT_EQ(view.farLightSpaceMatrix.m[i], identity) << i;
    }
}

// The waves step by step in single precision: seconds, sine, fast sine,
// then the pulse 0.3 + 0.7 of the fast sine's half range.
TEST(RenderViewTest, SetTimeDerivesTheWavesInSinglePrecision) {
    // At 1000 ms the fast sine is sin(5), about -0.959; its half range is 0.021, and 0.021 * 0.7 +
    // 0.3 gives a pulse of about 0.314. Negative times are valid input too.
    const struct {
        std::int32_t ms;
        float seconds;
        float sine;
        float fastSine;
        float pulse;
    } cases[] = {
        {0, 0.0f, 0.0f, 0.0f, 0.65f},
        {1000, 1.0f, std::sin(1.0f), std::sin(5.0f), (std::sin(5.0f) + 1.0f) * 0.5f * 0.7f + 0.3f},
        {-314, -0.314f, std::sin(-0.314f), std::sin(5.0f * -0.314f),
         (std::sin(5.0f * -0.314f) + 1.0f) * 0.5f * 0.7f + 0.3f},
        {100, 0.1f, std::sin(0.1f), std::sin(0.5f), (std::sin(0.5f) + 1.0f) * 0.5f * 0.7f + 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        RenderView view;
        view.SetTime(c.ms);
        EXPECT_EQ(view.timeMs, c.ms);
        EXPECT_FLOAT_EQ(view.timeSeconds, c.seconds);
        EXPECT_FLOAT_EQ(view.timeSine, c.sine);
        EXPECT_FLOAT_EQ(view.timeFastSine, c.fastSine);
        EXPECT_FLOAT_EQ(view.pulse, c.pulse);
        // A sine of -1 gives 0.3 and a sine of 1 gives 1.0; the small slack covers rounding at
        // either end.
        EXPECT_GE(view.pulse, 0.3f - 1e-6f);
        EXPECT_LE(view.pulse, 1.0f + 1e-6f);
    }
}

TEST(RenderViewTest, TheUploadRateDividesTheMeasuredMegabytesByTheElapsedTime) {
    // The rate is per second for a fixed 8388608 bytes: 8000 us gives 8388608 * 1000000 / 8000 =
    // 1048576000. Elapsed times below 1 us count as 1, so the rate stays finite and positive.
    const struct {
        std::int64_t elapsedUs;
        double rate;
    } cases[] = {
        {8000, 1048576000.0},  {1000000, 8388608.0},
        {1, 8388608000000.0},  {0, 8388608000000.0}, // counted as 1 us instead of dividing by zero
        {-5, 8388608000000.0},                       // a clock that stepped back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsedUs);
        EXPECT_DOUBLE_EQ(UploadRateForElapsed(c.elapsedUs), c.rate);
    }
}

} // namespace
