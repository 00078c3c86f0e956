#include "classes/common/step_timer.h"

#include <algorithm>

std::int64_t StepTimer::IntervalMs(std::int32_t stepsPerSecond) const {
    // A caller that lowers its rate mid-cycle may have taken more steps than
    // it now asks for: the last one is then due over the rest of the cycle.
    const std::int64_t remainingSteps = std::max<std::int64_t>(stepsPerSecond - stepsTaken_, 1);
    // The cycle's time at the last step, not now: measuring the remaining
    // time now would shrink the wait as it passes and double the rate.
    const std::int64_t sinceLastStep = std::int64_t{previousCallMs_} - lastStepMs_;
    const std::int64_t spentAtLastStep = std::max<std::int64_t>(accumulatedMs_ - sinceLastStep, 0);
    return std::max<std::int64_t>(kCycleMs - spentAtLastStep, 0) / remainingSteps;
}

bool StepTimer::Tick(std::int32_t stepsPerSecond, std::int32_t nowMs) {
    if (stepsPerSecond < 1) {
        return false;
    }
    bool due = false;
    if (!started_) {
        started_ = true;
        previousCallMs_ = nowMs;
        due = true;
    } else if (accumulatedMs_ <= kCycleMs) {
        due = std::int64_t{nowMs} - lastStepMs_ > IntervalMs(stepsPerSecond);
    }
    if (due) {
        lastStepMs_ = nowMs;
        ++stepsTaken_;
    }
    if (stepsTaken_ >= stepsPerSecond || accumulatedMs_ > kCycleMs) {
        stepsTaken_ = 0;
        accumulatedMs_ = 0;
    }
    const std::int64_t accumulated = std::int64_t{accumulatedMs_} + nowMs - previousCallMs_;
    accumulatedMs_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(accumulated, INT32_MIN, INT32_MAX));
    previousCallMs_ = nowMs;
    return due;
}
