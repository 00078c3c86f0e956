#pragma once

#include "classes/client/command_game.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The table of context commands: per group a map from name to command and
// the list of the group's commands in registration order, which the menus
// ask in that order. One instance, filled once before the first scene;
// the commands live as long as the program. Main thread only.
class CommandsManager {
public:
    static constexpr std::int32_t kGameGroup = CommandGame::kGameGroup;
    static constexpr std::int32_t kChatGroup = CommandGame::kChatGroup;

    // Makes the manager and its commands; a second call finds them made.
    static void RegisterCommands();
    // The manager; null before RegisterCommands.
    static CommandsManager* Get();

    // Runs the command of that name (exact bytes) in that group; nothing
    // for a name the group does not have.
    static void Execute(const std::string& name, std::int32_t group);

    // Nothing for no command. A later command of the same name and group
    // takes the name; every command stays in its group's list.
    void AddCommand(std::unique_ptr<CommandGame> command);
    // The group's commands in registration order; empty for a group with
    // none.
    const std::vector<CommandGame*>& GetCommands(std::int32_t group) const;
    // The group's command of that name; null for none.
    CommandGame* Find(const std::string& name, std::int32_t group) const;

private:
    struct Group {
        std::unordered_map<std::string, CommandGame*> byName;
        std::vector<CommandGame*> list;
    };

    std::vector<std::unique_ptr<CommandGame>> commands_;
    std::map<std::int32_t, Group> groups_;
};
