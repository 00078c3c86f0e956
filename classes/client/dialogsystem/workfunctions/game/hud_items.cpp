/*
 * Gives the HUD code null-tolerant access to the game screen's items and its shared record.
 * Callers usually get the record through OpenRecord, take an item from it and pass it to a helper
 * that converts it to the needed type. A missing item or one of another type ends in null or in no
 * action, so callers can chain these calls without checks.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include <vector>

namespace hud_items {

DialogButton* Button(DialogItem* item) {
    return item != nullptr ? item->AsButton() : nullptr;
}

DialogText* Text(DialogItem* item) {
    return item != nullptr ? item->AsText() : nullptr;
}

void SetChecked(DialogItem* item, bool checked) {
    if (DialogButton* button = Button(item)) {
        if (checked) {
            button->SetChecked();
        } else {
            button->SetUnchecked();
        }
    }
}

void SetPanelShown(DialogSystem& system, DialogItem* panel, bool shown) {
    if (panel == nullptr) {
        return;
    }
    SetItemVisible(panel, shown);
    std::vector<DialogItem*> below;
    system.GetDescendants(panel->Id, below);
    for (DialogItem* item : below) {
        SetItemVisible(item, shown);
    }
}

// The record object itself is not proof of an open screen. A non-null gameRoot is the sign that
// its items may be used.
DlgWrk::MenuDataGameMain* OpenRecord() {
    Client* client = GetClient();
    if (client == nullptr || !client->dialogSystem) {
        return nullptr;
    }
    DlgWrk::MenuDataGameMain& record = client->dialogSystem->GetGameMenuData();
    return record.gameRoot != nullptr ? &record : nullptr;
}

// The pointer to member lets the caller name a HudItems field without touching the record before
// gameRoot has been checked.
DialogButton* HudButton(DialogSystem& system, DialogItem* DlgWrk::HudItems::*item) {
    const DlgWrk::MenuDataGameMain& game = system.GetGameMenuData();
    return game.gameRoot != nullptr ? Button(game.hud.items.*item) : nullptr;
}

void MarkWindowOpen(DialogButton* button) {
    if (button != nullptr) {
        button->SetChecked();
        button->StopFlashing();
    }
}

void MarkWindowClosed(DialogButton* button) {
    if (button != nullptr && button->IsChecked()) {
        button->SetUnchecked();
    }
}

} // namespace hud_items
