// Sections: the window's state and the quests; the list and the selected
// quest; the buttons; the quests' events; creation and the work function.

#include "classes/client/dialogsystem/workfunctions/game/menu_quests.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/quest.h"
#include "classes/entities/var_id.h"
#include "classes/world/world_manager.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::SelectedRowData;
using DlgWrk::SetEnabled;
using DlgWrk::SetShown;

using QuestsData = DlgWrk::MenuDataQuestsMain;

// Size of the stack buffer in which RowText builds its marker; snprintf cuts anything longer.
constexpr std::size_t kLineBytes = 8192 + 64;

// Null while no state object exists; the callers test for that before using it.
QuestsData* Data() {
    return QuestsData::instance;
}

// A live quest of the local id; null for anything else.
Quest* QuestOf(Client& client, std::uint32_t id) {
    Entity* entity = id != 0 ? client.worldManager->GetEntityById(id) : nullptr;
    if (entity == nullptr || entity->IsDeleted() || !class_code::IsKindOf(entity->GetType(), class_code::kQuest)) {
        return nullptr;
    }
    return static_cast<Quest*>(entity);
}

// The server's value of a quest's variable, else its own or its
// prototype's.
std::int32_t QuestVar(const Quest& quest, std::uint32_t id) {
    // Zero counts as not set by the server: server 0 and own 5 give 5, server 2 and own 5 give 2.
    const std::int32_t server = quest.GetServerVars().Get(id);
    return server != 0 ? server : quest.GetVar(id);
}

// A quest's text with its own variables; the first of its two texts is its
// title, the second what the log shows of it.
std::string Expanded(Client& client, std::string text, const Quest& quest) {
    client.ExpandText(text, &quest.GetServerVars());
    return text;
}

// A quest whose quest_new is not zero gets a marker before its title: the value 2 gives
// "{quest_new_2}" followed by the title. The marker is joined on before the expansion, so that
// ExpandText works on both together.
std::string RowText(Client& client, const Quest& quest) {
    const std::int32_t isNew = QuestVar(quest, vars::quest_new);
    if (isNew == 0) {
        return Expanded(client, quest.GetText(), quest);
    }
    char key[kLineBytes];
    std::snprintf(key, sizeof key, "{quest_new_%d}", isNew);
    return Expanded(client, key + quest.GetText(), quest);
}

void SetRowText(DialogButton& button, const std::string& text) {
    button.ClearText();
    button.AppendText(text.c_str(), text.size());
    button.RebuildText(false);
}

// A shown row whose title now lays out wider or narrower lays the list out
// again, at its scroll position, so that the selection and the quest's text
// stay.
void RenameRow(DialogList& list, DialogButton& button, const std::string& text) {
    // The old width has to be read before SetRowText rebuilds the button, or there would be
    // nothing to compare with.
    const float widthBefore = button.GetRenderCache().width;
    SetRowText(button, text);
    if (button.HasFlag(DialogItemFlag::Visible) && button.GetRenderCache().width != widthBefore) {
        list.SetScrollPos(list.GetScrollPos());
    }
}

// ----- the list and the selected quest

Quest* SelectedQuest(const QuestsData& data, Client& client) {
    // A row holds the quest's local id, not a pointer. The id is looked up anew on each call, so a
    // row whose quest has since been deleted gives null instead of a dangling pointer.
    std::int32_t questId = 0;
    return SelectedRowData(data.QuestList, questId) ? QuestOf(client, static_cast<std::uint32_t>(questId)) : nullptr;
}

void ShowText(QuestsData& data, Client& client, const Quest& quest) {
    if (data.QuestDesc == nullptr) {
        return;
    }
    // The description is a list with a single row; without the Clear, each call would add another
    // text below the last one.
    data.QuestDesc->Clear();
    data.QuestDesc->AddElementEx(Expanded(client, quest.GetDescription(), quest), 0, true, 0, 0, true);
    data.QuestDesc->UpdateRows();
}

void SendLookedAt(Client& client, const Quest& quest) {
    // The message carries the server's id, which differs in kind from the local id kept in the
    // rows. A quest without a server id is not reported.
    if (!quest.HasServerId()) {
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestDescriptionUpdate);
    stream.WriteUInt32(static_cast<std::uint32_t>(quest.GetServerId()));
    client.Send(stream);
}

// Works from the empty state upwards: the setting and complete buttons are hidden and the text is
// cleared first, so that an early return leaves nothing of the previously selected quest on show.
// Only a live quest brings the text and the buttons back and is reported to the server.
void OnSelection(QuestsData& data) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    if (data.QuestSetting != nullptr) {
        SetShown(data.QuestSetting, false);
        SetShown(data.QuestComplete, false);
    }
    if (data.QuestDesc != nullptr) {
        data.QuestDesc->Clear();
    }
    const std::int32_t row = data.QuestList != nullptr ? data.QuestList->GetSelected() : -1;
    if (row < 0) {
        SetEnabled(data.QuestCancel, false);
        return;
    }
    SetItemVisible(data.QuestCancel, true);
    const Quest* quest = SelectedQuest(data, *client);
    if (quest == nullptr) {
        return;
    }
    ShowText(data, *client, *quest);
    SetEnabled(data.QuestCancel, true);
    if (data.QuestSetting != nullptr) {
        const std::int32_t setting = QuestVar(*quest, vars::quest_has_setting);
        // The two bits are independent: 3 shows both buttons, 2 shows only QuestComplete, 0 shows
        // neither.
        SetShown(data.QuestSetting, (setting & kQuestHasSetting) != 0);
        SetShown(data.QuestComplete, (setting & kQuestCompletable) != 0);
    }
    SendLookedAt(*client, *quest);
}

// Rebuilds the rows and the observers together from the hero's children, so each listed quest has
// exactly one row and one observer per child id. The previous selection is not kept: the first row
// is selected afterwards. Destroy nulls QuestList, which makes a late call return before it
// touches anything.
void Refresh(QuestsData& data) {
    Client* client = GetClient();
    if (data.QuestList == nullptr || client == nullptr) {
        return;
    }
    data.QuestList->Clear();
    data.observers.clear();
    auto* hero = dynamic_cast<Active*>(client->GetInterface().GetPlayerEntity());
    const std::vector<std::uint32_t>* children = hero != nullptr ? hero->GetChildList(0, 0) : nullptr;
    // The conditional yields a temporary vector, either a copy of the hero's children or an empty
    // one, and the loop keeps it alive until it ends. Without a hero the log is simply empty.
    for (const std::uint32_t id : children != nullptr ? *children : std::vector<std::uint32_t>{}) {
        Quest* quest = QuestOf(*client, id);
        if (quest == nullptr) {
            continue;
        }
        // The id is stored beside the observer because an event names only its observer;
        // ObservedQuestId finds the quest through this pair.
        data.observers.push_back({std::make_unique<ObserverDialog>(quest, data.root->Id, data.dialogSystem), id});
        data.QuestList->AddElementEx(RowText(*client, *quest), static_cast<std::int32_t>(id), true, 0, 0, true);
    }
    data.QuestList->UpdateRows();
    if (data.QuestDesc != nullptr) {
        data.QuestDesc->Clear();
    }
    // Cancel stays disabled until OnSelection finds a live quest, so an empty log offers nothing
    // to cancel.
    SetEnabled(data.QuestCancel, false);
    if (!data.QuestList->GetRows().empty()) {
        data.QuestList->SetSelected(0);
    }
}

// ----- the buttons

void SendAction(DialogItem* item, std::uint32_t action) {
    // Shared by the three buttons. The quest is taken from the selection at the moment of the
    // click, and without a live one nothing is sent. Unlike SendLookedAt, the request is given the
    // local id. Only a cancel closes the window; the other two actions leave it open.
    QuestsData* data = Data();
    Client* client = GetClient();
    const Quest* quest = data != nullptr && client != nullptr ? SelectedQuest(*data, *client) : nullptr;
    if (quest == nullptr) {
        return;
    }
    client->SendSettingQuest(static_cast<std::int32_t>(quest->GetId()), action);
    if (action == kQuestCancel && item != nullptr && item->GetDialogSystem() != nullptr) {
        item->GetDialogSystem()->CloseDialog(kQuestsDialog);
    }
}

void OnCancel(DialogItem* item, std::int32_t /*value*/) {
    SendAction(item, kQuestCancel);
}

void OnSetting(DialogItem* item, std::int32_t /*value*/) {
    SendAction(item, kQuestOpenSetting);
}

void OnComplete(DialogItem* item, std::int32_t /*value*/) {
    SendAction(item, kQuestComplete);
}

// ----- the quests' events

std::uint32_t ObservedQuestId(const QuestsData& data, const Observer* observer) {
    // Compares addresses only. An observer that is not in the list gives 0, which QuestOf turns
    // into null, so OnQuestChanged then does nothing.
    for (const QuestsData::QuestObserver& watched : data.observers) {
        if (watched.observer.get() == observer) {
            return watched.questId;
        }
    }
    return 0;
}

// A quest's change reaches its row and, when it is the selected one, the
// text shown.
void OnQuestChanged(QuestsData& data, std::uint32_t questId, bool variables) {
    Client* client = GetClient();
    const Quest* quest = client != nullptr ? QuestOf(*client, questId) : nullptr;
    if (quest == nullptr || data.QuestList == nullptr) {
        return;
    }
    // Both pointers come from QuestOf, so equal addresses mean the same entity. The description is
    // redrawn for either kind of change, but only for the selected quest.
    const Quest* selected = SelectedQuest(data, *client);
    if (selected == quest) {
        ShowText(data, *client, *quest);
    }
    // Row titles are rebuilt only after a change of server variables, as these are what the title
    // is expanded with; a change of parameters stops here.
    if (!variables) {
        return;
    }
    for (const DialogList::Row& row : data.QuestList->GetRows()) {
        if (static_cast<std::uint32_t>(row.Data) == questId && row.button != nullptr) {
            RenameRow(*data.QuestList, *row.button, Expanded(*client, quest->GetText(), *quest));
        }
    }
}

// Receives what the observers made in Refresh report: param2 points to the event's arguments and
// may be null. An attached, detached or destroyed child changes the set of rows and rebuilds the
// list, while a changed quest only updates its own row and text.
std::int32_t Observed(QuestsData& data, std::intptr_t event, std::intptr_t param2) {
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(param2);
    const std::uint32_t questId = args != nullptr ? ObservedQuestId(data, args->observer) : 0;
    switch (event) {
    case kEventDestroyed:
        // The destroyed quest's observer is removed here and not left to Refresh, because Refresh
        // returns before clearing the observers when there is no list or client.
        std::erase_if(data.observers, [args](const QuestsData::QuestObserver& watched) {
            return args != nullptr && watched.observer.get() == args->observer;
        });
        Refresh(data);
        break;
    case kEventChildDetached:
    case kEventChildAttached:
        Refresh(data);
        break;
    case kEventParamsChanged:
    case kEventServerVarChanged:
        OnQuestChanged(data, questId, event == kEventServerVarChanged);
        break;
    default:
        break;
    }
    return kWorkHandled;
}

// ----- creation and the work function

void Hook(DialogItem* item, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(DialogHook::ButtonClick, function);
    }
}

// Finds the window's items and keeps them in the shared state. The dialog system and the root must
// be set before Refresh, which passes both to each observer it makes.
void Create(DialogItem* root) {
    QuestsData* data = Data();
    if (data == nullptr || root->GetDialogSystem() == nullptr) {
        return;
    }
    data->dialogSystem = root->GetDialogSystem();
    data->root = root;
    data->parentItem = root;
    data->ToolTips = root->FindChild("ToolTips");
    data->QuestList = ChildAs<DialogList>(root, "QuestList");
    data->QuestDesc = ChildAs<DialogList>(root, "QuestDesc");
    data->QuestCancel = ChildAs<DialogButton>(root, "QuestCancel");
    data->QuestSetting = ChildAs<DialogButton>(root, "QuestSetting");
    data->QuestComplete = ChildAs<DialogButton>(root, "QuestComplete");
    Hook(data->QuestCancel, &OnCancel);
    // The setting and complete buttons are treated as a pair, here and in OnSelection: a dialog
    // without QuestSetting gets neither of them hooked.
    if (data->QuestSetting != nullptr) {
        Hook(data->QuestSetting, &OnSetting);
        Hook(data->QuestComplete, &OnComplete);
    }
    Refresh(*data);
    // The log is open: the quests button stops calling for it.
    hud_items::MarkWindowOpen(hud_items::HudButton(*data->dialogSystem, &DlgWrk::HudItems::Quests));
}

// Undoes Create. A null dialog system means that Create never completed, so there is nothing to
// release.
void Destroy() {
    QuestsData* data = Data();
    if (data == nullptr || data->dialogSystem == nullptr) {
        return;
    }
    // The observers go first, so that no quest reports to a window that is closing.
    data->observers.clear();
    hud_items::MarkWindowClosed(hud_items::HudButton(*data->dialogSystem, &DlgWrk::HudItems::Quests));
    // The null lists make a later Refresh, OnQuestChanged or selection notice return early instead
    // of reaching items that are gone.
    data->QuestList = nullptr;
    data->QuestDesc = nullptr;
}

void OnChildNotify(QuestsData& data, std::intptr_t code, std::intptr_t reporter) {
    if (DlgWrk::ForwardHover(data.ToolTips, code, reporter)) {
        return;
    }
    // The reporter is checked because the description is a list too, and its selection must not be
    // taken for a choice of quest.
    if (code == DialogMessage::ListSelectionChanged && data.QuestList != nullptr && reporter == data.QuestList->Id) {
        OnSelection(data);
    }
}

} // namespace

// Most messages are handled here first and then passed on to DefaultWorker. Tooltip requests and
// observed events return directly and never reach it.
std::int32_t Menu_Quests(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    QuestsData* data = Data();
    if (item != nullptr && data != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
            Refresh(*data);
            break;
        case DialogMessage::Destroy:
            Destroy();
            break;
        case DialogMessage::ChildNotify:
            OnChildNotify(*data, param1, param2);
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        case DialogMessage::ObservedEvent:
            return Observed(*data, param1, param2);
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The name is the key under which the dialog system finds the function.
void RegisterQuestsWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Quests", &Menu_Quests);
}
