// Sections: the window's state; the rows; the hero's events; the work
// function; reading update 144.
#include "classes/client/dialogsystem/workfunctions/location/menu_insurance.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/string_helper.h"
#include "classes/entities/hero.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <array>
#include <memory>
#include <new>

namespace {

// The children by their id's offset from the root's.
constexpr std::int32_t kOffers = 3;
constexpr std::int32_t kBuy = 5;
constexpr std::int32_t kInfo = 10;
// Request 213's choice that asks for the prices.
constexpr std::uint8_t kAskPrices = 3;
// Only the first price is tested for this mark, as the three are always set or cleared together.
constexpr std::int32_t kPricesUnknown = -1;
// The hero's insurance level (its low 8 bits) and level parameters: a
// change of either asks for the prices again.
constexpr std::uint32_t kInsuranceParam = hero_param::kPercent;
constexpr std::uint32_t kLevelParam = hero_param::kLevel;
constexpr std::int32_t kLevelBits = 0xFF;

// ----- the window's state

struct InsuranceState {
    std::int32_t rootId = 0;
    // Brings the hero's events to the window's worker; null when there was no hero at opening or
    // once the hero is destroyed.
    std::unique_ptr<ObserverDestroy> heroObserver;
    // In the order of the rows, whose index is also the choice number that Buy sends.
    std::array<std::int32_t, 3> prices{kPricesUnknown, kPricesUnknown, kPricesUnknown};
};

// Only one office is open at a time; null while it is closed.
std::unique_ptr<InsuranceState>& State() {
    static std::unique_ptr<InsuranceState> state;
    return state;
}

// Null unless the one open state belongs to this very root, so a message or an answer for another
// window cannot touch it.
InsuranceState* StateOf(const DialogItem* root) {
    InsuranceState* state = State().get();
    return state != nullptr && root != nullptr && state->rootId == root->Id ? state : nullptr;
}

DialogItem* Child(DialogItem* root, std::int32_t offset) {
    return root->GetDialogSystem()->FindItem(root->Id + offset);
}

// ----- the rows

struct Row {
    const char* key;
    std::uint8_t level;
    std::int32_t price;
};

// Until the prices are in, the list is left empty, and its rows are still updated so that old ones
// go.
void FillOffers(DialogList& list, Client& client, const InsuranceState& state, std::int32_t current) {
    list.Clear();
    if (state.prices[0] != kPricesUnknown) {
        const GameEntrySettings& rules = client.worldManager->rules;
        const Row rows[] = {{"insurance_min", rules.insuranceMin, state.prices[0]},
                            {"insurance_mid", rules.insuranceMid, state.prices[1]},
                            {"insurance_max", rules.insuranceMax, state.prices[2]}};
        std::int32_t choice = 0;
        for (const Row& row : rows) {
            std::string text = DlgWrk::FillNumbers(client.GetText(row.key), {double(row.level), double(row.price)});
            // Cut to the limit; the smaller size is taken so that resize never pads a shorter
            // text.
            text.resize(std::min(text.size(), kMaxFormattedChars));
            // The row's data is its choice number, 0 to 2, which Buy reads back. The flag is true
            // just for levels above the hero's own: with the hero at 20, levels of 10, 20 and 30
            // would give false, false, true.
            list.AddElementEx(text, choice++, current < row.level, 0, 0);
        }
    }
    list.UpdateRows();
}

std::int32_t CurrentLevel(Client& client) {
    Entity* hero = client.GetInterface().GetPlayerEntity();
    // The bits above the low 8 are dropped: 0x0132 gives 0x32, a level of 50. Without a hero the
    // level counts as 0.
    return hero != nullptr ? static_cast<std::int32_t>(hero->GetParam(kInsuranceParam)) & kLevelBits : 0;
}

void Refresh(DialogItem* root, Client& client, const InsuranceState& state) {
    const std::int32_t current = CurrentLevel(client);
    DialogItem* offers = Child(root, kOffers);
    if (auto* list = dynamic_cast<DialogList*>(offers)) {
        FillOffers(*list, client, state, current);
    }
    DialogItem* info = Child(root, kInfo);
    if (DialogText* text = info != nullptr ? info->AsText() : nullptr) {
        text->SetText(DlgWrk::FillNumbers(client.GetText("insurance_info"), {double(current)}).c_str());
        text->RebuildText(false);
    }
}

// The state must be in place before the Refresh at the end, as the work function finds it by the
// root's id. If memory runs out there is no state, and later messages go to the default worker.
void Create(DialogItem* root, Client& client) {
    std::unique_ptr<InsuranceState> state(new (std::nothrow) InsuranceState());
    if (state == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Menu_Insurance");
        return;
    }
    state->rootId = root->Id;
    DialogSystem& system = *root->GetDialogSystem();
    if (Entity* hero = client.GetInterface().GetPlayerEntity()) {
        state->heroObserver = std::make_unique<ObserverDialog>(hero, root->Id, &system);
    }
    State() = std::move(state);
    system.CloseDialog("InvInst");
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Insurance, true);
    client.SendInsure(kAskPrices);
    // Shows the hero's level at once; the rows wait for the prices just asked for, which
    // InsuranceReceiveData stores.
    system.CallWorker(root->Id, DialogMessage::Refresh, 0, 0);
}

void Destroy(DialogItem* root) {
    // Another root's state is left alone. Dropping the state also drops the hero's observer.
    if (StateOf(root) != nullptr) {
        State().reset();
    }
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Insurance, false);
}

void Buy(DialogItem* root, Client& client) {
    DialogItem* offers = Child(root, kOffers);
    std::int32_t choice = 0;
    // The upper bound matters: 3 would be sent as a question for the prices instead of a purchase.
    // The narrowing to 8 bits is exact for 0 to 2.
    if (DlgWrk::SelectedRowData(dynamic_cast<DialogList*>(offers), choice) && choice >= 0 && choice < kAskPrices) {
        client.SendInsure(static_cast<std::uint8_t>(choice));
    }
}

// ----- the hero's events

std::int32_t OnHeroEvent(InsuranceState& state, Client& client, std::intptr_t event, std::intptr_t recordWord) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(recordWord);
    if (event == kEventDestroyed) {
        // The observer goes with its hero; the window stays open with the prices it has.
        state.heroObserver.reset();
        return kWorkHandled;
    }
    if (event == kEventParamsChanged) {
        // For this event the field holds parameter bits, so one test covers both, and a change of
        // the two together asks once.
        if (record != nullptr && (record->object & (kInsuranceParam | kLevelParam)) != 0) {
            // The old prices no longer hold, so a Refresh before the answer shows an empty list
            // rather than rows at an outdated price. No Refresh is sent here: the rows on screen
            // stay until one comes.
            state.prices.fill(kPricesUnknown);
            client.SendInsure(kAskPrices);
        }
        return kWorkHandled;
    }
    return kWorkNotHandled;
}

} // namespace

// ----- the work function

std::int32_t Menu_Insurance(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Client* client = GetClient();
    if (item == nullptr || client == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Create and Destroy come before the state is looked up: the one makes it, and the other
    // clears the building's mark even if there is none.
    if (message == DialogMessage::Create) {
        Create(item, *client);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Destroy) {
        Destroy(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    InsuranceState* state = StateOf(item);
    if (state == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Refresh:
        Refresh(item, *client, *state);
        return kWorkHandled;
    case DialogMessage::ChildNotify:
        if (param1 == DialogMessage::LeftUp && param2 == item->Id + kBuy) {
            Buy(item, *client);
            return kWorkHandled;
        }
        break;
    case DialogMessage::ObservedEvent:
        if (OnHeroEvent(*state, *client, param1, param2) == kWorkHandled) {
            return kWorkHandled;
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// ----- reading update 144

bool InsuranceReceiveData(NetBitStream& stream) {
    // Read whatever the window's state: the message is the same either way,
    // and only an open office keeps what it says.
    std::array<std::int32_t, 3> prices{};
    for (std::int32_t& price : prices) {
        stream.ReadInt32(price);
    }
    if (stream.IsFailed()) {
        engine::log("insurance prices cut short: kept the ones before");
        return true;
    }
    Client* client = GetClient();
    DialogSystem* system = client != nullptr ? client->dialogSystem.get() : nullptr;
    const DialogInfo* info = system != nullptr ? system->GetDialogInfo(kInsuranceDialog) : nullptr;
    // Null as well when the dialog's root has no state of its own; an answer that comes after
    // closing is dropped.
    InsuranceState* state = info != nullptr ? StateOf(info->rootItem) : nullptr;
    if (state == nullptr) {
        return true;
    }
    // Replaced as a whole after the check for failure, so old and new prices never mix.
    state->prices = prices;
    system->CallWorker(state->rootId, DialogMessage::Refresh, 0, 0);
    return true;
}
