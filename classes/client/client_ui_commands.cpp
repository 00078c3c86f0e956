// The console commands that act on the interface by name ("ui"), the game
// actions of buttons ("game") and the terrain editor's saves. Sections:
// helpers; "ui"; "game"; the saves.

#include "classes/client/client.h"
#include "classes/client/client_console_command_set.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/interface/interface.h"
#include "classes/common/command_buffer.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ----- helpers

// Class-code families of the items "ui" acts on.
constexpr std::uint32_t kFamilyMask = 0xFFF00000u;
// A code belongs here when its top twelve bits are 0x721, so 0x72130004 & 0xFFF00000 gives
// 0x72100000 and matches.
constexpr std::uint32_t kButtonFamily = 0x72100000u;
// The text test keeps just the top byte. Every 0x72 code passes, the button family included, so
// AsText has the last word on whether the item holds text.
constexpr std::uint32_t kTextMask = 0xFF000000u;
constexpr std::uint32_t kTextFamily = 0x72000000u;
constexpr std::uint32_t kProgressFamily = 0x71100000u;
// Locations are containers the game's attach does not take.
constexpr std::uint32_t kLocationMask = 0xFFFF0000u;
// Compared under a sixteen-bit mask: 0x21150007 is a location, 0x21160007 is not.
constexpr std::uint32_t kLocationCode = 0x21150000u;

// The dialogs that "ui close QuestsAll" closes in one go.
constexpr std::array<const char*, 7> kQuestionDialogs = {"QuestionMsgSmall", "QuestionMsgMiddle", "QuestionMsgBig",
                                                         "NotifyMsgSmall",   "NotifyMsgMiddle",   "NotifyMsgBig",
                                                         "NotifyLeftMsgBig"};

// Word 2 of the command is the item's path. Null stands both for a path that finds nothing and for
// an item of another family, so callers need one test only.
DialogItem* ItemOfFamily(Client& client, std::uint32_t mask, std::uint32_t family) {
    DialogItem* item = client.dialogSystem->FindItemByPath(cmd_Argv(2));
    return item != nullptr && (item->GetType() & mask) == family ? item : nullptr;
}

// The class code is checked before AsButton is asked. Flash, check and click go through here, and
// on anything but a button they do nothing.
DialogButton* Button(Client& client) {
    DialogItem* item = ItemOfFamily(client, kFamilyMask, kButtonFamily);
    return item != nullptr ? item->AsButton() : nullptr;
}

// Word 3 given and 0: the "off" form of show, visible and check.
bool ThirdWordSaysOff() {
    // A missing word means "on": "ui show path" and "ui show path 1" show the item, "ui show path
    // 0" hides it.
    return !cmd_Argv(3).empty() && cmd_ArgvInt(3) == 0;
}

// Changes this one bit and keeps the item's other flags.
void SetVisibleFlag(DialogItem& item, bool visible) {
    if (visible) {
        item.Flags |= DialogItemFlag::Visible;
    } else {
        item.Flags &= ~DialogItemFlag::Visible;
    }
}

// ----- "ui"

void UiFlash(Client& client) {
    // Any third word but "stop", a missing one too, starts the flashing.
    if (DialogButton* button = Button(client)) {
        if (cmd_Argv(3) == "stop") {
            button->StopFlashing();
        } else {
            button->StartFlashing();
        }
    }
}

void UiCheck(Client& client) {
    if (DialogButton* button = Button(client)) {
        if (ThirdWordSaysOff()) {
            button->SetUnchecked();
        } else {
            button->SetChecked();
        }
    }
}

// Sets the flag on the item and on its whole subtree. This differs from "show", which goes through
// Suspend and Restore of the named item and leaves the flag to them.
void UiVisible(Client& client) {
    DialogSystem& dialogs = *client.dialogSystem;
    DialogItem* item = dialogs.FindItemByPath(cmd_Argv(2));
    if (item == nullptr) {
        return;
    }
    const bool visible = !ThirdWordSaysOff();
    SetVisibleFlag(*item, visible);
    // The descendants are collected first and changed afterwards. They all take the value given to
    // the parent, whatever they had before, so a child hidden on its own becomes visible with it.
    if (item->HasFlag(DialogItemFlag::HasChildren)) {
        std::vector<DialogItem*> descendants;
        dialogs.GetDescendants(item->Id, descendants);
        for (DialogItem* descendant : descendants) {
            SetVisibleFlag(*descendant, visible);
        }
    }
}

// Word 3 goes through the client's GetText before it reaches the item, so the item gets the
// looked-up result and not the word as typed.
void UiSetText(Client& client, bool append) {
    DialogItem* item = ItemOfFamily(client, kTextMask, kTextFamily);
    DialogText* text = item != nullptr ? item->AsText() : nullptr;
    if (text == nullptr) {
        return;
    }
    // The current world's variables are offered to the text lookup only while in game. With no
    // world manager, no world or no game running the lookup gets null instead.
    World* world = client.worldManager != nullptr ? client.worldManager->GetCurrentWorld() : nullptr;
    const VarMap* variables =
        client.gameInterface.IsInGame() != Interface::kNotInGame && world != nullptr ? &world->variables : nullptr;
    const std::string value = client.GetText(cmd_Argv(3), variables);
    if (append) {
        text->AppendText(value.c_str(), value.size());
    } else {
        text->SetText(value.c_str(), value.size());
    }
    // Replacing and appending both change the stored text first and share this one rebuild.
    text->RebuildText(false);
}

// Reports the named dialogs' state to the server, then keeps (or drops) the
// listener that reports every later opening and closing.
void UiRegisterEvent(Client& client) {
    // Words: 2 is the listener's key, 3 the value sent with its reports, 4 switches the listener
    // on or off, and 5 onwards are dialog names up to the first empty word.
    const std::int32_t key = cmd_ArgvInt(2);
    const std::int32_t value = cmd_ArgvInt(3);
    const bool on = cmd_ArgvInt(4) != 0;
    DialogSystem& dialogs = *client.dialogSystem;
    // The same report the dialog system sends for its listeners.
    const auto& report = dialogs.GetClientServices().sendScriptAnswer;
    // An unset report function skips the loop, yet the listener below is still set or removed.
    // Dialogs are named to the server by their VarId value, with 1 for open and 0 for closed.
    for (std::size_t i = 5; report && !cmd_Argv(i).empty(); ++i) {
        const std::string& dialog = cmd_Argv(i);
        report(key, value, VarId(dialog).value, dialogs.IsDialogOpen(dialog.c_str()) ? 1 : 0);
    }
    // Removal needs the key alone; the value in word 3 then matters just to the reports sent
    // above.
    if (on) {
        dialogs.SetDialogListener(key, value);
    } else {
        dialogs.RemoveDialogListener(key);
    }
}

// The words of the command are numbers and stay numbers: only a message
// whose words are numbers by the protocol is delivered, and a mouse message
// comes without an input record. The messages that carry a record, a text
// or an item reach work functions from code alone.
void UiSend(DialogSystem& dialogs) {
    DialogItem* item = dialogs.FindItemByPath(cmd_Argv(2));
    const auto message = static_cast<std::uint32_t>(cmd_ArgvInt(3));
    // An item without a work function has nobody to take the message, and calling an empty Worker
    // would throw.
    if (item == nullptr || !item->Worker) {
        return;
    }
    if (!DialogMessage::TakesNumbersOnly(message)) {
        engine::log("ui send: message %u carries more than numbers: not sent", message);
        return;
    }
    // For a message that carries an input record the first parameter is a pointer to work
    // functions, so word 4 is dropped and 0 is passed in its place.
    const std::intptr_t param1 = DialogMessage::CarriesInputRecord(message) ? 0 : cmd_ArgvInt(4);
    item->Worker(item, message, param1, cmd_ArgvInt(5));
}

// "QuestsAll" is a keyword, not a dialog name, and closes the whole list without asking which ones
// are open. Any other name is closed only if that dialog is open.
void UiClose(Client& client) {
    DialogSystem& dialogs = *client.dialogSystem;
    const std::string& name = cmd_Argv(2);
    if (name == "QuestsAll") {
        for (const char* dialog : kQuestionDialogs) {
            dialogs.CloseDialog(dialog);
        }
    } else if (dialogs.IsDialogOpen(name.c_str())) {
        dialogs.CloseDialog(name.c_str());
    }
}

// What word 2 means depends on the action: an item path for most, a dialog name for open and
// close, the first text of a notification, a number for music. An unknown action does nothing.
void UiItemAction(Client& client, const std::string& action) {
    DialogSystem& dialogs = *client.dialogSystem;
    if (action == "flash") {
        UiFlash(client);
    } else if (action == "check") {
        UiCheck(client);
    } else if (action == "click") {
        if (DialogButton* button = Button(client)) {
            button->Click(true);
        }
    } else if (action == "show") {
        if (DialogItem* item = dialogs.FindItemByPath(cmd_Argv(2))) {
            if (ThirdWordSaysOff()) {
                item->Suspend();
            } else {
                item->Restore();
            }
        }
    } else if (action == "visible") {
        UiVisible(client);
    } else if (action == "send") {
        UiSend(dialogs);
    } else if (action == "close") {
        UiClose(client);
    } else if (action == "open") {
        // A dialog that is already open is left as it is, so repeating the command does not open
        // it again with new parameters.
        if (!dialogs.IsDialogOpen(cmd_Argv(2).c_str())) {
            dialogs.OpenDialog(cmd_Argv(2).c_str(), cmd_ArgvInt(3), cmd_ArgvInt(4));
        }
    } else if (action == "set_text" || action == "add_text") {
        UiSetText(client, action == "add_text");
    } else if (action == "progress") {
        DialogItem* item = ItemOfFamily(client, kFamilyMask, kProgressFamily);
        // The cast gives null both for a missing item and for one whose code fits but whose type
        // does not. The word must be present because atof turns an empty one into 0, which would
        // empty the bar.
        if (auto* bar = dynamic_cast<DialogProgress*>(item); bar != nullptr && !cmd_Argv(3).empty()) {
            bar->SetValue(static_cast<float>(std::atof(cmd_Argv(3).c_str())));
        }
    } else if (action == "notification") {
        if (!cmd_Argv(3).empty()) {
            NotifyUser(cmd_Argv(2), cmd_Argv(3));
        }
    } else if (action == "music") {
        dialogs.PlayMusic(cmd_ArgvInt(2));
    }
}

// ----- "game"

void GameAttach(Interface& ui) {
    // The nearest container is first looked up with false and tested. Only one that is no location
    // and is in reach leads to the call with true, which is made for its effect, as its result is
    // dropped.
    Entity* container = ui.FindNearestContainer(false);
    if (container != nullptr && (container->GetType() & kLocationMask) != kLocationCode && ui.IsInReach(container)) {
        ui.FindNearestContainer(true);
    }
}

// Two forms are understood: "game robot stop" and "game robot target set <network id> [hostile]".
// Anything else is ignored.
void GameRobot(Client& client) {
    Interface& ui = client.gameInterface;
    if (cmd_Argv(2) == "stop") {
        ui.StopMove();
        return;
    }
    if (cmd_Argv(2) != "target" || cmd_Argv(3) != "set") {
        return;
    }
    // A missing word 5 counts as hostile; just an explicit 0 makes the marker not hostile.
    const bool hostile = cmd_Argv(5).empty() || cmd_ArgvInt(5) != 0;
    // The old selection goes before the lookup, so an id that names no entity still leaves the
    // player without a target.
    ui.ClearSelection();
    if (Entity* entity = client.worldManager->GetEntityByNetworkId(cmd_ArgvInt(4))) {
        ui.SetAttackTarget(entity);
        ui.markerHostile = hostile;
    }
}

void GameShow(Client& client) {
    // Both words are required here: unlike "ui show", a missing one is not read as "on".
    if (cmd_Argv(2).empty() || cmd_Argv(3).empty()) {
        return;
    }
    if (World* world = client.worldManager->GetCurrentWorld()) {
        world->ShowObjectGroup(cmd_ArgvInt(2), cmd_ArgvInt(3) != 0);
    }
}

// ----- the saves

Terrain* EditedTerrain(Client& client) {
    // Null without a world manager or a current world; the save commands then end without a
    // message.
    World* world = client.worldManager != nullptr ? client.worldManager->GetCurrentWorld() : nullptr;
    return world != nullptr ? &world->terrain : nullptr;
}

// The text is passed as an argument of "%s", so a percent sign in it is printed and not read as a
// format.
void Report(Client& client, bool saved, const char* ok, const char* error) {
    client.gameInterface.AddRobotMessage("%s", saved ? ok : error);
}

// Added to the success message of big saves; the Russian part tells the user to scale the picture
// down to 2048 in an image editor.
constexpr const char* kBigLayersNote = ", save as big layers!!! Нужно уменьшить в фотошопе до 2048";

} // namespace

namespace console_commands {

// "reload" has no second word and the second word of "register_event" is a key, so both are
// handled before the test that the item actions have a target.
void Ui(Client& client) {
    const std::string& action = cmd_Argv(1);
    if (action == "reload") {
        client.dialogSystem->ReloadLocalization();
    } else if (action == "register_event") {
        UiRegisterEvent(client);
    } else if (!cmd_Argv(2).empty()) {
        UiItemAction(client, action);
    }
}

// Outside the game the whole command is ignored, so the functions behind it run with a game in
// progress.
void Game(Client& client) {
    if (client.gameInterface.IsInGame() == Interface::kNotInGame) {
        return;
    }
    const std::string& action = cmd_Argv(1);
    if (action == "attach_cnt") {
        GameAttach(client.gameInterface);
    } else if (action == "robot") {
        GameRobot(client);
    } else if (action == "show") {
        GameShow(client);
    }
}

void SaveNormal(Client& client) {
    if (Terrain* terrain = EditedTerrain(client)) {
        Report(client, terrain->BuildNormalMapFromTerrainHeight(), "Normal saved ok", "Normal saved error");
    }
}

void SaveLayers(Client& client) {
    Terrain* terrain = EditedTerrain(client);
    if (terrain == nullptr) {
        return;
    }
    // Word 0 is the command itself, so its first argument is word 1. "1 0" asks for big layers
    // with the new blend: BuildLayerImages(false, true, false, 0, true).
    const bool big = cmd_ArgvInt(1) != 0;
    const bool old = cmd_ArgvInt(2) != 0;
    if (old) {
        client.gameInterface.AddRobotMessage("%s", "Build for old layer blend");
    }
    const bool saved = terrain->BuildLayerImages(false, big, false, 0, !old);
    // Kept in a local because Report receives a bare pointer into it.
    const std::string ok = std::string("Layers saved ok") + (big ? kBigLayersNote : "");
    Report(client, saved, ok.c_str(), "Layers saved error");
}

void SavePass(Client& client) {
    // Takes the world and not just its terrain, since the image is built from the world's
    // passability grid as well.
    World* world = client.worldManager != nullptr ? client.worldManager->GetCurrentWorld() : nullptr;
    if (world != nullptr) {
        const bool saved =
            world->terrain.BuildPassabilityImage(world->passability, cmd_ArgvInt(1), cmd_ArgvInt(2) != 0);
        Report(client, saved, "Passibility saved ok", "Passibility saved error");
    }
}

void SaveUnity(Client& client) {
    if (Terrain* terrain = EditedTerrain(client)) {
        const bool big = cmd_ArgvInt(1) != 0;
        const std::string ok = std::string("Splat map saved ok") + (big ? kBigLayersNote : "");
        Report(client, terrain->BuildLayerImages(true, big, true, 0, false), ok.c_str(), "Splat map saved error");
    }
}

void SaveFromUnity(Client& client) {
    if (Terrain* terrain = EditedTerrain(client)) {
        // Zero or a negative count is raised to 1; 4 stays 4.
        const std::int32_t count = std::max(cmd_ArgvInt(1), 1);
        Report(client, terrain->BuildLayerImages(true, false, false, count, false), "Load splat map, blends saved ok",
               "Blends from Splat map saved error");
    }
}

void SaveAtlas(Client& client) {
    if (Terrain* terrain = EditedTerrain(client)) {
        Report(client, terrain->BuildLayerArrays(), "Atlas saved ok", "Atlas saved error");
    }
}

} // namespace console_commands
