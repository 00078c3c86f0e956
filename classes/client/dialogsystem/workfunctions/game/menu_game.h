#pragma once

// The game screen (dialog "Game"): each frame it brings the robot's bars,
// the level bar, the zone and information indicators, the weapon panels,
// the action button and the control toggles up to date; it turns clicks and
// keys into window toggles and requests, keeps the connection alive with a
// heartbeat and follows the player's hero, robot and world through
// observers. Its items and state live in the game-main record
// (DlgWrk::MenuDataGameMain::hud).

#include <cstdint>

class Client;
class DialogItem;
class DialogSystem;

std::int32_t Menu_Game(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Shows the localized text of a key over the world for a number of seconds
// (0 counts as one); it fades over the second half of its time.
void ShowTimedCaption(const char* textKey, std::int32_t seconds);
// The hero window opens: HeroParams checked, RobotParams unchecked and the
// robot window closed.
void CloseParamsRobot();
// The robot window opens: the mirror image.
void CloseParamsHero();

// The server spoke (message 146): the heartbeat's silence starts again.
void MenuGameHeartbeat(Client& client, std::int64_t worldTimeMs);
// A new quest: the Quests button flashes until the quest log opens; nothing
// while the game screen does not exist.
void MenuGameFlashQuests(Client& client);

// Puts the game screen's functions into the registry.
void RegisterGameWorkFunctions(DialogSystem& system);
