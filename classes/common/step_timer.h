#pragma once

#include <cstdint>

// Spreads n steps evenly over each cycle of about a second: the minimap and
// global map redraw 10 times a second, the interface update runs 3 times,
// the options menu once. Each user keeps one timer for the whole run and
// passes the client's smoothed world clock.
class StepTimer {
public:
    static constexpr std::int64_t kCycleMs = 1000;

    // True when the next of stepsPerSecond steps of the current cycle is due
    // at nowMs. The first call always takes a step. A cycle whose time ran
    // out (a stalled caller) restarts without a step, so a stall never gives
    // a burst of steps. stepsPerSecond below 1 never takes a step.
    bool Tick(std::int32_t stepsPerSecond, std::int32_t nowMs);

private:
    // The wait before the next step: the time the cycle had left at the last
    // step, shared among the steps still to come.
    std::int64_t IntervalMs(std::int32_t stepsPerSecond) const;

    std::int32_t lastStepMs_ = 0;
    std::int32_t accumulatedMs_ = 0; // time spent in the current cycle
    std::int32_t previousCallMs_ = 0;
    std::int32_t stepsTaken_ = 0; // in the current cycle
    bool started_ = false;
};
