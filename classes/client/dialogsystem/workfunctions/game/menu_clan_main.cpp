// Sections: the window's state and items; the player's clan; the views
// (no clan, clan); the member selection and the questions; founding; the
// icon; creation and the work function.

#include "classes/client/dialogsystem/workfunctions/game/menu_clan_main.h"

#include "classes/client/chat_message.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/text_markup.h"
#include "classes/client/dialogsystem/workfunctions/game/clan_windows.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/hero.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"
#include "engine/image/image.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace clan_window {
namespace {

using namespace clan_windows;
using DlgWrk::ChildAs;

// The requirement record of founding a clan in the game's settings.
constexpr std::size_t kFoundingRequirement = 1;
// The picture a clan without an icon shows: the first of the interface's.
constexpr std::int32_t kNoIconShader = 1;
// Hero and robot parameters whose change redraws the window: the name
// mark, the level, the money and the clan.
constexpr std::uintptr_t kWatchedParams =
    param_id::kName | param_id::kLevel | hero_param::kMoney | param_id::kRobotClan;
// Clan events the hero's observers get: members added, deleted, changed,
// renamed, and a new icon.
constexpr std::int32_t kFirstClanEvent = 30;
constexpr std::int32_t kLastClanEvent = 34;
constexpr float kBytesPerKilobyte = 1024.0f;
// Large enough for any size: the greatest 32-bit value gives 2097152.00, which is eleven bytes
// with the terminator.
constexpr std::size_t kSizeTextBytes = 32;

// The commands that end in a space are followed by a name; the other two are sent as they stand.
const char* const kCreateCommand = "/cc ";
const char* const kDestroyCommand = "/cd";
const char* const kLeaveCommand = "/ce";
const char* const kExpelCommand = "/cx ";
const char* const kLeaderCommand = "/ccl ";
const char* const kIconPattern = "*.png";

// The window's items, all null while it is closed, and what it keeps.
struct State {
    // The dialog system's items are only pointed to here, never deleted; Bind looks them up and
    // Destroy forgets them.
    DialogSystem* system = nullptr;
    DialogItem* root = nullptr;
    DialogText* clanName = nullptr;
    DialogTextField* enterClanName = nullptr;
    DialogImage* clanIcon = nullptr;
    DialogButton* createClan = nullptr;
    DialogButton* destroyClan = nullptr;
    DialogButton* leaveClan = nullptr;
    DialogButton* expelClan = nullptr;
    DialogButton* changeLeaderClan = nullptr;
    DialogButton* setIconClan = nullptr;
    DialogList* clanList = nullptr;
    DialogItem* askConfirm = nullptr;
    DialogText* askText = nullptr;
    DialogButton* askYes = nullptr;
    DialogButton* askNo = nullptr;

    // The command that waits for a yes; empty while no question is open.
    std::string pendingCommand;
    // The observers on the hero, the robot and the clan, through which changes reach
    // OnObservedEvent.
    clan_windows::Watchers watch;
    // Set by ShowClan. Refresh resets clanShown but not this flag, so the two have to be tested
    // together.
    bool leader = false;
    bool clanShown = false;
    // The member name of each row of the clan view, by the row's data: the
    // names are kept, not the records, which a clan update replaces.
    std::vector<std::string> rowMembers;
};

// One state serves the whole program, so only one such window can be open at a time. The button
// hooks capture nothing and find the window through this function.
State& TheState() {
    static State state;
    return state;
}

// Visible, but it takes no input until a selection enables it.
void ShowDisabled(DialogItem* item) {
    if (item != nullptr) {
        item->Restore();
        // Set after Restore, so the item ends up visible and disabled whatever Restore does to
        // these two flags.
        item->Flags = (item->Flags | DialogItemFlag::Visible) & ~DialogItemFlag::Enabled;
    }
}

// Unlike Hide, this leaves the button on screen, so the leader still sees which actions a
// selection would allow.
void Disable(DialogItem* item) {
    if (item != nullptr) {
        item->Flags &= ~DialogItemFlag::Enabled;
    }
}

bool IsShown(const DialogItem* item) {
    return item != nullptr && item->HasFlag(DialogItemFlag::Visible);
}

// Gives an empty text without a client, so callers need no check of their own.
std::string Text(const char* key) {
    Client* client = GetClient();
    return client != nullptr ? client->GetText(key) : std::string();
}

std::string Format(const char* key, const DlgWrk::LoginTextArgs& args) {
    return FormatLoginText(Text(key), args);
}

void SendClanCommand(const std::string& command) {
    if (Client* client = GetClient()) {
        // No addressee: the command is the server's.
        client->SendChatMessage(command, kClanChatChannel, -1, false);
    }
}

// ----- the player's clan

Entity* Hero() {
    Client* client = GetClient();
    return client != nullptr ? client->gameInterface.GetPlayerEntity() : nullptr;
}

// Both pointers are set or both are null, so testing clan is enough.
struct PlayerClan {
    Clan* clan = nullptr;
    ClanMember* member = nullptr;
};

// Finds the player among the clan's members by the robot's display name. A clan that does not list
// the player counts as no clan, so the window then shows the founding view. The robot is not
// checked here: the code relies on RobotsClan giving a clan only when there is a player robot.
PlayerClan FindPlayerClan() {
    Clan* clan = RobotsClan(TheState().watch.goneClan);
    ClanMember* member = clan != nullptr ? clan->FindMember(PlayerRobot()->GetDisplayName()) : nullptr;
    return member != nullptr ? PlayerClan{clan, member} : PlayerClan{};
}

// Adds the window's root and system, which receive the events, so Bind must have run first.
void Observe(std::unique_ptr<ObserverDialog>& observer, Observers* subject) {
    State& state = TheState();
    clan_windows::Observe(observer, subject, state.root, state.system);
}

// ----- the views

// Rows hold the server's names: shown as text.
void AddRow(const std::string& text, std::int32_t data) {
    if (DialogList* list = TheState().clanList) {
        list->AddElementEx(text, data, true, 0, 0, true);
    }
}

// Shows what founding a clan costs and either the reasons against it or the name field with its
// button. It only adds and shows, and expects Refresh to have emptied and hidden everything
// before.
void ShowNoClan() {
    State& state = TheState();
    Client* client = GetClient();
    Entity* hero = Hero();
    const GameRequirement* requirement = client != nullptr && client->worldManager
                                             ? client->worldManager->rules.GetRequirement(kFoundingRequirement)
                                             : nullptr;
    // Without a requirement record both limits are 0, so the level and money checks pass for any
    // value that is not negative.
    const std::int32_t needLevel = requirement != nullptr ? requirement->reqLevel : 0;
    const std::int32_t price = requirement != nullptr ? requirement->reqAmount : 0;
    // Without a hero, level and money count as 0. The cast drops fractions, so 999.9 in money does
    // not meet a price of 1000.
    const auto level = static_cast<std::int32_t>(hero != nullptr ? hero->GetParam(hero_param::kLevel) : 0.0f);
    const auto money = static_cast<std::int32_t>(hero != nullptr ? hero->GetParam(hero_param::kMoney) : 0.0f);
    const bool levelTooLow = level < needLevel;
    const bool moneyTooLow = money < price;

    const std::string good = Text("clan_create_color_good");
    const std::string bad = Text("clan_create_color_bad");
    // The arguments are two pairs, a colour and its number, first for the price and then for the
    // level. Each colour tells whether that condition is met.
    AddRow(Format("clan_enter_name", {moneyTooLow ? bad : good, price, levelTooLow ? bad : good, needLevel}), 0);
    if (moneyTooLow || levelTooLow) {
        AddRow(Text("clan_create_cant"), 0);
        if (levelTooLow) {
            AddRow(Text("clan_create_cant_no_lvl"), 0);
        }
        if (moneyTooLow) {
            // Shows the missing part: a price of 1000 with 400 in hand gives 600.
            AddRow(Format("clan_create_cant_no_money", {price - money}), 0);
        }
        SetPlainText(state.clanName, Text("no_clan"));
        Show(state.clanName);
    } else {
        AddRow(Text("clan_create_can"), 0);
        AddRow(Format("clan_create_name_info",
                      {static_cast<std::int32_t>(kMinNameBytes), static_cast<std::int32_t>(kMaxNameBytes)}),
               0);
        // The button and the field appear only in this branch. CreateClan tests whether the field
        // is visible, so hiding it is also what blocks founding.
        Show(state.createClan);
        Show(state.enterClanName);
    }
    if (state.clanList != nullptr) {
        state.clanList->UpdateRows();
    }
}

std::string MemberRowText(const ClanMember& member) {
    const char* presence = member.isOnline ? "clan_member_online" : "clan_member_offline";
    const std::string name = TextMarkup::PlainText(member.name);
    // A leader's row nests two texts: the presence text is made with an empty name and then put
    // into the leader text beside the real one. Other members get the presence text with their
    // name in it.
    std::string text = member.isLeader ? Format("clan_member_leader", {name, Format(presence, {std::string()})})
                                       : Format(presence, {name});
    return text + "/" + std::to_string(member.memberValue);
}

// Fills the window for a member of the clan, with different buttons for the leader and for the
// rest. Like ShowNoClan, it relies on Refresh having cleared the list and the row names.
void ShowClan(Clan& clan, bool leader) {
    State& state = TheState();
    // Watching the clan itself lets the window react when the clan object is destroyed.
    Observe(state.watch.clan, &clan);
    state.leader = leader;
    state.clanShown = true;
    SetPlainText(state.clanName, TextMarkup::PlainText(clan.name));
    Show(state.clanName);
    if (leader) {
        Show(state.destroyClan);
        Show(state.setIconClan);
        // These two need a member to act on, so they stay disabled until SelectMember finds a
        // suitable one.
        ShowDisabled(state.expelClan);
        ShowDisabled(state.changeLeaderClan);
    } else {
        Show(state.leaveClan);
    }

    // Highest number first; equal numbers the later listed first.
    std::multimap<std::int32_t, const ClanMember*> online;
    std::multimap<std::int32_t, const ClanMember*> offline;
    // Online members come before all offline ones, whatever their numbers: online 5 and 7 with
    // offline 9 are listed as 7, 5, 9.
    for (const std::unique_ptr<ClanMember>& member : clan.members) {
        (member->isOnline ? online : offline).emplace(member->memberValue, member.get());
    }
    for (const auto* group : {&online, &offline}) {
        for (auto it = group->rbegin(); it != group->rend(); ++it) {
            // The name is stored before the row is added, so the last index is this member's own
            // and goes into the row as its data.
            state.rowMembers.push_back(it->second->name);
            AddRow(MemberRowText(*it->second), static_cast<std::int32_t>(state.rowMembers.size() - 1));
        }
    }
    if (state.clanList != nullptr) {
        state.clanList->UpdateRows();
    }
    ShowIcon(state.clanIcon, clan);
}

// Rebuilds the whole window: hides and empties everything, looks up the player's clan again and
// lets one of the two views show its parts. It keeps nothing from the previous view, so it can be
// called after any change.
void Refresh() {
    State& state = TheState();
    // Keeps a call made while the window is closed from doing anything.
    if (state.root == nullptr) {
        return;
    }
    // The robot may be missing when the window opens, so watching it is tried again on each
    // refresh until it succeeds.
    if (state.watch.robot == nullptr) {
        Observe(state.watch.robot, PlayerRobot());
    }
    for (DialogItem* item :
         std::initializer_list<DialogItem*>{state.destroyClan, state.leaveClan, state.expelClan, state.changeLeaderClan,
                                            state.setIconClan, state.createClan, state.clanName}) {
        // Both views only show items and never hide those of the other, so all of them are hidden
        // first.
        Hide(item);
    }
    SetPlainText(state.clanName, std::string());
    Hide(state.enterClanName);
    if (state.enterClanName != nullptr) {
        // Any refresh therefore drops a name that is only half typed.
        state.enterClanName->SetTextFormat("%s", "");
    }
    if (state.clanList != nullptr) {
        state.clanList->Clear();
    }
    // Must be emptied together with the list, since the row data are indices into it.
    state.rowMembers.clear();
    state.clanShown = false;
    if (state.clanIcon != nullptr) {
        state.clanIcon->SetShader(kNoIconShader);
    }
    const PlayerClan found = FindPlayerClan();
    if (found.clan != nullptr) {
        // FindPlayerClan gives a member with every clan, so member needs no check here.
        ShowClan(*found.clan, found.member->isLeader);
    } else {
        ShowNoClan();
    }
}

// ----- the member selection and the questions

// The selected row's member name; null without one.
const std::string* SelectedMember() {
    // The pointer returned leads into rowMembers and is valid only until the next Refresh, which
    // clears that vector. Callers use it at once or copy the name.
    const State& state = TheState();
    if (!state.clanShown || state.clanList == nullptr) {
        return nullptr;
    }
    const std::int32_t selected = state.clanList->GetSelected();
    const auto& rows = state.clanList->GetRows();
    // Covers both no selection, a negative index, and a selection that lies beyond the present
    // rows.
    if (selected < 0 || selected >= static_cast<std::int32_t>(rows.size())) {
        return nullptr;
    }
    // The name is found through the row's data, not its position, so the lookup does not depend on
    // how the list orders its rows.
    const std::int32_t data = rows[static_cast<std::size_t>(selected)].Data;
    return data >= 0 && data < static_cast<std::int32_t>(state.rowMembers.size())
               ? &state.rowMembers[static_cast<std::size_t>(data)]
               : nullptr;
}

void SelectMember() {
    State& state = TheState();
    const std::string* name = SelectedMember();
    const PlayerClan found = FindPlayerClan();
    // The member is looked up anew by name, because the record from the time of drawing may have
    // been replaced or removed since.
    const ClanMember* member = name != nullptr && found.clan != nullptr ? found.clan->FindMember(*name) : nullptr;
    // The leader cannot be expelled or given the lead again, so selecting the leader's own row
    // disables both buttons.
    if (member != nullptr && !member->isLeader && state.leader) {
        Show(state.expelClan);
        Show(state.changeLeaderClan);
    } else {
        Disable(state.expelClan);
        Disable(state.changeLeaderClan);
    }
}

// Only stores the command and shows the question; nothing is sent until Answer. A new question
// replaces the command of an earlier one that was left unanswered.
void Ask(const std::string& text, std::string command) {
    State& state = TheState();
    SetPlainText(state.askText, text);
    state.pendingCommand = std::move(command);
    if (state.askConfirm != nullptr) {
        state.askConfirm->Restore();
    }
}

void AskDestroy() {
    // Tested again at the click, because the view or the leadership may have changed since the
    // button was shown.
    if (TheState().clanShown && TheState().leader) {
        Ask(Text("clan_ask_destroy"), kDestroyCommand);
    }
}

void AskLeave() {
    if (TheState().clanShown && !TheState().leader) {
        Ask(Text("clan_ask_leave"), kLeaveCommand);
    }
}

void AskAboutMember(const char* key, const char* command) {
    const std::string* name = SelectedMember();
    // SelectedMember gives null outside the clan view, so clanShown needs no separate test.
    if (name == nullptr || !TheState().leader) {
        return;
    }
    // The question shows the name as plain text, while the command carries the stored name
    // unchanged, since that is what the server knows. For a member Bob, the expel command becomes
    // "/cx Bob".
    Ask(Format(key, {TextMarkup::PlainText(*name)}), command + *name);
}

void Answer(bool yes) {
    State& state = TheState();
    if (yes && !state.pendingCommand.empty()) {
        SendClanCommand(state.pendingCommand);
    }
    // Cleared for yes and no alike and after the sending, so a second click on either button sends
    // nothing.
    state.pendingCommand.clear();
    Hide(state.askConfirm);
}

// ----- founding

void CreateClan() {
    // Sends the founding command for a valid name. For any other name it writes the length limits
    // into the clan chat and returns the focus to the field, so the player can correct the entry.
    State& state = TheState();
    // Also false for a missing field, so the pointer can be used below without another check.
    if (!IsShown(state.enterClanName)) {
        return;
    }
    const std::string name = state.enterClanName->GetText();
    if (IsValidClanName(name)) {
        SendClanCommand(kCreateCommand + name);
        return;
    }
    if (Client* client = GetClient()) {
        // This line is made on the client and added to its own interface; the rejected name is not
        // sent.
        ChatMessage message(ChatMessage::kLine, kClanChatChannel, 0);
        message.text = Format("chat_clan_wrong_name",
                              {static_cast<std::int32_t>(kMinNameBytes), static_cast<std::int32_t>(kMaxNameBytes)});
        client->GetInterface().AddChatMessage(message);
    }
    state.enterClanName->TakeFocus();
}

// ----- the icon

void ChooseIcon() {
    const State& state = TheState();
    if (state.clanShown && state.leader) {
        // The answer arrives through the callback IconChosen, so nothing can be assumed about the
        // file when this call returns.
        Tarnhold::Platform::getInstance()->getFileOpen(BuildIconFileRequest());
    }
}

void SystemMessage(const std::string& text) {
    if (Client* client = GetClient()) {
        // The text goes in as an argument, not as the format, so a percent sign in it is shown as
        // it is.
        client->GetInterface().AddSystemMessage("%s", text.c_str());
    }
}

bool StartsAsPng(const std::uint8_t* data, std::size_t size) {
    // Looks at the file's raw bytes, before any unpacking or decoding takes place.
    return engine::Image::detectFormat(data, size) == engine::Image::FileType::PNG;
}

// ----- creation

void InstallHooks() {
    // The hooks look up the state when they run. They must be installed after Bind, which supplies
    // the buttons.
    State& state = TheState();
    OnClick(state.createClan, [] { CreateClan(); });
    OnClick(state.destroyClan, [] { AskDestroy(); });
    OnClick(state.leaveClan, [] { AskLeave(); });
    OnClick(state.expelClan, [] { AskAboutMember("clan_ask_expel", kExpelCommand); });
    OnClick(state.changeLeaderClan, [] { AskAboutMember("clan_ask_clan_ch_ld", kLeaderCommand); });
    OnClick(state.setIconClan, [] { ChooseIcon(); });
    OnClick(state.askYes, [] { Answer(true); });
    OnClick(state.askNo, [] { Answer(false); });
    if (state.clanList != nullptr) {
        state.clanList->SetHookEventFunc(DialogHook::ListSelect, [](DialogItem*, std::int32_t) { SelectMember(); });
    }
}

// Finds the items by name. The question box is a child of the main panel, and its text and two
// buttons are in turn looked up inside the box, so the order of the lookups matters.
void Bind(DialogItem* root) {
    State& state = TheState();
    state.system = root->GetDialogSystem();
    state.root = root;
    DialogItem* panel = root->FindChild("MainPanel");
    state.clanName = ChildAs<DialogText>(panel, "ClanName");
    state.enterClanName = ChildAs<DialogTextField>(panel, "EnterClanName");
    state.clanIcon = ChildAs<DialogImage>(panel, "ClanIcon");
    state.createClan = ChildAs<DialogButton>(panel, "CreateClan");
    state.destroyClan = ChildAs<DialogButton>(panel, "DestroyClan");
    state.leaveClan = ChildAs<DialogButton>(panel, "LeaveClan");
    state.expelClan = ChildAs<DialogButton>(panel, "ExpelClan");
    state.changeLeaderClan = ChildAs<DialogButton>(panel, "ChangeLeaderClan");
    state.setIconClan = ChildAs<DialogButton>(panel, "SetIconClan");
    state.clanList = ChildAs<DialogList>(panel, "ClanList");
    state.askConfirm = panel != nullptr ? panel->FindChild("AskConfirm") : nullptr;
    state.askText = ChildAs<DialogText>(state.askConfirm, "AskText");
    state.askYes = ChildAs<DialogButton>(state.askConfirm, "AskYes");
    state.askNo = ChildAs<DialogButton>(state.askConfirm, "AskNo");
}

// Prepares a newly opened window but does not fill it; Menu_ClanMain calls Refresh straight
// afterwards.
void Create(DialogItem* root) {
    State& state = TheState();
    Bind(root);
    state.pendingCommand.clear();
    Hide(state.askConfirm);
    // Old observers are dropped before new ones are made, so none remains tied to an earlier hero,
    // robot or clan. The clan is watched again once ShowClan runs.
    state.watch.clan.reset();
    state.watch.hero.reset();
    state.watch.robot.reset();
    state.leader = false;
    Observe(state.watch.hero, Hero());
    Observe(state.watch.robot, PlayerRobot());
    InstallHooks();
}

void Destroy() {
    State& state = TheState();
    // The observers are released explicitly while root and system are still set; the assignment
    // below then clears every pointer and text at once.
    state.watch.hero.reset();
    state.watch.robot.reset();
    state.watch.clan.reset();
    state = State{};
}

// Decides which events need a redraw. The source is recognised by comparing the observer in the
// record with the window's own, since the event number alone does not tell hero from robot.
std::int32_t OnObservedEvent(std::intptr_t event, const ObserverEventArgs* record) {
    State& state = TheState();
    const Observer* observer = record != nullptr ? record->observer : nullptr;
    const bool fromHero = observer != nullptr && observer == state.watch.hero.get();
    const bool fromRobot = observer != nullptr && observer == state.watch.robot.get();
    if (event == kEventDestroyed) {
        // The shared helper deals with the watcher of the destroyed object and gets Refresh as the
        // way to redraw.
        clan_windows::OnWatchedDestroyed(record, state.watch, [] { Refresh(); });
    } else if (event == kEventParamsChanged && (fromHero || fromRobot)) {
        // For this event the object field is read as a bit mask of the changed parameters, so one
        // common bit is enough for a redraw. The record cannot be null here, as fromHero and
        // fromRobot both require its observer.
        if ((record->object & kWatchedParams) != 0) {
            Refresh();
        }
    } else if (event >= kFirstClanEvent && event <= kLastClanEvent && fromHero) {
        Refresh();
    }
    // Events that match no branch also count as handled and do not reach the default worker.
    return kWorkHandled;
}

} // namespace

bool IsValidClanName(std::string_view name) {
    // The limits count bytes and include both ends.
    if (name.size() < kMinNameBytes || name.size() > kMaxNameBytes) {
        return false;
    }
    // Besides digits and unaccented letters only these signs pass. A space, quotes, slashes, the
    // percent sign, the ampersand, the caret and every byte of a multi-byte character are refused,
    // so the name stays one word behind "/cc ".
    constexpr std::string_view kSigns = "!#$()*+,-.:;<=>?@[]_{|}~";
    for (const char c : name) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter && kSigns.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Writes the message number, then the length, then the file's bytes. The length goes first so that
// the reader knows how many bytes follow. data must hold at least size bytes.
NetBitStream BuildClanIconRequest(const std::uint8_t* data, std::uint32_t size) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestSetClanIcon);
    stream.WriteUInt32(size);
    stream.WriteBytes(data, size);
    return stream;
}

Tarnhold::Platform::GetFileOpenDataIn BuildIconFileRequest() {
    // The folder is asked for once, on the first request, and kept for later ones.
    static const std::string picturesFolder = Tarnhold::Platform::getInstance()->getPicturesFolder();
    Tarnhold::Platform::GetFileOpenDataIn request;
    request.initialFolder = picturesFolder;
    request.title = Text("clan_set_icon");
    request.filters.emplace_back(Text("clan_set_icon_mask"), kIconPattern);
    request.callback = &IconChosen;
    // IconChosen works on the contents and not on the path, so the file has to be read for it.
    request.readContents = true;
    return request;
}

// Checks the chosen file in steps, cheapest first: present, not empty, not too large, a PNG, the
// right side lengths. The first failure ends it with its own message, and only a file that passes
// them all is sent.
void IconChosen(const Tarnhold::Platform::GetFileOpenDataOut& result) {
    // An empty path means that no file was chosen, so it ends without a message.
    if (result.path.empty()) {
        return;
    }
    const std::uint8_t* data = result.data.getBytes();
    const std::int32_t size = result.data.getSize();
    if (data == nullptr || size <= 0) {
        SystemMessage(Text("clan_set_icon_file_not_found"));
        return;
    }
    // Tested before decoding, so an oversized file is never unpacked.
    if (size > kMaxIconBytes) {
        char kilobytes[kSizeTextBytes];
        // A file of 1536 bytes is reported as 1.50.
        std::snprintf(kilobytes, sizeof kilobytes, "%.2f", static_cast<float>(size) / kBytesPerKilobyte);
        SystemMessage(Format("clan_set_icon_wrong_file_size", {std::string(kilobytes)}));
        return;
    }
    // The file itself must be a PNG: the decoder would also take one
    // wrapped in gzip, which the server could not show.
    auto* image = new engine::Image();
    // The order counts: the raw bytes are tested first, and decoding starts only if they begin as
    // a PNG. The type is then checked once more on the decoded image.
    const bool decoded = StartsAsPng(data, static_cast<std::size_t>(size)) && image->initWithImageData(data, size) &&
                         image->getFileType() == engine::Image::FileType::PNG;
    const std::int32_t width = image->getWidth();
    const std::int32_t height = image->getHeight();
    // Gives up the reference that came with new, so the side lengths are copied out beforehand and
    // the image is not used again.
    image->release();
    if (!decoded) {
        SystemMessage(Text("clan_set_icon_wrong_file_format"));
        return;
    }
    if (width != kIconSide || height != kIconSide) {
        SystemMessage(Format("clan_set_icon_wrong_file_resolution", {width, height}));
        return;
    }
    // The file's own bytes are sent, not the decoded picture, which served only for the checks.
    NetBitStream request = BuildClanIconRequest(data, static_cast<std::uint32_t>(size));
    if (Client* client = GetClient()) {
        client->Send(request);
    }
}

// The reference stays valid for the whole run, but its text changes with Ask, Answer, Create and
// Destroy.
const std::string& PendingCommand() {
    return TheState().pendingCommand;
}

bool IsLeader() {
    return TheState().leader;
}

} // namespace clan_window

// Routes the window's messages. Create, refresh and destroy are also passed on to the default
// worker after the window's own work, while observed events and focus end here.
std::int32_t Menu_ClanMain(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    using namespace clan_window;
    if (item != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            // Create only binds and watches, so this call is what first fills the window.
            Refresh();
            break;
        case DialogMessage::Refresh:
            Refresh();
            break;
        case DialogMessage::Destroy:
            Destroy();
            break;
        case DialogMessage::ObservedEvent:
            // For this message param1 is the event number and param2 carries the pointer to its
            // record.
            return OnObservedEvent(param1, reinterpret_cast<const ObserverEventArgs*>(param2));
        case DialogMessage::FocusGained:
            // The name field is visible only in the founding view, so in the clan view the focus
            // is not moved.
            if (DialogTextField* field = TheState().enterClanName; IsShown(field)) {
                field->TakeFocus();
            }
            return kWorkHandled;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterClanMainWorkFunctions(DialogSystem& system) {
    // The dialog system finds the function by this name, so the text has to match the name used by
    // the window.
    system.AddWorkFunction("Menu_ClanMain", &Menu_ClanMain);
}
