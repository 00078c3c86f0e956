// Sections: the window's state and items; the player's clan; the lists and
// update 147; the filters, the selection and the commands; creation and
// the work function.

#include "classes/client/dialogsystem/workfunctions/game/menu_clan_politic.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/text_markup.h"
#include "classes/client/dialogsystem/workfunctions/game/clan_windows.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/client_services.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clan_politic {
namespace {

using namespace clan_windows;
using DlgWrk::ChildAs;

// The menus' slash commands travel on this chat channel.
constexpr std::uint8_t kCommandChannel = 2;
// Refresh puts this shader on the icon before it looks for a clan, so it stays when none is found.
constexpr std::int32_t kNoIconShader = 1;
// The clan flag of a neutral clan.
constexpr std::int32_t kNeutralClanFlag = 2;
// Hero events that redraw the window: a clan's icon and a relation changed.
constexpr std::int32_t kEventClanIconChanged = 34;
constexpr std::int32_t kEventClanRelationChanged = 35;
// The least bits of one entry of update 147: an empty name and the id.
constexpr std::size_t kMinEntryBits = 8 + 32;

// Each command ends in a space because SendCommand appends the clan name directly.
const char* const kWarCommand = "/clanchrel war ";
const char* const kPeaceCommand = "/clanchrel piece ";
const char* const kUnionCommand = "/clanchrel union ";
const char* const kBreakUnionCommand = "/clanchrel union_break ";

// The one state of the window, shared by the hooks, the worker and the relations update. The item
// pointers are borrowed: Bind fills them at creation and Destroy sets them back to null, so a null
// root means that no window is bound.
struct State {
    DialogSystem* system = nullptr;
    DialogItem* root = nullptr;
    DialogImage* clanIcon = nullptr;
    DialogText* clanName = nullptr;
    DialogItem* clanNeutral = nullptr;
    DialogButton* declareWar = nullptr;
    DialogButton* makePeace = nullptr;
    DialogButton* makeUnion = nullptr;
    DialogButton* showWar = nullptr;
    DialogButton* showUnion = nullptr;
    DialogButton* showNeutral = nullptr;
    DialogList* clanList = nullptr;

    clan_windows::Watchers watch;
    bool leader = false;
    // Indexed by the Filter value, so the three relations must stay within 0..2. Each map leads
    // from a clan's name to its id.
    std::array<ClanMap, 3> clans;
    Filter filter = kNeutral;
    // The clan name of each row, in row order: the rows show it as text,
    // the commands send it as it came.
    std::vector<std::string> rowNames;
};

// Made on the first call and kept until the program ends, so the lists can outlive a window.
State& TheState() {
    static State state;
    return state;
}

void ShowTextOf(DialogText* item, const char* key) {
    Client* client = GetClient();
    if (item != nullptr && client != nullptr) {
        const std::string text = client->GetText(key);
        item->SetText(text.c_str(), text.size());
        item->RebuildText(false);
    }
}

// A missing button, or one that is not a check button, is left alone.
void SetChecked(DialogButton* button, bool checked) {
    if (button == nullptr || !button->IsCheckButton()) {
        return;
    }
    if (checked) {
        button->SetChecked();
    } else {
        button->SetUnchecked();
    }
}

// ----- the player's clan

Clan* RobotsClan() {
    return clan_windows::RobotsClan(TheState().watch.goneClan);
}

// Fills in the window's root and system, so Bind must have run first.
void Observe(std::unique_ptr<ObserverDialog>& observer, Observers* subject) {
    State& state = TheState();
    clan_windows::Observe(observer, subject, state.root, state.system);
}

// Shows the clan's name, mark and icon, and the command buttons by role: a plain member gets none,
// the leader of a neutral clan only the peace button, any other leader all three.
void ShowClan(Clan& clan, bool leader) {
    State& state = TheState();
    Observe(state.watch.clan, &clan);
    state.leader = leader;
    // The name is passed through PlainText so that markup signs in it are not taken as formatting.
    SetPlainText(state.clanName, TextMarkup::PlainText(clan.name));
    Show(state.clanName);
    const bool neutral = (clan.clanFlags & kNeutralClanFlag) != 0;
    SetItemVisible(state.clanNeutral, neutral);
    if (!leader) {
        Hide(state.declareWar);
        Hide(state.makePeace);
        Hide(state.makeUnion);
    } else if (neutral) {
        Hide(state.declareWar);
        Hide(state.makeUnion);
        Show(state.makePeace);
    } else {
        Show(state.declareWar);
        Show(state.makePeace);
        Show(state.makeUnion);
    }
    ShowIcon(state.clanIcon, clan);
}

// Returns the window to its look without a clan, then fills it again if the robot's clan lists the
// robot as a member. The early return further down therefore leaves a blank window, not the
// previous clan's data.
void Refresh() {
    State& state = TheState();
    if (state.root == nullptr) {
        return;
    }
    // The window may have been created before the player had a robot, so each refresh tries again
    // while no observer is held.
    if (state.watch.robot == nullptr) {
        Observe(state.watch.robot, PlayerRobot());
    }
    // Clearing the list below drops the selection, so the button goes back to offering a union.
    ShowTextOf(state.makeUnion, "clan_make_union");
    SetPlainText(state.clanName, std::string());
    Hide(state.clanName);
    if (state.clanList != nullptr) {
        state.clanList->Clear();
    }
    // Goes together with the list: Selected pairs rows and names by index.
    state.rowNames.clear();
    if (state.clanIcon != nullptr) {
        state.clanIcon->SetShader(kNoIconShader);
    }
    SetItemVisible(state.clanNeutral, false);
    Hide(state.declareWar);
    Hide(state.makePeace);
    Hide(state.makeUnion);

    Clan* clan = RobotsClan();
    Entity* robot = PlayerRobot();
    // Membership goes by the robot's display name; no clan, no robot and no matching member all
    // end in null.
    const ClanMember* member =
        clan != nullptr && robot != nullptr ? clan->FindMember(robot->GetDisplayName()) : nullptr;
    if (member == nullptr) {
        return;
    }
    // The request is the message id alone. state.clans is left as it is here; the emptied list
    // gets rows again when ClanPoliticReceiveRelations or a filter button calls Fill.
    NetBitStream request;
    request.WriteUInt8(MsgRequestClanRelationList);
    if (Client* client = GetClient()) {
        client->Send(request);
    }
    ShowClan(*clan, member->isLeader);
}

// ----- the lists

void Fill() {
    // Rebuilds the rows from the map of the current filter. Names and rows are added in the same
    // loop, so rowNames[i] belongs to row i.
    State& state = TheState();
    if (state.clanList == nullptr) {
        return;
    }
    state.clanList->Clear();
    state.rowNames.clear();
    for (const auto& [name, id] : state.clans[static_cast<std::size_t>(state.filter)]) {
        state.rowNames.push_back(name);
        // The filter goes along as the row's data, which Selected reads back as the clan's
        // relation.
        state.clanList->AddElement(TextMarkup::PlainText(name), state.filter, true);
    }
    state.clanList->UpdateRows();
}

struct RelationEntry {
    std::string name;
    std::int32_t id = 0;
};

// Reads the entries the stream holds; a cut-off entry ends the list.
std::vector<RelationEntry> ReadEntries(NetBitStream& stream) {
    std::vector<RelationEntry> entries;
    std::int32_t count = 0;
    // An unreadable, zero or negative count gives an empty list.
    if (!stream.ReadInt32(count) || count < 1) {
        return entries;
    }
    // The count comes from the message, so the reservation is capped by what the rest of the
    // stream could hold: with 400 unread bits and 40 bits as the least entry, a count of 1000000
    // reserves 10.
    const auto most = static_cast<std::int64_t>(stream.GetNumberOfUnreadBits() / kMinEntryBits);
    entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, most)));
    for (std::int32_t i = 0; i < count; ++i) {
        RelationEntry entry;
        // An entry with a name but no id is dropped whole; those read before it are kept.
        if (!stream.ReadString(entry.name) || !stream.ReadInt32(entry.id)) {
            break;
        }
        ClientExpandText(entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool Contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ----- the filters, the selection and the commands

void SetFilter(Filter filter, DialogButton* checked, const char* unionKey) {
    // The three filter buttons act as one group: the given one is checked, the others unchecked. A
    // null unionKey leaves the union button's caption as it was.
    State& state = TheState();
    for (DialogButton* button : {state.showWar, state.showUnion, state.showNeutral}) {
        SetChecked(button, button == checked);
    }
    // Must be set before Fill, which picks the map by it.
    state.filter = filter;
    Fill();
    if (unionKey != nullptr) {
        ShowTextOf(state.makeUnion, unionKey);
    }
}

// The name points into rowNames, so it is valid only until the rows are next rebuilt or cleared;
// null means nothing is selected.
struct Selection {
    const std::string* name = nullptr;
    std::int32_t relation = kNeutral;
};

Selection Selected() {
    const State& state = TheState();
    if (state.clanList == nullptr) {
        return {};
    }
    const std::int32_t selected = state.clanList->GetSelected();
    const auto& rows = state.clanList->GetRows();
    // The index must fit both the rows and the names: with three of each, 0 to 2 pass, while -1
    // and 3 give an empty selection.
    if (selected < 0 || selected >= static_cast<std::int32_t>(rows.size()) ||
        selected >= static_cast<std::int32_t>(state.rowNames.size())) {
        return {};
    }
    return {&state.rowNames[static_cast<std::size_t>(selected)], rows[static_cast<std::size_t>(selected)].Data};
}

// The union button does two jobs, so its caption follows the selected clan's relation, as
// MakeOrBreakUnion does when clicked.
void Select() {
    const Selection selection = Selected();
    if (selection.name != nullptr) {
        ShowTextOf(TheState().makeUnion, selection.relation == kUnion ? "clan_break_union" : "clan_make_union");
    }
}

// "/clanchrel war " and a clan named Wolves go out as "/clanchrel war Wolves". Nothing changes
// locally: the maps are sorted anew only when a relations update arrives.
void SendCommand(const char* command, const std::string& clanName) {
    if (Client* client = GetClient()) {
        // No addressee: the command is the server's.
        client->SendChatMessage(command + clanName, kCommandChannel, -1, false);
    }
}

// A clan in a union can be chosen too; only one already at war is passed over.
void DeclareWar() {
    const Selection selection = Selected();
    if (selection.name != nullptr && selection.relation != kWar) {
        SendCommand(kWarCommand, *selection.name);
    }
}

void MakePeace() {
    const Selection selection = Selected();
    if (selection.name != nullptr && selection.relation == kWar) {
        SendCommand(kPeaceCommand, *selection.name);
    }
}

// A neutral clan is offered a union and an allied one has it broken; for a clan at war nothing is
// sent.
void MakeOrBreakUnion() {
    const Selection selection = Selected();
    if (selection.name == nullptr) {
        return;
    }
    if (selection.relation == kNeutral) {
        SendCommand(kUnionCommand, *selection.name);
    } else if (selection.relation == kUnion) {
        SendCommand(kBreakUnionCommand, *selection.name);
    }
}

// ----- creation

void Bind(DialogItem* root) {
    // The names are the layout's and must match it letter for letter, "MakePiece" and "ShowPiece"
    // included.
    State& state = TheState();
    state.system = root->GetDialogSystem();
    state.root = root;
    state.clanIcon = ChildAs<DialogImage>(root, "ClanIcon");
    state.clanName = ChildAs<DialogText>(root, "ClanName");
    state.clanNeutral = root->FindChild("ClanNeutral");
    state.declareWar = ChildAs<DialogButton>(root, "DeclareWar");
    state.makePeace = ChildAs<DialogButton>(root, "MakePiece");
    state.makeUnion = ChildAs<DialogButton>(root, "MakeUnion");
    state.showWar = ChildAs<DialogButton>(root, "ShowWar");
    state.showUnion = ChildAs<DialogButton>(root, "ShowUnion");
    state.showNeutral = ChildAs<DialogButton>(root, "ShowPiece");
    state.clanList = ChildAs<DialogList>(root, "ClanList");
}

// The hooks capture nothing and ask TheState when they run, so they hold no item pointers of their
// own. Bind must come first, as the hooks are set on the items it finds.
void InstallHooks() {
    State& state = TheState();
    OnClick(state.declareWar, [] { DeclareWar(); });
    OnClick(state.makePeace, [] { MakePeace(); });
    OnClick(state.makeUnion, [] { MakeOrBreakUnion(); });
    OnClick(state.showWar, [] { SetFilter(kWar, TheState().showWar, nullptr); });
    OnClick(state.showUnion, [] { SetFilter(kUnion, TheState().showUnion, "clan_break_union"); });
    OnClick(state.showNeutral, [] { SetFilter(kNeutral, TheState().showNeutral, "clan_make_union"); });
    if (state.clanList != nullptr) {
        state.clanList->SetHookEventFunc(DialogHook::ListSelect, [](DialogItem*, std::int32_t) { Select(); });
    }
}

// Binding comes first, because the observers need root and system; Refresh comes last, because it
// works on the bound items and sends the request for the relations.
void Create(DialogItem* root) {
    State& state = TheState();
    Bind(root);
    InstallHooks();
    state.leader = false;
    state.watch.clan.reset();
    Client* client = GetClient();
    Observe(state.watch.hero, client != nullptr ? client->gameInterface.GetPlayerEntity() : nullptr);
    Observe(state.watch.robot, PlayerRobot());
    // Destroy keeps the lists of the previous window, so they are emptied here.
    for (ClanMap& clans : state.clans) {
        clans.clear();
    }
    state.filter = kNeutral;
    SetChecked(state.showNeutral, true);
    Refresh();
}

void Destroy() {
    State& state = TheState();
    // The observers are let go before the state that holds them is replaced.
    state.watch.hero.reset();
    state.watch.robot.reset();
    state.watch.clan.reset();
    // The lists stay until the next update or opening; the items go.
    State kept;
    // Only the maps and the filter are carried over. With root and system null again, a later
    // Refresh or relations update changes nothing.
    kept.clans = std::move(state.clans);
    kept.filter = state.filter;
    state = std::move(kept);
}

void OnObservedEvent(std::intptr_t event, const ObserverEventArgs* record) {
    State& state = TheState();
    const Observer* observer = record != nullptr ? record->observer : nullptr;
    // The null check matters: without it, a record without an observer would equal an unset hero
    // observer and pass as the hero's event.
    const bool fromHero = observer != nullptr && observer == state.watch.hero.get();
    if (event == kEventDestroyed) {
        // The end of a watched object is handled for hero, robot and clan alike, with Refresh as
        // the follow-up.
        clan_windows::OnWatchedDestroyed(record, state.watch, [] { Refresh(); });
    } else if (fromHero && (event == kEventClanIconChanged || event == kEventClanRelationChanged)) {
        Refresh();
    }
}

} // namespace

// The reference is to the live map: the next update or opening changes its contents.
const ClanMap& Clans(Filter relation) {
    return TheState().clans[static_cast<std::size_t>(relation)];
}

Filter CurrentFilter() {
    return TheState().filter;
}

} // namespace clan_politic

// Sorts the received clans by the id lists of the player's own clan and shows the current filter's
// share. It returns true even when the entries are not used.
bool ClanPoliticReceiveRelations(NetBitStream& stream) {
    using namespace clan_politic;
    // Read whatever the window's state: the message is consumed either way.
    const std::vector<RelationEntry> entries = ReadEntries(stream);
    State& state = TheState();
    const Clan* clan = RobotsClan();
    if (clan == nullptr || state.system == nullptr || !state.system->IsDialogOpen(kClanPoliticDialog)) {
        return true;
    }
    // An update replaces the lists whole; clans it does not name disappear.
    for (ClanMap& clans : state.clans) {
        clans.clear();
    }
    for (const RelationEntry& entry : entries) {
        // The first list is asked first, so war wins. With firstRelations {7} and secondRelations
        // {7, 9}, id 7 is at war, 9 in a union and 12 neutral.
        const Filter relation = Contains(clan->firstRelations, entry.id)    ? kWar
                                : Contains(clan->secondRelations, entry.id) ? kUnion
                                                                            : kNeutral;
        // Of two entries with the same name and relation, the later id stays.
        state.clans[static_cast<std::size_t>(relation)][entry.name] = entry.id;
    }
    Fill();
    return true;
}

// Creation, refresh and destruction do their own work and then still go to the default worker;
// tooltip requests and observed events end here.
std::int32_t Menu_ClanPolitic(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using namespace clan_politic;
    if (item != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
            Refresh();
            break;
        case DialogMessage::Destroy:
            Destroy();
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        case DialogMessage::ObservedEvent:
            // For this message param1 is the event's code and param2 carries a pointer to its
            // record, which may be null.
            OnObservedEvent(param1, reinterpret_cast<const ObserverEventArgs*>(param2));
            return kWorkHandled;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterClanPoliticWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_ClanPolitic", &Menu_ClanPolitic);
}
