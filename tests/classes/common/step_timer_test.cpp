#include "classes/common/step_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The times at which a timer called every periodMs from startMs for
// durationMs takes its steps.
std::vector<std::int32_t> StepTimes(std::int32_t stepsPerSecond, std::int32_t periodMs, std::int32_t startMs,
                                    std::int32_t durationMs) {
    StepTimer timer;
    std::vector<std::int32_t> steps;
    for (std::int32_t now = startMs; now < startMs + durationMs; now += periodMs) {
        if (timer.Tick(stepsPerSecond, now)) {
            steps.push_back(now);
        }
    }
    return steps;
}

struct RateCase {
    std::int32_t stepsPerSecond;
    std::int32_t periodMs;
    std::int32_t startMs;
};

class StepTimerRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(StepTimerRateTest, SpreadsTheStepsOfEachSecondEvenly) {
    const RateCase c = GetParam();
    constexpr std::int32_t kSeconds = 10;
    const std::vector<std::int32_t> steps = StepTimes(c.stepsPerSecond, c.periodMs, c.startMs, kSeconds * 1000);

    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), c.startMs) << "the first call takes a step";
    // About n a second: the steps fall on the caller's ticks, so a cycle
    // may end one tick late and the ten seconds hold one or two fewer.
    const std::int32_t expected = c.stepsPerSecond * kSeconds;
    EXPECT_GE(static_cast<std::int32_t>(steps.size()), expected - 2);
    EXPECT_LE(static_cast<std::int32_t>(steps.size()), expected + 1);
    // Evenly: no two steps closer than the even spacing less one tick.
    const std::int32_t minGap = 1000 / c.stepsPerSecond - c.periodMs;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i] - steps[i - 1], minGap) << "steps at " << steps[i - 1] << " and " << steps[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, StepTimerRateTest,
                         ::testing::Values(RateCase{10, 16, 0},      // the maps, from the clock's start
                                           RateCase{10, 16, 987654}, // the maps, later in the run
                                           RateCase{1, 16, 0},       // the options menu
                                           RateCase{1, 16, 50000}, RateCase{3, 40, 0}, // the interface update
                                           RateCase{5, 40, 777},                       // the world's objects
                                           RateCase{10, 40, 0}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.stepsPerSecond) + "PerSecondEvery" +
                                    std::to_string(info.param.periodMs) + "MsFrom" + std::to_string(info.param.startMs);
                         });

TEST(StepTimerTest, AStalledCallerGetsOneStepNotABurst) {
    StepTimer timer;
    std::int32_t now = 1000;
    for (; now < 3000; now += 16) {
        timer.Tick(10, now);
    }
    now = 8000; // five seconds without a call
    EXPECT_TRUE(timer.Tick(10, now));
    for (std::int32_t i = 1; i <= 5; ++i) {
        EXPECT_FALSE(timer.Tick(10, now + i * 16)) << "call " << i << " after the stall";
    }
    // Then the steady rate again.
    int steps = 0;
    for (now += 96; now < 10096; now += 16) {
        steps += timer.Tick(10, now) ? 1 : 0;
    }
    EXPECT_GE(steps, 18);
    EXPECT_LE(steps, 21);
}

TEST(StepTimerTest, ARateBelowOneNeverSteps) {
    for (std::int32_t rate : {0, -3}) {
        StepTimer timer;
        for (std::int32_t now = 0; now < 3000; now += 16) {
            ASSERT_FALSE(timer.Tick(rate, now)) << "rate " << rate << " at " << now;
        }
    }
}

} // namespace
