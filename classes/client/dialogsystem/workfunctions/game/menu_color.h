#pragma once

// The robot colour window ("Color"): the player drops decal items of the
// inventory onto it, tints, places, turns and sizes each decal on the
// robot's 256 x 256 picture, previews the result on the turning robot and
// sends the whole list to the server with "Color". The list comes back
// through the robot's update, which the window watches.

#include "classes/client/dialogsystem/workfunctions/game/color_menu_decals.h"

#include <cstdint>
#include <vector>

class DialogItem;
class DialogSystem;

namespace color_menu {

// The window's working list and its selected entry (-1 none); they stay
// after the window closes until it opens again.
const std::vector<ColorMenuEntry>& Entries();
std::int32_t SelectedIndex();
// 5 and the "color_slots" of the item in the robot's slot 13.
std::int32_t SlotCount();
// Whether the preview turns by itself.
bool IsTurning();

} // namespace color_menu

std::int32_t Menu_Color(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Menu_ColorSlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterColorWorkFunctions(DialogSystem& system);
