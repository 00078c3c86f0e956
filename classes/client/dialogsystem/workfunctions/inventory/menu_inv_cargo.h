#pragma once

// The dialog "InvCargo": the robot's cargo hold, a page at a time, with its weight, a capacity bar and the buttons that
// open the installed-equipment and container windows. What the window does not handle goes to Menu_Inventory.

#include <cstdint>
#include <string>

class DialogItem;

// The weight line's two parts: the carried weight with its "/" and the
// capacity, each in thousands ("k") above 100000 (the carried weight only
// while the capacity is shown so); overloaded when carried exceeds it.
struct CargoWeightText {
    std::string carried;
    std::string capacity;
    bool overloaded = false;
};
CargoWeightText FormatCargoWeight(float carried, float capacity);

std::int32_t Menu_InvCargo(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
