#pragma once

// The work function that every item-grid window hands what it does not
// handle itself: the start of a drag from one of its slots, the drag
// notices between the open item windows (grey-out and back), a right click
// that uses an item or moves it between cargo, robot and container, and
// the repetition of a use while the right button stays down. Plus what the
// windows share to set themselves up.

#include "classes/client/dialogsystem/workfunctions/inventory_records.h"

#include "classes/client/dialogsystem/workfunctions/hud_state.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class DialogItem;
class DialogSystem;
class Entity;

std::int32_t Menu_Inventory(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The view state of a window root (its user record); null for a root
// without one. A window sets it at Create and clears it at Destroy.
DlgWrk::InventoryViewState* FindInventoryViewState(const DialogItem* root);
void SetInventoryViewState(const DialogItem* root, DlgWrk::InventoryViewState* state);

// The item windows that get the window's drag notices, by dialog name: the
// roots of those open now, in the order named; Relink takes them again.
void LinkInventoryWindows(DialogSystem& system, DlgWrk::InventoryViewState& state,
                          std::initializer_list<const char*> names);
void RelinkInventoryWindows(DialogSystem& system, DlgWrk::InventoryViewState& state);
// The button at `path` stops flashing (the cargo's buttons flash until the
// window they open has been seen); nothing when there is no such button.
void StopButtonFlashing(DialogSystem& system, const char* path);
// The children of `slotParent`, in order, become the window's slots.
void CollectSlotItems(DialogSystem& system, const DialogItem* slotParent, DlgWrk::InventoryViewState& state);

// The player's robot and hero (null when none).
Entity* PlayerRobotEntity();
Entity* PlayerHeroEntity();

// Small steps the windows share; each does nothing without its item.
void HookClick(DialogItem* button, std::function<void(DialogItem*)> onClick);
void SetButtonChecked(DialogItem* button, bool checked);
void SetItemText(DialogItem* text, const std::string& value);
// Hides an item and all it holds, or shows it again.
void SetShownAndEnabled(DialogItem* item, bool shown);
// The HUD's state (open flags, buttons) of the dialog system's game screen.
DlgWrk::HudState& HudOf(DialogSystem& system);

// Puts every inventory work function into the registry.
void RegisterInventoryWorkFunctions(DialogSystem& system);
