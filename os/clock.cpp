/*
 * Reads the monotonic clock as one number: 2 s and 5 ns give 2000000005.
 */
#include "os/clock.h"

#include <ctime>

namespace os {

std::int64_t performanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kPerformanceFrequency + now.tv_nsec;
}

} // namespace os
