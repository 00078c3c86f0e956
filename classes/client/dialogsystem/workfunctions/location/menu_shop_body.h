#pragma once

// The robot shop of a location (dialog "LocShopBody"): the robots of the
// location's robot-shop building one at a time, with their statistics, a
// turning model and their prices; the buy button asks "RobotBuyConfirm".

#include <cstdint>

class DialogItem;

std::int32_t Menu_ShopBody(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
