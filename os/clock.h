#pragma once

#include <cstdint>

namespace os {

// The performance counter: a monotonic clock that never steps back when the
// wall clock is changed, counted in nanoseconds since an arbitrary start.
constexpr std::int64_t kPerformanceFrequency = 1'000'000'000;

// Ticks of the performance counter (kPerformanceFrequency per second).
std::int64_t performanceCounter();

} // namespace os
