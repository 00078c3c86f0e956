#pragma once

// Two small menus that act on other robots. The entity context menu
// ("EntityOption", worker "Menu_EntityOption") is built at the cursor when
// it opens, one entry per game command that accepts the robot the player
// aims at; releasing the held button over an entry runs it, and any press
// or release inside closes the menu. The bot control menu (worker
// "Menu_ControlBot") sends each of its order buttons as "/action <Name>" to
// the bot it controls, and remembers, per hero and menu key, where the
// player dragged it for the rest of the run. Main thread only.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Menu_EntityOption(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Create takes the menu key as param1 and the addressee's server id as
// param2.
std::int32_t Menu_ControlBot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterContextMenuWorkFunctions(DialogSystem& system);
