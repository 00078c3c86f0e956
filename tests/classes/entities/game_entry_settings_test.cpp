/*
 * Tests reading the game entry settings message and the conversion of milliseconds to world steps.
 * Message builds the stream field by field in wire order, and each test alters a few of its values
 * before writing. A complete message replaces the earlier settings, including the requirement
 * list, while a cut one leaves them as they were.
 */
#include "classes/entities/game_entry_settings.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/world_steps.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The sample values differ from the defaults that the first test checks, so a field that was
// skipped in reading shows up as a mismatch.
struct Message {
    std::uint8_t expMultiplier = 2;
    std::uint8_t fullParams = 5;
    std::uint16_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::int32_t intA = -1;
    std::int32_t intB = 20;
    std::uint8_t defaultPercent = 60;
    std::int32_t money1Rate = 1000;
    std::int32_t gradeThreshold = 7;
    std::int32_t intD = 123456;
    std::uint8_t insurance[3] = {10, 20, 30};
    std::int32_t tradeMs = 39;
    std::int32_t clanMs = 4000;
    // An empty optional is a position without a requirement: it takes a place in the list but
    // sends no values.
    std::vector<std::optional<std::array<std::int32_t, 4>>> entries = {std::nullopt,
                                                                       std::array<std::int32_t, 4>{100, 1, 2, 3}};

    NetBitStream Write() const {
        NetBitStream stream;
        stream.WriteUInt8(expMultiplier);
        stream.WriteUInt8(fullParams);
        for (std::uint16_t word : words) {
            stream.WriteUInt16(word);
        }
        stream.WriteInt32(intA);
        stream.WriteInt32(intB);
        stream.WriteUInt8(defaultPercent);
        stream.WriteInt32(money1Rate);
        stream.WriteInt32(gradeThreshold);
        stream.WriteInt32(intD);
        for (std::uint8_t level : insurance) {
            stream.WriteUInt8(level);
        }
        stream.WriteInt32(tradeMs);
        stream.WriteInt32(clanMs);
        // The wire carries the highest index, not the count: two entries send 1. The list must
        // therefore not be empty, since size() - 1 would wrap and be sent as 255.
        stream.WriteUInt8(static_cast<std::uint8_t>(entries.size() - 1));
        for (const auto& entry : entries) {
            // The bit tells the reader whether four integers follow for this position.
            stream.WriteBit(entry.has_value());
            if (entry) {
                for (std::int32_t value : *entry) {
                    stream.WriteInt32(value);
                }
            }
        }
        return stream;
    }
};

TEST(GameEntrySettingsTest, DefaultsBeforeAnyMessage) {
    const GameEntrySettings settings;
    EXPECT_EQ(settings.expMultiplier, 1);
    EXPECT_FALSE(settings.fullParams);
    EXPECT_EQ(settings.attachRadius, 100);
    EXPECT_EQ(settings.locationRadius, 800);
    EXPECT_EQ(settings.value4, 30);
    EXPECT_EQ(settings.pointsPerLevel, 5);
    EXPECT_EQ(settings.renamePrice, 500);
    EXPECT_EQ(settings.aliasPrice, 50);
    EXPECT_EQ(settings.defenceBonus, 15);
    EXPECT_EQ(settings.minInstallLevel, 50);
    EXPECT_EQ(settings.intA, 0);
    EXPECT_EQ(settings.intB, 10);
    EXPECT_EQ(settings.defaultPercent, 70);
    EXPECT_EQ(settings.gradeThreshold, 5);
    EXPECT_EQ(settings.intD, 99999);
    EXPECT_EQ(settings.insuranceMin, 80);
    EXPECT_EQ(settings.insuranceMid, 90);
    EXPECT_EQ(settings.insuranceMax, 100);
    EXPECT_TRUE(settings.requirements.empty());
    // An index beyond the list gives null, so callers need no size check of their own.
    EXPECT_EQ(settings.GetRequirement(1), nullptr);
}

TEST(GameEntrySettingsTest, ReadsEachFieldInWireOrder) {
    NetBitStream stream = Message{}.Write();
    GameEntrySettings settings;
    // A marker value that the message does not contain; it must survive the read.
    settings.nextCircleIndex = 3940;
    ASSERT_TRUE(settings.ReadBits(stream));
    // No bits left over shows that reader and writer agree on the total length.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    EXPECT_EQ(settings.expMultiplier, 2);
    EXPECT_TRUE(settings.fullParams);
    // Listed in wire order, so the member at position i must hold i + 1; two swapped fields would
    // fail here.
    const std::int32_t words[] = {
        settings.value0,     settings.attachRadius,    settings.locationRadius,    settings.value3,
        settings.value4,     settings.pointsPerLevel,  settings.redistributePrice, settings.renamePrice,
        settings.aliasPrice, settings.startFreePoints, settings.defenceBonus,      settings.minInstallLevel};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(words[i], i + 1) << i;
    }
    EXPECT_EQ(settings.intA, -1);
    EXPECT_EQ(settings.intB, 20);
    EXPECT_EQ(settings.defaultPercent, 60);
    EXPECT_EQ(settings.money1Rate, 1000);
    EXPECT_EQ(settings.gradeThreshold, 7);
    EXPECT_EQ(settings.intD, 123456);
    EXPECT_EQ(settings.insuranceMin, 10);
    EXPECT_EQ(settings.insuranceMid, 20);
    EXPECT_EQ(settings.insuranceMax, 30);
    // 39 ms become 1 step and 4000 ms become 100, so the settings hold steps and not the
    // milliseconds sent.
    EXPECT_EQ(settings.tradePartyQuerySteps, 1);
    EXPECT_EQ(settings.nationClanQuerySteps, 100);
    EXPECT_EQ(settings.entryCount, 1);
    ASSERT_EQ(settings.requirements.size(), 2u);
    EXPECT_EQ(settings.GetRequirement(0), nullptr);
    ASSERT_NE(settings.GetRequirement(1), nullptr);
    // The order changes between wire and struct: the first value sent, 100, becomes the third
    // member, so {100, 1, 2, 3} is stored as {1, 2, 100, 3}.
    EXPECT_EQ(*settings.GetRequirement(1), (GameRequirement{1, 2, 100, 3}));
    EXPECT_EQ(settings.nextCircleIndex, 3940) << "the prototype indices are not part of the message";
}

TEST(GameEntrySettingsTest, ZeroEntriesStillReadOnePosition) {
    Message message;
    // One entry makes the writer send 0, and the reader must still take position 0.
    message.entries = {std::array<std::int32_t, 4>{5, 6, 7, 8}};
    NetBitStream stream = message.Write();
    GameEntrySettings settings;
    ASSERT_TRUE(settings.ReadBits(stream));
    ASSERT_EQ(settings.requirements.size(), 1u);
    EXPECT_EQ(*settings.GetRequirement(0), (GameRequirement{6, 7, 5, 8}));
}

TEST(GameEntrySettingsTest, ASecondEntryReplacesEverything) {
    GameEntrySettings settings;
    NetBitStream first = Message{}.Write();
    ASSERT_TRUE(settings.ReadBits(first));
    Message second;
    second.expMultiplier = 3;
    second.words[1] = 250;
    second.tradeMs = 0;
    // Position 1 held a requirement after the first message; an empty entry must clear it, not
    // leave it in place.
    second.entries = {std::nullopt, std::nullopt, std::nullopt};
    NetBitStream stream = second.Write();
    ASSERT_TRUE(settings.ReadBits(stream));
    EXPECT_EQ(settings.expMultiplier, 3);
    EXPECT_EQ(settings.attachRadius, 250);
    EXPECT_EQ(settings.tradePartyQuerySteps, 0);
    ASSERT_EQ(settings.requirements.size(), 3u);
    EXPECT_EQ(settings.GetRequirement(1), nullptr) << "the old record is gone";
}

TEST(GameEntrySettingsTest, ACutMessageChangesNothing) {
    GameEntrySettings settings;
    NetBitStream first = Message{}.Write();
    ASSERT_TRUE(settings.ReadBits(first));
    Message second;
    second.expMultiplier = 3;
    NetBitStream whole = second.Write();
    // The cuts include an empty stream, 30 bytes, which end right after intA (2 + 24 + 4), and a
    // message short of just its last byte.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{30}, whole.GetNumberOfBytesUsed() - 1}) {
        NetBitStream cut(whole.GetData(), bytes, true);
        EXPECT_FALSE(settings.ReadBits(cut)) << bytes;
        // The cut message had 3 here. It arrives in the first byte, so keeping 2 shows that values
        // are not stored while the read can still fail.
        EXPECT_EQ(settings.expMultiplier, 2) << bytes;
        ASSERT_NE(settings.GetRequirement(1), nullptr) << bytes;
    }
}

TEST(WorldStepsTest, MillisecondsToSteps) {
    struct Case {
        std::int32_t ms;
        std::int32_t steps;
    };
    // A step is 40 ms and the division rounds down, but a positive time gives at least one step: 1
    // and 39 give 1, 79 gives 1, 80 gives 2. Zero and negative times give 0.
    const Case cases[] = {{0, 0}, {1, 1}, {39, 1}, {40, 1}, {79, 1}, {80, 2}, {4000, 100}, {-5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MsToWorldSteps(c.ms), c.steps) << c.ms;
    }
}

} // namespace
