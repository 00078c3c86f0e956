#include "classes/client/commands_manager.h"

void CommandsManager::RegisterCommands() {}

void CommandsManager::Execute(const std::string& /*name*/, std::int32_t /*group*/) {}
