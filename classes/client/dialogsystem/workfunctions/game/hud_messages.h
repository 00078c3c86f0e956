#pragma once

// The game's modal windows: the message box that shows a notice or asks a
// server script's question (the NotifyMsg and QuestionMsg dialogs, worker
// "Menu_QuestionMsg"), the robot-death window that counts down to the
// respawn request ("RobotDeath", "Menu_RobotDeath") and the disconnect
// notice that ends the stay in the game ("Disconnect", "Menu_Disconnect").
// Main thread only.

#include <cstdint>

class DialogItem;
class DialogSystem;

// The message box: its opener hands the MessageBoxRequest (const) with
// DialogSystem::OpenDialogWith, read while the window is made; an opening
// without one (the console's) shows the layout's own texts and answers
// nothing. "Yes" answers a script question with 1, "No" with 0
// (request 219); Escape confirms a box that offers only "Yes".
std::int32_t Menu_QuestionMsg(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The robot-death window: shuts the item windows and the in-game menu, then
// shows the seconds left of a 10 to 20 second countdown on its "Ok" button;
// the end of the countdown or a click on "Ok", whichever comes first, asks
// the server for the respawn (request 214) once. The countdown follows the
// client's world clock and advances only while the window gets its updates.
std::int32_t Menu_RobotDeath(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
// An item of the robot-death window with no behaviour of its own.
std::int32_t Item_RobotDeath(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The disconnect notice: its opener hands the reason's text (a const
// std::string) with DialogSystem::OpenDialogWith, which its "Info" text
// shows (empty without one); the connection is closed and the interface
// leaves the game.
std::int32_t Menu_Disconnect(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterMessageWindowWorkFunctions(DialogSystem& system);
