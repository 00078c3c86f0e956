// Sections: the view states; the drag start and the drag notices; the
// right click; repeated use; the work function; registration.
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_cargo.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_container.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_inst.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_items_amount.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"

#include <unordered_map>
#include <vector>

namespace {

using DlgWrk::DragState;
using DlgWrk::InventoryViewState;
using DlgWrk::SlotPlace;

// The drag image of a window has the id after its root's.
constexpr std::int32_t kDragImageOffset = 1;
// The pause between repeated uses, unless the item names its own.
constexpr std::int32_t kDefaultUseDelayMs = 500;
// Item classes by what a right click does with them.
constexpr std::int32_t kRepairKitClass = 11;
constexpr std::int32_t kEnergyPackClass = 12;
constexpr std::int32_t kObjectPlacerClass = 17;
// Treated like kObjectPlacerClass both on the right click and in the repetition.
constexpr std::int32_t kClass26 = 26;
// One right click uses such an item once; no repetition is started for these classes.
constexpr std::int32_t kUsedAtOnce[] = {16, 22, 24, 25};

// Maps a window's root item to the view state in that window's record. The map does not own the
// states, so a window has to remove its entry when it is destroyed.
std::unordered_map<const DialogItem*, InventoryViewState*>& ViewStates() {
    static std::unordered_map<const DialogItem*, InventoryViewState*> states;
    return states;
}

Client* TheClient() {
    return GetClient();
}

// Gives 0 without a client; RepeatUse tests the client itself before it compares times.
std::int32_t NowMs() {
    Client* client = TheClient();
    return client != nullptr ? client->NowMs() : 0;
}

ItemPrototype* ItemPrototypeOf(const Item& item) {
    return item.GetItemPrototype();
}

// A missing prototype reads as 0, which the callers treat as "not set".
std::int32_t PrototypeVar(const Item& item, std::uint32_t id) {
    const EntityPrototype* prototype = item.GetPrototype();
    return prototype != nullptr ? prototype->GetVars().Get(id) : 0;
}

// A repair kit's pause between uses: the first of its class block's
// further fields.
std::int32_t RepairKitDelayMs(const Item& item) {
    const ItemPrototype* prototype = ItemPrototypeOf(item);
    return prototype != nullptr && !prototype->block.unnamed.empty() ? prototype->block.unnamed[0] : 0;
}

// A useItem of 0 is what RepeatUse takes as nothing to repeat; the cell is reset so that a later
// item does not compare with an old position.
void StopRepeatedUse(InventoryViewState& state) {
    state.useItem = 0;
    state.nextUseMs = 0;
    state.useCellX = InventoryViewState::kNoCell;
    state.useCellY = InventoryViewState::kNoCell;
}

// The passability cell under the player's robot; false without one.
bool RobotCell(std::int16_t& x, std::int16_t& y) {
    Entity* robot = PlayerRobotEntity();
    Client* client = TheClient();
    World* world = client != nullptr && client->worldManager ? client->worldManager->GetCurrentWorld() : nullptr;
    auto* object = robot != nullptr ? dynamic_cast<Object*>(robot) : nullptr;
    if (object == nullptr || world == nullptr) {
        // Leaves x and y untouched. StartRepeatedUse thereby keeps the stored cell, and RepeatUse
        // keeps the kNoCell it started with.
        return false;
    }
    const GridPos16 cell = world->passability.PositionToCell16(object->GetPosition());
    x = static_cast<std::int16_t>(cell.column);
    y = static_cast<std::int16_t>(cell.row);
    return true;
}

// ----- the drag start and the drag notices

std::int32_t DragImageId(const DialogItem* root) {
    return root->Id + kDragImageOffset;
}

// Asks the child whether and what it lets go, then hands the item's display from the slot to the
// drag image. Either refusal leaves the slot as it was.
void StartDrag(DialogItem* root, InventoryViewState& state, std::int32_t childId) {
    DialogSystem* system = root->GetDialogSystem();
    StopRepeatedUse(state);
    // Anything but 1 is a refusal, including the answer of a child that does not handle the
    // command.
    if (system->CallWorker(childId, DialogMessage::Command, inventory_command::kMayDrag, 0) != 1) {
        return;
    }
    const std::int32_t item = system->CallWorker(childId, DialogMessage::Command, inventory_command::kDraggedItem, 0);
    // Two answers mean no item: 0 from an empty slot and kWorkNotHandled from a child that does
    // not know the command.
    if (item == 0 || item == kWorkNotHandled) {
        return;
    }
    // Kept so that DragNotice can put the item back into this slot when the drag ends with param2
    // 0.
    state.dragSource = childId;
    // The image is told its source while that slot still shows the item; only the next call
    // empties the slot.
    system->CallWorker(DragImageId(root), DialogMessage::Command, inventory_command::kStartDrag, childId);
    system->CallWorker(childId, DialogMessage::Command, inventory_command::kShowItem, 0);
    system->BringToFront(DragImageId(root));
}

void SendToAll(DialogSystem& system, const std::vector<std::int32_t>& ids, std::intptr_t code, std::intptr_t record) {
    // A notice may close a window: the list is copied first.
    const std::vector<std::int32_t> copy = ids;
    for (const std::int32_t id : copy) {
        // An earlier notice in this loop may have closed a later window, so each id is looked up
        // right before its call.
        if (system.FindItem(id) != nullptr) {
            system.CallWorker(id, DialogMessage::Command, code, record);
        }
    }
}

// Passes ids instead of the item pointers, so a slot that disappears during the loop is found
// missing rather than dereferenced.
void SendToSlots(DialogSystem& system, const InventoryViewState& state, std::intptr_t code, std::intptr_t record) {
    std::vector<std::int32_t> ids;
    for (const DialogItem* slot : state.slotItems) {
        ids.push_back(slot->Id);
    }
    SendToAll(system, ids, code, record);
}

// An id that belongs to no slot appends nothing, yet the command still counts as handled.
std::int32_t AppendSlotItem(DialogSystem& system, std::int32_t slotId) {
    const DlgWrk::SlotItemState* slot = FindSlotItemState(system.FindItem(slotId));
    if (slot != nullptr) {
        AppendToEntityList(slot->item, slot->owner, slot->placeKind);
    }
    return kWorkHandled;
}

// A drag start travels in steps: kDragStartedHere at the source window becomes
// kDragStartedElsewhere at each linked window, which sends kGreyOut to its slots. The end takes
// the same route with kDragEnded, kDragEndedElsewhere and kUngrey.
std::int32_t DragNotice(DialogItem* root, InventoryViewState& state, std::intptr_t code, std::intptr_t param2) {
    DialogSystem& system = *root->GetDialogSystem();
    switch (code) {
    case inventory_command::kDragOver:
        // With param2 0 the source slot shows the dragged item again, read back from the drag
        // image; otherwise the slot stays as it is.
        if (param2 == 0) {
            const DragState* drag = FindDragState(system.FindItem(DragImageId(root)));
            system.CallWorker(state.dragSource, DialogMessage::Command, inventory_command::kShowItem,
                              drag != nullptr ? drag->item : 0);
        }
        // Sent through the dialog's worker and not by a direct call, so the window's own work
        // function sees the command first.
        system.CallWorker(root->Id, DialogMessage::Command, inventory_command::kDragEnded, 0);
        return kWorkHandled;
    case inventory_command::kDragStartedHere:
        // Windows may have opened or closed since the link was made, so their ids are looked up
        // again at each drag start.
        RelinkInventoryWindows(system, state);
        SendToAll(system, state.linkedWindows, inventory_command::kDragStartedElsewhere, param2);
        return kWorkHandled;
    case inventory_command::kDragStartedElsewhere:
        SendToSlots(system, state, inventory_command::kGreyOut, param2);
        return kWorkHandled;
    case inventory_command::kDragEnded:
        SendToAll(system, state.linkedWindows, inventory_command::kDragEndedElsewhere, 0);
        return kWorkHandled;
    case inventory_command::kDragEndedElsewhere:
        SendToSlots(system, state, inventory_command::kUngrey, 0);
        return kWorkHandled;
    case inventory_command::kAppendToList:
        return AppendSlotItem(system, static_cast<std::int32_t>(param2));
    default:
        return DialogItem::DefaultWorker(root, DialogMessage::Command, code, param2);
    }
}

// ----- the right click

ItemSlot SlotOf(std::int32_t owner, std::int32_t kind, std::int32_t index) {
    ItemSlot slot;
    slot.holderId = owner;
    slot.kind = static_cast<std::uint8_t>(kind);
    // An index of -1, used for "no particular place", becomes 65535 in the 16-bit field. A holder
    // with that many places could not address the last one.
    slot.index = static_cast<std::uint16_t>(index);
    return slot;
}

// Installs the item into the first free slot of the robot that suits it,
// or (toCargo) takes it out into any free place of the cargo.
void AutoPlaceItem(Robot& robot, Item& item, const SlotPlace& from, bool toCargo) {
    if (!toCargo) {
        robot.InstallItem(item, Robot::kInstallIntoFreeSlot, 0);
        return;
    }
    if (Client* client = TheClient()) {
        // Names the exact source slot but no target index, and asks for an amount of 1.
        client->SendReplaceItem(SlotOf(from.owner, from.kind, from.index),
                                SlotOf(static_cast<std::int32_t>(robot.GetId()), DlgWrk::slot_place::kList, -1),
                                static_cast<std::int32_t>(item.GetId()), 1);
    }
}

// Only arms the repetition; the first use is sent by the caller. At time 10000 with a delay of
// 500, RepeatUse acts once the clock is past 10500.
void StartRepeatedUse(InventoryViewState& state, const Item& item, std::int32_t delayMs, bool keepCell) {
    state.useItem = static_cast<std::int32_t>(item.GetId());
    state.nextUseMs = NowMs() + delayMs;
    if (keepCell) {
        RobotCell(state.useCellX, state.useCellY);
    }
}

// Needs a client, which RightClick has checked before the call. Consumable classes are used at
// once, and what remains is treated as equipment to install or take out.
void UseFromRobot(DialogSystem& system, InventoryViewState& state, Item& item, const SlotPlace& place) {
    Client* client = TheClient();
    const std::int32_t itemClass = item.GetItemClass();
    // A single item is used once and never starts the repetition.
    const bool stack = item.GetParam(param_id::kAmount) > 1.0f;
    const std::int32_t nextUsedTime = PrototypeVar(item, vars::item_use_next_used_time);
    const bool newPosition = PrototypeVar(item, vars::item_use_next_new_position) != 0;
    switch (itemClass) {
    case kRepairKitClass:
    case kEnergyPackClass:
        // Falls through on purpose. For a stack with a next used time of 800, the call below
        // replaces this delay by 800 for the first pause; with 0 this delay stands.
        if (stack) {
            StartRepeatedUse(state, item, itemClass == kRepairKitClass ? RepairKitDelayMs(item) : kDefaultUseDelayMs,
                             false);
        }
        [[fallthrough]];
    case kObjectPlacerClass:
    case kClass26:
        // Object placers and class 26 repeat only when their prototype names a time, as they do
        // not pass through the block above.
        if (stack && nextUsedTime != 0) {
            StartRepeatedUse(state, item, nextUsedTime, newPosition);
        }
        // Sent whether or not a repetition was armed, so the click itself counts as the first use.
        client->SendUseItem(static_cast<std::int32_t>(item.GetId()));
        return;
    default:
        break;
    }
    if (std::find(std::begin(kUsedAtOnce), std::end(kUsedAtOnce), itemClass) != std::end(kUsedAtOnce)) {
        client->SendUseItem(static_cast<std::int32_t>(item.GetId()));
        return;
    }
    Robot* robot = AsRobot(PlayerRobotEntity());
    // Without a robot or a definite source index there is nothing to move from or to.
    if (robot == nullptr || place.index == -1) {
        return;
    }
    // The direction follows from where the item lies and needs the other window open: cargo items
    // are installed with InvInst open, installed ones are taken out with InvCargo open. Otherwise
    // the click does nothing.
    if (place.kind == DlgWrk::slot_place::kList && system.IsDialogOpen("InvInst")) {
        AutoPlaceItem(*robot, item, place, false);
    } else if (place.kind == DlgWrk::slot_place::kInstalled && system.IsDialogOpen("InvCargo")) {
        AutoPlaceItem(*robot, item, place, true);
    }
}

// The whole stack goes from the container to the robot, onto a stack of
// the same kind when the robot has one.
void TakeFromContainer(Item& item, Entity& container) {
    Client* client = TheClient();
    Entity* robot = PlayerRobotEntity();
    auto* holder = robot != nullptr ? dynamic_cast<Active*>(robot) : nullptr;
    auto* from = dynamic_cast<Active*>(&container);
    // Both sides must be Active, since their child lists supply the slot indexes.
    if (holder == nullptr || from == nullptr) {
        return;
    }
    const std::vector<std::uint32_t>& content = from->GetChildren();
    const auto position = std::find(content.begin(), content.end(), item.GetId());
    // The index is the item's position in the container's child list, or -1 when the list does not
    // hold it.
    const std::int32_t sourceIndex =
        position != content.end() ? static_cast<std::int32_t>(position - content.begin()) : -1;
    // Stays -1 when the robot has no matching stack, so the request names no particular target
    // place.
    std::int32_t targetIndex = -1;
    const std::vector<std::uint32_t>& own = holder->GetChildren();
    for (std::size_t at = 0; at < own.size(); ++at) {
        // Empty places are stored as 0 and skipped without a lookup, but they still count: in {0,
        // 41, 57} a match on 57 gives index 2.
        const Item* other = AsItem(own[at] != 0 ? FindEntity(static_cast<std::int32_t>(own[at])) : nullptr);
        if (other != nullptr && other->IsSameAs(item)) {
            targetIndex = static_cast<std::int32_t>(at);
            break;
        }
    }
    // Only sends the request; the child lists are not changed here. The amount is the item's full
    // kAmount, cut to a whole number.
    client->SendReplaceItem(SlotOf(static_cast<std::int32_t>(container.GetId()), 0, sourceIndex),
                            SlotOf(static_cast<std::int32_t>(robot->GetId()), 0, targetIndex),
                            static_cast<std::int32_t>(item.GetId()),
                            static_cast<std::uint32_t>(item.GetParam(param_id::kAmount)));
}

// Finds the item under the click and decides by its holder: the robot's own items are used or
// moved, the container's are taken. Items of any other holder are left alone.
void RightClick(DialogItem* root, InventoryViewState& state, std::int32_t childId) {
    DialogSystem& system = *root->GetDialogSystem();
    Client* client = TheClient();
    // Comes before all tests, so even a click that leads to nothing ends the repetition of an
    // earlier item.
    StopRepeatedUse(state);
    if (client == nullptr || system.CallWorker(childId, DialogMessage::Command, inventory_command::kMayDrag, 0) != 1) {
        return;
    }
    // Uses the drag commands only as questions; no drag is started.
    Item* item =
        AsItem(FindEntity(system.CallWorker(childId, DialogMessage::Command, inventory_command::kDraggedItem, 0)));
    if (item == nullptr) {
        return;
    }
    SlotPlace place;
    place.item = static_cast<std::int32_t>(item->GetId());
    // The slot gets the address of a local record, which is valid only for the duration of this
    // call.
    system.CallWorker(childId, DialogMessage::Command, inventory_command::kSourcePlace,
                      reinterpret_cast<std::intptr_t>(&place));
    Interface& ui = client->GetInterface();
    Entity* robot = ui.GetHolder();
    Entity* holder = ui.GetHolder(item);
    if (robot != nullptr && holder == robot) {
        UseFromRobot(system, state, *item, place);
        return;
    }
    Entity* container = ui.container.GetState() == Container::kAttached
                            ? FindEntity(static_cast<std::int32_t>(ui.container.GetAttachedEntityId()))
                            : nullptr;
    // While the shop dialog is open, a right click takes nothing from the container.
    if (container != nullptr && holder == container && !system.IsDialogOpen("LocShop")) {
        TakeFromContainer(*item, *container);
    }
}

// ----- repeated use

void RepeatUse(InventoryViewState& state) {
    Client* client = TheClient();
    DialogSystem* system = client != nullptr ? client->dialogSystem.get() : nullptr;
    if (state.useItem == 0 || client == nullptr || system == nullptr) {
        return;
    }
    // Time 0 ends the repetition, so it lasts only while a right press is recorded in the dialog
    // system.
    if (system->rightPressTimeMs == 0) {
        StopRepeatedUse(state);
        return;
    }
    if (NowMs() <= state.nextUseMs) {
        return;
    }
    Item* item = AsItem(FindEntity(state.useItem));
    // The item may have been used up since the last round, which ends the repetition.
    if (item == nullptr) {
        StopRepeatedUse(state);
        return;
    }
    const std::int32_t itemClass = item->GetItemClass();
    std::int32_t delay = itemClass == kRepairKitClass ? RepairKitDelayMs(*item) : kDefaultUseDelayMs;
    bool skip = false;
    if (itemClass == kObjectPlacerClass || itemClass == kClass26) {
        const std::int32_t nextUsedTime = PrototypeVar(*item, vars::item_use_next_used_time);
        // A prototype time of 0 keeps the default of 500 ms.
        delay = nextUsedTime != 0 ? nextUsedTime : delay;
        if (PrototypeVar(*item, vars::item_use_next_new_position) != 0) {
            std::int16_t x = InventoryViewState::kNoCell;
            std::int16_t y = InventoryViewState::kNoCell;
            RobotCell(x, y);
            // An item that wants a new position is not used again in the same cell: with the last
            // cell (12, 7) and the robot still there, this round is skipped.
            skip = x == state.useCellX && y == state.useCellY;
            state.useCellX = x;
            state.useCellY = y;
        }
    }
    if (!skip) {
        client->SendUseItem(state.useItem);
    }
    // Also set after a skipped round, so the cell is tested again one delay later. Counting from
    // the current time, not from the missed one, keeps late updates from causing a burst of uses.
    state.nextUseMs = NowMs() + delay;
}

} // namespace

// Null is a normal result for a root without a view; Menu_Inventory then uses the default worker.
DlgWrk::InventoryViewState* FindInventoryViewState(const DialogItem* root) {
    const auto at = ViewStates().find(root);
    return at != ViewStates().end() ? at->second : nullptr;
}

// A null state removes the entry, any other replaces it. The caller keeps ownership and must keep
// the state alive while it is registered.
void SetInventoryViewState(const DialogItem* root, DlgWrk::InventoryViewState* state) {
    if (state == nullptr) {
        ViewStates().erase(root);
    } else {
        ViewStates()[root] = state;
    }
}

// Stores names and not just ids, because a window may be closed now and open later; the ids are
// derived from the names on each relink.
void LinkInventoryWindows(DialogSystem& system, DlgWrk::InventoryViewState& state,
                          std::initializer_list<const char*> names) {
    state.linkedNames.assign(names.begin(), names.end());
    RelinkInventoryWindows(system, state);
}

void RelinkInventoryWindows(DialogSystem& system, DlgWrk::InventoryViewState& state) {
    state.linkedWindows.clear();
    for (const std::string& name : state.linkedNames) {
        const DialogInfo* info = system.GetDialogInfo(name.c_str());
        // A window without a root item is not open, so it is left out and gets no drag notices
        // until a later relink finds it.
        if (info != nullptr && info->rootItem != nullptr) {
            state.linkedWindows.push_back(info->rootItem->Id);
        }
    }
}

// A path that leads to nothing or to something other than a button is ignored, so callers need not
// know whether the cargo window exists.
void StopButtonFlashing(DialogSystem& system, const char* path) {
    DialogItem* item = system.FindItemByPath(path);
    if (DialogButton* button = item != nullptr ? item->AsButton() : nullptr) {
        button->StopFlashing();
    }
}

void CollectSlotItems(DialogSystem& system, const DialogItem* slotParent, DlgWrk::InventoryViewState& state) {
    // Cleared first, so a missing parent leaves an empty list and not the slots of an earlier
    // opening. The order of the list matters: InvInst takes the position in it as the robot's slot
    // number.
    state.slotItems.clear();
    if (slotParent != nullptr) {
        system.GetChildren(slotParent->Id, state.slotItems);
    }
}

// Asks the interface for its holder, while PlayerHeroEntity asks for the player entity. The two
// are not interchangeable: cargo and slots are read from this one.
Entity* PlayerRobotEntity() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetHolder() : nullptr;
}

Entity* PlayerHeroEntity() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetPlayerEntity() : nullptr;
}

// The shared end of the inventory windows' work functions. It acts only for an item that has a
// registered view state and otherwise behaves like the default worker.
std::int32_t Menu_Inventory(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    InventoryViewState* state = FindInventoryViewState(item);
    if (item == nullptr || state == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::ChildNotify:
        if (param1 == DialogMessage::LeftDown) {
            // For these notices param2 is the id of the child that was pressed.
            StartDrag(item, *state, static_cast<std::int32_t>(param2));
        } else if (param1 == DialogMessage::RightDown) {
            RightClick(item, *state, static_cast<std::int32_t>(param2));
        }
        break;
    case DialogMessage::Command:
        // Returns directly, because DragNotice already passes unknown codes to the default worker.
        return DragNotice(item, *state, param1, param2);
    case DialogMessage::Update:
        RepeatUse(*state);
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The handler is moved into the hook and lives as long as the hook does, so it must not capture
// references to locals of the caller. A missing button is skipped.
void HookClick(DialogItem* button, std::function<void(DialogItem*)> onClick) {
    if (button != nullptr) {
        button->SetHookEventFunc(DialogHook::ButtonClick,
                                 [onClick = std::move(onClick)](DialogItem* item, std::int32_t) { onClick(item); });
    }
}

void SetButtonChecked(DialogItem* button, bool checked) {
    DialogButton* asButton = button != nullptr ? button->AsButton() : nullptr;
    if (asButton == nullptr) {
        return;
    }
    if (checked) {
        asButton->SetChecked();
    } else {
        asButton->SetUnchecked();
    }
}

// Does nothing for an item that is missing or no text, so windows can pass their looked-up fields
// unchecked.
void SetItemText(DialogItem* text, const std::string& value) {
    DialogText* asText = text != nullptr ? text->AsText() : nullptr;
    if (asText != nullptr) {
        asText->SetText(value.c_str(), value.size());
        asText->RebuildText(true);
    }
}

void SetShownAndEnabled(DialogItem* item, bool shown) {
    constexpr std::uint32_t kBoth = DialogItemFlag::Enabled | DialogItemFlag::Visible;
    if (item != nullptr) {
        // Changes just the two bits and leaves the item's other flags as they are.
        item->Flags = shown ? (item->Flags | kBoth) : (item->Flags & ~kBoth);
    }
}

// Returns a reference into the dialog system's data, so the flags set by one window are seen by
// the others.
DlgWrk::HudState& HudOf(DialogSystem& system) {
    return system.GetGameMenuData().hud;
}

void RegisterInventoryWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Image_DragItem", &Image_DragItem);
    system.AddWorkFunction("Image_SlotItem", &Image_SlotItem);
    system.AddWorkFunction("Image_SlotItemGroup", &Image_SlotItemGroup);
    system.AddWorkFunction("Image_SlotRobot", &Image_SlotRobot);
    system.AddWorkFunction("Menu_Inventory", &Menu_Inventory);
    system.AddWorkFunction("Menu_InvCargo", &Menu_InvCargo);
    system.AddWorkFunction("Menu_InvInst", &Menu_InvInst);
    system.AddWorkFunction("Menu_InvContainer", &Menu_InvContainer);
    system.AddWorkFunction("Menu_ItemsAmount", &Menu_ItemsAmount);
}
