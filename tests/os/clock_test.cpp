/*
 * Ties the performance counter to the system's monotonic clock by value, then checks that
 * successive readings on one thread do not decrease.
 */
#include "os/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(PerformanceCounterTest, CountsNanosecondsOfTheMonotonicClock) {
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const std::int64_t counter = os::performanceCounter();
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    // Seconds times the frequency plus nanoseconds gives counter units: 2 s and 5 ns make
    // 2000000005.
    EXPECT_GE(counter, before.tv_sec * os::kPerformanceFrequency + before.tv_nsec);
    EXPECT_LE(counter, after.tv_sec * os::kPerformanceFrequency + after.tv_nsec);
    EXPECT_EQ(os::kPerformanceFrequency, 1'000'000'000);
}

TEST(PerformanceCounterTest, NeverGoesBackwards) {
    std::int64_t previous = os::performanceCounter();
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t now = os::performanceCounter();
        // Equal readings pass, as two calls may fall within one clock step.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

} // namespace
