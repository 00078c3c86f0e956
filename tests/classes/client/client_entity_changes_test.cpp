// Message 103: changed parameters and texts, read in table order, with the
// chat notices of the changes.

#include "classes/client/client.h"
#include "classes/client/client_entity_changes.h"
#include "classes/entities/hero.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/entity_update_fixture.h"

#include <gtest/gtest.h>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Join;
using message_bytes::Of;
using testing_support::GameWorldPopulation;
using update_messages::Changed;

namespace {

using entity_update_testing::EntityUpdateTest;
using entity_update_testing::EventLog;

constexpr std::int32_t kHero = GameWorldPopulation::kHeroServerId;
constexpr std::int32_t kRobot = GameWorldPopulation::kOtherRobotServerId;

// Supplies the notice texts and typed access to the populated robot and hero. The tests append the
// fields to a Changed head by hand, in the order the reader takes them, since nothing in the bytes
// labels a field.
class EntityChangesTest : public EntityUpdateTest {
protected:
    void SetUp() override {
        EntityUpdateTest::SetUp();
        LocalizationTable& texts = client.GetLocalization();
        texts.Set("chat_entity_changes_hero_money", "Money %d");
        // A localised text is no format of ours: only the one "%d" is.
        texts.Set("chat_entity_changes_hero_experience", "%s%n%d exp");
    }

    Robot& robot() { return *population.otherRobot; }
    Hero& hero() { return *static_cast<Hero*>(population.hero); }
};

TEST_F(EntityChangesTest, TheWriterLaysOutFlagsMasksAndFields) {
    NetBitStream name = Changed(kHero, 0x01, 0x3);
    name.WriteString("Rex");
    name.WriteUInt32(50);
    // 67 is message 103 and 1389 is server id 5001. The string takes a 0 bit, the 32-bit length 3
    // and padding, which gives 00 00 00 01 80 before the three letters.
    EXPECT_EQ(Of(name), Hex("67 00001389 01 00000003 0000000180 526578 00000032"));
    NetBitStream both = Changed(kRobot, 0x03, 0x400, 0x20);
    EXPECT_EQ(Of(both), Hex("67 00001771 03 00000400 00000020"));
    NetBitStream hitPoints = Changed(kRobot, 0x0C);
    hitPoints.WriteUInt16(7);
    EXPECT_EQ(Of(hitPoints), Hex("67 00001771 0c 0007"));
}

TEST_F(EntityChangesTest, TheNameIsReadBeforeTheHitPointsAlthoughItsBitIsLower) {
    EventLog log(&robot());
    // Mask 0x3 asks for both fields. Reading the number first would take the start of the string
    // as hit points, so the order matters as much as the widths.
    NetBitStream message = Changed(kRobot, 0x01, 0x1 | 0x2);
    message.WriteString("Rex");
    message.WriteUInt32(50);
    Dispatch({Of(message)});
    EXPECT_EQ(robot().GetName(), "Rex");
    EXPECT_EQ(robot().GetHitPoints(), 50);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().id, 1);
    EXPECT_EQ(log.events.back().object & 0x3, 0x3);
}

TEST_F(EntityChangesTest, AMoneyChangeIsNoticedOnTheTradeChannel) {
    // The notice shows the difference and not the new sum, so it depends on the value held before:
    // 1500 - 2000 = -500.
    hero().SetParam(hero_param::kMoney, 2000.0f, 0);
    NetBitStream message = Changed(kHero, 0x01, 0x400);
    message.WriteInt32(1500);
    Dispatch({Of(message)});
    EXPECT_FLOAT_EQ(hero().GetParam(hero_param::kMoney), 1500.0f);
    const std::vector<ShownChatLine> chat = ShownChat(client.gameInterface);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "Money -500");
    EXPECT_EQ(chat[0].channel, Client::kMoneyNoticeChannel);
    EXPECT_EQ(chat[0].sender, "") << "a notice names nobody";
}

TEST_F(EntityChangesTest, AnUnchangedValueIsSilentAndAChangedOneFormatsOnlyItsConversion) {
    hero().SetParam(hero_param::kExperience, 300.0f, 0);
    // The first round sends the value already held and adds no line. The second differs by 350.75
    // - 300 = 50.75, shown as 50, so one line is left after both.
    for (float experience : {300.0f, 350.75f}) {
        NetBitStream message = Changed(kHero, 0x01, 0x40);
        message.WriteFloat32(experience);
        Dispatch({Of(message)});
    }
    const std::vector<ShownChatLine> chat = ShownChat(client.gameInterface);
    ASSERT_EQ(chat.size(), 1u);
    // %s and %n come out as plain characters. Handing the localised text to printf as its format
    // would make it look for arguments nobody passed.
    EXPECT_EQ(chat[0].text, "%s%n50 exp");
    EXPECT_EQ(chat[0].channel, Client::kNoticeChannel);
}

TEST_F(EntityChangesTest, TheHitPointFormsReadTwoOrFourBytesWithoutANotice) {
    const struct {
        std::uint8_t flags;
        Bytes value;
        std::int32_t hitPoints;
    } cases[] = {
        {0x04 | 0x08, Hex("0000"), 0},
        {0x04 | 0x08, Hex("0102"), 258},
        {0x04, Hex("00000078"), 120},
        {0x04 | 0x10 | 0x40, Hex("00010000"), 65536}, // the first short form wins
    };
    // Bit 0x08 narrows the value to two bytes: 0102 is 1 * 256 + 2 = 258. In the last row the
    // amount form's bit 0x10 is set too, yet the four bytes go to the hit points.
    for (const auto& c : cases) {
        Dispatch({Join({Of(Changed(kRobot, c.flags)), c.value})});
        EXPECT_EQ(robot().GetHitPoints(), c.hitPoints) << int(c.flags);
    }
    EXPECT_TRUE(client.gameInterface.chatBox.lines.empty());
}

TEST_F(EntityChangesTest, ACutOffFieldWritesNothingFromItOrAfterIt) {
    robot().SetParam(param_id::kHitPoints, 100.0f, 0);
    // Flushed before the log is attached, so that the set-up's own change does not count towards
    // the single event expected below.
    robot().FlushChanges();
    EventLog log(&robot());
    // The name arrives whole; the hit points lose their last two bytes.
    NetBitStream message = Changed(kRobot, 0x01, 0x1 | 0x2 | 0x4);
    message.WriteString("Rex");
    // Only two of the four bytes are sent, both zero. Taking them as a value would leave the robot
    // dead with 0 hit points, which the checks below would show.
    message.WriteUInt16(0);
    Dispatch({Of(message), Join({Of(Changed(kRobot, 0x04)), Hex("0000")})});
    EXPECT_EQ(robot().GetName(), "Rex");
    EXPECT_EQ(robot().GetHitPoints(), 100);
    EXPECT_FALSE(robot().IsDead());
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], (EventLog::Event{1, 0x1, 0}));
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(EntityChangesTest, ARobotThatRestoresWithoutDeathStandsUpBeforeItsHitPointsReturn) {
    robot().MutableOwnVars().Set(vars::always_restore_no_death, 1);
    robot().AddFlags(entity_flag::kOwnVars);
    robot().SetParam(param_id::kHitPoints, 0.0f, 0);
    ASSERT_TRUE(robot().IsDead());
    // A moving reflex is set first, so that the standing one found afterwards must come from the
    // message.
    robot().SetReflex(Reflex::Move(engine::Vec3(100.0f, 100.0f, 0.0f), 0.0f, 2.0f));
    Dispatch({Join({Of(Changed(kRobot, 0x04)), Hex("00000078")})});
    EXPECT_EQ(robot().GetHitPoints(), 120);
    EXPECT_EQ(robot().GetReflex(), Reflex::OfKind(kReflexStand));
    EXPECT_EQ(robot().GetMotionKind(), kMotionStay);
}

TEST_F(EntityChangesTest, TheAmountFormReadsOneByteUnlessItsShortBitSaysTwo) {
    auto& item = static_cast<Item&>(*population.weapon1);
    Dispatch({Join({Of(Changed(GameWorldPopulation::kWeapon1ServerId, 0x10)), Hex("05")})});
    EXPECT_EQ(item.GetAmount(), 5u);
    Dispatch({Join({Of(Changed(GameWorldPopulation::kWeapon1ServerId, 0x10 | 0x20)), Hex("0102")})});
    EXPECT_EQ(item.GetAmount(), 258u);
}

TEST_F(EntityChangesTest, TextsOfOtherClassesAreNotInTheMessage) {
    // A robot is neither a quest nor a location: the hit points follow the
    // mask at once.
    NetBitStream message = Changed(kRobot, 0x01, 0x4000000 | 0x8000000 | 0x2);
    // Both text bits are set in the mask but no text is written. A reader that expected one would
    // take these four bytes for the start of a string.
    message.WriteUInt32(60);
    Dispatch({Of(message)});
    EXPECT_EQ(robot().GetHitPoints(), 60);
}

TEST_F(EntityChangesTest, ThePortraitAndTheSecondTextComeInTheSecondTablesOrder) {
    // The portrait's bit 0x8000 is above the title's 0x20 and still comes first on the wire: a
    // part count, the one part, then the text.
    NetBitStream message = Changed(kRobot, 0x02, 0, 0x8000 | 0x20);
    message.WriteUInt8(1);
    message.WriteUInt16(1654);
    for (std::uint8_t colour : {1, 2, 3}) {
        message.WriteUInt8(colour);
    }
    message.WriteUInt16(10);
    message.WriteUInt16(static_cast<std::uint16_t>(-20));
    message.WriteUInt8(1);
    message.WriteUInt8(2);
    message.WriteString("the Bold");
    EventLog log(&robot());
    Dispatch({Of(message)});
    ASSERT_EQ(robot().GetTrafaretParts().size(), 1u);
    EXPECT_EQ(robot().GetTrafaretParts()[0], (TrafaretPart{1654, 1, 2, 3, 10, -20, 1, 2}));
    EXPECT_EQ(robot().GetTitle(), "the Bold");
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), (EventLog::Event{1, 0, 0x8000 | 0x20}));
}

TEST_F(EntityChangesTest, FlagsWithoutAFormReadNothingMore) {
    robot().SetName("Kept");
    // Bit 0x80 alone selects no form, so the four extra bytes change nothing, and the message
    // still leaves the queue.
    Dispatch({Join({Of(Changed(kRobot, 0x80)), Hex("ffffffff")})});
    EXPECT_EQ(robot().GetName(), "Kept");
    EXPECT_TRUE(client.packetQueue.empty());
}

} // namespace
