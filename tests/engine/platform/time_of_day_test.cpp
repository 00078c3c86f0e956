/*
 * Checks engine::getTimeOfDay against os::performanceCounter: a reading must fall between two
 * counter samples, with microseconds kept below one million, and successive readings must not
 * decrease.
 */
#include "engine/platform/time_of_day.h"

#include "os/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(GetTimeOfDayTest, SplitsThePerformanceCounter) {
    const std::int64_t before = os::performanceCounter() / 1000;
    engine::TimeValue time;
    ASSERT_EQ(engine::getTimeOfDay(&time), 0);
    const std::int64_t after = os::performanceCounter() / 1000;
    // Widened to 64 bits before the multiply: 2148 seconds in microseconds already exceed a signed
    // 32-bit range.
    const std::int64_t micros = static_cast<std::int64_t>(time.seconds) * 1'000'000 + time.microseconds;
    EXPECT_GE(micros, before);
    EXPECT_LE(micros, after);
    EXPECT_GE(time.microseconds, 0);
    EXPECT_LT(time.microseconds, 1'000'000);
}

TEST(GetTimeOfDayTest, NeverGoesBackwards) {
    engine::TimeValue previous;
    engine::getTimeOfDay(&previous);
    for (int i = 0; i < 10000; ++i) {
        engine::TimeValue now;
        engine::getTimeOfDay(&now);
        ASSERT_GE(now.seconds, previous.seconds);
        if (now.seconds == previous.seconds) {
            ASSERT_GE(now.microseconds, previous.microseconds);
        }
        previous = now;
    }
    // A null argument is reported as -1, where a successful call gives 0.
    EXPECT_EQ(engine::getTimeOfDay(nullptr), -1);
}

} // namespace
