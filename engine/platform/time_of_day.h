#pragma once

#include <cstdint>

namespace engine {

// A timeval-style time: whole seconds and the microseconds past them.
struct TimeValue {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
};

// Fills `time` from the performance counter (a monotonic clock, not the wall
// clock) and returns 0; -1 when `time` is null.
int getTimeOfDay(TimeValue* time);

} // namespace engine
