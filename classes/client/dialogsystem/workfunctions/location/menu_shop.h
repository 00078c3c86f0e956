#pragma once

// The item shop of a location (dialog "LocShop"): the goods of the
// location's shop building, by category and name, page by page; buying and
// selling are drags between it and the cargo, which Menu_Inventory carries
// out. Plus the registration of the shop and storehouse windows.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Menu_Shop(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The shops', the storehouses' and the robot confirmations' work functions.
void RegisterShopWorkFunctions(DialogSystem& system);
