#pragma once

// The location screen (dialog "Location"): it stands while the player's
// robot is inside a location and shows the location's name and salutation,
// the hero's money, the robots present, and one button per building that
// the location's building flags offer. A building button opens that
// building's window, at most one at a time; the building windows check their
// button while they are open (DlgWrk::MarkLocationBuilding). The screen
// closes itself and every building window when the player's robot leaves.
// Its state is DlgWrk::MenuDataLocationMain.

#include <cstdint>

class DialogItem;
class DialogSystem;
class Entity;

inline constexpr const char* kLocationScreenDialog = "Location";

std::int32_t Menu_Location(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Closes every building window, open or not.
void CloseBuildingMenus();
// Unchecks every checked building button (not the exchange button).
void ReleaseBuildingButtons();
// The first child of `entity`, in its list's order, that is a live location
// of the location kind `kind`; null when there is none.
Entity* FindBuildingByKind(Entity* entity, std::int32_t kind);

void RegisterLocationWorkFunctions(DialogSystem& system);
