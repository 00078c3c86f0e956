#pragma once

// The dialog "InvInst": the robot's installed equipment, one slot per robot slot (extra slots only where the robot's
// prototype enables them). What the window does not handle goes to Menu_Inventory.

#include <cstdint>

class DialogItem;

std::int32_t Menu_InvInst(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
