/*
 * Pins the shared random generator to exact values, so a change to its step or to the mapping onto
 * a range shows up as a different replay.
 */
#include "classes/common/game_random.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomRangeTest, ReplaysTheSequenceOfAFixedSeed) {
    GameRandom::Shared().Seed(12345);
    const std::int32_t expected[] = {65, 30, 67, 10, 51, 48};
    for (std::int32_t value : expected) {
        EXPECT_EQ(RandomRange(0, 99), value);
    }
    EXPECT_EQ(GameRandom::Shared().GetSeed(), 1051550459u);
}

TEST(RandomRangeTest, EveryDrawAdvancesTheOneSeed) {
    GameRandom::Shared().Seed(1);
    GameRandom::Shared().NextSeed();
    RandomRange(0, 1);
    // One NextSeed and one RandomRange make exactly two steps of the same formula, in unsigned
    // arithmetic that wraps at 32 bits.
    EXPECT_EQ(GameRandom::Shared().GetSeed(), (1u * 1103515245u + 12345u) * 1103515245u + 12345u);
}

struct DrawCase {
    std::int32_t a;
    std::int32_t b;
    std::int32_t draw;
    std::int32_t expected;
};

class RandomRangeFromDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomRangeFromDrawTest, MapsTheDrawOntoTheRange) {
    EXPECT_EQ(RandomRangeFromDraw(GetParam().a, GetParam().b, GetParam().draw), GetParam().expected);
}

// The rows fit a + draw x (b - a + 1) / 32767, truncated. For 0 to 1, draw 16383 gives 0.99997, so
// 0, and 16384 gives 1.00003, so 1. For -5 to 5, draw 10 gives -4.997, which truncates to -4.
INSTANTIATE_TEST_SUITE_P(Table, RandomRangeFromDrawTest,
                         ::testing::Values(DrawCase{5, 5, 0, 5}, DrawCase{5, 5, 32767, 5}, DrawCase{0, 1, 16383, 0},
                                           DrawCase{0, 1, 16384, 1},
                                           // The one value past b, at the top draw, is capped.
                                           DrawCase{0, 1, 32767, 1}, DrawCase{10, 20, 0, 10},
                                           DrawCase{10, 20, 32767, 20},
                                           // Truncation is toward zero, also below it.
                                           DrawCase{-5, 5, 0, -5}, DrawCase{-5, 5, 10, -4},
                                           DrawCase{INT32_MIN, INT32_MAX, 32767, INT32_MAX}));

} // namespace
