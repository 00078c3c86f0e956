#pragma once

#include <cstdint>
#include <functional>

// The game's millisecond timer: the system's monotonic clock counted from
// the start-up time stamp that the application takes once at start. Sprite
// animations and the world loader's timings read it; tests drive it with a
// clock of their own.

using GameClockSource = std::function<std::int64_t()>; // milliseconds

// Replaces the clock (an empty function: the system's monotonic clock).
void SetGameClockSource(GameClockSource source);
// Takes the start-up time stamp from the clock in force.
void TakeStartUpTimeStamp();
// Milliseconds since the start-up time stamp (since the first use when none
// was taken).
std::int32_t GetGameTimeMs();
