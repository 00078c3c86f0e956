// The three item windows of the player's robot: the cargo window's weight
// line, the installed window's extra slots, the container window's keys and
// its closing when the container goes.

#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_cargo.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

namespace {

using inventory_testing::InventoryTest;

// The cases sit on both sides of the limit: 150000 shortens to 150k, while 100000 exactly is still
// written out, so only amounts above it are shortened. Each half is judged on its own, which is
// how 90000/ can stand beside 200k, and the slash belongs to the carried half. Overload compares
// the weights themselves: 120 over 100 counts although neither text is shortened.
TEST(CargoWeightTest, ThousandsAboveOneHundredThousand) {
    const struct {
        float carried;
        float capacity;
        const char* carriedText;
        const char* capacityText;
        bool overloaded;
    } cases[] = {
        {150000.0f, 200000.0f, "150k/", "200k", false},
        {90000.0f, 200000.0f, "90000/", "200k", false},
        {90000.0f, 100000.0f, "90000/", "100000", false},
        {250000.0f, 200000.0f, "250k/", "200k", true},
        {120.0f, 100.0f, "120/", "100", true},
    };
    for (const auto& c : cases) {
        const CargoWeightText text = FormatCargoWeight(c.carried, c.capacity);
        EXPECT_EQ(text.carried, c.carriedText) << c.carried;
        EXPECT_EQ(text.capacity, c.capacityText) << c.capacity;
        EXPECT_EQ(text.overloaded, c.overloaded) << c.carried;
    }
}

using InventoryWindowsTest = InventoryTest;

TEST_F(InventoryWindowsTest, ExtraSlotsShowOnlyWithTheirBit) {
    // Every extra slot but the last (WEAPON8, bit 9).
    robot().MutableOwnVars().Set(vars::robot_slots_ex_enable, 0x1FF);
    robot().AddFlags(entity_flag::kOwnVars);
    ASSERT_TRUE(dialogs().OpenDialog("InvInst"));
    std::vector<DialogItem*> named;
    dialogs().GetDescendants(Root("InvInst")->Id, named);
    std::size_t weapon8 = 0;
    // Walks every descendant instead of using Find, which returns only the first item of a name;
    // several items share the name of one slot here.
    for (const DialogItem* item : named) {
        if (item->GetName() == "WEAPON8") {
            ++weapon8;
            EXPECT_FALSE(item->HasFlag(DialogItemFlag::Visible)) << "slot, background and label";
        }
        if (item->GetName() == "WEAPON7" || item->GetName() == "Slot0") {
            EXPECT_TRUE(item->HasFlag(DialogItemFlag::Visible)) << item->GetName();
        }
    }
    // The count keeps the loop honest: with no item of that name, the visibility check above would
    // never run and the test would still pass.
    EXPECT_EQ(weapon8, 3u);
    EXPECT_TRUE(dialogs().IsDialogOpen("InvCargo")) << "the installed window opens the cargo window";
    dialogs().CloseDialog("InvInst");
    EXPECT_FALSE(dialogs().IsDialogOpen("InvCargo")) << "and closes it again";
}

TEST_F(InventoryWindowsTest, TheContainerWindowClosesWithItsContainerAndOnEscape) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "the container goes");
        // Each pass makes a new item for index 0, and the slot check below expects the id of the
        // newest one.
        Item& loot = MakeItem({}, 1, population.otherRobot, 0, 0);
        ui().container.Attach(*population.otherRobot, false);
        // Stands in for the server's answer to the request made by Attach; the window is opened
        // only after it.
        ui().container.NotifyAttached(*population.otherRobot);
        ASSERT_TRUE(dialogs().OpenDialog("InvContainer"));
        EXPECT_EQ(Shown(Slot("InvContainer", 0)), static_cast<std::int32_t>(loot.GetId()));
        if (byEscape) {
            // Sends the key straight to the worker of the window's root item, so the test does not
            // depend on which window has the keyboard.
            dialogs().CallWorker(Root("InvContainer")->Id, DialogMessage::KeyDown, DialogKey::Escape, 0);
        } else {
            ui().container.NotifyDetached();
        }
        dialogs().RemoveDeletedItems();
        EXPECT_FALSE(dialogs().IsDialogOpen("InvContainer"));
        EXPECT_FALSE(dialogs().IsDialogOpen("InvCargo")) << "the cargo window it opened closes with it";
        // Drops the attachment so that the second pass can attach the same robot from the start.
        ui().container.Reset();
    }
}

} // namespace
