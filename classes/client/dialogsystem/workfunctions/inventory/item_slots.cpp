// Sections: the records' tables; showing an item; the slot answers shared
// by both slot kinds; Image_SlotItem and Image_SlotItemGroup; the robot
// image; the drag image and its drop.
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/world/robot_equipment.h"
#include "classes/world/world_manager.h"

#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

using DlgWrk::DragState;
using DlgWrk::DropQuery;
using DlgWrk::SlotItemState;
using DlgWrk::SlotPlace;

// The item prototype flag of an item that cannot be thrown away.
constexpr std::uint32_t kKeepFlag = 0x1000;
// An amount shown on a slot from this count on.
constexpr std::int32_t kShownAmount = 2;
// The children of a slot image, in order.
constexpr std::size_t kGreyOutChild = 0;
constexpr std::size_t kBackdropChild = 1;
constexpr std::size_t kCountChild = 2;
constexpr std::size_t kMarkerChild = 3;

// ----- the records' tables

template <class Record>
std::unordered_map<const DialogItem*, std::unique_ptr<Record>>& Table() {
    // Each Record type has a table of its own, because the static belongs to the template's
    // instantiation. The key is the item's address, so a record has to go when its item does, or a
    // later item at the same address would inherit it.
    static std::unordered_map<const DialogItem*, std::unique_ptr<Record>> table;
    return table;
}

// Null for an item that has no record, either because none was made or because it has been freed.
template <class Record>
Record* Find(const DialogItem* item) {
    auto& table = Table<Record>();
    const auto at = table.find(item);
    return at != table.end() ? at->second.get() : nullptr;
}

template <class Record>
void Allocate(const DialogItem* item, const char* function) {
    std::unique_ptr<Record> record(new (std::nothrow) Record());
    if (record == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, function);
    }
    // A record the item already had is destroyed and replaced by a fresh one, so pointers to the
    // old one end here.
    Table<Record>()[item] = std::move(record);
}

template <class Record>
void Free(const DialogItem* item) {
    Table<Record>().erase(item);
}

DialogSystem* SystemOf(const DialogItem* item) {
    return item != nullptr ? item->GetDialogSystem() : nullptr;
}

std::int32_t NowMs() {
    Client* client = GetClient();
    return client != nullptr ? client->NowMs() : 0;
}

// Ids are resolved anew at each use instead of keeping pointers, since an entity may vanish
// between two messages; users test the result for null.
Item* ItemOf(std::int32_t id) {
    return AsItem(FindEntity(id));
}

float AmountOf(const Entity& entity) {
    return entity.GetParam(param_id::kAmount);
}

Robot* PlayerRobot() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetPlayerRobot() : nullptr;
}

// ----- showing an item

struct Decorations {
    DialogItem* greyOut = nullptr;
    DialogItem* backdrop = nullptr;
    DialogItem* count = nullptr;
    DialogItem* marker = nullptr;
    // Whether the count and the marker are part of the slot at all.
    bool hasCount = false;
    bool hasMarker = false;
};

// Takes the decorations by position among the slot's children. A slot with three children has a
// grey-out, a backdrop and a count but no marker, so hasCount is true and hasMarker false. The
// order of children in the layout therefore matters.
Decorations ChildDecorations(DialogItem* slot) {
    Decorations found;
    DialogSystem* system = SystemOf(slot);
    if (system == nullptr) {
        return found;
    }
    std::vector<DialogItem*> children;
    system->GetChildren(slot->Id, children);
    const auto child = [&children](std::size_t index) { return index < children.size() ? children[index] : nullptr; };
    found.greyOut = child(kGreyOutChild);
    found.backdrop = child(kBackdropChild);
    found.count = child(kCountChild);
    found.marker = child(kMarkerChild);
    found.hasCount = children.size() > kCountChild;
    found.hasMarker = children.size() > kMarkerChild;
    return found;
}

// The decorations of a group slot: named after the slot in the "SlotGroup"
// child of its parent's parent.
Decorations GroupDecorations(DialogItem* slot) {
    Decorations found;
    DialogItem* parent = slot->GetParent();
    DialogItem* grandParent = parent != nullptr ? parent->GetParent() : nullptr;
    DialogItem* group = grandParent != nullptr ? grandParent->FindChild("SlotGroup") : nullptr;
    if (group == nullptr) {
        return found;
    }
    // A slot named "A" gets SlotMove_A, TextBack_A, Text_A and Highlight_A, so renaming a slot in
    // the layout means renaming these four as well.
    const std::string& name = slot->GetName();
    found.greyOut = group->FindChild("SlotMove_" + name);
    found.backdrop = group->FindChild("TextBack_" + name);
    found.count = group->FindChild("Text_" + name);
    found.marker = group->FindChild("Highlight_" + name);
    found.hasCount = true;
    found.hasMarker = true;
    return found;
}

// Only an installed place can be closed: there the owner is the robot and the index its slot. If
// the owner is not found as a robot, the slot counts as open.
bool IsDisabledExtraSlot(const SlotItemState& state) {
    if (state.placeKind != DlgWrk::slot_place::kInstalled) {
        return false;
    }
    const Robot* robot = AsRobot(FindEntity(state.owner));
    return robot != nullptr && !robot->IsSlotEnabled(state.index);
}

// An item that the player's robot cannot install, or a closed extra slot.
bool ShowsMarker(const SlotItemState& state) {
    if (IsDisabledExtraSlot(state)) {
        return true;
    }
    // An empty slot, or having no player robot, gives no marker here; a closed slot was answered
    // above and is marked even when empty.
    Item* item = ItemOf(state.item);
    Robot* robot = PlayerRobot();
    return item != nullptr && robot != nullptr && !CanInstallItem(*robot, *item);
}

// Redraws the slot from its state without changing that state, so it can be called after any
// event. An item id that finds no entity counts as amount 0, which hides the number and its
// backdrop.
void ShowSlot(DialogItem* slot, const SlotItemState& state, const Decorations& decorations) {
    ShowItemIcon(slot, state.item);
    const Entity* item = FindEntity(state.item);
    if (decorations.hasCount) {
        // The amount is a float and is cut to a whole number: 1.9 becomes 1 and shows no number,
        // 5.0 shows "5". The text is rewritten only when it is to be visible.
        const auto amount = item != nullptr ? static_cast<std::int32_t>(AmountOf(*item)) : 0;
        const bool shown = amount >= kShownAmount;
        if (shown && decorations.count != nullptr && decorations.count->AsText() != nullptr) {
            decorations.count->AsText()->SetTextFormat("%d", amount);
            decorations.count->AsText()->RebuildText(true);
        }
        SetItemVisible(decorations.count, shown);
        SetItemVisible(decorations.backdrop, shown);
    }
    if (decorations.hasMarker) {
        SetItemVisible(decorations.marker, ShowsMarker(state));
    }
}

// Sets which item the slot shows and watches. The observer is made for the slot's id, so the
// entity's later changes come back to the slot as ObservedEvent messages and end up in
// SlotObserved.
void ShowItemOnSlot(DialogItem* slot, SlotItemState& state, std::int32_t id, const Decorations& decorations) {
    Entity* entity = FindEntity(id);
    if (entity != nullptr) {
        // Showing the same item again keeps the observer and merely redraws; a new one is made for
        // another id or when the old one has gone.
        if (state.item != id || state.observer == nullptr) {
            state.item = id;
            state.observer = std::make_unique<ObserverDialog>(entity, slot->Id, SystemOf(slot));
        }
    } else {
        // An unknown id empties the slot, and the old observer goes too, so the former item no
        // longer reports here.
        state.item = 0;
        state.observer.reset();
    }
    ShowSlot(slot, state, decorations);
}

// ----- the slot answers

std::int32_t AnswerDropPlace(const SlotItemState& state, SlotPlace& place) {
    // Answers where an item dropped on this slot would go. An empty slot of any kind names its own
    // place; an occupied one answers only if it belongs to one of the two list kinds, and 0
    // otherwise.
    const bool empty = FindEntity(state.item) == nullptr;
    if (!empty && state.placeKind != DlgWrk::slot_place::kList &&
        state.placeKind != DlgWrk::slot_place::kStackingList) {
        return 0;
    }
    place.owner = state.owner;
    place.kind = state.placeKind;
    place.index = state.index;
    if (!empty) {
        // The caller has put the carried item into place.item beforehand. On an occupied list slot
        // with index 4, an item that IsSameAs the shown one gets index 4, and a different one gets
        // -1, meaning no particular position.
        const Item* dropped = ItemOf(place.item);
        const Item* shown = ItemOf(state.item);
        place.index = dropped != nullptr && shown != nullptr && dropped->IsSameAs(*shown) ? state.index : -1;
    }
    return kWorkHandled;
}

std::int32_t GreyOut(DialogItem* slot, const SlotItemState& state, const DragState& drag,
                     const Decorations& decorations) {
    // The slot stays as it is when the carried item no longer exists, when the slot would accept
    // it, or when it is a closed slot, which ShowsMarker already marks.
    if (FindEntity(drag.item) == nullptr || SlotAcceptsItem(state, drag.item) || IsDisabledExtraSlot(state)) {
        return kWorkHandled;
    }
    if (decorations.greyOut != nullptr) {
        decorations.greyOut->Restore();
        decorations.greyOut->Flags |= DialogItemFlag::Visible | DialogItemFlag::Enabled;
    }
    // This is the flag that kMayDrop tests, so clearing it is what refuses the drop; the overlay
    // only shows it.
    slot->Flags &= ~DialogItemFlag::Enabled;
    return 0;
}

// Works on every slot, greyed or not: it hides the overlay, enables the slot and redraws it.
std::int32_t Ungrey(DialogItem* slot, const SlotItemState& state, const Decorations& decorations) {
    if (decorations.greyOut != nullptr) {
        decorations.greyOut->Flags &= ~(DialogItemFlag::Visible | DialogItemFlag::Enabled);
    }
    slot->Flags |= DialogItemFlag::Enabled;
    ShowSlot(slot, state, decorations);
    return kWorkHandled;
}

std::int32_t SlotCommand(DialogItem* slot, SlotItemState& state, std::intptr_t code, std::intptr_t param2,
                         const Decorations& decorations) {
    switch (code) {
    case inventory_command::kMayDrop: {
        // A greyed slot takes no drop, not even through its grey-out child.
        const auto* query = reinterpret_cast<const DropQuery*>(param2);
        // The answer is exactly 1 or 0, because Drop compares it with 1. The slot the item came
        // from refuses it, so letting go over the source ends the drag without a move.
        return query != nullptr && query->sourceSlotId != slot->Id && slot->HasFlag(DialogItemFlag::Enabled) ? 1 : 0;
    }
    case inventory_command::kSourcePlace: {
        auto* place = reinterpret_cast<SlotPlace*>(param2);
        // Leaves place->item alone; DropMove has filled it before asking.
        if (place != nullptr) {
            place->owner = state.owner;
            place->kind = state.placeKind;
            place->index = state.index;
        }
        return kWorkHandled;
    }
    case inventory_command::kDropPlace: {
        auto* place = reinterpret_cast<SlotPlace*>(param2);
        return place != nullptr ? AnswerDropPlace(state, *place) : 0;
    }
    case inventory_command::kMayDrag:
        return 1;
    case inventory_command::kDraggedItem:
        // A slot of the override kind may show an item but answers 0, the value of an empty slot,
        // so the drag carries nothing from it.
        return state.placeKind == DlgWrk::slot_place::kOverride ? 0 : state.item;
    case inventory_command::kShowItem:
        ShowItemOnSlot(slot, state, static_cast<std::int32_t>(param2), decorations);
        return kWorkHandled;
    case inventory_command::kGreyOut: {
        const auto* drag = reinterpret_cast<const DragState*>(param2);
        return drag != nullptr ? GreyOut(slot, state, *drag, decorations) : kWorkHandled;
    }
    case inventory_command::kUngrey:
        return Ungrey(slot, state, decorations);
    default:
        return DialogImage::DefaultWorker(slot, DialogMessage::Command, code, param2);
    }
}

std::int32_t SlotObserved(DialogItem* slot, SlotItemState& state, std::intptr_t event, std::intptr_t param2,
                          const Decorations& decorations) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    switch (event) {
    case kEventDestroyed:
        // The watched entity is going away: the observer and the id are dropped before the redraw,
        // so that ShowSlot draws an empty slot instead of looking the item up again.
        state.observer.reset();
        state.item = 0;
        ShowSlot(slot, state, decorations);
        return kWorkHandled;
    case kEventParamsChanged:
        // For this event the object field is read as a mask of the changed parameters. The printed
        // count comes from the amount, so other changes need no redraw.
        if (record != nullptr && (record->object & param_id::kAmount) != 0) {
            ShowSlot(slot, state, decorations);
        }
        return kWorkHandled;
    case kEventSlotChanged:
        ShowSlot(slot, state, decorations);
        return DialogImage::DefaultWorker(slot, DialogMessage::ObservedEvent, event, param2);
    case kEventChildDetached:
    case kEventChildAttached:
        ShowSlot(slot, state, decorations);
        return kWorkHandled;
    default:
        return DialogImage::DefaultWorker(slot, DialogMessage::ObservedEvent, event, param2);
    }
}

std::int32_t SlotToolTip(const SlotItemState& state, std::intptr_t param1) {
    return DlgWrk::DescribeItem(ItemOf(state.item), param1);
}

using DecorationsOf = Decorations (*)(DialogItem* slot);

// The common worker of both slot kinds, which differ only in how decorationsOf finds the
// decorations. The record made on Create carries the slot's state between messages; an item
// without one gets plain image behaviour.
std::int32_t SlotWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2,
                        DecorationsOf decorationsOf, const char* function) {
    if (message == DialogMessage::Create) {
        // Made before the default worker runs, so the record is already there for whatever
        // creation sets off.
        Allocate<SlotItemState>(item, function);
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    SlotItemState* state = Find<SlotItemState>(item);
    // Erasing a record that does not exist does nothing, so both cases can share this path. After
    // it, state must not be used.
    if (message == DialogMessage::Destroy || state == nullptr) {
        Free<SlotItemState>(item);
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        // The decorations are looked up for each message instead of being stored, so no pointer to
        // a child item outlives the message.
        ShowSlot(item, *state, decorationsOf(item));
        return kWorkHandled;
    case DialogMessage::Command:
        return SlotCommand(item, *state, param1, param2, decorationsOf(item));
    case DialogMessage::ObservedEvent:
        return SlotObserved(item, *state, param1, param2, decorationsOf(item));
    case DialogMessage::ToolTipsRequest:
        return SlotToolTip(*state, param1);
    default:
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
}

// ----- the drag image

void CentreOnCursor(DialogItem* image) {
    DialogSystem* system = SystemOf(image);
    if (system == nullptr) {
        return;
    }
    // Move takes a distance, not a position. With the cursor at 100, a width of 40 and the image
    // at 50, x is 80 and the image moves by 30.
    const auto x = static_cast<std::int32_t>(system->logicalX) - image->W / 2;
    const auto y = static_cast<std::int32_t>(system->logicalY) - image->H / 2;
    image->Move(x - image->X, y - image->Y, false);
}

std::int32_t StartDrag(DialogItem* image, DragState& drag, std::int32_t sourceId) {
    DialogSystem* system = SystemOf(image);
    DialogItem* source = system != nullptr ? system->FindItem(sourceId) : nullptr;
    if (source == nullptr) {
        return 0;
    }
    image->Restore();
    image->Flags |= DialogItemFlag::Visible | DialogItemFlag::Enabled;
    // The size has to be copied before CentreOnCursor, which halves it to find the corner.
    image->W = source->W;
    image->H = source->H;
    if (image->AsImage() != nullptr && source->AsImage() != nullptr) {
        image->AsImage()->CopyShader(*source->AsImage());
    }
    CentreOnCursor(image);
    // The slot itself says what it gives away, so an empty or override slot yields 0. The outline
    // is applied after the shader copy because it works on the sprite the image has by then.
    drag.item = system->CallWorker(sourceId, DialogMessage::Command, inventory_command::kDraggedItem, 0);
    DecorateItemIcon(image, drag.item);
    drag.sourceSlotId = sourceId;
    drag.reserved = 0;
    drag.startMs = NowMs();
    // The capture is taken only if nobody holds it; Drop gives it back under the matching
    // condition.
    if (system->GetCaptureId() == 0) {
        system->SetCaptureId(image->Id);
    }
    // The parent receives the address of this image's own record, which is valid only until the
    // image is destroyed or created anew.
    system->CallWorker(image->ParentId, DialogMessage::Command, inventory_command::kDragStartedHere,
                       reinterpret_cast<std::intptr_t>(&drag));
    system->CallWorker(image->ParentId, DialogMessage::ChildNotify, DialogMessage::MouseLeave, image->Id);
    return kWorkHandled;
}

// Sends nothing itself: it hands the item and both places to the "ItemsAmount" dialog. The drop
// flag is true for throwing away, in which case both places are empty defaults.
void OpenAmountPicker(DialogSystem& system, const DragState& drag, const SlotPlace& from, const SlotPlace& to,
                      bool drop) {
    DlgWrk::MenuItemsAmountData data;
    data.item = drag.item;
    data.source = {from.kind, from.index, 0, from.owner};
    data.target = {to.kind, to.index, 0, to.owner};
    data.maximum = 0;
    data.drop = drop;
    system.OpenDialogWith("ItemsAmount", data);
}

// The casts narrow the values: an index of -1, AnswerDropPlace's "no particular position", becomes
// 65535 in the 16-bit field.
ItemSlot SlotOf(const SlotPlace& place) {
    ItemSlot slot;
    slot.holderId = place.owner;
    slot.kind = static_cast<std::uint8_t>(place.kind);
    slot.index = static_cast<std::uint16_t>(place.index);
    return slot;
}

void RefreshInventoryMenus() {
    if (Client* client = GetClient()) {
        client->GetInterface().RefreshInventoryMenus();
    }
}

// Moves the carried item to `to`; false when the item is gone.
bool DropMove(DialogSystem& system, const DragState& drag, const SlotPlace& to) {
    const Entity* item = FindEntity(drag.item);
    if (item == nullptr) {
        return false;
    }
    SlotPlace from;
    from.item = drag.item;
    // The source slot fills in owner, kind and index. If it does not answer, from keeps its
    // defaults apart from the item.
    system.CallWorker(drag.sourceSlotId, DialogMessage::Command, inventory_command::kSourcePlace,
                      reinterpret_cast<std::intptr_t>(&from));
    // A single piece is sent at once with count 1; an amount of 5 opens the picker instead. True
    // therefore also covers a move that still waits for the player's choice of amount.
    if (AmountOf(*item) < kShownAmount) {
        if (Client* client = GetClient()) {
            client->SendReplaceItem(SlotOf(from), SlotOf(to), drag.item, 1);
        }
    } else {
        OpenAmountPicker(system, drag, from, to, false);
    }
    return true;
}

// Throws the carried item away; false when it may not be.
bool DropAway(DialogSystem& system, const DragState& drag) {
    const Entity* item = FindEntity(drag.item);
    const EntityPrototype* prototype = item != nullptr ? item->GetPrototype() : nullptr;
    // An item without a prototype has no keep flag to test and may be thrown away.
    if (item == nullptr || (prototype != nullptr && prototype->HasFlag(kKeepFlag))) {
        return false;
    }
    if (AmountOf(*item) < kShownAmount) {
        if (Client* client = GetClient()) {
            client->SendDropItem(drag.item, 1);
        }
    } else {
        OpenAmountPicker(system, drag, SlotPlace{}, SlotPlace{}, true);
    }
    return true;
}

void TellDragOver(DialogSystem& system, const DialogItem* image, bool dropped) {
    system.CallWorker(image->ParentId, DialogMessage::Command, inventory_command::kDragOver, dropped ? 1 : 0);
}

// Ends a drag: it finds the item under the cursor, asks it whether and where it takes the drop,
// carries out the answer and tells the parent how it went. The capture and the mouse-enter notice
// are settled at the end for every outcome.
std::int32_t Drop(DialogItem* image, DragState& drag) {
    DialogSystem* system = SystemOf(image);
    if (system == nullptr) {
        return 0;
    }
    // The image is centred on the cursor, so it is hidden before the search for what lies beneath
    // it.
    image->Flags &= ~(DialogItemFlag::Visible | DialogItemFlag::Enabled);
    DialogItem* target = system->FindItemAtCursor();
    DropQuery query{drag.item, drag.sourceSlotId, target != nullptr ? target->Id : 0, 0};
    const bool mayDrop =
        target != nullptr && system->CallWorker(target->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                                reinterpret_cast<std::intptr_t>(&query)) == 1;
    if (!mayDrop) {
        TellDragOver(*system, image, false);
    } else {
        // Goes out with the carried item and index -1; the target overwrites the rest with its own
        // place, and its return value decides between moving, throwing away and doing nothing.
        SlotPlace place{0, 0, -1, drag.item};
        const std::int32_t answer = system->CallWorker(
            target->Id, DialogMessage::Command, inventory_command::kDropPlace, reinterpret_cast<std::intptr_t>(&place));
        if (answer == drop_answer::kMove) {
            const bool moved = DropMove(*system, drag, place);
            TellDragOver(*system, image, moved);
            if (!moved) {
                RefreshInventoryMenus();
            }
        } else if (answer == drop_answer::kThrowAway) {
            const bool thrown = DropAway(*system, drag);
            TellDragOver(*system, image, thrown);
            if (thrown) {
                RefreshInventoryMenus();
            }
        } else {
            TellDragOver(*system, image, false);
        }
    }
    drag.startMs = 0;
    // Releases the capture only if this image holds it, since StartDrag leaves another holder's
    // capture in place.
    if (system->GetCaptureId() == image->Id) {
        system->SetCaptureId(0);
    }
    // Searched again instead of reusing target, because the calls above may have opened the amount
    // picker or changed the menus.
    DialogItem* under = system->FindItemAtCursor();
    system->CallWorker(image->ParentId, DialogMessage::ChildNotify, DialogMessage::MouseEnter,
                       under != nullptr ? under->Id : 0);
    return kWorkHandled;
}

} // namespace

DlgWrk::SlotItemState* FindSlotItemState(const DialogItem* slot) {
    return Find<SlotItemState>(slot);
}

// Gives other slot functions the same kind of record that SlotWorker makes. An earlier state of
// the slot is replaced, and the reference holds until the state is deleted or created again.
DlgWrk::SlotItemState& CreateSlotItemState(const DialogItem* slot, const char* function) {
    Allocate<SlotItemState>(slot, function);
    return *Find<SlotItemState>(slot);
}

void DeleteSlotItemState(const DialogItem* slot) {
    Free<SlotItemState>(slot);
}

const DlgWrk::DragState* FindDragState(const DialogItem* dragImage) {
    return Find<DragState>(dragImage);
}

void ShowEntityIcon(DialogItem* image, std::int32_t entityId) {
    ShowShaderIcon(image, GetEntityIconIndex(entityId));
}

void ShowShaderIcon(DialogItem* image, std::int32_t icon) {
    DialogImage* picture = image != nullptr ? image->AsImage() : nullptr;
    if (picture == nullptr) {
        return;
    }
    Client* client = GetClient();
    // An icon number of 0 or less, no client, or an entry without a name all lead to the same
    // result: the image's shader is cleared, so no earlier icon stays visible.
    const ResourceListEntry* entry =
        icon > 0 && client != nullptr ? client->GetResourceLists().shaders.GetEntry(icon) : nullptr;
    if (entry == nullptr || entry->name.empty()) {
        picture->SetShader(0);
        return;
    }
    const std::vector<ShaderRecord> records{ShaderRecord{entry->name, entry->element}};
    picture->SetShader(1, &records);
}

void DecorateItemIcon(DialogItem* image, std::int32_t entityId) {
    DialogImage* picture = image != nullptr ? image->AsImage() : nullptr;
    Item* item = ItemOf(entityId);
    // Without a frame there is no picture to outline, as after ShowShaderIcon has cleared the
    // shader.
    if (picture == nullptr || item == nullptr || picture->GetSprite().GetFrameCount() == 0) {
        return;
    }
    picture->GetSprite().ApplyItemOutline(item);
    picture->GetSprite().ApplyDesignOverlay(item->GetPrototype());
}

void ShowItemIcon(DialogItem* image, std::int32_t entityId) {
    // The order matters: the first call sets the sprite's picture and the second adds the item's
    // outline and design overlay to it.
    ShowEntityIcon(image, entityId);
    DecorateItemIcon(image, entityId);
}

std::int32_t Image_SlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return SlotWorker(item, message, param1, param2, &ChildDecorations, "Image_SlotItem");
}

std::int32_t Image_SlotItemGroup(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return SlotWorker(item, message, param1, param2, &GroupDecorations, "Image_SlotItemGroup");
}

std::int32_t Image_SlotRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr) {
        return kWorkNotHandled;
    }
    if (message == DialogMessage::Refresh) {
        // UserData holds the id of the robot to show; whoever sets it has to send Refresh for the
        // icon to follow.
        const Robot* robot = AsRobot(FindEntity(item->UserData));
        Client* client = GetClient();
        const bool worldLoaded =
            client != nullptr && client->worldManager != nullptr && client->worldManager->GetCurrentWorld() != nullptr;
        // Without a loaded world, or when the id is no robot, 0 is passed on in place of the id.
        ShowEntityIcon(item, robot != nullptr && worldLoaded ? item->UserData : 0);
        return kWorkHandled;
    }
    if (message == DialogMessage::RobotToolTipsRequest) {
        // The answer goes into the caller's structure, whose address comes in param1; the return
        // value only says that the message was handled.
        if (auto* request = reinterpret_cast<RobotToolTipRequest*>(param1)) {
            request->entityId = item->UserData;
        }
        return kWorkHandled;
    }
    return DialogImage::DefaultWorker(item, message, param1, param2);
}

// Carries one drag at a time in its DragState: kStartDrag with the source slot's id in param2
// fills it, mouse moves keep the image under the cursor, and releasing the left button runs Drop.
// The record lives from Create to Destroy, as a slot's does.
std::int32_t Image_DragItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        Allocate<DragState>(item, "Image_DragItem");
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    DragState* drag = Find<DragState>(item);
    if (message == DialogMessage::Destroy || drag == nullptr) {
        Free<DragState>(item);
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Command:
        if (param1 == inventory_command::kStartDrag) {
            return StartDrag(item, *drag, static_cast<std::int32_t>(param2));
        }
        break;
    case DialogMessage::MouseMove:
        CentreOnCursor(item);
        return kWorkHandled;
    case DialogMessage::LeftUp:
        return Drop(item, *drag);
    default:
        break;
    }
    return DialogImage::DefaultWorker(item, message, param1, param2);
}
