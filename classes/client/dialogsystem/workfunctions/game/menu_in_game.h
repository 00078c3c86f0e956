#pragma once

// The small in-game menu (dialog "InGame"): while the interface is hidden
// it offers to show it again instead of the options.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Menu_InGame(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterInGameWorkFunctions(DialogSystem& system);
