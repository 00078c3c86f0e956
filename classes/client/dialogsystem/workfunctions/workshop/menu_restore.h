#pragma once

// The restore window (dialog "Restore"), which the game screen's action
// button opens while the player has selected a destroyed robot near their
// own: it lists what bringing that robot back costs (components, money,
// regls, engineering), from the group prototype its robot prototype names,
// and its "Restore" button asks the server to do it (request 212, kind 6).
// It closes itself once the selection no longer is such a robot. Its state
// is DlgWrk::MenuDataRestoreMain.

#include <cstdint>

class DialogItem;
class DialogSystem;
class Entity;
class Robot;

inline constexpr const char* kRestoreDialog = "Restore";
// Robots this far from the player's robot (ground plane) or farther are out
// of reach.
inline constexpr float kRestoreReach = 330.0f;
// The request 212 kind that restores a robot.
inline constexpr std::uint8_t kRepairKindRestore = 6;

// The selected entity when it is a destroyed robot that can be restored
// within reach of the player's robot; null otherwise.
Robot* RestoreTarget(Entity* ownRobot, Entity* selected);

std::int32_t Menu_Restore(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterRestoreWorkFunctions(DialogSystem& system);
