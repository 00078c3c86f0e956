/*
 * Builds the one table of context commands and answers lookups in it. RegisterCommands makes the
 * single instance and hands it the game commands, the chat commands and one nation command in a
 * fixed order, and that order becomes the order of the group lists. A command brings its own group
 * and name; AddCommand files it under both, while one vector owns it. Execute looks a name up
 * through Find and does nothing when the manager or the name is missing.
 */
#include "classes/client/commands_manager.h"

#include "classes/client/chat_commands.h"
#include "classes/client/game_commands.h"
#include "classes/common/runtime_assert.h"

#include <new>

namespace {

constexpr const char* kSourceName = "classes\\client\\commands\\commandsmanager";
constexpr std::int32_t kSourceLine = 27;

// A function-local static, so the pointer starts out null on first use; RegisterCommands takes
// that null as the sign that nothing has been made yet.
std::unique_ptr<CommandsManager>& instance() {
    static std::unique_ptr<CommandsManager> manager;
    return manager;
}

// A command that cannot be allocated is left out.
template <typename Command, typename... Args>
void add(CommandsManager& manager, Args&&... args) {
    manager.AddCommand(std::unique_ptr<CommandGame>(new (std::nothrow) Command(std::forward<Args>(args)...)));
}

void addGameCommands(CommandsManager& manager) {
    add<game_unit_chat_private_message>(manager);
    add<game_unit_chat_reply>(manager);
    add<chat_trade>(manager);
    for (const AutoModeCommand::Mode& mode : AutoModeCommand::kModes) {
        if (mode.kind == AutoModeCommand::kCollect && mode.enable) {
            // The container and the collector stand between aim/fire and
            // the premium toggles.
            add<attach_container>(manager);
        }
        add<AutoModeCommand>(manager, mode);
    }
    add<stop_move>(manager);
    for (const ChangeWeaponCommand::Pair& pair : ChangeWeaponCommand::kPairs) {
        add<ChangeWeaponCommand>(manager, pair);
    }
    add<controls_panel_open>(manager);
    add<controls_panel_close>(manager);
    add<attack_to>(manager);
    add<move_to>(manager);
}

void addChatCommands(CommandsManager& manager) {
    add<chat_copy>(manager);
    add<chat_nick_enter_text_field>(manager);
    add<chat_enter_text_field>(manager);
    add<chat_execute>(manager);
    add<chat_reply>(manager);
    add<chat_private_message>(manager);
    add<chat_gm_message>(manager);
    add<chat_search_in_history>(manager);
    add<text_open_url>(manager);
}

} // namespace

void CommandsManager::RegisterCommands() {
    if (instance() != nullptr) {
        return;
    }
    instance().reset(new (std::nothrow) CommandsManager());
    if (instance() == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, kSourceName, kSourceLine, "CommandsManager::RegisterCommands");
    }
    // Get already returns the manager from here on, while its commands are still being added.
    CommandsManager& manager = *instance();
    addGameCommands(manager);
    addChatCommands(manager);
    add<nation_invite>(manager);
}

CommandsManager* CommandsManager::Get() {
    return instance().get();
}

void CommandsManager::Execute(const std::string& name, std::int32_t group) {
    CommandsManager* manager = Get();
    if (CommandGame* command = manager != nullptr ? manager->Find(name, group) : nullptr) {
        command->Execute();
    }
}

void CommandsManager::AddCommand(std::unique_ptr<CommandGame> command) {
    if (command == nullptr) {
        return;
    }
    // operator[] makes the group when its first command arrives, so groups need no setup of their
    // own.
    Group& group = groups_[command->GetGroup()];
    // The raw pointers stay valid because the command objects lie on the heap and do not move when
    // commands_ grows. The move into commands_ comes last, since it leaves the parameter null.
    group.byName[command->GetName()] = command.get();
    group.list.push_back(command.get());
    commands_.push_back(std::move(command));
}

const std::vector<CommandGame*>& CommandsManager::GetCommands(std::int32_t group) const {
    // One shared empty list, so the reference returned for an unknown group stays valid after the
    // call.
    static const std::vector<CommandGame*> kNone;
    const auto found = groups_.find(group);
    return found != groups_.end() ? found->second.list : kNone;
}

CommandGame* CommandsManager::Find(const std::string& name, std::int32_t group) const {
    const auto found = groups_.find(group);
    if (found == groups_.end()) {
        return nullptr;
    }
    const auto command = found->second.byName.find(name);
    return command != found->second.byName.end() ? command->second : nullptr;
}
