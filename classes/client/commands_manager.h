#pragma once

#include <cstdint>
#include <string>

// The game's and the chat's console commands. The interface issues fill the
// table; registering is already called where the game starts.
class CommandsManager {
public:
    static constexpr std::int32_t kGameGroup = 1;
    static constexpr std::int32_t kChatGroup = 2;

    static void RegisterCommands();
    // Runs the command of that name in that group; nothing for a name the
    // group does not have (the table is empty until its commands land).
    static void Execute(const std::string& name, std::int32_t group);
};
