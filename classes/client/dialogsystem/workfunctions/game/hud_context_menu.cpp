// Sections: the entity context menu; the bot control menu; registration.
#include "classes/client/dialogsystem/workfunctions/game/hud_context_menu.h"

#include "classes/client/client.h"
#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/cursor_menu.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/entities/entity.h"

#include <map>
#include <string>
#include <vector>

using DlgWrk::MenuDataEntityOptionMain;

namespace {

// ----- the entity context menu -----

constexpr const char* kEntityOptionDialog = "EntityOption";
constexpr const char* kPrototypeName = "Prototype";
// The dialog name inside this command text is the same one that kEntityOptionDialog holds, so
// renaming the dialog means changing both.
constexpr CursorMenuKind kGameMenu = {"game_unit", "delete_menu EntityOption; command_game %s;"};

// The robot the menu was opened on: the interface's aim target; 0 for none.
std::int32_t ContextTargetId() {
    const Client* client = GetClient();
    const Entity* target = client != nullptr ? client->gameInterface.GetAimTarget() : nullptr;
    return target != nullptr ? static_cast<std::int32_t>(target->GetId()) : 0;
}

// The game commands that accept the target, in the group's order. A check
// that accepts keeps the target for the entry's command.
std::vector<CursorMenuEntry> AcceptingCommands(std::int32_t targetId) {
    std::vector<CursorMenuEntry> entries;
    const CommandsManager* manager = CommandsManager::Get();
    if (manager == nullptr) {
        return entries;
    }
    // A target id of 0 is still offered to the commands, so each one decides for itself whether it
    // can run without a robot. The menu is built even when the resulting list is empty.
    for (CommandGame* command : manager->GetCommands(CommandsManager::kGameGroup)) {
        if (command->CheckEntity(targetId)) {
            entries.push_back({command->GetName(), command->GetTitle()});
        }
    }
    return entries;
}

// Fills the shared record before building the menu. The root stored here is what Menu_EntityOption
// compares on Destroy to decide whether the record belongs to the closing dialog.
void CreateEntityMenu(DialogItem* root) {
    MenuDataEntityOptionMain* state = MenuDataEntityOptionMain::instance;
    DialogSystem* system = root->GetDialogSystem();
    if (state == nullptr || system == nullptr) {
        return;
    }
    state->dialogSystem = system;
    state->root = root;
    state->prototype = root->FindChild(kPrototypeName);
    BuildCursorMenu(*system, *root, state->prototype, AcceptingCommands(ContextTargetId()), kGameMenu);
}

// ----- the bot control menu -----

constexpr const char* kMenuName = "Menu";
constexpr const char* kTargetName = "target";
constexpr std::uint8_t kOrderChannel = 2;

// What one open dialog needs to route its child messages. Items are held by id and looked up again
// when needed, and 0 means the item was not found. The targetId field is the id of the button
// named "target", not the id of a robot.
struct ControlBotMenuState {
    std::int32_t addresseeId = 0;
    std::int32_t menuKey = 0;
    std::int32_t menuId = 0;
    std::int32_t targetId = 0;
};

// Where the player left a menu: its offset from the layout's place, and the
// layout's place (the base) as the last opening found it.
struct ControlBotPlacement {
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::int32_t baseX = 0;
    std::int32_t baseY = 0;
};

// Per hero (server id), per menu key; for the whole run, never saved.
using ControlBotMenuPositions = std::map<std::int32_t, std::map<std::int32_t, ControlBotPlacement>>;

// The outer key is the hero, the inner key the menu. Entries outlive the dialogs: closing a menu
// erases its entry in States() but leaves this map alone.
ControlBotMenuPositions& Positions() {
    static ControlBotMenuPositions positions;
    return positions;
}

// The state of each open bot control dialog, by its root's id.
std::map<std::int32_t, ControlBotMenuState>& States() {
    static std::map<std::int32_t, ControlBotMenuState> states;
    return states;
}

std::int32_t HeroServerId() {
    const Client* client = GetClient();
    return client != nullptr ? client->gameInterface.GetPlayerServerId() : 0;
}

// Indexing creates a zeroed placement for a hero and menu key seen for the first time, so a menu
// that was not moved before has offset 0,0. The returned reference stays valid while other entries
// are inserted, because std::map does not relocate its elements.
ControlBotPlacement& PlacementOf(const ControlBotMenuState& state) {
    return Positions()[HeroServerId()][state.menuKey];
}

void CreateControlBot(DialogItem* root, std::int32_t menuKey, std::int32_t addresseeId) {
    // The state is stored before the layout is searched. If "Menu" is missing, the entry remains
    // with menuId 0 and Menu_ControlBot still erases it on Destroy.
    ControlBotMenuState& state = States()[root->Id];
    state = ControlBotMenuState{addresseeId, menuKey, 0, 0};
    ControlBotPlacement& placement = PlacementOf(state);
    DialogItem* menu = root->FindChild(kMenuName);
    if (menu == nullptr) {
        return;
    }
    // The base has to be read before the menu is moved, because RememberPlacement subtracts it
    // from the final position. With a layout X of 100 and a menu closed at 130, the offset is 30.
    // Reading the base after the move would give 130, and closing without a drag would then store
    // 0 and lose the placement.
    placement.baseX = menu->X;
    placement.baseY = menu->Y;
    if (placement.offsetX != 0 || placement.offsetY != 0) {
        menu->Move(placement.offsetX, placement.offsetY, true);
    }
    state.menuId = menu->Id;
    const DialogItem* target = menu->FindChild(kTargetName);
    state.targetId = target != nullptr ? target->Id : 0;
}

// The menu goes: the next opening puts it back where the player left it.
void RememberPlacement(const ControlBotMenuState& state, const DialogItem& menu) {
    ControlBotPlacement& placement = PlacementOf(state);
    placement.offsetX = menu.X - placement.baseX;
    placement.offsetY = menu.Y - placement.baseY;
}

// Builds the chat command from the button's own name: a button "follow" sends "/action follow".
// The button named "target" also appends the selected robot's server id, so with robot 57 selected
// it sends "/action target 57". A button without a name sends nothing.
void SendOrder(const ControlBotMenuState& state, const DialogItem& button) {
    Client* client = GetClient();
    if (client == nullptr || !button.HasName()) {
        return;
    }
    std::string order = "/action " + button.GetName();
    const Entity* selected = client->gameInterface.GetSelectedObject();
    // The dereference below depends on IsRobot rejecting a null selection. When the selection is
    // not a robot, the order still goes out, just without an id.
    if (button.Id == state.targetId && dispatch_helpers::IsRobot(selected)) {
        order += " " + std::to_string(selected->GetServerId());
    }
    client->SendChatMessage(order, kOrderChannel, state.addresseeId, true);
}

// Handles what the dialog's children report. The message is ignored once the root's entry in
// States() is gone, so the menu's position can be saved only if its Destroy notice arrives before
// the root's own Destroy is handled.
void OnControlBotChild(DialogItem* root, std::intptr_t childMessage, std::int32_t childId) {
    const auto found = States().find(root->Id);
    DialogSystem* system = root->GetDialogSystem();
    if (found == States().end() || system == nullptr) {
        return;
    }
    const DialogItem* child = system->FindItem(childId);
    if (child == nullptr) {
        return;
    }
    // Other children are destroyed too, so the id check keeps their coordinates from overwriting
    // the menu's placement.
    if (childMessage == DialogMessage::Destroy && childId == found->second.menuId) {
        RememberPlacement(found->second, *child);
    } else if (childMessage == DialogMessage::ButtonClicked) {
        SendOrder(found->second, *child);
    }
}

} // namespace

std::int32_t Menu_EntityOption(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    MenuDataEntityOptionMain* state = MenuDataEntityOptionMain::instance;
    if (message == DialogMessage::Create) {
        CreateEntityMenu(item);
    } else if (message == DialogMessage::Destroy && state != nullptr && state->root == item) {
        *state = MenuDataEntityOptionMain{};
    } else if (message == DialogMessage::ChildNotify &&
               (param1 == DialogMessage::LeftDown || param1 == DialogMessage::LeftUp) &&
               item->GetDialogSystem() != nullptr) {
        // An entry's click queued its command before the release got here.
        item->GetDialogSystem()->CloseDialog(kEntityOptionDialog);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The meaning of the parameters depends on the message. Create carries the menu key and the
// addressee, while ChildNotify carries the child's message and the child's id. The default worker
// runs afterwards in every case.
std::int32_t Menu_ControlBot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Create) {
        CreateControlBot(item, static_cast<std::int32_t>(param1), static_cast<std::int32_t>(param2));
    } else if (message == DialogMessage::Destroy) {
        States().erase(item->Id);
    } else if (message == DialogMessage::ChildNotify) {
        OnControlBotChild(item, param1, static_cast<std::int32_t>(param2));
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterContextMenuWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_EntityOption", &Menu_EntityOption);
    system.AddWorkFunction("Menu_ControlBot", &Menu_ControlBot);
}
