#pragma once

// The robot parameters window (dialog "ParamsRobot"): the player's robot's
// model and case, its health, capacity, speed (with the nation's and the
// hero's speed bonuses), power, energy, armour and shield, each with the
// effects of its equipped items, and the button that opens the painting
// menu. Its state lives in DlgWrk::MenuDataParamsRobotMain.
// ToggleParamsRobot and SlideParamsRobotToHero are declared in
// hud_panels.h.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Menu_ParamsRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The painting button: queues the painting menu's commands when the robot's
// picture can be painted, else says in the robot's chat that it cannot.
void OpenPaintingRobot();

// Puts the window's work function into the registry.
void RegisterParamsRobotWorkFunctions(DialogSystem& system);
