/*
 * Checks os::sleepUntil against the monotonic clock: it must not return before a future deadline,
 * and must return promptly for one already past.
 */
#include "os/sleep.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

std::int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, since 3 seconds are already 3000000000 ns, too many for a
    // signed 32-bit value.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST(SleepTest, WakesNoEarlierThanTheDeadline) {
    constexpr std::int64_t kAheadNs = 5000000;
    std::int64_t deadline = monotonicNow() + kAheadNs;
    os::sleepUntil(deadline);
    EXPECT_GE(monotonicNow(), deadline);
}

TEST(SleepTest, PastDeadlineReturnsAtOnce) {
    constexpr std::int64_t kLongAgoNs = 1000000000;
    // Half a second for both calls together leaves room for a busy machine.
    constexpr std::int64_t kPromptNs = 500000000;
    std::int64_t before = monotonicNow();
    os::sleepUntil(before - kLongAgoNs);
    os::sleepUntil(0);
    EXPECT_LT(monotonicNow() - before, kPromptNs);
}

} // namespace
