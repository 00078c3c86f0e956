/*
 * Counts milliseconds from a start-up stamp, read from an installed source or the system's
 * performance counter. One mutex guards the shared state. Changing the source drops the stamp,
 * because readings of different clocks cannot be subtracted.
 */
#include "classes/common/game_clock.h"

#include "os/clock.h"

#include <mutex>

namespace {

constexpr std::int64_t kTicksPerMs = os::kPerformanceFrequency / 1000;

struct GameClock {
    std::mutex mutex;
    GameClockSource source;
    std::int64_t startUpMs = 0;
    bool stamped = false;
};

GameClock& gameClock() {
    static GameClock clock;
    return clock;
}

std::int64_t readClock(const GameClockSource& source) {
    return source ? source() : os::performanceCounter() / kTicksPerMs;
}

} // namespace

void SetGameClockSource(GameClockSource source) {
    std::lock_guard<std::mutex> lock(gameClock().mutex);
    gameClock().source = std::move(source);
    gameClock().stamped = false;
}

void TakeStartUpTimeStamp() {
    std::lock_guard<std::mutex> lock(gameClock().mutex);
    gameClock().startUpMs = readClock(gameClock().source);
    gameClock().stamped = true;
}

std::int32_t GetGameTimeMs() {
    std::lock_guard<std::mutex> lock(gameClock().mutex);
    GameClock& clock = gameClock();
    // The source runs with the mutex held, so it must not call these functions itself: std::mutex
    // is not recursive.
    std::int64_t now = readClock(clock.source);
    if (!clock.stamped) {
        clock.startUpMs = now;
        clock.stamped = true;
    }
    return static_cast<std::int32_t>(now - clock.startUpMs);
}
