#pragma once

// The dialog "ItemsAmount": asks how much of a stack to move, throw away or
// hand to the caller. Its opener hands a DlgWrk::MenuItemsAmountData with
// DialogSystem::OpenDialogWith (copied at Create); OK calls the record's result function when it has one, else it
// sends the drop (207) or the move (218) itself.

#include <cstdint>

class DialogItem;

// An amount from a float (a stack's amount, a design's uses, the slider's
// share of the maximum; the server's numbers): truncated and held to
// 0..INT32_MAX, 0 for not-a-number.
std::int32_t WholeItemsAmount(double value);

std::int32_t Menu_ItemsAmount(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
