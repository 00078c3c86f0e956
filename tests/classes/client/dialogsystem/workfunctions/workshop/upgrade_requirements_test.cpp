// The lines of a laboratory, the bonus items of the skill levels, the
// levels and limits an item has, and update 126 read into the client's
// record through the client's dispatch.

#include "tests/classes/client/dialogsystem/workfunctions/workshop/research_fixture.h"

#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/interface/interface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using research_testing::ResearchTest;

TEST(UpgradeRequirementsTest, EachSkillLevelHasItsBonusItem) {
    // Index 0 stands for level -1, hence the level + 1 below. Levels 0 to 7 have an item; -1 and
    // 8, just outside, give 0.
    const std::vector<std::int32_t> expected = {0, 3586, 3587, 3588, 3715, 3895, 4403, 4404, 5844, 0};
    for (std::int32_t level = -1; level <= 8; ++level) {
        EXPECT_EQ(BonusPrototypeForLevel(level), expected[static_cast<std::size_t>(level + 1)]) << level;
    }
}

TEST(UpgradeRequirementsTest, LaboratoriesResearchSkillsOfSixItemClasses) {
    for (std::int32_t itemClass = 0; itemClass <= item_class::kLast; ++itemClass) {
        const bool takes =
            itemClass == 1 || itemClass == 2 || itemClass == 3 || itemClass == 4 || itemClass == 8 || itemClass == 10;
        EXPECT_EQ(upgrade::TakesSkillLines(itemClass), takes) << itemClass;
        // Calling back() needs a list that is not empty, so each class must have at least the
        // weight line, also those without skill lines.
        EXPECT_EQ(upgrade::ClassLines(itemClass).back().type, 13) << "weight last, for every class";
    }
    EXPECT_EQ(upgrade::SkillLines().size(), 15u);
    EXPECT_EQ(upgrade::SkillLines().front().type, 30);
}

class UpgradeRecordTest : public ResearchTest {
public:
    static constexpr std::int32_t kItemPrototype = 3201;
    static constexpr std::int32_t kSkillModifier = 4201;
    static constexpr std::int32_t kOtherModifier = 4202;
};

TEST_F(UpgradeRecordTest, AnItemsLevelIsItsStatForQuantitiesAndItsModifierCountForSkills) {
    // Type 30 stands for parameter 14, so only this modifier counts towards it. The other one
    // raises 40 and must not be counted.
    StoreModifier(kSkillModifier, 14);
    StoreModifier(kOtherModifier, 40);
    Item& item = MakeCargoItem(StoreItemPrototype(kItemPrototype, item_class::kWeapon), 0);
    item.AddModifier(kSkillModifier, 1);
    item.AddModifier(kSkillModifier, 1); // the same entry, a level higher
    item.AddModifier(kOtherModifier, 1);
    // Adding the modifier twice raises the level of one entry, and entries are counted, not their
    // levels: the result is 1, not 2.
    EXPECT_EQ(GetRequirementValue(item, 30), 1) << "one entry of the armour skill";
    EXPECT_EQ(GetRequirementValue(item, 31), 0);
    EXPECT_EQ(GetRequirementValue(item, 1), 0) << "no effect on stat 63";
}

TEST_F(UpgradeRecordTest, UpdateOneTwentySixFillsTheRecordWithTheTargetsLocalId) {
    Item& item = MakeCargoItem(StoreItemPrototype(kItemPrototype, item_class::kWeapon), 0);
    // The message names the item by its server id, while the record must hold the client's own id.
    // The pair {0, 1} is kept in the record as sent; leaving it out is up to the window that shows
    // it.
    ASSERT_TRUE(Deliver(Requirements(item.GetServerId(), 5, 150, 20, {{10, 2}, {0, 1}}, {{kSkillModifier, 3}})));
    const UpgradeRequirements& record = ui().upgradeRequirements;
    EXPECT_EQ(record.target, static_cast<std::int32_t>(item.GetId()));
    EXPECT_EQ(record.kind, 5);
    EXPECT_EQ(record.flags, 7);
    EXPECT_EQ(record.moneyShare, 150);
    EXPECT_EQ(record.regls, 20);
    EXPECT_EQ(record.requirements, (std::vector<UpgradeRequirements::Pair>{{10, 2}, {0, 1}}));
    EXPECT_EQ(record.modifiers, (std::vector<UpgradeRequirements::Pair>{{kSkillModifier, 3}}));

    // An entity the client does not know leaves no target.
    ASSERT_TRUE(Deliver(Requirements(424242, 6, 1, 2, {}, {})));
    EXPECT_EQ(ui().upgradeRequirements.target, 0);
    EXPECT_EQ(ui().upgradeRequirements.kind, 6);
    EXPECT_TRUE(ui().upgradeRequirements.requirements.empty()) << "each list is emptied first";
}

TEST_F(UpgradeRecordTest, ACutShortAnswerIsDroppedAndTheLastWholeOneKept) {
    Item& item = MakeCargoItem(StoreItemPrototype(kItemPrototype, item_class::kWeapon), 0);
    ASSERT_TRUE(Deliver(Requirements(item.GetServerId(), 5, 150, 20, {{10, 2}}, {})));
    NetBitStream whole = Requirements(item.GetServerId(), 9, 1, 1, {{11, 1}, {12, 1}}, {});
    const std::vector<std::uint8_t> bytes = message_bytes::Of(whole);
    // Three bytes end inside the target id. One byte less than the whole ends inside the count of
    // the empty modifier list, after both requirements could be read, so the record may only be
    // replaced once the entire message has been read.
    for (std::size_t cut : {std::size_t{3}, bytes.size() - 1}) {
        NetBitStream cutShort;
        cutShort.WriteBytes(bytes.data(), cut);
        // Deliver waits for the count of received messages to rise, so it succeeds for a dropped
        // answer too; the record shows whether it was taken.
        ASSERT_TRUE(Deliver(cutShort)) << cut;
        EXPECT_EQ(ui().upgradeRequirements.kind, 5) << cut;
        EXPECT_EQ(ui().upgradeRequirements.requirements, (std::vector<UpgradeRequirements::Pair>{{10, 2}})) << cut;
    }
    // A count larger than the message holds is refused before anything is
    // made of it.
    NetBitStream huge;
    // The header is complete and carries kind 9, so a record still at 5 proves that the count
    // alone had the message refused.
    huge.WriteUInt8(MsgUpgradeRequirements);
    huge.WriteInt32(item.GetServerId());
    huge.WriteInt32(9);
    huge.WriteUInt8(0);
    huge.WriteUInt16(0);
    huge.WriteUInt16(0);
    huge.WriteInt32(0x7FFFFFFF);
    ASSERT_TRUE(Deliver(huge));
    EXPECT_EQ(ui().upgradeRequirements.kind, 5);
}

} // namespace
