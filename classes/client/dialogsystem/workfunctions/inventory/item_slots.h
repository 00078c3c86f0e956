#pragma once

// The pieces every item grid is built from: the slot images that show one
// item each (Image_SlotItem, Image_SlotItemGroup), the window's drag image
// that follows the cursor while an item is carried (Image_DragItem) and
// the robot image (Image_SlotRobot). They speak the drag protocol below
// over DialogMessage::Command; Menu_Inventory (menu_inventory.h) drives it.

#include "classes/client/dialogsystem/workfunctions/inventory_records.h"

#include <cstdint>

class DialogItem;
class DialogSystem;

// The request codes of the drag protocol (param1 of DialogMessage::Command).
namespace inventory_command {
inline constexpr std::intptr_t kStartDrag = 3;
inline constexpr std::intptr_t kMayDrop = 4;
inline constexpr std::intptr_t kDragOver = 5;
inline constexpr std::intptr_t kSourcePlace = 6;
inline constexpr std::intptr_t kDropPlace = 7;
inline constexpr std::intptr_t kDragStartedHere = 8;
inline constexpr std::intptr_t kDragStartedElsewhere = 9;
inline constexpr std::intptr_t kDragEnded = 10;
inline constexpr std::intptr_t kDragEndedElsewhere = 11;
inline constexpr std::intptr_t kMayDrag = 12;
inline constexpr std::intptr_t kDraggedItem = 13;
inline constexpr std::intptr_t kShowItem = 14;
inline constexpr std::intptr_t kAppendToList = 15;
inline constexpr std::intptr_t kGreyOut = 16;
inline constexpr std::intptr_t kUngrey = 17;
// A window asks the location screen to make way (InvInst's Create).
inline constexpr std::intptr_t kLocationMakeWay = 18;
} // namespace inventory_command

// Answers of kDropPlace.
namespace drop_answer {
inline constexpr std::int32_t kMove = 1;
inline constexpr std::int32_t kThrowAway = 2;
} // namespace drop_answer

std::int32_t Image_SlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Image_SlotItemGroup(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Image_SlotRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Image_DragItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The record of a live slot image; null for any other item.
DlgWrk::SlotItemState* FindSlotItemState(const DialogItem* slot);
// A slot image with a work function of its own (the repair window's) keeps
// the same record: made on its Create (a failed allocation is the fatal
// out-of-memory error, reported for `function`), deleted with its observer
// on its Destroy.
DlgWrk::SlotItemState& CreateSlotItemState(const DialogItem* slot, const char* function);
void DeleteSlotItemState(const DialogItem* slot);
// The drag image's record; null for any other item.
const DlgWrk::DragState* FindDragState(const DialogItem* dragImage);

// The icon of an entity's prototype shown in an image, from the client's
// icon list; 0 (or no client) clears the image.
void ShowEntityIcon(DialogItem* image, std::int32_t entityId);
// An item's icon as the item windows show it: the icon with the outline of
// the item's unique modifiers and, for a design, the picture of what it
// makes in front.
void ShowItemIcon(DialogItem* image, std::int32_t entityId);
// The outline and design overlay of an item on the picture an image shows;
// nothing for an entity that is no item or an image without a picture.
void DecorateItemIcon(DialogItem* image, std::int32_t entityId);
// Entry `icon` (from 1) of the client's picture list in an image; 0, an
// index outside or no client clears the image.
void ShowShaderIcon(DialogItem* image, std::int32_t icon);
