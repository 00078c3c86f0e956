/*
 * Ties the "ChatOption" dialog to the chat commands. The worker notes the dialog's root and
 * prototype in the shared MenuDataChatOptionMain when the dialog is created, and
 * OpenChatOptionMenu later builds its entries from them. So the menu can be filled only between
 * the Create and the Destroy message of that dialog.
 */
#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/cursor_menu.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include <vector>

using DlgWrk::MenuDataChatOptionMain;

namespace {

constexpr const char* kDialogName = "ChatOption";
constexpr const char* kPrototypeName = "Prototype";
// BuildCursorMenu puts the escaped entry name in place of "%s": the name "whisper" gives
// "delete_menu ChatOption; command_chat whisper;". The dialog name in it must stay equal to
// kDialogName.
constexpr CursorMenuKind kChatMenu = {"chat_unit", "delete_menu ChatOption; command_chat %s;"};

MenuDataChatOptionMain* State() {
    return MenuDataChatOptionMain::instance;
}

} // namespace

std::int32_t Menu_ChatOption(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    MenuDataChatOptionMain* state = State();
    // Destroy clears the state only for the root noted here, so the end of another item with this
    // worker leaves it alone.
    if (message == DialogMessage::Create && state != nullptr) {
        state->dialogSystem = item->GetDialogSystem();
        state->root = item;
        state->prototype = item->FindChild(kPrototypeName);
    } else if (message == DialogMessage::Destroy && state != nullptr && state->root == item) {
        *state = MenuDataChatOptionMain{};
    } else if (message == DialogMessage::ChildNotify &&
               (param1 == DialogMessage::LeftDown || param1 == DialogMessage::LeftUp) &&
               item->GetDialogSystem() != nullptr) {
        item->GetDialogSystem()->CloseDialog(kDialogName);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

bool OpenChatOptionMenu(DialogText* text, std::int32_t runIndex) {
    MenuDataChatOptionMain* state = State();
    if (text == nullptr || state == nullptr || state->root == nullptr || state->dialogSystem == nullptr) {
        return false;
    }
    DialogSystem& system = *state->dialogSystem;
    const auto& accepting = system.GetClientServices().acceptingChatCommands;
    // Without the client's service the list is empty, and the answer is then false.
    const std::vector<ChatCommandEntry> commands =
        accepting ? accepting(*text, runIndex) : std::vector<ChatCommandEntry>{};
    std::vector<CursorMenuEntry> entries;
    for (const ChatCommandEntry& command : commands) {
        entries.push_back({command.name, command.title});
    }
    return BuildCursorMenu(system, *state->root, state->prototype, entries, kChatMenu) != 0;
}
