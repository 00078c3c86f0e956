#pragma once

#include <atomic>
#include <cstdint>

// The game's one random sequence: a 32-bit seed advanced by
// seed * 1103515245 + 12345. Every draw of the game (RandomRange and the
// places that take the next value directly) advances this one seed, so the
// number and order of draws is part of the game's behaviour; tests seed it
// to replay a sequence.
class GameRandom {
public:
    static constexpr std::uint32_t kMultiplier = 1103515245u;
    static constexpr std::uint32_t kIncrement = 12345u;
    // A draw is 15 bits of the seed: 0 to kMaxDraw.
    static constexpr std::int32_t kMaxDraw = 0x7FFF;
    static constexpr int kDrawShift = 16;

    // The process-wide sequence.
    static GameRandom& Shared();

    void Seed(std::uint32_t seed) { seed_.store(seed, std::memory_order_relaxed); }
    std::uint32_t GetSeed() const { return seed_.load(std::memory_order_relaxed); }

    // Advances the seed one step and returns the new seed.
    std::uint32_t NextSeed();
    // Advances the seed and returns the draw 0..kMaxDraw.
    std::int32_t NextDraw();

private:
    std::atomic<std::uint32_t> seed_{0};
};

// The seed's draw r mapped onto a..b: a + (b + 1 - a) * r / 32767 in single
// precision, truncated, with the one value past b (at r = 32767) capped to b.
std::int32_t RandomRangeFromDraw(std::int32_t a, std::int32_t b, std::int32_t draw);

// A random integer from a to b, both reachable; advances the shared seed
// once. a > b is not meaningful.
std::int32_t RandomRange(std::int32_t a, std::int32_t b);
