#pragma once

#include <cstdint>

// The world advances in steps of this many milliseconds.
inline constexpr std::int32_t kWorldStepMs = 40;

// A duration in milliseconds as world steps: 0 stays 0, anything shorter
// than one step is one step, else whole steps. Negative durations are none.
constexpr std::int32_t MsToWorldSteps(std::int32_t ms) {
    if (ms <= 0) {
        return 0;
    }
    return ms < kWorldStepMs ? 1 : ms / kWorldStepMs;
}
