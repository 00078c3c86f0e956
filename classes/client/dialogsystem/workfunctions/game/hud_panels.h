#pragma once

#include <cstdint>

class Robot;

// What the game screen asks of its panels and of the parameter windows,
// which come with their own work: until each lands here these do nothing.
// Section index: chat line and invitations; minimap; action button; weapon
// panels and ammunition selector; parameter windows.

// --- Chat line and invitations ---
void FocusChatInput();
// Drops the invitations whose lifetime has run out (open invitations panel).
void ExpireInvitations();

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

// --- Parameter windows ---
void ToggleParamsHero();
void SwitchParamsHeroToRobot();
void ToggleParamsRobot();
