// Sections: the window's state; the list and the description; taking a
// quest; creation, the hero's events and the work function; reading update
// 148.

#include "classes/client/dialogsystem/workfunctions/game/menu_get_quest.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "engine/core/log.h"

#include <memory>
#include <vector>

namespace {

using DlgWrk::ChildAs;
using DlgWrk::SelectedRowData;

using GetQuestData = DlgWrk::MenuDataGetQuestMain;

constexpr const char* kInstalledItemsDialog = "InvInst";
// ReadOffers stops at this id before it reads a title, so an offer cannot carry 0 as its quest id.
constexpr std::int32_t kEndOfOffers = 0;

GetQuestData* Data() {
    return GetQuestData::instance;
}

// Offers can arrive while the window is closed. Destroy nulls QuestList, so this turns false from
// then on even though dialogSystem keeps its value.
bool IsOpen(const GetQuestData& data) {
    return data.QuestList != nullptr && data.dialogSystem != nullptr &&
           data.dialogSystem->IsDialogOpen(kGetQuestDialog);
}

// The selected row's quest id; false without a selection.
bool SelectedQuestId(const GetQuestData& data, std::int32_t& questId) {
    return SelectedRowData(data.QuestList, questId);
}

// ----- the list and the description

void Refresh(GetQuestData& data) {
    if (data.QuestList == nullptr) {
        return;
    }
    data.QuestList->Clear();
    // Each row carries the quest id as its data. The selection is later matched to its offer
    // through that id rather than through the row's index.
    for (const GetQuestData::Offer& offer : data.offers) {
        // The server's texts are shown as they stand.
        data.QuestList->AddElementEx(offer.title, offer.questId, true, 0, 0, true);
    }
    data.QuestList->UpdateRows();
}

// Both the old text and the selection are dealt with here: the description is cleared first, so
// losing the selection leaves it empty. Titles and descriptions share data.offers, and the first
// offer with the selected id supplies the text.
void OnSelection(GetQuestData& data) {
    if (data.QuestDesc == nullptr) {
        return;
    }
    data.QuestDesc->Clear();
    std::int32_t questId = 0;
    if (SelectedQuestId(data, questId)) {
        for (const GetQuestData::Offer& offer : data.offers) {
            if (offer.questId == questId) {
                data.QuestDesc->AddElementEx(offer.description, 0, true, 0, 0, true);
                break;
            }
        }
    }
    data.QuestDesc->UpdateRows();
}

// ----- taking a quest

void OnTake(DialogItem* item, std::int32_t /*value*/) {
    // Without a selected row nothing is sent and the window stays open.
    GetQuestData* data = Data();
    Client* client = GetClient();
    std::int32_t questId = 0;
    if (data == nullptr || client == nullptr || !SelectedQuestId(*data, questId)) {
        return;
    }
    // The message id goes first as one byte, then the quest id as 32 bits; the id was read from
    // the list before the window is closed below.
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestGetQuest);
    stream.WriteUInt32(static_cast<std::uint32_t>(questId));
    client->Send(stream);
    if (DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr) {
        system->CloseDialog(kGetQuestDialog);
    }
}

// ----- creation, the hero's events and the work function

void Create(DialogItem* root) {
    // Finds the window's items, starts watching the hero and asks for the offers. The answer comes
    // later through GetQuestReceiveList; until then the Refresh that follows in Menu_GetQuest
    // lists the offers kept from before, since Destroy does not clear them.
    GetQuestData* data = Data();
    Client* client = GetClient();
    if (data == nullptr || client == nullptr || root->GetDialogSystem() == nullptr) {
        return;
    }
    data->dialogSystem = root->GetDialogSystem();
    data->root = root;
    data->parentItem = root;
    data->ToolTips = root->FindChild("ToolTips");
    data->QuestList = ChildAs<DialogList>(root, "QuestList");
    data->QuestDesc = ChildAs<DialogList>(root, "QuestDesc");
    data->GetQuest = ChildAs<DialogButton>(root, "GetQuest");
    if (data->GetQuest != nullptr) {
        data->GetQuest->SetHookEvent(DialogHook::ButtonClick, &OnTake);
    }
    // Dropping the old observer first means that two never exist at once, and that none is left
    // over when there is no hero now.
    data->heroObserver.reset();
    if (Entity* hero = client->GetInterface().GetPlayerEntity()) {
        // The observer is given this window's id, and the hero's events are handled under
        // ObservedEvent in Menu_GetQuest.
        data->heroObserver = std::make_unique<ObserverDialog>(hero, root->Id, data->dialogSystem);
    }
    data->dialogSystem->CloseDialog(kInstalledItemsDialog);
    client->SendGetQuestList();
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::GetQuests, true);
}

// Undoes Create. A null dialogSystem means Create did not get past its checks, so there is nothing
// to undo. Nulling the two lists makes IsOpen false and turns Refresh and OnSelection into no-ops
// until the next Create.
void Destroy() {
    GetQuestData* data = Data();
    if (data == nullptr || data->dialogSystem == nullptr) {
        return;
    }
    data->heroObserver.reset();
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::GetQuests, false);
    data->QuestList = nullptr;
    data->QuestDesc = nullptr;
}

// The hero gone, its observer goes; a quest taken or given up, the offers
// are asked for again.
void OnHeroEvent(GetQuestData& data, std::intptr_t event) {
    if (event == kEventDestroyed) {
        data.heroObserver.reset();
    } else if (event == kEventChildDetached || event == kEventChildAttached) {
        if (Client* client = GetClient()) {
            client->SendGetQuestList();
        }
    }
}

// Hover notices go to the tooltip item first and end there when it takes them. The reporter is the
// id of the child that sent the code, so a selection change in another list, such as QuestDesc, is
// ignored.
void OnChildNotify(GetQuestData& data, std::intptr_t code, std::intptr_t reporter) {
    if (DlgWrk::ForwardHover(data.ToolTips, code, reporter)) {
        return;
    }
    if (code == DialogMessage::ListSelectionChanged && data.QuestList != nullptr && reporter == data.QuestList->Id) {
        OnSelection(data);
    }
}

// Appends complete offers until the end id. A stream holding 7, "A", "a", 0 gives one offer and
// true; the same stream without the final 0 gives false, with that offer already in the vector, so
// the caller must discard the vector on false.
bool ReadOffers(NetBitStream& stream, std::vector<GetQuestData::Offer>& offers) {
    for (;;) {
        GetQuestData::Offer offer;
        if (!stream.ReadInt32(offer.questId)) {
            return false;
        }
        if (offer.questId == kEndOfOffers) {
            return true;
        }
        ReadBitStreamString(stream, offer.title, true);
        ReadBitStreamString(stream, offer.description, true);
        // One check covers both strings, and it comes before the push so that a half-read offer is
        // not added.
        if (stream.IsFailed()) {
            return false;
        }
        offers.push_back(std::move(offer));
    }
}

} // namespace

bool GetQuestReceiveList(NetBitStream& stream) {
    // Reading into a local vector is what keeps data->offers untouched when the message breaks
    // off. The stream is also read to its end mark when there is no window data to store the
    // offers in.
    std::vector<GetQuestData::Offer> offers;
    if (!ReadOffers(stream, offers)) {
        engine::log("quest offers cut short: kept the ones before");
        return true;
    }
    GetQuestData* data = Data();
    if (data == nullptr) {
        return true;
    }
    data->offers = std::move(offers);
    if (IsOpen(*data)) {
        Refresh(*data);
    }
    return true;
}

// Cases that break still run the default worker afterwards, while the tooltip request and the
// observed event end here. A null item or missing window data goes straight to the default worker.
std::int32_t Menu_GetQuest(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    GetQuestData* data = Data();
    if (item != nullptr && data != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            Refresh(*data);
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
            OnHeroEvent(*data, param1);
            return kWorkHandled;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterGetQuestWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_GetQuest", &Menu_GetQuest);
}
