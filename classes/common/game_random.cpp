/*
 * Steps one atomic 32-bit seed and maps 15 of its upper bits onto integer ranges.
 */
#include "classes/common/game_random.h"

GameRandom& GameRandom::Shared() {
    static GameRandom instance;
    return instance;
}

std::uint32_t GameRandom::NextSeed() {
    std::uint32_t current = seed_.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    do {
        // A failed exchange reloads `current`, so the step is computed afresh and no thread's
        // advance is lost.
        next = current * kMultiplier + kIncrement;
    } while (!seed_.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

std::int32_t GameRandom::NextDraw() {
    return static_cast<std::int32_t>((NextSeed() >> kDrawShift) & kMaxDraw);
}

std::int32_t RandomRangeFromDraw(std::int32_t a, std::int32_t b, std::int32_t draw) {
    // Widened to 64 bits so that b + 1 cannot overflow. For 1..6 the span is 6: draw 16384 gives
    // 4, and 32767 gives 7, capped to 6.
    float span = static_cast<float>(static_cast<std::int64_t>(b) + 1 - a);
    float value = static_cast<float>(a) + span * static_cast<float>(draw) / static_cast<float>(GameRandom::kMaxDraw);
    // Anything that truncates to b or beyond is b; tested before the
    // conversion, which is undefined past the integer range.
    return value >= static_cast<float>(b) ? b : static_cast<std::int32_t>(value);
}

std::int32_t RandomRange(std::int32_t a, std::int32_t b) {
    return RandomRangeFromDraw(a, b, GameRandom::Shared().NextDraw());
}
