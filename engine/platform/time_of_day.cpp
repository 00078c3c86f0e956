/*
 * Splits the performance counter into whole seconds and the microseconds left over.
 */
#include "engine/platform/time_of_day.h"

#include "os/clock.h"

namespace engine {

namespace {
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
} // namespace

int getTimeOfDay(TimeValue* time) {
    if (time == nullptr) {
        return -1;
    }
    const std::int64_t counter = os::performanceCounter();
    const std::int64_t frequency = os::kPerformanceFrequency;
    const std::int64_t seconds = counter / frequency;
    // The whole counter in microseconds minus the whole seconds leaves the fraction, which the
    // cast below truncates: a counter standing at 2.5 seconds gives 2 and 500000.
    const double micros = static_cast<double>(counter) * kMicrosecondsPerSecond / static_cast<double>(frequency) -
                          static_cast<double>(seconds * kMicrosecondsPerSecond);
    time->seconds = static_cast<std::int32_t>(seconds);
    time->microseconds = static_cast<std::int32_t>(micros);
    return 0;
}

} // namespace engine
