#include "classes/client/commands_manager.h"

void CommandsManager::RegisterCommands() {}
