#include "os/sleep.h"

#include <cerrno>
#include <ctime>

namespace os {

namespace {
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
} // namespace

void sleepUntil(std::int64_t monotonicNanoseconds) {
    if (monotonicNanoseconds <= 0) {
        return;
    }
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(monotonicNanoseconds / kNanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(monotonicNanoseconds % kNanosecondsPerSecond);
    // A signal handler interrupts the wait; the deadline stays the same.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace os
