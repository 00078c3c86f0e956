#pragma once

// The game's and the chat's console commands. The interface issues fill the
// table; registering is already called where the game starts.
class CommandsManager {
public:
    static void RegisterCommands();
};
