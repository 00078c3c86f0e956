#pragma once

// The records that the item windows keep and exchange: the state of one
// item-grid window, the record of each slot image, the drag image's record,
// the places that a drop names and the amount picker's data. The windows
// themselves live in workfunctions/inventory/.

#include "classes/entities/observers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogItem;

namespace DlgWrk {

// Where a request takes an item from or puts it to: the layout of an item's
// own place fields.
struct MovePlace {
    std::int32_t kind = 0;
    std::int32_t index = -1;
    std::int32_t reserved = 0;
    std::int32_t owner = -1;
};

// The question of a drop (kMayDrop): the item, the slot it comes from and
// the item under the cursor.
struct DropQuery {
    std::int32_t item = 0;
    std::int32_t sourceSlotId = 0;
    std::int32_t targetId = 0;
    std::int32_t reserved = 0;
};

// The place a slot answers while a drop is worked out.
struct SlotPlace {
    std::int32_t owner = 0;
    std::int32_t kind = 0;
    // -1: any free place of the owner.
    std::int32_t index = -1;
    std::int32_t item = 0;
};

// The drag image's record.
struct DragState {
    std::int32_t item = 0;
    std::int32_t sourceSlotId = 0;
    std::int32_t reserved = 0;
    // The client clock at the start; 0 after the drop.
    std::int32_t startMs = 0;
};

// Which items a slot takes (SlotItemState::acceptRule).
namespace slot_accept {
inline constexpr std::int32_t kAny = 0;
inline constexpr std::int32_t kSameCategory = 1;
inline constexpr std::int32_t kNoneA = 2;
inline constexpr std::int32_t kNoneB = 4;
} // namespace slot_accept

// Place kinds of a slot.
namespace slot_place {
inline constexpr std::int32_t kList = 0;
inline constexpr std::int32_t kInstalled = 1;
inline constexpr std::int32_t kOverride = 2;
inline constexpr std::int32_t kStackingList = 3;
} // namespace slot_place

// The slot category that takes every item fit for a universal slot.
inline constexpr std::int32_t kUniversalCategory = 9;

// The record of one slot image.
struct SlotItemState {
    std::int32_t owner = 0;
    std::int32_t item = 0;
    std::int32_t acceptRule = slot_accept::kAny;
    std::int32_t category = kUniversalCategory;
    std::int32_t placeKind = slot_place::kList;
    std::int32_t index = -1;
    std::unique_ptr<ObserverDestroy> observer;
};

// The state of one item-grid window (cargo, installed equipment, container,
// shop, storehouse).
struct InventoryViewState {
    static constexpr std::int16_t kNoCell = -1;

    InventoryViewState() { Reset(); }
    // Everything back to the start: no drag, page 0, no observers, no
    // repeated use, both lists empty.
    void Reset();
    // Drops the observers and empties both lists.
    void Release();

    std::int32_t dragSource = 0;
    // Root ids of the item windows that get this one's drag notices, and
    // the dialog names they are taken from: the ids are taken again when a
    // drag starts, so that a window opened later (or this one, whose root is
    // not yet open while it is being created) gets the notices too.
    std::vector<std::int32_t> linkedWindows;
    std::vector<std::string> linkedNames;
    std::vector<DialogItem*> slotItems;
    std::unique_ptr<ObserverDestroy> observers[2];
    std::int32_t page = 0;
    std::string filter;
    std::u16string filterWide;
    // Repeated use by a held right button.
    std::int32_t useItem = 0;
    std::int32_t nextUseMs = 0;
    std::int16_t useCellX = kNoCell;
    std::int16_t useCellY = kNoCell;
};

// The amount picker's data (dialog "ItemsAmount"): the caller hands a
// record by pointer, the picker keeps its own copy.
struct MenuItemsAmountData {
    std::int32_t item = 0;
    MovePlace source;
    MovePlace target;
    // Not taken from the caller's record: the picker starts at 1.
    std::int32_t amount = 1;
    // 0: the stack's whole amount.
    std::int32_t maximum = 1;
    bool drop = false;
    // When set, OK calls it instead of sending a request.
    std::function<void(MenuItemsAmountData*)> result;
};

} // namespace DlgWrk
