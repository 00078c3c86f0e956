#pragma once

// The robot storehouse of a location (dialog "LocRobotStoreHouse"): the
// hero's stored robots one at a time, with their statistics and a turning
// model; the hero takes the one shown (217) or sells it through
// "RobotSellConfirm".

#include <cstdint>

class DialogItem;

std::int32_t Menu_StoreRobotsHouse(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
