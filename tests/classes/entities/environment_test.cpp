/*
 * Tests how environment records are read from a bit stream and when their effects are applied.
 * Night values take effect as soon as a complete record is read. A sky box record is held as
 * pending until a step or a loaded world passes it to the setSkyBox service, which the fixture
 * replaces with a recorder.
 */
#include "classes/entities/environment.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"

#include <gtest/gtest.h>

#include <bit>
#include <utility>
#include <vector>

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        EntityServices services;
        // The callback captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        services.setSkyBox = [this](bool on, std::int32_t entry) { applied.emplace_back(on, entry); };
        SetEntityServices(services);
    }
    void TearDown() override { SetEntityServices({}); }

    static NetBitStream SkyBoxRecord(bool on, std::int32_t entry) {
        NetBitStream stream;
        stream.WriteBit(on);
        stream.WriteInt32(entry);
        return stream;
    }

    std::vector<std::pair<bool, std::int32_t>> applied;
};

TEST_F(EnvironmentTest, TypesAndDefaults) {
    const Environment base;
    const NightEnvironment night;
    const SkyBoxEnvironment sky;
    EXPECT_EQ(base.GetType(), 0);
    EXPECT_EQ(night.GetType(), 1);
    EXPECT_EQ(sky.GetType(), 2);
    EXPECT_FLOAT_EQ(night.hour, 12.0f);
    EXPECT_EQ(night.value, 0);
    EXPECT_FLOAT_EQ(night.night3, 0.95f);
    EXPECT_EQ(sky.enabled, 1);
    EXPECT_EQ(sky.skyBox, 0);
    EXPECT_EQ(sky.pending, 0);
}

TEST_F(EnvironmentTest, TheBaseReadsNothing) {
    Environment base;
    NetBitStream stream;
    // This value has to be still unread afterwards, which shows that the base consumes no bits.
    stream.WriteInt32(5);
    EXPECT_TRUE(base.ReadBits(stream));
    std::int32_t next = 0;
    EXPECT_TRUE(stream.ReadInt32(next));
    EXPECT_EQ(next, 5);
}

TEST_F(EnvironmentTest, ANightRecordChangesTheThreeValuesAtOnce) {
    NightEnvironment night;
    NetBitStream stream;
    for (float value : {0.25f, -1.5f, 3.0f}) {
        // Floats travel as their raw 32 bits, hence bit_cast and not a numeric conversion.
        stream.WriteInt32(std::bit_cast<std::int32_t>(value));
    }
    EXPECT_TRUE(night.ReadBits(stream));
    EXPECT_FLOAT_EQ(night.night1, 0.25f);
    EXPECT_FLOAT_EQ(night.night2, -1.5f);
    EXPECT_FLOAT_EQ(night.night3, 3.0f);
    EXPECT_FLOAT_EQ(night.hour, 12.0f);
    EXPECT_EQ(night.value, 0);

    // Two values only: none of them is taken.
    NetBitStream shortStream;
    shortStream.WriteInt32(std::bit_cast<std::int32_t>(9.0f));
    shortStream.WriteInt32(std::bit_cast<std::int32_t>(9.0f));
    // The first 9.0 is complete in the stream, yet night1 stays 0.25: values are stored after the
    // third one has been read.
    EXPECT_FALSE(night.ReadBits(shortStream));
    EXPECT_FLOAT_EQ(night.night1, 0.25f);
}

TEST_F(EnvironmentTest, OnlyTheLastSkyBoxBeforeAStepApplies) {
    SkyBoxEnvironment sky;
    NetBitStream first = SkyBoxRecord(true, 3);
    NetBitStream second = SkyBoxRecord(false, 8);
    ASSERT_TRUE(sky.ReadBits(first));
    ASSERT_TRUE(sky.ReadBits(second));
    EXPECT_TRUE(applied.empty());
    // A frame does not apply the record; that waits for a step.
    sky.OnFrame();
    EXPECT_TRUE(applied.empty());
    sky.OnStep();
    // The first step uses up the pending record, so this one must not call the service again.
    sky.OnStep();
    EXPECT_EQ(applied, (std::vector<std::pair<bool, std::int32_t>>{{false, 8}}));
}

TEST_F(EnvironmentTest, ASkyBoxReceivedBetweenWorldsAppliesOnceTheNextHasLoaded) {
    SkyBoxEnvironment sky;
    NetBitStream record = SkyBoxRecord(true, 2);
    ASSERT_TRUE(sky.ReadBits(record));
    sky.OnWorldLoaded();
    EXPECT_EQ(applied, (std::vector<std::pair<bool, std::int32_t>>{{true, 2}}));
    EXPECT_EQ(sky.pending, 0);
    NetBitStream cut;
    // The entry number is missing after the bit, so the read fails and must not leave anything
    // pending.
    cut.WriteBit(true);
    EXPECT_FALSE(sky.ReadBits(cut));
    EXPECT_EQ(sky.pending, 0);
}

} // namespace
