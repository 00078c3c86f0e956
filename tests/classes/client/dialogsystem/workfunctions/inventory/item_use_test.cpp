// A right click on an item of the robot's cargo: the item is used (210), and
// a held button repeats the use of a stack by the item's rules.

#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

namespace {

using inventory_testing::InventoryTest;
using inventory_testing::ItemKind;
using Message = testing_support::FakeGameServer::Message;

constexpr std::int32_t kTeleporterClass = 16;
constexpr std::int32_t kObjectPlacerClass = 17;
constexpr std::int32_t kUseDelayMs = 300;

class ItemUseTest : public InventoryTest {
public:
    void PressRight(DialogItem* slot) {
        MouseOn(slot);
        dialogs().OnMouseButton(inventory_testing::kRightButton, true);
    }
    void ReleaseRight() { dialogs().OnMouseButton(inventory_testing::kRightButton, false); }
    // Time passes and a frame runs.
    void After(std::int32_t ms) {
        nowMs += ms;
        Frame();
    }
};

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
    VarMap& vars = const_cast<EntityPrototype*>(placer.GetPrototype())->MutableVars();
    vars.Set(vars::item_use_next_used_time, kUseDelayMs);
    vars.Set(vars::item_use_next_new_position, 1);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    const Message use = UseItem(placer.GetServerId());

    PressRight(Slot("InvCargo", 0));
    EXPECT_EQ(Requests(), std::vector<Message>{use}) << "used at once";
    After(kUseDelayMs + 1);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests().size(), 1u) << "the robot stands in the cell of the last use";
    const engine::Vec3 at = robot().GetPosition();
    robot().SetPosition(engine::Vec3(at.x + 500.0f, at.y, at.z), true);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests(), (std::vector<Message>{use, use})) << "in a new cell the use goes ahead";
    ReleaseRight();
    robot().SetPosition(at, true);
    After(kUseDelayMs + 1);
    EXPECT_EQ(Requests().size(), 2u) << "the released button ends the repetition";
}

} // namespace
