#pragma once

#include <cstdint>

namespace os {

// Blocks the calling thread until the monotonic clock (CLOCK_MONOTONIC, in
// nanoseconds) reaches the deadline; returns at once when it has passed.
// An absolute deadline does not drift when the thread wakes a little late,
// which a relative sleep of "the time left" would add up frame after frame.
void sleepUntil(std::int64_t monotonicNanoseconds);

} // namespace os
