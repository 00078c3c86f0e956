// The repair window on the sample layout, against the scripted fake game
// server: its three prices (worked out by hand below), which items its
// slots take, the drag from the cargo, the repair requests byte for byte,
// the automatic step by the count of updates, the reloads, the damage bar,
// the turning model and the closing when the robot leaves the repair area.

#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/repair_fixture.h"

#include <tinyxml2.h>

#include <cmath>

namespace {

using repair_testing::kCargoClass;
using repair_testing::kClass18;
using repair_testing::kDesignClass;
using repair_testing::kParamEnergy;
using repair_testing::kWeaponClass;
using repair_testing::RepairBytes;
using repair_testing::RepairTest;
using Messages = std::vector<testing_support::FakeGameServer::Message>;

// The price counts whole hundreds: 199 missing points hold one full hundred and cost 5, 200 hold
// two and cost 10, and 1000 cost 50. Below 100 the window shows a text instead of a price.
TEST_F(RepairTest, TheBodyCostsFiveForEveryFullHundredOfMissingHealth) {
    // The last case takes 1000 points away, so a sample robot with less health would make its
    // expected price of 50 meaningless.
    ASSERT_GE(FullHealth(), 1000.0f) << "the sample robot can miss 1000 points";
    OpenRepair();
    const struct {
        float missing;
        std::int32_t price; // 0: no repair needed
    } cases[] = {{0.0f, 0}, {99.0f, 0}, {100.0f, 5}, {199.0f, 5}, {200.0f, 10}, {1000.0f, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        Damage(c.missing);
        RefreshWindow();
        EXPECT_EQ(TextOf("PriceGorm"), c.price == 0 ? KeyText("repair_price_gorm_not_need") : PriceText(c.price));
    }
}

TEST_F(RepairTest, TheSlotPriceSumsWhatTheDroppedItemsMissRoundedUp) {
    OpenRepair();
    // (1 - health / 100) x 2 x price x 0.25 x amount, summed, rounded up.
    const struct {
        const char* what;
        // One row for each dropped item, put into the slots from slot 0 on.
        std::vector<std::array<std::int32_t, 4>> items; // class, price, health, amount
        std::int32_t price;                             // 0: nothing to repair
    } cases[] = {
        {"no items", {}, 0},
        {"one at half health", {{kWeaponClass, 100, 50, 1}}, 25},
        {"two at half health", {{kWeaponClass, 100, 50, 1}, {kCargoClass, 100, 50, 1}}, 50},
        {"a stack of three", {{kWeaponClass, 100, 50, 3}}, 75},
        {"a wreck costs half its price a piece", {{kCargoClass, 40, 0, 2}}, 40},
        {"0.05 rounds up to 1", {{kWeaponClass, 10, 99, 1}}, 1},
        {"at full health", {{kWeaponClass, 100, 100, 1}}, 0},
        {"class 18, for nothing", {{kClass18, 100, 50, 1}}, 0},
        {"a design, for nothing", {{kDesignClass, 100, 50, 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the slots the case before may have filled, since an item left there would be
        // added to this sum. No case uses more than two slots, so four are enough.
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            ShowIn(slot, 0);
        }
        std::int32_t slot = 0;
        // For half health at price 100 the formula gives 0.5 x 2 x 100 x 0.25 = 25, and a stack of
        // three gives 75. For health 99 at price 10 it gives 0.01 x 2 x 10 x 0.25 = 0.05, which is
        // rounded up to 1.
        for (const auto& [itemClass, price, health, amount] : c.items) {
            ShowIn(slot++, MakeWorn(itemClass, price, static_cast<float>(health), amount).GetId());
        }
        EXPECT_EQ(TextOf("PriceItem"), c.price == 0 ? KeyText("repair_price_not") : PriceText(c.price));
    }
    // At half health and price 100 this item would cost 25, so the text for no price shows that
    // the destroyed flag takes it out of the sum.
    Item& destroyed = MakeWorn(kWeaponClass, 100, 50);
    destroyed.AddFlags(entity_flag::kDestroyed);
    ShowIn(0, 0);
    ShowIn(1, destroyed.GetId());
    EXPECT_EQ(TextOf("PriceItem"), KeyText("repair_price_not")) << "a destroyed item adds nothing";
}

TEST_F(RepairTest, TheRobotsItemsPriceCoversItsCargoAndItsInstalledSlotsAndFollowsThem) {
    OpenRepair();
    EXPECT_EQ(TextOf("PriceItemGorm"), KeyText("repair_price_not"));
    // The last two arguments are the kind of slot and the place in it: kind 0 is the cargo, kind 1
    // an installed slot. The half worn item adds 0.5 x 2 x 100 x 0.25 = 25.
    MakeWorn(kCargoClass, 100, 50, 1, &robot(), 0, 0);                  // 25
    Item& installed = MakeWorn(kWeaponClass, 40, 0, 1, &robot(), 1, 8); // 20
    // A wreck of price 1000 would add 500 if it were counted, so the sum of 45 below also proves
    // that destroyed items are left out.
    Item& wreck = MakeWorn(kWeaponClass, 1000, 0, 1, &robot(), 0, 1);
    wreck.AddFlags(entity_flag::kDestroyed);
    EXPECT_EQ(TextOf("PriceItemGorm"), PriceText(45)) << "the robot's new items refresh the price";
    // At full health the installed item's share of 20 falls to nothing, which leaves the 25 of the
    // cargo item.
    installed.SetParam(repair_testing::kParamHealth, 100.0f, 1);
    RefreshWindow(); // as the server's next change of the robot does
    EXPECT_EQ(TextOf("PriceItemGorm"), PriceText(25)) << "a repaired item drops out";
}

// The slot is asked with a drop query, as during a drag, and answers 1 or 0. Wear plays no part in
// it: cargo at full health is taken too, although it would add nothing to the price.
TEST_F(RepairTest, ASlotTakesOnlyItemsThatAreNeitherDesignsNorDestroyed) {
    OpenRepair();
    Item& destroyed = MakeWorn(kWeaponClass, 100, 0);
    destroyed.AddFlags(entity_flag::kDestroyed);
    const struct {
        const char* what;
        std::uint32_t entity;
        bool taken;
    } cases[] = {
        {"a weapon", MakeWorn(kWeaponClass, 100, 50).GetId(), true},
        {"cargo", MakeWorn(kCargoClass, 10, 100).GetId(), true},
        {"class 18", MakeWorn(kClass18, 10, 100).GetId(), true},
        {"a design", MakeWorn(kDesignClass, 10, 100).GetId(), false},
        {"a destroyed item", destroyed.GetId(), false},
        {"the robot", robot().GetId(), false},
        {"nothing", 0, false},
    };
    DialogItem* slot = RepairSlot(0);
    ASSERT_NE(slot, nullptr);
    for (const auto& c : cases) {
        // The query names the dragged entity, where the drag began and the slot it is over. The
        // source has to be something other than this slot, because a drag from the slot itself is
        // refused, as checked below.
        DlgWrk::DropQuery query{static_cast<std::int32_t>(c.entity),
                                Root("InvCargo") != nullptr ? Root("InvCargo")->Id : 1, slot->Id, 0};
        EXPECT_EQ(dialogs().CallWorker(slot->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                       reinterpret_cast<std::intptr_t>(&query)),
                  c.taken ? 1 : 0)
            << c.what;
    }
    // This is the weapon that was accepted in the first case; the source is the one thing that
    // differs, so the refusal must come from it.
    DlgWrk::DropQuery fromItself{static_cast<std::int32_t>(cases[0].entity), slot->Id, slot->Id, 0};
    EXPECT_EQ(dialogs().CallWorker(slot->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                   reinterpret_cast<std::intptr_t>(&fromItself)),
              0)
        << "a drag that started on the slot";
}

TEST_F(RepairTest, ItemsDraggedFromTheCargoShowInTheSlotsAndMoveBetweenThem) {
    // The worn weapon lies in cargo place 0 and costs 25 to repair; the stack of three in place 1
    // costs 75.
    Item& worn = MakeWorn(kWeaponClass, 100, 50, 1, &robot(), 0, 0);
    Item& stack = MakeWorn(kCargoClass, 100, 50, 3, &robot(), 0, 1);
    robot().SetParam(kParamEnergy, 0.0f, 0); // no automatic step
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    OpenRepair();
    Frame();
    Drag(Slot("InvCargo", 0), RepairSlot(0));
    EXPECT_EQ(Shown(RepairSlot(0)), worn.GetId());
    EXPECT_EQ(TextOf("PriceItem"), PriceText(25));
    Drag(Slot("InvCargo", 1), RepairSlot(1));
    EXPECT_EQ(Shown(RepairSlot(1)), stack.GetId());
    EXPECT_EQ(TextOf("PriceItem"), PriceText(100));

    // The same item dropped on another slot leaves the first.
    Drag(Slot("InvCargo", 0), RepairSlot(5));
    EXPECT_EQ(Shown(RepairSlot(0)), 0);
    EXPECT_EQ(Shown(RepairSlot(5)), worn.GetId());
    EXPECT_EQ(TextOf("PriceItem"), PriceText(100));
    EXPECT_EQ(worn.GetSlot().kind, 0) << "the item stays in the cargo";
    EXPECT_TRUE(Requests().empty()) << "a drop into the window asks the server for nothing";

    // An item that leaves the world leaves its slot.
    world->RemoveEntity(stack);
    EXPECT_EQ(Shown(RepairSlot(1)), 0);
    EXPECT_EQ(TextOf("PriceItem"), PriceText(25));
}

// The slots' contents belong to one opening of the window. The dropped item still exists when the
// window is opened again, so an empty slot is not just the result of the item being gone.
TEST_F(RepairTest, ReopenedTheWindowStartsWithEmptySlots) {
    OpenRepair();
    ShowIn(0, MakeWorn(kWeaponClass, 100, 50).GetId());
    ASSERT_NE(Shown(RepairSlot(0)), 0);
    dialogs().CloseDialog("Repair");
    // The closed window's items are cleared away before the next opening, so that the slots looked
    // at afterwards belong to the new window.
    dialogs().RemoveDeletedItems();
    OpenRepair();
    EXPECT_EQ(Shown(RepairSlot(0)), 0);
    EXPECT_EQ(TextOf("PriceItem"), KeyText("repair_price_not"));
}

TEST_F(RepairTest, TheButtonsSendTheirRepairRequestsByteForByte) {
    Item& weapon = MakeWorn(kWeaponClass, 100, 50);
    Item& cargo = MakeWorn(kCargoClass, 100, 50);
    OpenRepair();
    ShowIn(0, weapon.GetId());
    ShowIn(2, cargo.GetId());
    // The slots are filled by the client's entity ids, but the requests name the items by their
    // server ids.
    const auto weaponId = static_cast<std::uint32_t>(weapon.GetServerId());
    const auto cargoId = static_cast<std::uint32_t>(cargo.GetServerId());
    Click("RepairGorm");
    Click("RepairAllItemGorm");
    Click("RepairAllItem");
    Click("LoadWeaponGorm");
    Click("LoadWeapon");
    // Kind 1 is the robot's body, 2 its items, 3 the items in the slots, 4 the reload of its
    // weapons and 5 that of the slots' weapons. Kinds 3 and 5 list ids in slot order, and 5 leaves
    // out the cargo item because it is no weapon.
    const Messages expected = {RepairBytes(1), RepairBytes(2), RepairBytes(3, {weaponId, cargoId}), RepairBytes(4),
                               RepairBytes(5, {weaponId})};
    EXPECT_EQ(RepairRequests(), expected);
    // Read in order: message 212, the kind 3 in one byte, the count 2 in four bytes with the
    // highest first, then each id in four bytes the same way. 0x1F41 is 8001 and 0x1F42 is 8002.
    EXPECT_EQ(expected[2], Messages::value_type({212, 3, 0, 0, 0, 2, 0, 0, 0x1F, 0x41, 0, 0, 0x1F, 0x42}))
        << "the fixture's first two items have the server ids 8001 and 8002";
}

TEST_F(RepairTest, TheReloadsFillMagazinesAtOnce) {
    Item& cargoWeapon = MakeWorn(kWeaponClass, 100, 100, 1, &robot(), 0, 0);
    Item& installedWeapon = MakeWorn(kWeaponClass, 100, 100, 1, &robot(), 1, 8);
    Item& wreckedWeapon = MakeWorn(kWeaponClass, 100, 0, 1, &robot(), 0, 1);
    wreckedWeapon.AddFlags(entity_flag::kDestroyed);
    // This wreck belongs neither to the robot nor, at first, to a slot, so the first reload has
    // two reasons to pass it by.
    Item& looseWreck = MakeWorn(kWeaponClass, 100, 0);
    looseWreck.AddFlags(entity_flag::kDestroyed);
    // All four weapons start with 2 rounds of 30, so a reload shows as 30 and a weapon passed over
    // keeps its 2.
    for (Item* weapon : {&cargoWeapon, &installedWeapon, &wreckedWeapon, &looseWreck}) {
        weapon->GetItemPrototype()->block.magazine = 30;
        weapon->SetAmmo(2);
    }
    OpenRepair();
    Click("LoadWeaponGorm");
    EXPECT_EQ(cargoWeapon.GetAmmo(), 30);
    EXPECT_EQ(installedWeapon.GetAmmo(), 30);
    EXPECT_EQ(wreckedWeapon.GetAmmo(), 2) << "the robot's destroyed weapons stay as they are";
    EXPECT_EQ(looseWreck.GetAmmo(), 2);

    // The two reloads treat wrecks differently: the robot's own destroyed weapons are skipped,
    // while one shown in a slot is filled and its server id goes into the request.
    ShowIn(0, looseWreck.GetId());
    Click("LoadWeapon");
    EXPECT_EQ(looseWreck.GetAmmo(), 30) << "a destroyed weapon in a slot is reloaded and named";
    const Messages expected = {RepairBytes(4), RepairBytes(5, {static_cast<std::uint32_t>(looseWreck.GetServerId())})};
    EXPECT_EQ(RepairRequests(), expected);
}

// The first update after opening sends a step and the next follows 250 updates later, on the
// 251st. So 250 updates give one step and 251 give two, provided the robot is damaged and its
// energy, cut to a whole number, is above 100.
TEST_F(RepairTest, TheAutomaticStepGoesOutOnEvery250thUpdateWhileEnergyIsAbove100) {
    OpenRepair();
    const struct {
        const char* what;
        float energy;
        float missing;
        std::uint32_t updates;
        std::size_t steps;
    } cases[] = {
        {"energy 100 is not above", 100.0f, 400.0f, 251, 0},
        {"energy 100.9 counts as 100", 100.9f, 400.0f, 251, 0},
        {"undamaged", 500.0f, 0.0f, 251, 0},
        {"the first update, then the 251st", 101.0f, 400.0f, 251, 2},
        {"not before the 251st", 101.0f, 400.0f, 250, 1},
    };
    // The recorded requests pile up over the cases, so each case adds its own steps and compares
    // with the running total.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening the window anew starts the count of updates again; carried over from the case
        // before, it would put the first step on a different update.
        dialogs().CloseDialog("Repair");
        dialogs().RemoveDeletedItems();
        OpenRepair();
        robot().SetParam(kParamEnergy, c.energy, 0);
        Damage(c.missing);
        for (std::uint32_t i = 0; i < c.updates; ++i) {
            Frame();
        }
        sent += c.steps;
        const Messages requests = RepairRequests();
        EXPECT_EQ(requests.size(), sent);
        // An empty list passes this check as well, so the count above is what proves that the
        // first three cases send nothing. Kind 0 with no ids is the automatic step.
        EXPECT_TRUE(std::all_of(requests.begin(), requests.end(),
                                [](const auto& message) { return message == RepairBytes(0); }));
    }
}

TEST_F(RepairTest, TheDamageBarShowsTheShareLeftOfTheDamageAtOpening) {
    // The damage has to be there before the window opens, because the bar measures against the 400
    // points missing at that moment.
    Damage(400.0f);
    OpenRepair();
    auto* bar = dynamic_cast<DialogProgress*>(Named("RepairRobot"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
    Damage(100.0f);
    Frame();
    // 100 of the original 400 points are still missing, and 100 / 400 = 0.25: the bar empties as
    // the repair goes on.
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.25f);
    Damage(0.0f);
    Frame();
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    // Damage taken while the window is open can pass the starting value; 600 / 400 would be 1.5,
    // and the bar is held at 1.
    Damage(600.0f);
    Frame();
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f) << "clamped";

    dialogs().CloseDialog("Repair");
    dialogs().RemoveDeletedItems();
    // With nothing missing at opening the share would be 0 / 0, so this case has to give a plain 0
    // rather than an undefined value.
    Damage(0.0f);
    OpenRepair();
    // The bar is looked up again because the earlier pointer belongs to the window that was closed
    // and removed.
    bar = dynamic_cast<DialogProgress*>(Named("RepairRobot"));
    Frame();
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f) << "undamaged at opening: nothing left to repair";
}

TEST_F(RepairTest, TheModelShowsTheRobotAndTurnsAboutTheVerticalEachUpdate) {
    OpenRepair();
    auto* model = dynamic_cast<DialogModel*>(Named("Model"));
    ASSERT_NE(model, nullptr);
    const ObjectPrototype* prototype = robot().GetObjectPrototype();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(model->Model, prototype->model);
    EXPECT_EQ(model->Shader, robot().GetShaderIndex());
    const engine::Vec3 scale = robot().GetRenderScale();
    EXPECT_FLOAT_EQ(model->scaleVector.x, scale.x);
    EXPECT_FLOAT_EQ(model->scaleVector.z, scale.z);
    // The turn goes by the count of updates: ten of them add up to 0.091385 radians, a little over
    // 5 degrees, far below the half turn at which atan2 would wrap round.
    constexpr float kTurn = 0.0091385f; // radians an update
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    const engine::Vec3 x = model->orientation[0];
    // The first row is the model's x axis after the turn. Its angle is compared without the sign,
    // so either sense of turning passes, and its z part of 0 below shows that the model does not
    // tilt.
    EXPECT_NEAR(std::fabs(std::atan2(x.y, x.x)), 10 * kTurn, 1e-4f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
    EXPECT_NEAR(model->orientation[2].z, 1.0f, 1e-6f) << "the vertical stays";
}

TEST_F(RepairTest, TheGameScreensActionButtonOpensAndClosesTheWindowInARepairArea) {
    // The button offers a repair only where the robot's nation is a friend
    // of the world's: the robot is of the world's own nation.
    tinyxml2::XMLDocument nations;
    ASSERT_EQ(nations.Parse(R"(<NationList><Nation Id="0" Name="wild"/><Nation Id="1" Name="tarn"/></NationList>)"),
              tinyxml2::XML_SUCCESS);
    client->worldManager->nations.Load(*nations.RootElement());
    // The world's nation and the robot's are both set to 1, an entry of the list loaded just
    // above.
    world->nation = 1;
    robot().SetParam(param_id::kNation, 1.0f, 0);
    DialogItem* action = Find("Game", "Action");
    ASSERT_NE(action, nullptr);
    ASSERT_NE(action->AsButton(), nullptr);
    // One button does both: the first click opens the window and the second, with the robot still
    // in the same place, closes it.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        Frame();
        action->AsButton()->Click(false);
        dialogs().RemoveDeletedItems();
        EXPECT_EQ(dialogs().IsDialogOpen("Repair"), open);
    }
}

TEST_F(RepairTest, TheWindowClosesWhenTheRobotLeavesTheRepairArea) {
    OpenRepair();
    Frame();
    // An update inside the area leaves the window open, so the closing below must come from
    // leaving the area and not from the update as such.
    EXPECT_TRUE(dialogs().IsDialogOpen("Repair"));
    SetRepairArea(false);
    Frame();
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("Repair"));
}

TEST_F(RepairTest, TheSlotsHealthBarNeverLooksEmptierThanThreePercent) {
    OpenRepair();
    const struct {
        float health;
        float shown;
    } cases[] = {{2.0f, 0.03f}, {3.0f, 0.03f}, {20.0f, 0.2f}, {40.0f, 0.4f}, {100.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        ShowIn(0, MakeWorn(kWeaponClass, 100, c.health).GetId());
        std::vector<DialogItem*> children;
        dialogs().GetChildren(RepairSlot(0)->Id, children);
        // The bar is found by its place as the slot's fourth child, so there have to be at least
        // four, and a different order in the layout would break the cast below.
        ASSERT_GE(children.size(), 4u);
        auto* bar = dynamic_cast<DialogProgress*>(children[3]);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->HasFlag(DialogItemFlag::Visible));
        EXPECT_FLOAT_EQ(bar->GetValue(), c.shown);
    }
    ShowIn(0, 0);
    std::vector<DialogItem*> children;
    dialogs().GetChildren(RepairSlot(0)->Id, children);
    EXPECT_FALSE(children[3]->HasFlag(DialogItemFlag::Visible)) << "an empty slot hides its bar";
}

} // namespace
