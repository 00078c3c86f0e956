#pragma once

// The item storehouse of a location (dialog "LocStoreHouse"): the hero's
// stored items, page by page; storing and taking out are drags between it
// and the cargo, which Menu_Inventory carries out. A location whose
// building flags carry 0x8000 keeps a storehouse of its own; any other
// shows the common one.

#include <cstdint>

class DialogItem;

std::int32_t Menu_StoreHouse(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
