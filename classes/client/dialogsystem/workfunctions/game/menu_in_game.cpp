#include "classes/client/dialogsystem/workfunctions/game/menu_in_game.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

namespace {

// While the interface is hidden the menu offers to show it again; the
// options wait until it shows.
void ShowChoices(DialogItem* root) {
    const Client* client = GetClient();
    const bool hidden = client != nullptr && client->gameInterface.interfaceHidden != 0;
    SetItemVisible(root->FindChild("ShowUI"), hidden);
    SetItemVisible(root->FindChild("Options"), !hidden);
}

} // namespace

std::int32_t Menu_InGame(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item != nullptr && (message == DialogMessage::Create || message == DialogMessage::Update)) {
        ShowChoices(item);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterInGameWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_InGame", &Menu_InGame);
}
