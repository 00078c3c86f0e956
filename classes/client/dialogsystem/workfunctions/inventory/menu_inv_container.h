#pragma once

// The dialog "InvContainer": the loot of the container attached to the player's robot, with "/pick all".
// What the window does not handle goes to Menu_Inventory.

#include <cstdint>

class DialogItem;

std::int32_t Menu_InvContainer(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
