/*
 * Drives the slide of a parameter window and offers small helpers for filling it. The current
 * frame's name doubles as the window's state: "End" means that it is closing, any other frame that
 * it is open or opening. Toggle only starts a frame on a window that is open; the dialog itself is
 * closed by CloseAndHandOver, which then opens the recorded follower. The helpers accept missing
 * items, entities or clients and fall back to doing nothing or to a neutral value.
 */
#include "classes/client/dialogsystem/workfunctions/game/params_window.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/entities/active.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

namespace params_window {

void StartFrame(DlgWrk::ParamsWindowData& data, const std::string& frame) {
    data.currentFrame = frame;
    data.animation.StartFrame(frame);
}

void StartOpening(DlgWrk::ParamsWindowData& data, DialogItem* mainPanel) {
    data.animation.SetItem(mainPanel);
    if (mainPanel != nullptr) {
        mainPanel->Move(data.animation.DeltaXPosInit, data.animation.DeltaYPosInit, true);
    }
    data.currentFrame.clear();
    StartFrame(data, kBeginFrame);
}

void Toggle(DialogSystem& system, DlgWrk::ParamsWindowData& data, std::string& nextDialog) {
    if (!system.IsDialogOpen(data.dialog)) {
        system.OpenDialog(data.dialog, 0, 0);
    } else if (data.currentFrame == kEndFrame) {
        // Turning back drops the follower, or the next close would open a window that is no longer
        // wanted.
        StartFrame(data, kBeginFrame);
        nextDialog.clear();
    } else {
        StartFrame(data, kEndFrame);
    }
}

void CloseAndHandOver(DialogSystem& system, const std::string& closed, std::string& nextDialog) {
    system.CloseDialog(closed.c_str());
    if (!nextDialog.empty()) {
        // The name is copied and the record emptied before the opening, so that anything recorded
        // while the next dialog opens is not wiped afterwards.
        const std::string next = nextDialog;
        nextDialog.clear();
        system.OpenDialog(next.c_str(), 0, 0);
    }
}

void UncheckHudButton(DialogItem* hudItem) {
    DialogButton* button = hudItem != nullptr ? hudItem->AsButton() : nullptr;
    // Only a checked button is reset; one in another state keeps it.
    if (button != nullptr && button->GetState() == DialogButton::kStateChecked) {
        button->SetState(DialogButton::kStateNormal);
        button->RebuildText(false);
    }
}

Entity* PlayerHero() {
    return PlayerHeroEntity();
}

Robot* PlayerRobot() {
    Client* client = GetClient();
    return client != nullptr ? client->GetInterface().GetPlayerRobot() : nullptr;
}

std::int32_t Variable(const Entity* entity, std::uint32_t id) {
    if (entity == nullptr) {
        return 0;
    }
    if (const auto* active = dynamic_cast<const Active*>(entity)) {
        // A server value of 0 falls through to the entity's own map: 7 from the server gives 7, 0
        // gives whatever GetVar holds.
        if (const std::int32_t value = active->GetServerVars().Get(id); value != 0) {
            return value;
        }
    }
    return entity->GetVar(id);
}

std::string Text(const std::string& key) {
    Client* client = GetClient();
    return client != nullptr ? client->GetText(key) : key;
}

std::int32_t WorldId() {
    Client* client = GetClient();
    const World* world = client != nullptr && client->worldManager ? client->worldManager->GetCurrentWorld() : nullptr;
    return world != nullptr ? world->worldId : 0;
}

void Show(DialogItem* item, bool shown) {
    if (item == nullptr) {
        return;
    }
    if (shown) {
        item->Restore();
    } else {
        item->Suspend();
    }
}

void SetPlain(DialogItem* item, const std::string& text) {
    DialogText* asText = item != nullptr ? item->AsText() : nullptr;
    if (asText == nullptr) {
        return;
    }
    asText->ClearText();
    asText->AppendText(text.c_str(), text.size());
    asText->RebuildText(false);
}

// Adds to the text already there and does not lay it out, unlike SetPlain. Several pieces can
// follow one another before the caller rebuilds the item once. The closing colour mark keeps the
// colour from running into what is appended next.
void AppendColoured(DialogItem* item, const TextColor& colour, const std::string& text) {
    DialogText* asText = item != nullptr ? item->AsText() : nullptr;
    if (asText == nullptr) {
        return;
    }
    asText->AppendColor(colour);
    asText->AppendText(text.c_str(), text.size());
    asText->AppendColorEnd();
}

} // namespace params_window
