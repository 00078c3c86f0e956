/*
 * Drives the robot upgrade window from opening to closing: it opens the dialog, selects a line,
 * clicks the button and delivers server answers, then reads the texts, colours and visibility left
 * in the window's items. The scripted server supplies the answers, which land in the interface's
 * requirements record and, while the window is open, in its items. Prototypes named by an answer
 * have to be stored before it is delivered, because it carries only their ids. Closing is checked
 * after a frame or a worker call followed by the removal of deleted items.
 */
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot_fixture.h"

#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"
#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"
#include "classes/entities/var_id.h"

#include <cstdint>

namespace {

using testing_support::FakeGameServer;

using upgrade_robot_testing::UpgradeRobotTest;

// Upgrade types, not parameter ids: rows and requests carry these numbers, and UpgradeSlotToParam
// turns 16 into 79 and 14 into 76.
constexpr std::int32_t kHealth = 16;
constexpr std::int32_t kArmour = 14;
constexpr std::int32_t kEffectModifierA = 980;
constexpr std::int32_t kEffectModifierB = 981;

TEST(UpgradeSlotToParamTest, EachTypeStandsForItsQuantity) {
    // 34 and -1 lie just outside the listed types, above and below, and both give 81.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 62},  {13, 75}, {14, 76}, {15, 80}, {16, 79}, {17, 77}, {18, 78}, {19, 3},
        {27, 11}, {28, 13}, {29, 12}, {30, 14}, {33, 17}, {34, 81}, {-1, 81},
    };
    for (const auto& [type, param] : cases) {
        EXPECT_EQ(UpgradeSlotToParam(type), param) << type;
    }
}

TEST_F(UpgradeRobotTest, TheLinesShowLevelAndLimitCappedByTheRobotPrototype) {
    ASSERT_TRUE(Open());
    // Health is at 4 of 5, armour at 1 of 5; the shield has no limit and is
    // left out, the others keep their order.
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::int32_t>>{
                          {Line("upgrade_type_health", " 4/5"), kHealth},
                          {Line("upgrade_type_armour", " 1/5"), kArmour},
                          {Line("upgrade_type_capacity", " 0/2"), 18},
                          {Line("upgrade_type_speed", " 0/1"), 17},
                      }));
    // The variable caps both numbers of a line: health 4/5 becomes 3/3, while armour keeps its
    // level 1 and only its limit drops from 5 to 3. Capacity and speed have limits of 2 and 1,
    // already below 3, so they stay as they were.
    robot().GetPrototype()->MutableVars().Set(vars::robot_not_upgraded_up, 3);
    dialogs().CallWorker(data().root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::int32_t>>{
                          {Line("upgrade_type_health", " 3/3"), kHealth},
                          {Line("upgrade_type_armour", " 1/3"), kArmour},
                          {Line("upgrade_type_capacity", " 0/2"), 18},
                          {Line("upgrade_type_speed", " 0/1"), 17},
                      }));
    // Without a frame item the list stays empty.
    Put(*frameItem, robot(), 0, -1);
    dialogs().CallWorker(data().root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(UpgradeRobotTest, ALineAsksForItsPriceAndUpgradeForTheUpgrade) {
    ASSERT_TRUE(Open());
    // Rows count from zero, so 1 is the armour line. Selecting it sends request 231 for the price;
    // the click then sends 230 for the same type.
    data().UpgradeList->SetSelected(1);
    data().Upgrade->CallHookEvent(DialogHook::ButtonClick, 0);
    // The whole list is compared, so the order counts and a further request would fail the test.
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{TypeRequest(231, kArmour), TypeRequest(230, kArmour)}));
}

TEST_F(UpgradeRobotTest, AnAnswerShowsThePriceComponentsAndMergedEffects) {
    auto effectsA = std::make_unique<ModifierPrototype>();
    effectsA->SetId(kEffectModifierA);
    // Both modifiers touch key 40 so that their sums have to be merged. Key 79 is the quantity
    // behind type 16, the one being upgraded.
    effectsA->effects = {{40, EffectRecord::kAdd, 5.0f}, {27, EffectRecord::kMultiply, 10.0f}};
    PrototypesManager::Instance().Store(std::move(effectsA));
    auto effectsB = std::make_unique<ModifierPrototype>();
    effectsB->SetId(kEffectModifierB);
    effectsB->effects = {{40, EffectRecord::kAdd, 2.5f}, {79, EffectRecord::kAdd, 1.0f}};
    PrototypesManager::Instance().Store(std::move(effectsB));
    static_cast<RobotPrototype*>(robot().GetPrototype())->price = 3000;
    // One short of the 1500 asked below, while the 7 regls match the demand exactly; together they
    // test both sides of the comparison.
    population.hero->SetParam(workshop::kParamMoney, 1499.0f, 0);
    population.hero->SetParam(workshop::kParamRegls, 7.0f, 0);
    CarryComponent(2);
    ASSERT_TRUE(Open());

    server_messages::RobotUpgradeAnswer answer;
    answer.type = kHealth;
    answer.moneyShare = 50;
    answer.regls = 7;
    // The entry with prototype 0 takes up slot 1 and stays hidden there; the third entry is still
    // shown in slot 2 and does not move up.
    answer.requirements = {
        {upgrade_robot_testing::kComponentPrototype, 2}, {0, 1}, {upgrade_robot_testing::kComponentPrototype, 5}};
    answer.modifiers = {{kEffectModifierA, 2}, {kEffectModifierB, 1}};
    Deliver(server_messages::RobotUpgradeRequirements(answer));

    auto& d = data();
    // 50 % of the robot's price of 3000.
    EXPECT_EQ(TextOf(d.NeedMoney), "1500");
    EXPECT_EQ(*d.NeedMoney->GetColor(), workshop::kRequirementNotMet);
    EXPECT_EQ(TextOf(d.NeedMoney1), "7");
    EXPECT_EQ(*d.NeedMoney1->GetColor(), workshop::kRequirementMet);
    EXPECT_TRUE(Visible(ById(kUpgradeImageOffset, 0)));
    EXPECT_FALSE(Visible(ById(kUpgradeMarkerOffset, 0)));
    EXPECT_EQ(TextOf(ById(kUpgradeAmountOffset, 0)), "2");
    EXPECT_FALSE(Visible(ById(kUpgradeImageOffset, 1))) << "the default prototype is no item";
    EXPECT_TRUE(Visible(ById(kUpgradeImageOffset, 2)));
    EXPECT_TRUE(Visible(ById(kUpgradeMarkerOffset, 2))) << "five are asked, two carried";
    // Key 27 before key 40; the health's own effect is left out.
    EXPECT_EQ(TextOf(d.Text), "+20^+12.50");
    EXPECT_EQ(TextOf(d.TextType), client->GetText("upgrade_type_health"));
    // The money and the third component both fall short here, though the regls are met.
    EXPECT_FALSE(Enabled(d.Upgrade));

    // Paid for and carried: Upgrade is on; the answer shows 14 components
    // at most.
    answer.moneyShare = 0;
    // Fifteen entries are one more than the slots, whose last index is 13. Each asks for one
    // component and only two are carried, yet Upgrade comes on, so entries for the same prototype
    // are judged singly and not added up.
    answer.requirements.assign(15, {upgrade_robot_testing::kComponentPrototype, 1});
    Deliver(server_messages::RobotUpgradeRequirements(answer));
    EXPECT_TRUE(Enabled(d.Upgrade));
    EXPECT_TRUE(Visible(ById(kUpgradeImageOffset, 13)));
    // An amount of 1 is shown by the image alone; the number appeared above for an amount of 2.
    EXPECT_FALSE(Visible(ById(kUpgradeAmountOffset, 0)));
    EXPECT_EQ(TextOf(d.NeedMoney), "");
    for (const auto& component : d.components) {
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->GetPrototype()->GetId(), upgrade_robot_testing::kComponentPrototype);
    }
}

TEST_F(UpgradeRobotTest, TheServersCountsAndPricesAreHeldToWhatCanBeShown) {
    // A modifier counts up to the level cap however often the answer names
    // it (a count of 2^31 - 1 once took the client minutes); a price past
    // the 32-bit range shows the largest number.
    auto effects = std::make_unique<ModifierPrototype>();
    effects->SetId(kEffectModifierA);
    effects->effects = {{40, EffectRecord::kAdd, 5.0f}, {27, EffectRecord::kMultiply, 10.0f}};
    PrototypesManager::Instance().Store(std::move(effects));
    // At a share of 200 % the price would be 4294967294, twice the largest 32-bit number, so the
    // text stops at 2147483647.
    static_cast<RobotPrototype*>(robot().GetPrototype())->price = INT32_MAX;
    ASSERT_TRUE(Open());
    // With 10 and 5 a level, count 2 gives 20 and 10. The capped texts 220 and 110 correspond to
    // 22 levels, and a negative count adds no effect at all.
    const struct {
        std::int32_t count;
        const char* effects;
    } cases[] = {
        {2, "+20^+10"}, {kMaxModifierLevel, "+220^+110"}, {100, "+220^+110"}, {INT32_MAX, "+220^+110"}, {-3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        server_messages::RobotUpgradeAnswer answer;
        answer.type = kHealth;
        answer.moneyShare = 200;
        answer.modifiers = {{kEffectModifierA, c.count}};
        Deliver(server_messages::RobotUpgradeRequirements(answer));
        EXPECT_EQ(TextOf(data().Text), c.effects);
        EXPECT_EQ(TextOf(data().NeedMoney), "2147483647");
    }
}

TEST_F(UpgradeRobotTest, AnAnswerWhileTheWindowIsClosedIsOnlyKept) {
    server_messages::RobotUpgradeAnswer answer;
    answer.type = kArmour;
    answer.regls = 3;
    Deliver(server_messages::RobotUpgradeRequirements(answer));
    // The answer's type is read back as the record's kind. The record belongs to the interface, so
    // it can be filled without a window.
    EXPECT_EQ(ui().upgradeRequirements.kind, kArmour);
    EXPECT_EQ(ui().upgradeRequirements.regls, 3);
    EXPECT_FALSE(dialogs().IsDialogOpen(kUpgradeRobotDialog));
}

TEST_F(UpgradeRobotTest, TheWindowBringsTheRobotWindowAndLeavesOffTheUpgradeArea) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(dialogs().IsDialogOpen("ParamsRobot"));
    // A frame inside the upgrade area comes first, to show that it is leaving the area that closes
    // the window and not the frame itself.
    Frame();
    dialogs().RemoveDeletedItems();
    EXPECT_TRUE(dialogs().IsDialogOpen(kUpgradeRobotDialog));
    SetUpgradeArea(false);
    Frame();
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen(kUpgradeRobotDialog));
    // The window's data can still be read after closing, so both observers must have been let go
    // or they would keep watching for a window that is gone.
    EXPECT_EQ(data().robotObserver, nullptr);
    EXPECT_EQ(data().frameObserver, nullptr);
}

TEST_F(UpgradeRobotTest, TheRobotsEndClosesTheWindowInTheGame) {
    ASSERT_TRUE(Open());
    ASSERT_NE(client->GetInterface().IsInGame(), 0);
    // As the robot's observer reports it (the other windows' observers are
    // not part of this).
    ObserverEventArgs args;
    // The worker is handed the window's own observer as the sender. The robot itself is not
    // destroyed; only the report of its end is played.
    args.observer = data().robotObserver.get();
    ASSERT_NE(args.observer, nullptr);
    EXPECT_EQ(dialogs().CallWorker(data().root->Id, DialogMessage::ObservedEvent, kEventDestroyed,
                                   reinterpret_cast<std::intptr_t>(&args)),
              1);
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen(kUpgradeRobotDialog));
}

} // namespace
