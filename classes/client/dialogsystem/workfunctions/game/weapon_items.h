#pragma once

// The game screen's two weapon slots: an item (Param1 0 or 1) whose first
// child image shows the icon of the weapon in the player's robot's slot 8 or
// 9, follows the robot through an observer, answers the weapon's
// description as tooltip and fires the weapon's key when clicked; and that
// image, which hands its tooltip to the slot.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Item_Weapon(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Item_WeaponImg(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Whether a weapon slot item watches the player's robot now (tests).
bool WeaponItemObserves(const DialogItem* item);

// Puts both functions into the registry.
void RegisterWeaponItemWorkFunctions(DialogSystem& system);
