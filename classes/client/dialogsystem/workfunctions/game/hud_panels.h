#pragma once

#include <cstdint>

class Robot;

// What the game screen asks of its panels and of the parameter windows,
// which come with their own work: until each lands here these do nothing.
// Section index: minimap; action button; weapon panels and ammunition
// selector; interface notices; parameter windows. (The chat line and the
// invitations are hud_chat.h and hud_invitations.h.)

// --- Minimap ---
// The picture's set-up when the game screen is made.
void SetUpMinimapPicture();
// The compass and the picture, once a frame.
void UpdateMinimapPicture();

// --- Action button ---
// Chooses the action now offered for the player's robot (null: none).
void SelectHudAction(Robot* robot);
void PerformHudAction();
// The text and image of the current action; hovered shows the first image.
void RefreshHudAction(bool hovered);

// --- Weapon panels and ammunition selector ---
void UpdateWeaponPanels(Robot* robot);
// Opens the selector of a robot slot, or steps it when it is open.
void StepAmmunitionSelector(std::int32_t slot);
// Sends the choice of the open selector.
void ApplyAmmunitionSelector();

// --- Interface notices ---
// The robot-death window of the interface.
void ShowRobotDeath();
// Whether the interface asks for the chat-history warning.
bool HistoryWarningPending();

// --- Parameter windows (menu_params_hero.cpp, menu_params_robot.cpp) ---
// The robot window slides out and hands over to the hero window.
void SlideParamsRobotToHero();
void ToggleParamsHero();
void SwitchParamsHeroToRobot();
void ToggleParamsRobot();
