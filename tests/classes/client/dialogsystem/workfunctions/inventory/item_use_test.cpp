// A right click on an item of the robot's cargo: the item is used (210), and
// a held button repeats the use of a stack by the item's rules; an item that
// is not used moves between the cargo and the installed slots (218).

#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <functional>
#include <utility>

namespace {

using inventory_testing::InventoryTest;
using inventory_testing::ItemKind;
using inventory_testing::kRobotServerId;
using inventory_testing::kShieldCategory;
using inventory_testing::kShieldSlot;
using inventory_testing::kWeapon1ServerId;
using inventory_testing::Message;

constexpr std::int32_t kTeleporterClass = 16;
constexpr std::int32_t kObjectPlacerClass = 17;
// The delay the placer's prototype is given below, and the unit in which the tests let time pass.
constexpr std::int32_t kUseDelayMs = 300;
// The populated robot's first weapon sits in installed slot 8.
constexpr std::int32_t kWeapon1Slot = 8;
constexpr std::uint8_t kListKind = 0;
// With this kind a replace request counts installed slots from 1, so slot n travels as n + 1.
constexpr std::uint8_t kInstalledKind = 1;

// Drives the dialog system by mouse and clock alone and judges the result by the requests that
// reached the server. A press stays down until ReleaseRight, so After called between the two plays
// a held button.
class ItemUseTest : public InventoryTest {
public:
    void PressRight(DialogItem* slot) {
        // OnMouseButton is given no position, so the mouse has to be on the slot before the button
        // goes down.
        MouseOn(slot);
        dialogs().OnMouseButton(inventory_testing::kRightButton, true);
    }
    void ReleaseRight() { dialogs().OnMouseButton(inventory_testing::kRightButton, false); }
    // Time passes and a frame runs.
    void After(std::int32_t ms) {
        // The clock moves before the frame so that the frame sees the new time. One call runs one
        // frame, however long the step is.
        nowMs += ms;
        Frame();
    }
};

// The stack holds 3, so running out of items can't be what stops a second use. The button is held
// for 4 x 300 = 1200 ms.
TEST_F(ItemUseTest, ARightClickUsesAnItemOnce) {
    Item& teleporter = MakeItem({kTeleporterClass}, 3, &robot(), 0, 0);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    PressRight(Slot("InvCargo", 0));
    After(kUseDelayMs * 4);
    ReleaseRight();
    EXPECT_EQ(Requests(), std::vector<Message>{UseItem(teleporter.GetServerId())}) << "no repetition for its class";
}

TEST_F(ItemUseTest, AHeldUseWaitsForTheRobotToMoveWhenTheItemSaysSo) {
    Item& placer = MakeItem({kObjectPlacerClass}, 5, &robot(), 0, 0);
    // GetPrototype hands out a const prototype, and the cast lets the test write the use rules
    // into it. They are set before the press, because the first use already goes by them.
    VarMap& vars = const_cast<EntityPrototype*>(placer.GetPrototype())->MutableVars();
    vars.Set(vars::item_use_next_used_time, kUseDelayMs);
    vars.Set(vars::item_use_next_new_position, 1);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    const Message use = UseItem(placer.GetServerId());

    PressRight(Slot("InvCargo", 0));
    EXPECT_EQ(Requests(), std::vector<Message>{use}) << "used at once";
    // Each step is 301 ms, just past the delay, so time no longer holds the use back and only the
    // unchanged position does.
    After(kUseDelayMs + 1);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests().size(), 1u) << "the robot stands in the cell of the last use";
    const engine::Vec3 at = robot().GetPosition();
    // A shift of 500 along x is enough to reach another cell; y and z stay as they were.
    robot().SetPosition(engine::Vec3(at.x + 500.0f, at.y, at.z), true);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests(), (std::vector<Message>{use, use})) << "in a new cell the use goes ahead";
    ReleaseRight();
    // Going back changes the cell once more and the delay passes again, so both conditions for a
    // repeat are met and only the released button can prevent it.
    robot().SetPosition(at, true);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests().size(), 2u) << "the released button ends the repetition";
}

TEST_F(ItemUseTest, ARightClickInstallsACargoItemOrTakesAnInstalledOneOut) {
    // The items are made inside act, when the loop reaches the case, so that no case finds the
    // items of a later one in the cargo.
    struct Case {
        const char* what;
        // Makes the items and opens the windows; the slot to click and the
        // requests that must reach the server.
        std::function<std::pair<DialogItem*, std::vector<Message>>(ItemUseTest&)> act;
    };
    const Case cases[] = {
        {"a cargo item while the equipment is open: its free slot",
         [](ItemUseTest& t) {
             Item& shield = t.MakeItem({13, kShieldCategory}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvInst");
             // The slot is looked up in InvCargo although only InvInst was opened by name, so this
             // case relies on the cargo window being there too.
             return std::make_pair(t.Slot("InvCargo", 0),
                                   std::vector<Message>{ReplaceItem(kRobotServerId, kInstalledKind, kShieldSlot + 1,
                                                                    shield.GetServerId(), 1)});
         }},
        {"a cargo item whose only slot is taken: nothing",
         [](ItemUseTest& t) {
             Item& first = t.MakeItem({13, kShieldCategory}, 1, &t.robot(), 0, 0);
             t.MakeLike(first, 1, t.robot(), 1);
             // Put takes the slot's own index, unlike the request in the case above, which carries
             // kShieldSlot + 1.
             Put(first, t.robot(), kInstalledKind, kShieldSlot);
             t.dialogs().OpenDialog("InvInst");
             return std::make_pair(t.Slot("InvCargo", 0), std::vector<Message>{});
         }},
        {"a cargo item while only the cargo is open: nothing",
         [](ItemUseTest& t) {
             // The same shield as in the first case; only the missing equipment window makes the
             // difference.
             t.MakeItem({13, kShieldCategory}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvCargo");
             return std::make_pair(t.Slot("InvCargo", 0), std::vector<Message>{});
         }},
        {"an installed item while the cargo is open: any cargo place",
         [](ItemUseTest& t) {
             t.dialogs().OpenDialog("InvInst");
             t.dialogs().OpenDialog("InvCargo");
             return std::make_pair(
                 t.Find("InvInst", "Slot" + std::to_string(kWeapon1Slot)),
                 std::vector<Message>{ReplaceItem(kRobotServerId, kListKind, 0, kWeapon1ServerId, 1)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests returns everything sent since the start, so the count is taken before act and
        // cut off below. A request sent while the windows open would therefore show up and fail
        // the case.
        const std::size_t before = Requests().size();
        const auto [slot, expected] = c.act(*this);
        ASSERT_NE(slot, nullptr);
        PressRight(slot);
        // No frame is asked for between press and release, so the click can't turn into a held
        // use.
        ReleaseRight();
        std::vector<Message> sent = Requests();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, expected);
        // The cases share one client, and the case with only the cargo open would fail if the
        // equipment window were left from an earlier one.
        CloseItemWindows();
        // A copy of the child list, so removing entities below doesn't disturb the loop over it.
        std::vector<std::uint32_t> made = robot().GetChildren();
        // A shield put into its slot is added by hand. An empty slot gives id 0, which the loop
        // skips.
        made.push_back(robot().GetSlots()[kShieldSlot]);
        for (const std::uint32_t id : made) {
            if (Entity* entity =
                    id != 0 ? client->worldManager->GetEntityById(static_cast<std::int32_t>(id)) : nullptr) {
                world->RemoveEntity(*entity);
            }
        }
    }
}

} // namespace
