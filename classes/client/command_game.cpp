/*
 * Supplies refusing checks and name-based text keys as defaults for derived commands.
 */
#include "classes/client/command_game.h"

#include "classes/common/client_services.h"

bool CommandGame::CheckText(DialogText* /*text*/, std::int32_t /*run*/) {
    return false;
}

bool CommandGame::CheckEntity(std::int32_t /*entityId*/) {
    return false;
}

std::string CommandGame::GetKey() const {
    return "command_" + name_;
}

// Goes through the virtual GetKey, so overriding that changes the title but not the description.
std::string CommandGame::GetTitle() const {
    return ClientGetText(GetKey().c_str());
}

std::string CommandGame::GetDescription() const {
    return ClientGetText(("command_desc_" + name_).c_str());
}
