/*
 * Tests the hero stats block: the mapping from parameter bits to indices, and reading its four
 * bytes, five words and keyed extra values from a stream. Received extras are merged into those
 * already held, and a stream that ends early keeps the fields read before the gap.
 */
#include "classes/entities/hero_stats.h"

#include "classes/common/net_bit_stream.h"

#include <gtest/gtest.h>

namespace {

TEST(HeroStatsTest, IndexOfParam) {
    struct Case {
        std::uint32_t param;
        std::uint32_t index;
    };
    // The bit 0x8000 has no index, so the numbering continues from 0x4000 as 8 to 0x10000 as 9.
    // Index 0 means that the parameter has no place in the stats.
    const Case cases[] = {{128, 1},       {256, 2},    {512, 3},     {1024, 4},     {2048, 5},     {4096, 6},
                          {8192, 7},      {0x4000, 8}, {0x10000, 9}, {0x20000, 10}, {0x40000, 11}, {0x80000, 12},
                          {0x100000, 13}, {0x8000, 0}, {2, 0},       {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HeroStats::IndexOfParam(c.param), c.index) << std::hex << c.param;
    }
}

TEST(HeroStatsTest, ReadBitsKeepsExtraAndStoresZeros) {
    HeroStats stats;
    stats.extra.Set(7, 70);
    stats.extra.Set(8, 80);
    NetBitStream stream;
    for (std::uint8_t value : {1, 2, 3, 4}) {
        stream.WriteUInt8(value);
    }
    for (std::uint16_t value : {1000, 2000, 3000, 4000, 65535}) {
        stream.WriteUInt16(value);
    }
    stream.WriteUInt8(2);
    stream.WriteUInt8(8);
    // A received zero is stored as a value, so Find must return an entry for key 8 and not null.
    // Key 7 is not sent and keeps its 70.
    stream.WriteInt32(0);
    stream.WriteUInt8(9);
    stream.WriteInt32(-9);
    stats.ReadBits(stream);
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_EQ(stats.bytes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(stats.words, (std::array<std::uint16_t, 5>{1000, 2000, 3000, 4000, 65535}));
    ASSERT_NE(stats.extra.Find(8), nullptr);
    EXPECT_EQ(*stats.extra.Find(8), 0);
    EXPECT_EQ(*stats.extra.Find(7), 70);
    EXPECT_EQ(*stats.extra.Find(9), -9);
}

TEST(HeroStatsTest, ACutMessageStopsAtTheFirstMissingField) {
    NetBitStream stream;
    for (int i = 0; i < 4; ++i) {
        stream.WriteUInt8(5);
    }
    stream.WriteUInt16(6);
    stream.WriteUInt8(1); // half of the second word
    HeroStats stats;
    stats.ReadBits(stream);
    EXPECT_TRUE(stream.IsFailed());
    EXPECT_EQ(stats.words[0], 6);
    // Half a word is not taken: the second word stays 0, and reading does not go on to the extras.
    EXPECT_EQ(stats.words[1], 0);
    EXPECT_EQ(stats.extra.Size(), 0u);
}

} // namespace
