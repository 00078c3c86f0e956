/*
 * Resolves the clan of the player's robot, fills and hides a window's items, and keeps the
 * window's observers in step with the objects they watch. A window asks RobotsClan what to show,
 * attaches observers through Observe, and passes destruction records to OnWatchedDestroyed, which
 * calls back into the window's refresh. The state lives in the caller's Watchers. The item helpers
 * accept null, so a layout without some item simply loses that item.
 */
#include "classes/client/dialogsystem/workfunctions/game/clan_windows.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"

#include <cstdint>
#include <utility>

namespace clan_windows {

void Show(DialogItem* item) {
    if (item != nullptr) {
        item->Restore();
        item->Flags |= DialogItemFlag::Enabled | DialogItemFlag::Visible;
    }
}

void Hide(DialogItem* item) {
    if (item != nullptr) {
        item->Suspend();
    }
}

void SetPlainText(DialogText* item, const std::string& text) {
    if (item == nullptr) {
        return;
    }
    item->ClearText();
    item->AppendText(text.c_str(), text.size());
    item->RebuildText(false);
}

void OnClick(DialogButton* button, std::function<void()> action) {
    if (button != nullptr) {
        // The closure owns the action and drops the hook's two arguments, so the caller can pass a
        // plain callable.
        button->SetHookEventFunc(DialogHook::ButtonClick,
                                 [action = std::move(action)](DialogItem*, std::int32_t) { action(); });
    }
}

void ShowIcon(DialogImage* image, const Clan& clan) {
    const std::string icon = clan.GetIconName();
    if (image != nullptr && !icon.empty()) {
        image->SetSpriteName(icon);
    }
}

Entity* PlayerRobot() {
    Client* client = GetClient();
    return client != nullptr ? client->gameInterface.GetHolder() : nullptr;
}

Clan* RobotsClan(const Clan* goneClan) {
    Client* client = GetClient();
    Entity* robot = PlayerRobot();
    if (client == nullptr || robot == nullptr || !client->worldManager) {
        return nullptr;
    }
    // The server's number: one past the 32-bit range names no clan.
    const float clanParam = robot->GetParam(param_id::kRobotClan);
    // The range test precedes the cast because converting a float outside the 32-bit range is
    // undefined. NaN fails both comparisons and also ends as 0.
    const std::int32_t clanId =
        clanParam > -2147483648.0f && clanParam < 2147483648.0f ? static_cast<std::int32_t>(clanParam) : 0;
    Clan* clan = clanId != 0 ? client->worldManager->clans.GetClan(clanId) : nullptr;
    // A clan the server deleted is no clan.
    return clan != nullptr && clan->id != 0 && clan != goneClan ? clan : nullptr;
}

void Observe(std::unique_ptr<ObserverDialog>& observer, Observers* subject, DialogItem* root, DialogSystem* system) {
    // Let go first: the new observer is built before an assignment would destroy the old one, so
    // otherwise both would exist at once.
    observer.reset();
    if (subject != nullptr && root != nullptr) {
        observer = std::make_unique<ObserverDialog>(subject, root->Id, system);
    }
}

void OnWatchedDestroyed(const ObserverEventArgs* record, Watchers& watchers, const std::function<void()>& refresh) {
    const Observer* observer = record != nullptr ? record->observer : nullptr;
    if (observer == nullptr) {
        return;
    }
    if (observer == watchers.hero.get()) {
        watchers.hero.reset();
    } else if (observer == watchers.robot.get()) {
        // Emptied before the refresh, so an observer the refresh puts in this slot survives.
        watchers.robot.reset();
        Client* client = GetClient();
        if (client != nullptr && client->gameInterface.IsInGame() != Interface::kNotInGame) {
            refresh();
        }
    } else if (observer == watchers.clan.get()) {
        watchers.clan.reset();
        // The address is only compared, never read through. It is cleared after the refresh, since
        // a later clan could be created at the same address.
        watchers.goneClan = reinterpret_cast<const Clan*>(record->object);
        refresh();
        watchers.goneClan = nullptr;
    }
}

} // namespace clan_windows
