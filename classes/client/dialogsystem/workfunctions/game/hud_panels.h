#pragma once

#include <cstdint>

class Robot;

// What the game screen asks of its panels and of the parameter windows,
// which come with their own work: until each lands here these do nothing.
// Section index: action button; weapon panels and ammunition selector;
// interface notices; parameter windows. (The chat line, the invitations and
// the minimap are hud_chat.h, hud_invitations.h and hud_minimap.h.)

// --- Interface notices ---
// Whether the interface asks for the chat-history warning.
bool HistoryWarningPending();

// --- Parameter windows ---
// The robot window slides out and hands over to the hero window.
void SlideParamsRobotToHero();
void ToggleParamsHero();
void SwitchParamsHeroToRobot();
void ToggleParamsRobot();
