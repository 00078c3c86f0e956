/*
 * Checks the restore window from the selected wreck to the request that goes out. Each test stores
 * a price first, then makes the wreck that names it, sets what the player has and opens the
 * window. Results are read from the window's own data: texts, colours, slots, the button's state
 * and the messages sent. Once the window is open, changes reach it through a frame, a Refresh
 * message or a click.
 */
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_restore_fixture.h"

#include "classes/client/dialogsystem/workfunctions/workshop/workshop_display.h"

namespace {

using testing_support::FakeGameServer;

using restore_testing::kEngineeringId;
using restore_testing::kMoneyId;
using restore_testing::kPricePrototype;
using restore_testing::kReglsId;
using restore_testing::kWreckServerId;
using restore_testing::RestoreTest;

// No prototype is stored under this id here, so a price entry with it has nothing to show.
constexpr std::int32_t kUnknownPrototype = 7777;

// Each case breaks at most one condition, so a window that closes can only have closed for that
// one. Opening succeeds in all of them; it is the next frame that checks the selection and closes
// the window.
TEST_F(RestoreTest, TheWindowStaysOnlyWhileTheSelectionIsADestroyedRestorableRobotInReach) {
    SetPrice({{kMoneyId, 10}});
    Robot& wreck = MakeWreck(100.0f);
    const engine::Vec3 at = robot().GetPosition();
    struct Case {
        const char* name;
        float distance;
        bool alive;
        std::int32_t group;
        bool stays;
    };
    // The reach is exclusive: 329.9 units still counts, exactly 330 does not. Group 0 stands for a
    // prototype that names no price.
    const Case cases[] = {
        {"destroyed, 329.9 away", 329.9f, false, kPricePrototype, true},
        {"destroyed, 330 away", 330.0f, false, kPricePrototype, false},
        {"alive", 10.0f, true, kPricePrototype, false},
        {"without a restore group", 10.0f, false, 0, false},
    };
    for (const Case& c : cases) {
        // The same wreck serves all cases, so position, hit points and group are all set anew and
        // nothing carries over from the case before.
        wreck.SetPosition(engine::Vec3(at.x + c.distance, at.y, at.z), true);
        wreck.SetParam(param_id::kHitPoints, c.alive ? 100.0f : 0.0f, 0);
        wreckPrototype->restoreGroup = c.group;
        ASSERT_TRUE(Open()) << c.name;
        Frame();
        dialogs().RemoveDeletedItems();
        EXPECT_EQ(dialogs().IsDialogOpen(kRestoreDialog), c.stays) << c.name;
        // Also runs when the window has closed itself, so that the next case opens it afresh.
        dialogs().CloseDialog(kRestoreDialog);
        dialogs().RemoveDeletedItems();
    }
    // Another selection closes it as well.
    wreck.SetPosition(engine::Vec3(at.x + 10.0f, at.y, at.z), true);
    // The wreck is valid again in every respect, which leaves the changed selection as the only
    // reason to close.
    wreck.SetParam(param_id::kHitPoints, 0.0f, 0);
    wreckPrototype->restoreGroup = kPricePrototype;
    ASSERT_TRUE(Open());
    ui().SelectObject(population.otherRobot->GetId());
    Frame();
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen(kRestoreDialog));
}

TEST_F(RestoreTest, ThePriceShowsEachEntryAgainstWhatThePlayerHas) {
    // One entry of each kind: id 0, two parameters of the hero, a component and an id without a
    // prototype. Only the component may end up in a slot.
    SetPrice({{0, 5},
              {kMoneyId, 1500},
              {kEngineeringId, 2},
              {restore_testing::kComponentPrototype, 3},
              {kUnknownPrototype, 1}});
    MakeWreck(50.0f);
    SetHeroParam(workshop::kParamMoney, 1500.0f);
    SetHeroParam(workshop::kParamEngineering, 1.0f);
    // Two stacks, 2 + 1 = 3, meet the price together; neither would alone. The green frame below
    // therefore depends on the sum over the cargo.
    CarryComponent(2);
    CarryComponent(1);
    ASSERT_TRUE(Open());
    auto& d = data();
    EXPECT_EQ(TextOf(d.NeedMoney), "1500");
    EXPECT_EQ(*d.NeedMoney->GetColor(), workshop::kRequirementMet) << "as much money as asked is enough";
    EXPECT_EQ(TextOf(d.NeedEngineering), "2");
    EXPECT_EQ(*d.NeedEngineering->GetColor(), workshop::kRequirementNotMet);
    EXPECT_EQ(TextOf(d.NeedMoney1), "");
    ASSERT_GE(d.slots.size(), 2u);
    EXPECT_TRUE(Visible(d.slots[0].Slot));
    EXPECT_EQ(TextOf(d.slots[0].Amount), "3");
    ASSERT_NE(d.slots[0].item, nullptr);
    EXPECT_EQ(d.slots[0].item->GetPrototype()->GetId(), restore_testing::kComponentPrototype);
    // The amount is the 3 the price asks for, not that of a carried stack (2 or 1).
    EXPECT_EQ(d.slots[0].item->GetParam(param_id::kAmount), 3.0f);
    EXPECT_EQ(d.slots[0].State->GetShaderRecordCopy().name, d.SlotGreen->GetShaderRecordCopy().name);
    EXPECT_FALSE(Visible(d.slots[1].Slot)) << "only item components take a slot";
    EXPECT_FALSE(Enabled(d.Restore)) << "the engineering is missing";

    SetHeroParam(workshop::kParamEngineering, 2.0f);
    // The window is not reopened: Refresh alone has to read the hero's parameters again and update
    // both the colour and the button.
    dialogs().CallWorker(d.root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_EQ(*d.NeedEngineering->GetColor(), workshop::kRequirementMet);
    EXPECT_TRUE(Enabled(d.Restore));
}

TEST_F(RestoreTest, AMoneyOnlyPriceShowsOnlyTheMoneyAndAZeroEntryNothing) {
    // Entries with amount 0 leave their texts empty instead of showing "0". The money is one
    // short, 39 of 40, the closest value that still fails.
    SetPrice({{kMoneyId, 40}, {kEngineeringId, 0}, {kReglsId, 0}});
    MakeWreck(50.0f);
    SetHeroParam(workshop::kParamMoney, 39.0f);
    ASSERT_TRUE(Open());
    auto& d = data();
    EXPECT_EQ(TextOf(d.NeedMoney), "40");
    EXPECT_EQ(*d.NeedMoney->GetColor(), workshop::kRequirementNotMet);
    EXPECT_EQ(TextOf(d.NeedEngineering), "");
    EXPECT_EQ(TextOf(d.NeedMoney1), "");
    EXPECT_FALSE(Enabled(d.Restore));
}

// Three clicks, of which only the second may send. The hook is called directly, so the handler
// itself has to check the price and the robot, whatever the button looks like.
TEST_F(RestoreTest, RestoreAsksForTheSelectedRobotOnlyWhenThePriceIsPaid) {
    SetPrice({{kMoneyId, 100}, {restore_testing::kComponentPrototype, 2}});
    Robot& wreck = MakeWreck(50.0f);
    SetHeroParam(workshop::kParamMoney, 100.0f);
    Item& stack = CarryComponent(1);
    SeatPilot();
    ASSERT_TRUE(Open());
    DialogButton* button = data().Restore;
    ASSERT_NE(button, nullptr);
    // One component short: nothing goes out, even when clicked.
    button->CallHookEvent(DialogHook::ButtonClick, 0);
    // The second unit completes the price. The test sends no Refresh before the click.
    stack.SetParam(param_id::kAmount, 2.0f, 0);
    button->CallHookEvent(DialogHook::ButtonClick, 0);
    // A robot that is gone is not asked for.
    wreck.AddFlags(entity_flag::kDeleted);
    button->CallHookEvent(DialogHook::ButtonClick, 0);
    // Comparing the whole list proves both that the middle click sent the right robot's id and
    // that the other two sent nothing.
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{RestoreRequest(kWreckServerId)}));
}

TEST_F(RestoreTest, AShownComponentsSlotDescribesItsItemInTheToolTip) {
    SetPrice({{restore_testing::kComponentPrototype, 2}});
    // Nothing is carried in this test, so the prototype has to be put in the table by hand before
    // the window opens; otherwise the entry would find none and get no slot.
    Component();
    MakeWreck(50.0f);
    ASSERT_TRUE(Open());
    const DlgWrk::WorkshopComponentSlot& slot = data().slots.at(0);
    DialogText tip(&dialogs());
    const auto ask = [&](const DialogItem* hovered) {
        // The text to fill travels as an integer holding its address, the hovered item as its id.
        // The answer is 1 when a description was written and 0 when there is none.
        return dialogs().CallWorker(data().root->Id, DialogMessage::ToolTipsRequest,
                                    reinterpret_cast<std::intptr_t>(&tip), hovered->Id);
    };
    EXPECT_EQ(ask(slot.Slot), 1);
    EXPECT_NE(DialogText::StripMarkup(tip.GetText()).find("Gear"), std::string::npos) << tip.GetText();
    EXPECT_EQ(ask(slot.State), 0) << "the frame shows no item";
    EXPECT_EQ(ask(data().slots.at(1).Slot), 0) << "an empty slot";
}

TEST_F(RestoreTest, TheShownComponentsGoWithTheWindow) {
    SetPrice({{restore_testing::kComponentPrototype, 2}});
    Component();
    MakeWreck(50.0f);
    // Counted after the wreck exists and before the window opens, so the only difference the
    // window can make is the items it creates for its slots.
    const std::size_t entities = client->worldManager->entities.Size();
    ASSERT_TRUE(Open());
    ASSERT_NE(data().slots.at(0).item, nullptr);
    dialogs().CloseDialog(kRestoreDialog);
    dialogs().RemoveDeletedItems();
    // The window's data is still readable after closing; its slots must be gone, and their items
    // with them.
    EXPECT_TRUE(data().slots.empty());
    EXPECT_EQ(client->worldManager->entities.Size(), entities);
}

} // namespace
