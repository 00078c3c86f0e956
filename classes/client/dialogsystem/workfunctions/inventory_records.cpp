/*
 * Puts an item window's state back to its start, or only lets go of its observers and lists;
 * either way the name filter stays as it is.
 */
#include "classes/client/dialogsystem/workfunctions/inventory_records.h"

namespace DlgWrk {

void InventoryViewState::Reset() {
    dragSource = 0;
    page = 0;
    observers[0].reset();
    observers[1].reset();
    useItem = 0;
    nextUseMs = 0;
    useCellX = kNoCell;
    useCellY = kNoCell;
    linkedWindows.clear();
    linkedNames.clear();
    slotItems.clear();
}

void InventoryViewState::Release() {
    observers[0].reset();
    observers[1].reset();
    linkedWindows.clear();
    linkedNames.clear();
    slotItems.clear();
}

} // namespace DlgWrk
