// Sections: the state; the prices; the requests; Create, Destroy and the
// rows; the work function.

#include "classes/client/dialogsystem/workfunctions/location/menu_teleport_before_location.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/entity.h"
#include "classes/entities/hero.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <new>
#include <unordered_map>

namespace {

using DlgWrk::ChildAs;
using State = TeleportBeforeLocationState;

// Runs the destination list from its dialog messages, with one state per root item kept in a map.
// Create stores the child items and sends Refresh, which empties the list and asks the server for
// destinations. Each answer enters through TeleportBeforeLocationReceive, travels as a Command
// message and becomes one stored destination and one row. Selecting a row shows its prices, and
// the Ok button sends its id. A row's data is its index among the stored destinations, so the two
// must be emptied and filled together.
constexpr const char* kInstalledItemsDialog = "InvInst";
constexpr const char* kPriceFormat = "%d";
// A price above what the hero holds is shown in red.
constexpr const char* kUnaffordablePriceFormat = "\\c<245 100 100>%d\\b";

// ----- the state

std::unordered_map<const DialogItem*, std::unique_ptr<State>>& States() {
    // Keyed by the root's address; an entry lasts from the root's Create message to its Destroy
    // message.
    static std::unordered_map<const DialogItem*, std::unique_ptr<State>> states;
    return states;
}

State* MakeState(const DialogItem* root) {
    // The non-throwing form gives null when memory runs out, so the failure is reported through
    // RuntimeAssert.
    std::unique_ptr<State> state(new (std::nothrow) State());
    if (state == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Menu_TeleportBeforeLocation");
    }
    State* made = state.get();
    // A second Create for the same root replaces its entry and frees the earlier state.
    States()[root] = std::move(state);
    return made;
}

const TeleportDestination* SelectedDestination(const State& state) {
    std::int32_t index = -1;
    // The sign is tested before the cast to an unsigned size, as a negative index would turn into
    // a huge one. No selection and an index past the end both give null.
    if (!DlgWrk::SelectedRowData(state.List, index) || index < 0 ||
        static_cast<std::size_t>(index) >= state.destinations.size()) {
        return nullptr;
    }
    return state.destinations[static_cast<std::size_t>(index)].get();
}

// ----- the prices

void ClearPrice(DialogText* figure, DialogText* caption) {
    SetItemVisible(caption, false);
    if (figure != nullptr) {
        figure->ClearText();
        figure->RebuildText(false);
        SetItemVisible(figure, false);
    }
}

void ShowPrice(DialogText* figure, DialogText* caption, std::int32_t price, std::int32_t held) {
    if (figure != nullptr) {
        // Red needs a price strictly above the amount held: 500 against 300 is red, 300 against
        // 300 is plain.
        figure->SetTextFormat(price > held ? kUnaffordablePriceFormat : kPriceFormat, price);
        figure->RebuildText(false);
        SetItemVisible(figure, true);
    }
    SetItemVisible(caption, true);
}

std::int32_t HeroParam(std::uint32_t param) {
    Client* client = GetClient();
    const Entity* hero = client != nullptr ? client->GetInterface().GetPlayerEntity() : nullptr;
    // With no client or no hero the amount held counts as 0, so a price above 0 shows in red.
    return hero != nullptr ? static_cast<std::int32_t>(hero->GetParam(param)) : 0;
}

void OnSelection(State& state) {
    // Hiding first keeps the previous row's prices from staying when the new one is free or
    // nothing is selected.
    TeleportHidePrices(state);
    const TeleportDestination* destination = SelectedDestination(state);
    if (destination == nullptr) {
        return;
    }
    // The two prices are independent: 1000 and 0 show the first line only, 0 and 5 the second
    // only.
    if (destination->priceMoney > 0) {
        ShowPrice(state.NeedMoney, state.NeedMoneyText, destination->priceMoney, HeroParam(hero_param::kMoney));
    }
    if (destination->priceRegls >= 1) {
        ShowPrice(state.NeedMoney1, state.NeedMoneyText1, destination->priceRegls, HeroParam(hero_param::kPaidAmount));
    }
}

// ----- the requests

// The origin's part of 227 and 228: a flag bit, then the teleport location's
// server id. False when the location has gone since the list opened: a
// request naming no location would ask about the wrong one.
bool WriteOrigin(const State& state, const Client& client, NetBitStream& stream) {
    // An origin of 0 is written as this single bit; otherwise a set bit is followed by the 32-bit
    // server id.
    stream.WriteBit(state.origin != 0);
    if (state.origin == 0) {
        return true;
    }
    const Entity* location =
        client.worldManager != nullptr ? client.worldManager->GetEntityById(state.origin) : nullptr;
    if (location == nullptr) {
        engine::log("teleport: the location %d is gone; nothing asked", state.origin);
        return false;
    }
    // The origin holds the client's entity id, so the location is looked up to get the id the
    // server knows it by.
    stream.WriteInt32(location->GetServerId());
    return true;
}

void SendDestinationsRequest(const State& state) {
    Client* client = GetClient();
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestTeleportLocations);
    // When WriteOrigin fails the stream is already partly written; it is dropped here and nothing
    // is sent.
    if (client != nullptr && WriteOrigin(state, *client, stream)) {
        client->Send(stream);
    }
}

void SendTeleportRequest(const State& state) {
    const TeleportDestination* destination = SelectedDestination(state);
    Client* client = GetClient();
    // Only negative destination ids are sent, the same rule AddDestination applies when it decides
    // whether a row can be chosen.
    if (destination == nullptr || destination->destinationId >= 0 || client == nullptr) {
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestTeleportToLocation);
    // The destination id goes between the message number and the origin, an order the server's
    // reader depends on.
    stream.WriteInt32(destination->destinationId);
    if (WriteOrigin(state, *client, stream)) {
        client->Send(stream);
    }
}

// ----- Create, Destroy and the rows

void Create(DialogItem* root, std::intptr_t origin) {
    // The state enters the map before anything else, because the Refresh message sent at the end
    // has to find it there.
    State& state = *MakeState(root);
    state.origin = static_cast<std::int32_t>(origin);
    state.List = ChildAs<DialogList>(root, "List");
    state.Ok = ChildAs<DialogButton>(root, "Ok");
    state.NeedMoney = ChildAs<DialogText>(root, "NeedMoney");
    state.NeedMoney1 = ChildAs<DialogText>(root, "NeedMoney1");
    state.NeedMoneyText = ChildAs<DialogText>(root, "NeedMoneyText");
    state.NeedMoneyText1 = ChildAs<DialogText>(root, "NeedMoneyText1");
    state.ToolTips = ChildAs<DialogToolTips>(root, "ToolTips");
    DialogSystem* system = root->GetDialogSystem();
    if (system != nullptr) {
        system->CloseDialog(kInstalledItemsDialog);
    }
    TeleportHidePrices(state);
    // The building is marked only when the list was opened inside a location; Destroy tests the
    // same origin so that mark and unmark stay paired.
    if (state.origin == 0) {
        DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Teleport, true);
    }
    if (system != nullptr) {
        system->CallWorker(root->Id, DialogMessage::Refresh, 0, 0);
    }
}

void Destroy(const DialogItem* root) {
    const auto found = States().find(root);
    if (found == States().end()) {
        return;
    }
    // The origin is read before the erase below, which frees the state.
    if (found->second->origin == 0) {
        DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Teleport, false);
    }
    TeleportClearDestinations(*found->second);
    States().erase(found);
}

void Refresh(State& state) {
    // Stored destinations and visible rows are emptied together, so the next arrival gets row 0 in
    // both.
    TeleportClearDestinations(state);
    if (state.List != nullptr) {
        state.List->Clear();
    }
    SendDestinationsRequest(state);
}

void AddDestination(State& state, const TeleportDestination& arrived) {
    // The record belongs to the caller and is reached through a message parameter, so the list
    // keeps a copy of its own.
    std::unique_ptr<TeleportDestination> destination(new (std::nothrow) TeleportDestination(arrived));
    if (destination == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Menu_TeleportBeforeLocation");
    }
    // Taken before the push, the size equals the new element's index: with two destinations
    // stored, the third gets 2.
    const auto row = static_cast<std::int32_t>(state.destinations.size());
    state.destinations.push_back(std::move(destination));
    if (state.List != nullptr) {
        // Only a negative id can be chosen; the server's names show as they stand.
        state.List->AddElementEx(arrived.name, row, arrived.destinationId < 0, 0, 0, true);
        state.List->UpdateRows();
    }
}

void OnChildNotify(State& state, std::intptr_t code, std::intptr_t reporter) {
    // Hover events go to the tool tips first; one taken there is not examined as a selection.
    if (DlgWrk::ForwardHover(state.ToolTips, code, reporter)) {
        return;
    }
    // The reporter must be the list itself, so the same code from a different child shows no
    // prices.
    if (code == DialogMessage::ListSelectionChanged && state.List != nullptr && reporter == state.List->Id) {
        OnSelection(state);
    }
}

} // namespace

TeleportBeforeLocationState* FindTeleportBeforeLocationState(const DialogItem* root) {
    const auto found = States().find(root);
    // The state is held through a unique_ptr, so the pointer survives map growth; it ends with the
    // root's Destroy or a repeated Create.
    return found != States().end() ? found->second.get() : nullptr;
}

void TeleportHidePrices(TeleportBeforeLocationState& state) {
    ClearPrice(state.NeedMoney, state.NeedMoneyText);
    ClearPrice(state.NeedMoney1, state.NeedMoneyText1);
}

void TeleportClearDestinations(TeleportBeforeLocationState& state) {
    // Only the stored records go. Rows still in the list would then point at missing indices, so
    // Refresh clears the list as well.
    state.destinations.clear();
}

std::int32_t Menu_TeleportBeforeLocation(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                         std::intptr_t param2) {
    if (item == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Create) {
        Create(item, param1);
        // The default worker still gets the Create message once the state is ready; Destroy does
        // the same after dropping it.
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Destroy) {
        Destroy(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    State* state = FindTeleportBeforeLocationState(item);
    // Messages that come before Create or after Destroy have no state and get only the default
    // treatment.
    if (state == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        Refresh(*state);
        return kWorkHandled;
    case DialogMessage::Command:
        // A different command code or a null record is left to the default worker.
        if (param1 != kTeleportDestinationCommand || param2 == 0) {
            break;
        }
        AddDestination(*state, *reinterpret_cast<const TeleportDestination*>(param2));
        return kWorkHandled;
    case DialogMessage::ChildNotify:
        // A release on the Ok button ends here even when no request goes out. The remaining child
        // events pass through OnChildNotify and then reach the default worker too.
        if (param1 == DialogMessage::LeftUp && state->Ok != nullptr && param2 == state->Ok->Id) {
            SendTeleportRequest(*state);
            return kWorkHandled;
        }
        OnChildNotify(*state, param1, param2);
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void TeleportBeforeLocationReceive(DialogSystem& system, const TeleportDestination& destination) {
    const DialogInfo* info = system.GetDialogInfo(kTeleportBeforeLocationDialog);
    // A destination that arrives once the dialog has closed is dropped, since there is no list to
    // add it to.
    if (info == nullptr || info->rootItem == nullptr || !system.IsDialogOpen(kTeleportBeforeLocationDialog)) {
        return;
    }
    // The record travels as an address in an integer parameter; AddDestination copies it, so the
    // list does not keep this pointer.
    system.CallWorker(info->rootItem->Id, DialogMessage::Command, kTeleportDestinationCommand,
                      reinterpret_cast<std::intptr_t>(&destination));
}

void RegisterTeleportBeforeLocationWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_TeleportBeforeLocation", &Menu_TeleportBeforeLocation);
}
