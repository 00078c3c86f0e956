// Drag and drop between the item windows, read back as the requests that
// reach the server (218 replace, 207 drop), byte for byte and in order, for
// each kind of drop target; and what the slots show meanwhile and after the
// server's answer.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <functional>

namespace {

using inventory_testing::InventoryTest;
using inventory_testing::ItemKind;
using inventory_testing::kRobotServerId;
using inventory_testing::kShieldCategory;
using inventory_testing::kShieldSlot;
using inventory_testing::kWeapon1ServerId;
using inventory_testing::Message;

constexpr std::int32_t kOtherRobotServerId = testing_support::GameWorldPopulation::kOtherRobotServerId;
// Robot slot 2 takes category 5.
constexpr std::int32_t kEngineSlot = 2;
// Given as the flags of an ItemKind; MakeItem combines it with the global flag on the prototype.
constexpr std::uint32_t kKeepFlag = 0x1000;
// A point of the world view that no window and no HUD item covers.
constexpr float kWorldX = 50.0f;
constexpr float kWorldY = 300.0f;

// Builds the expected container request in wire order: the message number in one byte, then the
// container's server id in 32 bits.
Message AttachContainer(std::int32_t serverId) {
    NetBitStream stream;
    stream.WriteUInt8(205);
    stream.WriteUInt32(static_cast<std::uint32_t>(serverId));
    return message_bytes::Of(stream);
}

class ItemDragDropTest : public InventoryTest {
public:
    DialogItem* CargoBackground() { return Find("InvCargo", "MainPanel"); }
    // A point of the cargo window that no slot or button covers.
    void DropOnCargoBackground(const DialogItem* from) {
        // The point lies 5 units in from the panel's left and bottom edges: a panel at 100, 50
        // with a height of 200 gives 105, 245.
        const DialogItem* panel = CargoBackground();
        DragTo(from, static_cast<float>(panel->X + 5), static_cast<float>(panel->Y + panel->H - 5));
    }
};

// All cases run in turn on one client and one server connection, so each must leave the robot's
// cargo, the windows and the container as the next one expects them. A case returns its expected
// requests instead of checking them, and the loop below compares them with what arrived.
TEST_F(ItemDragDropTest, EachDropTargetSendsItsRequest) {
    struct Case {
        // The lambdas capture nothing, so the fixture comes in as a parameter; the items' server
        // ids are known only once the case has made them, which is why the expected messages are
        // built inside.
        const char* what;
        // Sets up the items and the windows, drags, and names the requests
        // that must reach the server.
        std::function<std::vector<Message>(ItemDragDropTest&)> act;
    };
    const Case cases[] = {
        {"a single item onto a free installed slot of its category",
         [](ItemDragDropTest& t) {
             Item& shield = t.MakeItem({13, kShieldCategory}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvInst");
             t.Drag(t.Slot("InvCargo", 0), t.Find("InvInst", "Slot0"));
             // List kind 1 is the installed slots, and the wire carries the index plus one: slot 0
             // goes out as 1. That leaves 0 free to mean any place.
             return std::vector<Message>{ReplaceItem(kRobotServerId, 1, kShieldSlot + 1, shield.GetServerId(), 1)};
         }},
        {"a single item onto an empty cargo slot",
         [](ItemDragDropTest& t) {
             Item& ore = t.MakeItem({}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvCargo");
             t.Drag(t.Slot("InvCargo", 0), t.Slot("InvCargo", 3));
             // List kind 0 is the cargo, so cargo slot 3 is sent as 4.
             return std::vector<Message>{ReplaceItem(kRobotServerId, 0, 3 + 1, ore.GetServerId(), 1)};
         }},
        {"onto a cargo slot holding the same kind of item: that slot",
         [](ItemDragDropTest& t) {
             Item& ore = t.MakeItem({}, 1, &t.robot(), 0, 0);
             // MakeLike reuses the prototype of the first item. A second MakeItem call would
             // create another prototype, and the two items would not count as the same kind.
             t.MakeLike(ore, 1, t.robot(), 1);
             t.dialogs().OpenDialog("InvCargo");
             t.Drag(t.Slot("InvCargo", 0), t.Slot("InvCargo", 1));
             return std::vector<Message>{ReplaceItem(kRobotServerId, 0, 1 + 1, ore.GetServerId(), 1)};
         }},
        {"onto a cargo slot holding another item: any free place",
         [](ItemDragDropTest& t) {
             Item& ore = t.MakeItem({}, 1, &t.robot(), 0, 0);
             t.MakeItem({13, 0, 0, 0, "Gold"}, 1, &t.robot(), 0, 1);
             t.dialogs().OpenDialog("InvCargo");
             t.Drag(t.Slot("InvCargo", 0), t.Slot("InvCargo", 1));
             // The occupied slot is not named: index 0 on the wire leaves the choice of place
             // open, unlike the matching item above, which asks for slot 1 as 2.
             return std::vector<Message>{ReplaceItem(kRobotServerId, 0, 0, ore.GetServerId(), 1)};
         }},
        {"an installed item onto the cargo window's background: any cargo place",
         [](ItemDragDropTest& t) {
             t.dialogs().OpenDialog("InvInst");
             // No item is made here: the weapon comes with the fixture's population and already
             // sits in installed slot 8.
             t.DropOnCargoBackground(t.Find("InvInst", "Slot8"));
             return std::vector<Message>{ReplaceItem(kRobotServerId, 0, 0, kWeapon1ServerId, 1)};
         }},
        {"a container's item onto the cargo window's background: any cargo place",
         [](ItemDragDropTest& t) {
             Item& loot = t.MakeItem({}, 1, t.population.otherRobot, 0, 0);
             // The container is asked for (205) and attached as the server answers.
             t.ui().container.Attach(*t.population.otherRobot, false);
             t.ui().container.NotifyAttached(*t.population.otherRobot);
             t.dialogs().OpenDialog("InvContainer");
             t.DropOnCargoBackground(t.Slot("InvContainer", 0));
             // The order matters in the comparison: the container request left when Attach was
             // called, before the drag. The owner in the replace request is the robot that
             // receives the item, not the container it came from.
             return std::vector<Message>{AttachContainer(kOtherRobotServerId),
                                         ReplaceItem(kRobotServerId, 0, 0, loot.GetServerId(), 1)};
         }},
        {"a cargo item onto its own window's background: refused",
         [](ItemDragDropTest& t) {
             t.MakeItem({}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvCargo");
             t.DropOnCargoBackground(t.Slot("InvCargo", 0));
             return std::vector<Message>{};
         }},
        {"onto an installed slot of another category: refused",
         [](ItemDragDropTest& t) {
             t.MakeItem({13, kShieldCategory}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvInst");
             // The item has category 4 and this slot takes category 5, so the drop must send
             // nothing.
             t.Drag(t.Slot("InvCargo", 0), t.Find("InvInst", "Slot" + std::to_string(kEngineSlot)));
             return std::vector<Message>{};
         }},
        {"a single item into the world: thrown away",
         [](ItemDragDropTest& t) {
             Item& ore = t.MakeItem({}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvCargo");
             t.DragTo(t.Slot("InvCargo", 0), kWorldX, kWorldY);
             // The drop request names only the item and the amount; it has no owner or slot.
             return std::vector<Message>{DropItem(ore.GetServerId(), 1)};
         }},
        {"an item that may not be thrown away into the world: refused",
         [](ItemDragDropTest& t) {
             t.MakeItem({13, 0, 0, kKeepFlag}, 1, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvCargo");
             t.DragTo(t.Slot("InvCargo", 0), kWorldX, kWorldY);
             return std::vector<Message>{};
         }},
        {"a stack opens the amount picker and sends nothing yet",
         [](ItemDragDropTest& t) {
             // The amount of 3 makes the difference from the first case, which drags the same kind
             // of item to the same slot but sends its request at once.
             t.MakeItem({13, kShieldCategory}, 3, &t.robot(), 0, 0);
             t.dialogs().OpenDialog("InvInst");
             t.Drag(t.Slot("InvCargo", 0), t.Find("InvInst", "Slot0"));
             EXPECT_TRUE(t.dialogs().IsDialogOpen("ItemsAmount"));
             return std::vector<Message>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests returns everything sent since the connection began, so the count taken here
        // marks where this case's own messages start. With 4 earlier messages, the first 4 are cut
        // off below and only the rest are compared.
        const std::size_t before = Requests().size();
        const std::vector<Message> expected = c.act(*this);
        std::vector<Message> sent = Requests();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, expected);
        // The windows close before their items are removed from the world; this also shuts the
        // amount picker that the stack case leaves open.
        CloseItemWindows();
        ui().container.Reset();
        // Loops over a copy of the ids, because removing an entity can change the robot's own list
        // meanwhile. Zero entries hold no entity and are passed over. Without this clearing, the
        // next case would put its item at index 0 beside the old one.
        for (const std::uint32_t id : std::vector<std::uint32_t>(robot().GetChildren())) {
            if (Entity* entity =
                    id != 0 ? client->worldManager->GetEntityById(static_cast<std::int32_t>(id)) : nullptr) {
                world->RemoveEntity(*entity);
            }
        }
    }
}

TEST_F(ItemDragDropTest, TheInstalledSlotShowsTheItemOnceTheServerHasAnswered) {
    Item& shield = MakeItem({13, kShieldCategory}, 1, &robot(), 0, 0);
    dialogs().OpenDialog("InvInst");
    DialogItem* target = Find("InvInst", "Slot0");
    Drag(Slot("InvCargo", 0), target);
    // Compares the whole history, not a part of it: opening the windows must not have sent
    // anything, and the drag sends exactly one request.
    ASSERT_EQ(Requests(), std::vector<Message>{ReplaceItem(kRobotServerId, 1, 1, shield.GetServerId(), 1)});
    // Until the answer the source shows the item again, the slot nothing.
    EXPECT_EQ(Shown(target), 0);
    // Plays the server's answer by moving the item from cargo index 0 to installed slot 0. No
    // Frame call follows, so both slots must follow the new record at once.
    Put(shield, robot(), 1, kShieldSlot);
    EXPECT_EQ(Shown(target), static_cast<std::int32_t>(shield.GetId()));
    EXPECT_EQ(Shown(Slot("InvCargo", 0)), 0);
}

TEST_F(ItemDragDropTest, SlotsOfAnotherCategoryAreGreyedWhileTheDragLasts) {
    MakeItem({13, kShieldCategory}, 1, &robot(), 0, 0);
    dialogs().OpenDialog("InvInst");
    DialogItem* shieldSlot = Find("InvInst", "Slot0");
    DialogItem* engineSlot = Find("InvInst", "Slot" + std::to_string(kEngineSlot));
    // Both endings are tried because the greying has to be lifted after a failed drop as well as
    // after a successful one.
    for (const bool dropWorks : {true, false}) {
        SCOPED_TRACE(dropWorks ? "the drop works" : "the drop fails");
        DialogItem* source = Slot("InvCargo", 0);
        MouseOn(source);
        // The button stays down through the checks below, which keeps the drag going while the
        // slots are inspected.
        dialogs().OnMouseButton(inventory_testing::kLeftButton, true);
        EXPECT_EQ(Shown(source), 0) << "the carried item leaves its slot";
        EXPECT_FALSE(engineSlot->HasFlag(DialogItemFlag::Enabled));
        EXPECT_TRUE(shieldSlot->HasFlag(DialogItemFlag::Enabled));
        if (dropWorks) {
            MouseOn(shieldSlot);
        } else {
            // This slot takes category 5 and the carried item has category 4, so releasing the
            // button here makes the drop fail.
            MouseOn(engineSlot);
        }
        dialogs().OnMouseButton(inventory_testing::kLeftButton, false);
        EXPECT_TRUE(engineSlot->HasFlag(DialogItemFlag::Enabled));
        if (!dropWorks) {
            EXPECT_NE(Shown(source), 0) << "a failed drop gives the item back";
        }
        // No server answer is applied in this test, so the item still belongs to cargo slot 0
        // after the successful drop. The refresh lets the window show that again before the next
        // pass drags from the same slot.
        dialogs().CallWorker(Root("InvCargo")->Id, DialogMessage::Refresh, 0, 0);
    }
}

} // namespace
