// The game screen. Sections: constants and lookups; items; the panels'
// state; observers; Create, Refresh and Destroy; the per-frame update;
// keys; tooltips; child notices and observer events; hooks; the work
// function and what other windows call.
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_captions.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_chat.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_invitations.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_items.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_keys.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_minimap.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_rules.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_weapons.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_global_map.h"
#include "classes/client/dialogsystem/workfunctions/game/weapon_items.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/sound_system.h"
#include "classes/entities/entity.h"
#include "classes/entities/hero.h"
#include "classes/entities/object.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include "engine/audio/audio_engine.h"
#include "engine/text/label.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using GameMain = DlgWrk::MenuDataGameMain;
using DlgWrk::HudItems;
using DlgWrk::HudState;
using hud_items::Button;
using hud_items::SetChecked;
using hud_items::Text;

constexpr const char* kBeginFrame = "Begin";
constexpr const char* kEndFrame = "End";
// Windows are opened, closed and asked about by these names, so each string has to match the
// dialog's name in the dialog system. A name used in one place only, such as "GlobalMap", is
// written where its hook is set.
constexpr const char* kCargoDialog = "InvCargo";
constexpr const char* kInvInstDialog = "InvInst";
constexpr const char* kLocationDialog = "Location";
constexpr const char* kRobotDeathDialog = "RobotDeath";
constexpr const char* kInGameDialog = "InGame";
constexpr const char* kInGameClipDialog = "InGameClip";
constexpr const char* kParamsHeroDialog = "ParamsHero";
constexpr const char* kParamsRobotDialog = "ParamsRobot";

// Entity values the screen reads.
constexpr std::uint32_t kParamEnergy = 8;
// Goes to GetParam, as kParamEnergy does, while kStatMaxEnergy goes to GetStat. The two calls
// number their values separately, so the constants can't be swapped.
constexpr std::uint32_t kParamInsuranceLevel = 0x400000;
constexpr std::int32_t kStatMaxEnergy = 33;
// Tested against the flags of the robot's prototype, not against the entity itself; RobotDestroyed
// does the test.
constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
// A changed hero parameter that makes HeroParams flash (free points).
constexpr std::uintptr_t kFlashHeroParamsMask = 0x100;

// Observer events the screen acts on.
constexpr std::intptr_t kEventHolderChanged = 5;
// Not received here but sent: Refresh passes it to both weapon items as the event code of an
// ObservedEvent message.
constexpr std::intptr_t kEventRebindWeapon = 7;
// The request code of "may this be dropped here".
constexpr std::intptr_t kCommandMayDrop = 4;
// The game music: its place in the dialog system's sound list.
constexpr std::int32_t kGameMusicSound = 6;
// An open ammunition selector is applied after this much world time without
// a change.
constexpr std::uint32_t kSelectorApplyMs = 1000;
// Turns the level bar's value into the number of its tooltip: a bar at 0.25 is shown as 25.
constexpr float kPercent = 100.0f;

Client* TheClient() {
    return GetClient();
}

// Gives the record whether or not the screen is open, because Menu_Game needs it for Create,
// before gameRoot is set. A null item, or an item without a dialog system, gives null. Hooks go
// through HookRecord, which also asks for an open screen.
GameMain* RecordOf(DialogItem* item) {
    DialogSystem* system = item != nullptr ? item->GetDialogSystem() : nullptr;
    return system != nullptr ? &system->GetGameMenuData() : nullptr;
}

// The record while the game screen is open; null otherwise.
GameMain* OpenRecord() {
    Client* client = TheClient();
    if (client == nullptr || !client->dialogSystem) {
        return nullptr;
    }
    GameMain& record = client->dialogSystem->GetGameMenuData();
    // gameRoot doubles as the "screen is open" mark: Create sets it and Destroy clears it, while
    // the record itself stays with the dialog system. Callers from outside the screen must
    // therefore be ready for null.
    return record.gameRoot != nullptr ? &record : nullptr;
}

std::int32_t InterfaceMode(const Client& client) {
    return client.gameInterface.player.inGameState;
}

// World time cut to 32 bits, which starts again at 0 after about 49.7 days. Times taken from it
// should be compared by unsigned subtraction, as UpdateSelector does, and not with "less than".
std::uint32_t WorldClockMs(const Client& client) {
    return static_cast<std::uint32_t>(client.GetWorldClock().steppedTimeMs);
}

// The caption's clock. ShowTimedCaption starts a caption on it and StepCaption steps it on the
// same clock; a mix with WorldClockMs would compare times of two different clocks.
std::int64_t SmoothedClockMs(const Client& client) {
    return client.GetWorldClock().clientTimeMs;
}

// No robot, or a robot without a prototype, counts as not destroyed, so callers may pass null.
bool RobotDestroyed(const Entity* robot) {
    return robot != nullptr && robot->GetPrototype() != nullptr && robot->GetPrototype()->HasFlag(kDestroyedRobotFlag);
}

// ----- items

DialogProgress* Progress(DialogItem* item) {
    // The upper 12 bits of the type hold the item's class and the lower 20 are ignored here. The
    // test is what makes the static_cast below valid; an item of another class gives null, like a
    // missing one.
    if (item == nullptr || (item->GetType() & 0xFFF00000u) != DialogClass::Progress) {
        return nullptr;
    }
    return static_cast<DialogProgress*>(item);
}

// Does nothing when Button finds no button in the item, so the key actions can click panels'
// buttons without first asking whether the layout has them.
void Click(DialogItem* item) {
    if (DialogButton* button = Button(item)) {
        button->Click(false);
    }
}

// The first item of that name below `parent`, at any depth.
DialogItem* FindBelow(DialogSystem& system, const DialogItem* parent, const std::string& name) {
    // A missing parent gives a missing child. The lookups below rely on this: they search inside a
    // panel without testing it, and a layout that lacks the panel just leaves all its items null.
    if (parent == nullptr) {
        return nullptr;
    }
    std::vector<DialogItem*> below;
    system.GetDescendants(parent->Id, below);
    for (DialogItem* item : below) {
        if (item->HasName() && item->GetName() == name) {
            return item;
        }
    }
    return nullptr;
}

void FindWeaponPanel(DialogSystem& system, DialogItem* root, const char* name, DlgWrk::WeaponPanel& panel) {
    // Both weapon panels use the same child names, so the children are searched below the panel
    // and not below the root, where the first panel's items would be found for both. Clearing
    // first drops pointers of an earlier screen.
    panel = {};
    panel.panel = FindBelow(system, root, name);
    const auto find = [&](const char* child) { return FindBelow(system, panel.panel, child); };
    panel.Reload = find("Reload");
    panel.Ammunition = find("Ammunition");
    panel.Weapon = find("Weapon");
    panel.Info = find("Info");
    panel.ReloadLamps = {find("ReloadLamp1"), find("ReloadLamp2"), find("ReloadLamp3")};
}

// The channel buttons Ch1..Ch11 of one row.
void FindChannelButtons(DialogSystem& system, const DialogItem* row,
                        std::array<DialogItem*, DlgWrk::kChatChannels>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        char name[8];
        // Names count from 1 and the array from 0: buttons[0] is "Ch1" and buttons[10] is "Ch11",
        // which with its end mark takes 5 of the 8 bytes.
        std::snprintf(name, sizeof name, "Ch%i", static_cast<int>(i + 1));
        buttons[i] = FindBelow(system, row, name);
    }
}

// Needs items.Chat and items.ChatSmall to be found already. "ChatDisplay" and "OpenHistory" are
// looked up in both panels, so every search here starts from one panel to keep the two apart.
void FindChatItems(DialogSystem& system, HudItems& items) {
    items.ChatText = FindBelow(system, items.Chat, "ChatDisplay");
    items.ChatInput = FindBelow(system, items.Chat, "Message");
    items.Minimize = FindBelow(system, items.Chat, "Minimize");
    items.Send = FindBelow(system, items.Chat, "Send");
    items.ChangeNotification = FindBelow(system, items.Chat, "ChangeNotification");
    items.ChatShaderBack = FindBelow(system, items.Chat, "ChatShaderBack");
    FindChannelButtons(system, FindBelow(system, items.Chat, "FlagsChannel"), items.FlagsChannel);
    FindChannelButtons(system, FindBelow(system, items.Chat, "SelectChannel"), items.SelectChannel);
    items.ChatSmallText = FindBelow(system, items.ChatSmall, "ChatDisplay");
    items.Maximize = FindBelow(system, items.ChatSmall, "Maximize");
    items.OpenHistory = {FindBelow(system, items.Chat, "OpenHistory"),
                         FindBelow(system, items.ChatSmall, "OpenHistory")};
}

// The invitation panel's tabs and pages, in the order of DlgWrk::InvitationPage.
void FindInvitationItems(DialogSystem& system, HudItems& items) {
    const char* const tabs[] = {"OpenPartyConfirm", "OpenTradeConfirm", "OpenClanConfirm", "OpenNationConfirm"};
    const char* const pages[] = {"PartyConfirmPanel", "TradeConfirmPanel", "ClanConfirmPanel", "NationConfirmPanel"};
    for (std::size_t i = 0; i < DlgWrk::kInvitationPages; ++i) {
        items.invitationTabs[i] = FindBelow(system, items.QueryPanel, tabs[i]);
        items.invitationPages[i] = FindBelow(system, items.QueryPanel, pages[i]);
        // The four pages share the child name "QueryText", so the text is searched below its own
        // page, which the line above has just stored.
        items.invitationTexts[i] = FindBelow(system, items.invitationPages[i], "QueryText");
    }
    items.Accept = FindBelow(system, items.QueryPanel, "Accept");
    items.Break = FindBelow(system, items.QueryPanel, "Break");
}

void FindIndicators(DialogSystem& system, DialogItem* root, HudItems& items) {
    items.Zones = FindBelow(system, root, "Zones");
    for (std::size_t i = 0; i < items.Zone.size(); ++i) {
        char name[8];
        // Two digits, counted from 1: Zone[0] is the item "Zone01". The index is also that of the
        // zone's animation and of its state in ShowIndicators.
        std::snprintf(name, sizeof name, "Zone%02d", static_cast<int>(i + 1));
        items.Zone[i] = FindBelow(system, items.Zones, name);
    }
    items.Infos = FindBelow(system, root, "Infos");
    // The order matters: ShowIndicators pairs item, animation and state by index, so this list has
    // to follow the order of the states that hud::InfoIndicatorStates returns. It also needs one
    // name for each place in items.Info.
    const char* const infos[] = {"InfoXExp2", "InfoXExp3", "InfoAnomaly", "InfoMaxParams"};
    for (std::size_t i = 0; i < items.Info.size(); ++i) {
        items.Info[i] = FindBelow(system, items.Infos, infos[i]);
    }
    items.BulletsSelect = FindBelow(system, root, "BulletsSelect");
    items.SelProt = FindBelow(system, items.BulletsSelect, "SelProt");
    for (std::size_t i = 0; i < items.Sel.size(); ++i) {
        char name[8];
        // Unlike the zones and channels, these names count from 0: Sel[0] is "Sel_0".
        std::snprintf(name, sizeof name, "Sel_%i", static_cast<int>(i));
        items.Sel[i] = FindBelow(system, items.BulletsSelect, name);
    }
}

// Looks up every item once and keeps the pointers until Destroy clears them, which saves a search
// by name in each frame. Panels are stored before the helpers that search inside them run, so
// QueryPanel, Chat and ChatSmall must stay ahead of their helper calls. An item the layout lacks
// stays null, and its users have to allow for that.
void FindItems(DialogSystem& system, DialogItem* root, HudItems& items) {
    items = {};
    const auto find = [&](const char* name) { return FindBelow(system, root, name); };
    items.ToolTips = find("ToolTips");
    items.ZoneName = find("ZoneName");
    items.CameraText = find("CameraText");
    items.RobotHP = find("RobotHP");
    items.RobotEnrg = find("RobotEnrg");
    items.ExpProgress = find("ExpProgress");
    items.MimiMap = find("MimiMap");
    items.MapCompas = find("MapCompas");
    items.MapImage = find("MapImage");
    items.MapView = find("MapView");
    items.OpenWorldMap = find("OpenWorldMap");
    items.Insure = find("Insure");
    items.HeroParams = find("HeroParams");
    items.RobotParams = find("RobotParams");
    items.Quests = find("Quests");
    items.Help = find("Help");
    items.Poll = find("Poll");
    items.MiniMapMinimize = find("MiniMapMinimize");
    items.MiniMapMaximize = find("MiniMapMaximize");
    items.ForDynamicMenu = find("ForDynamicMenu");
    items.OpenInvCrg = find("OpenInvCrg");
    items.TestMode = find("TestMode");
    items.ControlsPanel = find("ControlsPanel");
    items.AutoFire = find("AutoFire");
    items.AutoRepair = find("AutoRepair");
    items.AutoTarget = find("AutoTarget");
    items.AutoCollect = find("AutoCollect");
    items.AutoEnergy = find("AutoEnergy");
    items.ToolsPanel = find("ToolsPanel");
    items.CommandsPanel = find("CommandsPanel");
    items.QueryOpen = find("QueryOpen");
    items.ClanOpen = find("ClanOpen");
    items.PartyOpen = find("PartyOpen");
    items.TradeOpen = find("TradeOpen");
    items.QueryPanel = find("QueryPanel");
    items.ClanPanel = find("ClanPanel");
    items.PartyPanel = find("PartyPanel");
    items.TradePanel = find("TradePanel");
    FindInvitationItems(system, items);
    items.ActionGroup = find("ActionGroup");
    items.ActionText = find("ActionText");
    items.ActionImage = find("ActionImage");
    items.Action = find("Action");
    items.Chat = find("Chat");
    items.ChatSmall = find("ChatSmall");
    FindChatItems(system, items);
    FindIndicators(system, root, items);
    FindWeaponPanel(system, root, "Weapon1", items.weapons[0]);
    FindWeaponPanel(system, root, "Weapon2", items.weapons[1]);
}

// ----- the panels' state

std::int32_t IdOf(const DialogItem* item) {
    // 0 stands for "no item"; Destroy writes the same value into the stored ids.
    return item != nullptr ? item->Id : 0;
}

// The chat shows in its large or its small panel; the current display is
// the one of the panel on show.
void ApplyChatPanels(GameMain& game) {
    HudItems& items = game.hud.items;
    const bool small = game.data.smallChat;
    ShowChatPanels(game, small);
    DialogItem* display = small ? items.ChatSmallText : items.ChatText;
    game.data.chatDisplayId = IdOf(display);
    // The input is the large panel's in both cases: only the display id follows the panel on show,
    // as no text field is looked up in the small one.
    game.data.chatInputId = IdOf(items.ChatInput);
    FillChatDisplay(display);
}

// Shows either the map or the button that brings it back, never both, from the flag in the game
// data. OnMinimapSize changes the flag and then calls this.
void ApplyMinimapPanels(GameMain& game) {
    const bool minimised = game.data.minimapMinimised;
    hud_items::SetPanelShown(*game.dialogSystem, game.hud.items.MimiMap, !minimised);
    SetItemVisible(game.hud.items.MiniMapMaximize, minimised);
}

// The indicators and the two panels slide with the game data's animations.
void BindAnimations(GameMain& game) {
    GameMain::Data& data = game.data;
    HudItems& items = game.hud.items;
    // All animations are collected with their items first, so that the loop below treats each pair
    // alike. Missing items are collected too: their animation is bound to null, which removes a
    // pointer left from an earlier screen.
    std::vector<std::pair<MenuAnimation*, DialogItem*>> bound;
    for (std::size_t i = 0; i < data.zones.size(); ++i) {
        bound.emplace_back(&data.zones[i], items.Zone[i]);
    }
    for (std::size_t i = 0; i < data.infos.size(); ++i) {
        bound.emplace_back(&data.infos[i], items.Info[i]);
    }
    bound.emplace_back(&data.commands, items.CommandsPanel);
    bound.emplace_back(&data.action, items.ActionGroup);
    for (auto& [animation, item] : bound) {
        // An animation is stopped before it changes its item, so that no running move carries over
        // to the new one. The item is then put at the animation's initial offset, from which the
        // first "Begin" starts.
        animation->Stop();
        animation->SetItem(item);
        if (item != nullptr) {
            item->Move(animation->DeltaXPosInit, animation->DeltaYPosInit, true);
        }
    }
    // Both point at items of a screen. Left over from an earlier one, openPanel would be compared
    // with the new QueryPanel in Update.
    game.hud.openPanel = nullptr;
    game.hud.nextPanel = nullptr;
}

// The animations belong to the game data, which stays after the screen closes, while the items do
// not belong to it. Each one is therefore stopped and loses its item pointer.
void StopAnimations(GameMain& game) {
    GameMain::Data& data = game.data;
    for (MenuAnimation& zone : data.zones) {
        zone.Stop();
        zone.SetItem(nullptr);
    }
    for (MenuAnimation& info : data.infos) {
        info.Stop();
        info.SetItem(nullptr);
    }
    for (MenuAnimation* animation : {&data.commands, &data.action}) {
        animation->Stop();
        animation->SetItem(nullptr);
    }
}

// The state table's start values; the observers, the chat and minimap
// choices and the chat channel are kept.
void ResetState(HudState& hud, std::uint32_t worldClockMs) {
    hud.actionKind = 0;
    hud.selectorSlot = HudState::kNoSelector;
    hud.selectorTimeMs = 0;
    hud.lastInvitationKind = 1;
    hud.shownInvitationPage = 6;
    // Starts the heartbeat's count at the opening of the screen instead of at world time 0.
    hud.lastHeartbeatMs = worldClockMs;
    hud.insuranceReminderMs = 0;
    // Must run before StartMusic, which plays only while the id is below 0: Destroy leaves the id
    // at 0, so without this reset a reopened screen would stay silent.
    hud.musicId = HudState::kNoMusic;
    hud.lastZoneId = HudState::kNoZone;
    hud.zoneNameCountdown = 0;
    hud.compassAngle = HudState::kNoCompassAngle;
    hud.robotX = HudState::kNoRobotPosition;
    hud.robotY = HudState::kNoRobotPosition;
    hud.inventoryFlags = {};
}

// ----- observers

void Observe(GameMain& game, std::unique_ptr<ObserverDestroy>& slot, Observers* subject) {
    // The old observer goes before the new one is made, so a slot never watches two subjects. A
    // null subject just empties the slot. The observer gets the root's id and not its pointer, so
    // gameRoot must be set first, as Create does.
    slot.reset();
    if (subject != nullptr && game.gameRoot != nullptr) {
        slot = std::make_unique<ObserverDialog>(subject, game.gameRoot->Id, game.dialogSystem);
    }
}

void DeleteObservers(HudState& hud) {
    hud.worldObserver.reset();
    hud.heroObserver.reset();
    hud.robotObserver.reset();
}

// ----- zone name, level bar, caption

void ShowZoneName(GameMain& game, Client& client) {
    // Runs on opening and whenever the player's robot moves. The position is cut to whole units
    // for the zone lookup, so x = 12.9 is looked up as 12. Without a robot or a world the zone
    // stays null and EnterZone decides what that means.
    Robot* robot = client.gameInterface.GetPlayerRobot();
    World* world = client.gameInterface.GetCurrentWorld();
    HudState& hud = game.hud;
    const Zone* zone = nullptr;
    if (robot != nullptr && world != nullptr) {
        const engine::Vec3 at = robot->GetPosition();
        zone = world->zones.FindNamedZoneAt(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y));
    }
    // True is taken to mean that there is a new zone to announce: the name is read from `zone`
    // below without a further test, so EnterZone must never return true for a null zone. The fade
    // itself is done by StepZoneName in later frames.
    if (!hud::EnterZone(zone, hud.lastZoneId, hud.zoneNameCountdown)) {
        return;
    }
    SetItemVisible(hud.items.ZoneName, true);
    if (DialogText* text = Text(hud.items.ZoneName)) {
        text->SetText(zone->name.c_str());
        text->RebuildText(false);
    }
}

void SetLevelBar(GameMain& game, Entity* hero) {
    if (DialogProgress* bar = Progress(game.hud.items.ExpProgress); bar != nullptr && hero != nullptr) {
        const auto level = static_cast<std::int32_t>(hero->GetParam(param_id::kLevel));
        bar->SetValue(hud::LevelBarValue(level, hero->GetParam(hero_param::kExperience)));
    }
}

void StepZoneName(GameMain& game) {
    // The countdown is stepped before the text item is looked at, so it runs out at the same pace
    // in a layout without a ZoneName item.
    const hud::ZoneNameFrame frame = hud::StepZoneName(game.hud.zoneNameCountdown);
    DialogText* text = Text(game.hud.items.ZoneName);
    if (!frame.changed || text == nullptr) {
        return;
    }
    if (frame.hide) {
        SetItemVisible(text, false);
        return;
    }
    // Works on a copy of the colour, so that only alpha changes and the layout's own red, green
    // and blue are kept.
    TextColor color = *text->GetColor();
    color.alpha = frame.alpha;
    text->SetColor(color);
    text->RebuildText(false);
}

void StepCaption(GameMain& game, const Client& client) {
    // The game data holds the two times as separate fields; they are put together for the step and
    // written back at once, before the return for a missing text, so that the caption's time goes
    // on in any case.
    hud::CaptionTimes times{game.data.captionEndMs, game.data.captionDurationMs};
    const hud::CaptionFrame frame = hud::StepCaption(times, SmoothedClockMs(client));
    game.data.captionEndMs = times.endMs;
    game.data.captionDurationMs = times.durationMs;
    DialogText* text = Text(game.hud.items.CameraText);
    if (text == nullptr) {
        return;
    }
    if (frame.hide) {
        SetItemVisible(text, false);
    } else if (frame.fade) {
        // Rounded, and held at 0 or more before it becomes a byte: 127.6 gives 128 and -3 gives 0.
        // There is no upper limit here, so StepCaption must keep opacity at 255 or below; 256
        // would turn into 0.
        const auto opacity = static_cast<std::uint8_t>(std::lround(std::fmax(0.0f, frame.opacity)));
        // Fades the labels that are already drawn instead of setting a colour and rebuilding the
        // text, as the zone name does. The cache may hold null entries.
        for (engine::Label* label : text->GetRenderCache().labels) {
            if (label != nullptr) {
                label->setOpacity(opacity);
            }
        }
    }
}

// ----- Create, Refresh, Destroy

void Refresh(GameMain& game, Client& client, const Entity* dying = nullptr) {
    // Runs at the end of Create, on the Refresh message and after the robot's observer is gone. It
    // fills the robot's slot only when that is empty, so a repeated call adds no second observer,
    // and it always has the weapon items bind again.
    HudState& hud = game.hud;
    if (!hud.robotObserver) {
        // A robot in the middle of its own destruction is not watched again:
        // the new observer would be told of that destruction too.
        Entity* robot = client.gameInterface.GetHolder();
        // `dying` is only compared, never read. When the holder is still the robot being
        // destroyed, the slot stays empty until a later Refresh finds another one.
        if (robot != dying && robot != nullptr && !robot->IsDeleted()) {
            Observe(game, hud.robotObserver, robot);
        }
    }
    if (game.dialogSystem == nullptr) {
        return;
    }
    for (const DlgWrk::WeaponPanel& panel : hud.items.weapons) {
        if (panel.Weapon != nullptr) {
            // The last argument is 0, so the weapon item's worker gets this event without an event
            // record.
            game.dialogSystem->CallWorker(panel.Weapon->Id, DialogMessage::ObservedEvent, kEventRebindWeapon, 0);
        }
    }
}

// Opens the location window and switches the interface mode, which turns the zone indicators off
// and stops the weapon range updates. It only enters: a robot that is not held leaves the window
// and the mode as they are.
void EnterLocationIfHeld(GameMain& game, Client& client, const Entity* robot) {
    if (robot != nullptr && robot->IsHeld()) {
        game.dialogSystem->OpenDialog(kLocationDialog);
        client.gameInterface.player.inGameState = Interface::kInLocation;
    }
}

void ShowHistoryWarning(Client& client) {
    if (!HistoryWarningPending()) {
        return;
    }
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNotice;
    request.text = client.GetText("history_warning_msg");
    // A notice shows its dialog name as its title.
    request.dialogName = client.GetText("history_title");
    MessageBoxRequest::Show(*client.dialogSystem, request);
}

void StartMusic(GameMain& game) {
    // An id of 0 or more means the music was already started, so a second call does not start it
    // twice.
    if (game.hud.musicId < 0) {
        game.hud.musicId = game.dialogSystem->PlayMusic(kGameMusicSound);
    }
}

// The tools panel's open buttons keep their panel (by id).
void SetUpToolsPanel(GameMain& game, Client& client) {
    HudItems& items = game.hud.items;
    SetItemVisible(items.ControlsPanel, client.GetOptions().controlsPanelShown);
    const std::pair<DialogItem*, DialogItem*> panels[] = {{items.QueryOpen, items.QueryPanel},
                                                          {items.ClanOpen, items.ClanPanel},
                                                          {items.PartyOpen, items.PartyPanel},
                                                          {items.TradeOpen, items.TradePanel}};
    for (const auto& [button, panel] : panels) {
        SetItemVisible(panel, false);
        if (button != nullptr) {
            // A button whose panel is missing gets 0, the id that IdOf gives for "no item". The
            // panels were hidden just above, so the screen opens with none of the four showing.
            button->UserData = IdOf(panel);
        }
    }
    game.hud.selectorSlot = HudState::kNoSelector;
    game.hud.selectorTimeMs = 0;
    SetItemVisible(items.BulletsSelect, false);
}

// Declared early because Create needs it, while the hooks it sets are defined further down.
void RegisterHooks(GameMain& game);

// The order carries weight. The record's root and system come first, as Observe reads them; then
// the items, which the animations, hooks and panels use; then the observers and ResetState, which
// leaves observers alone; and last the panels, music and bars, which need the fresh state. Refresh
// closes the set-up, when the weapon items are known.
void Create(GameMain& game, DialogItem* root, Client& client) {
    Interface& ui = client.gameInterface;
    DialogSystem& system = *root->GetDialogSystem();
    Entity* hero = ui.GetPlayerEntity();
    Entity* robot = hero != nullptr ? ui.GetHolder(hero) : nullptr;

    game.dialogSystem = &system;
    game.gameRoot = root;
    game.data.gameRootId = root->Id;
    FindItems(system, root, game.hud.items);
    HudItems& items = game.hud.items;
    // The test mark shows only when the server address contains a colon: "name:8000" shows it and
    // "name" hides it.
    SetItemVisible(items.TestMode, client.GetServerAddress().find(':') != std::string::npos);
    game.data.cameraCaptionId = IdOf(items.CameraText);
    BindChatChannelButtons(game);

    // Set only when empty, so a callback already in the game data is kept across openings.
    if (game.data.gameAnimationCallback == nullptr) {
        game.data.gameAnimationCallback = &Menu_Game_Animation;
    }
    game.data.Load(system);
    BindAnimations(game);

    Observe(game, game.hud.robotObserver, robot);
    Observe(game, game.hud.heroObserver, hero);
    Observe(game, game.hud.worldObserver, ui.GetCurrentWorld());
    ResetState(game.hud, WorldClockMs(client));
    ClearInvitationPanels();
    RegisterHooks(game);

    EnterLocationIfHeld(game, client, robot);
    ApplyMinimapPanels(game);
    ApplyChatPanels(game);
    SelectChatChannel(game.data.chatChannel);
    ShowHistoryWarning(client);
    if (RobotDestroyed(robot)) {
        ui.ShowRobotDeath();
    }
    StartMusic(game);
    ShowZoneName(game, client);
    SetLevelBar(game, hero);
    SetChecked(items.ChangeNotification, client.GetOptions().systemNotifications);
    SetUpMinimapPicture();
    SetUpToolsPanel(game, client);
    system.OpenDialog(kCargoDialog);
    // The robot's observer normally exists by now, so this call mainly makes the weapon items
    // bind; if no robot was found above, it tries the holder once more.
    Refresh(game, client);
}

// Undoes Create in an order that keeps late calls out: observers go first, so no event arrives
// half-way, then music and animations, then the pointers. With gameRoot null, OpenRecord and
// HookRecord give null, and hooks or calls from other windows do nothing. The smallChat and
// minimapMinimised choices and the chat channel are left for the next opening.
void Destroy(GameMain& game) {
    DeleteObservers(game.hud);
    SoundSystem* sound = SoundSystem::getInstance();
    // Stops whatever the sound system names as current music, not hud.musicId, and then marks it
    // as none so that the ended id is not used again.
    if (sound != nullptr && sound->currentMusic != SoundSystem::kNoMusic) {
        engine::experimental::AudioEngine::stop(sound->currentMusic);
        sound->currentMusic = SoundSystem::kNoMusic;
    }
    game.hud.musicId = 0;
    StopAnimations(game);
    game.hud.items = {};
    game.hud.openPanel = nullptr;
    game.hud.nextPanel = nullptr;
    game.gameRoot = nullptr;
    game.data.gameRootId = 0;
    game.data.cameraCaptionId = 0;
    game.data.chatDisplayId = 0;
    game.data.chatInputId = 0;
}

// ----- the per-frame update

void UpdateCursor(GameMain& game, Client& client, Entity* robot) {
    // Chooses the default cursor for each frame. The item under the cursor is searched only when
    // the aim is on a robot other than the player's own; in all other cases flags are 0 and
    // overWorldView is false.
    Entity* target = client.gameInterface.GetAimTarget();
    const bool otherRobot = target != nullptr && target != robot && dispatch_helpers::IsRobot(target);
    const std::uint32_t flags =
        otherRobot && target->GetPrototype() != nullptr ? target->GetPrototype()->GetFlags() : 0;
    DialogSystem& system = *game.dialogSystem;
    const DialogItem* under = otherRobot ? system.FindItemAtCursor() : nullptr;
    // The null test is needed: with nothing under the cursor and no world view, null would equal
    // null and count as being over the view.
    const bool overWorldView = under != nullptr && under == system.GetHudWorldView();
    system.defaultCursorIndex = hud::HudCursor(otherRobot, flags, overWorldView);
}

// Any other step plays nothing, so an indicator whose state has not changed keeps its running
// animation.
void PlayIndicatorSteps(MenuAnimation& animation, hud::IndicatorStep step) {
    if (step == hud::IndicatorStep::Begin) {
        DlgWrk::PlayMenuAnimation(animation, kBeginFrame);
    } else if (step == hud::IndicatorStep::End) {
        DlgWrk::PlayMenuAnimation(animation, kEndFrame);
    }
}

// Pairs items, animations and wanted states by index; the shared N makes the compiler refuse
// arrays of different length. The item's UserData is handed to UpdateIndicator along with the
// wanted state, so nothing else may store a value in the UserData of these items. Animations are
// updated after a new step starts, and also when their item is missing.
template <std::size_t N>
void ShowIndicators(std::array<DialogItem*, N>& items, std::array<MenuAnimation, N>& animations,
                    const std::array<bool, N>& shown) {
    for (std::size_t i = 0; i < N; ++i) {
        if (items[i] != nullptr) {
            PlayIndicatorSteps(animations[i], hud::UpdateIndicator(items[i]->UserData, shown[i]));
        }
        animations[i].Update();
    }
}

// Finds which zone indicators apply where the robot stands. In a location, or without a robot or a
// world, the empty result turns all of them off.
hud::ZoneIndicators ZoneIndicatorsNow(Client& client, Robot* robot) {
    const std::int32_t mode = InterfaceMode(client);
    World* world = client.gameInterface.GetCurrentWorld();
    if (mode == Interface::kInLocation || robot == nullptr || world == nullptr) {
        return {};
    }
    const engine::Vec3 at = robot->GetPosition();
    const GridPos cell = world->passability.PositionToCell(at.x, at.y);
    // A null pointer here means "outside the grid": GetCell is asked only for cells inside. For an
    // outside position the robot's own coordinates are used with cell flags 0.
    const std::uint16_t* flags = world->passability.IsInside(cell) ? world->passability.GetCell(cell) : nullptr;
    // Zones are tested at the cell's centre, so the indicators do not flicker while the robot
    // moves about within one cell.
    const engine::Vec3 centre = flags != nullptr ? world->passability.CellCenter(cell) : at;
    return hud::ZoneIndicatorsInMode(mode, world->zones, static_cast<std::int32_t>(centre.x),
                                     static_cast<std::int32_t>(centre.y), flags != nullptr ? *flags : 0);
}

void UpdateIndicators(GameMain& game, Client& client, Robot* robot) {
    HudItems& items = game.hud.items;
    ShowIndicators(items.Zone, game.data.zones, ZoneIndicatorsNow(client, robot));
    // The zone indicators need no world manager and are done by now; the info indicators read its
    // rules, so without one they are neither changed nor moved on in this frame.
    if (!client.worldManager) {
        return;
    }
    const GameEntrySettings& rules = client.worldManager->rules;
    const hud::InfoIndicators infos =
        hud::InfoIndicatorStates(rules.expMultiplier, rules.fullParams, client.gameInterface.sky.listFlag ? 1 : 0);
    ShowIndicators(items.Info, game.data.infos, infos);
}

// Current values come from GetParam and their maximums from GetStat. Without a robot both bars
// keep their last value instead of falling to 0.
void UpdateBars(GameMain& game, Entity* robot) {
    if (robot == nullptr) {
        return;
    }
    if (DialogProgress* bar = Progress(game.hud.items.RobotHP)) {
        bar->SetValue(hud::HitPointsBarValue(robot->GetParam(param_id::kHitPoints),
                                             robot->GetStat(kStatMaxHitPoints, 0.0f, true)));
    }
    if (DialogProgress* bar = Progress(game.hud.items.RobotEnrg)) {
        bar->SetValue(hud::EnergyBarValue(robot->GetParam(kParamEnergy), robot->GetStat(kStatMaxEnergy, 0.0f, true)));
    }
}

// The message is a single byte, its type, with no content after it.
void SendHeartbeat(Client& client) {
    NetBitStream stream;
    stream.WriteUInt8(MsgClientHeartbeat);
    client.Send(stream);
}

// The timer is built anew in each frame from the stored time, ticked once and its time stored
// again. The time in the record is thus the timer's only lasting state, which is why
// MenuGameHeartbeat can move it from outside.
void UpdateHeartbeat(GameMain& game, Client& client) {
    hud::HeartbeatTimer timer;
    timer.Reset(game.hud.lastHeartbeatMs);
    if (timer.Tick(WorldClockMs(client))) {
        SendHeartbeat(client);
    }
    game.hud.lastHeartbeatMs = timer.LastMs();
}

// Like the heartbeat, the reminder is rebuilt from its stored time, stepped and stored back. This
// comes before the button is looked at, so the reminder's time goes on without an Insure button.
// Without a hero or a world manager nothing is stepped.
void UpdateInsurance(GameMain& game, Client& client, Entity* hero, Entity* robot) {
    if (hero == nullptr || !client.worldManager) {
        return;
    }
    hud::InsuranceInput input;
    input.heroLevel = static_cast<std::int32_t>(hero->GetParam(param_id::kLevel));
    input.insuranceLevel = static_cast<std::int32_t>(hero->GetParam(kParamInsuranceLevel));
    input.minInsuranceLevel = client.worldManager->rules.insuranceMin;
    input.robotDestroyed = RobotDestroyed(robot);
    input.worldTimeMs = WorldClockMs(client);
    hud::InsuranceReminder reminder(game.hud.insuranceReminderMs);
    const hud::InsuranceAction action = reminder.Tick(input);
    game.hud.insuranceReminderMs = reminder.LastFlashMs();
    DialogButton* insure = Button(game.hud.items.Insure);
    if (insure == nullptr) {
        return;
    }
    // "Keep" leaves the button alone, so a mark the player has cleared by clicking is not touched
    // until the reminder asks for Check or Uncheck.
    if (action.mark != hud::InsuranceAction::Mark::Keep) {
        SetChecked(insure, action.mark == hud::InsuranceAction::Mark::Check);
    }
    if (action.startFlashing) {
        insure->StartFlashing();
    }
    if (action.stopFlashing) {
        insure->StopFlashing();
    }
}

void UpdateSelector(GameMain& game, const Client& client) {
    HudState& hud = game.hud;
    // Unsigned subtraction keeps the wait right when the clock starts again at 0: set at
    // 0xFFFFFF00 and read at 0x100, it gives 512 ms. The limit itself still waits: a selector last
    // changed at 5000 stays open at 6000 and is applied at 6001.
    if (hud.selectorSlot == HudState::kNoSelector || WorldClockMs(client) - hud.selectorTimeMs <= kSelectorApplyMs) {
        return;
    }
    // Applied before the slot is cleared: the call takes no arguments, so the open slot has to be
    // still in the record when it runs.
    ApplyAmmunitionSelector();
    SetItemVisible(hud.items.BulletsSelect, false);
    hud.selectorSlot = HudState::kNoSelector;
}

void UpdateControls(GameMain& game, Client& client, Entity* hero) {
    HudItems& items = game.hud.items;
    if (items.ControlsPanel == nullptr || items.ControlsPanel->HasFlag(DialogItemFlag::Suspended) || hero == nullptr) {
        return;
    }
    // Sets a button only when it differs from the real state, so an unchanged button is left alone
    // in every frame. The state decides, not the click: a button checked while its mode is off is
    // unchecked again at the next update. Buttons that are not check buttons are skipped.
    const auto mark = [](DialogItem* item, bool on) {
        DialogButton* button = Button(item);
        if (button != nullptr && button->IsCheckButton() && button->IsChecked() != on) {
            SetChecked(button, on);
        }
    };
    mark(items.AutoFire, client.gameInterface.IsAutoFireOn());
    mark(items.AutoTarget, client.gameInterface.IsAutoAimOn());
    mark(items.AutoRepair, hero->GetVar(vars::auto_repair) != 0);
    mark(items.AutoCollect, hero->GetVar(vars::auto_collect) != 0);
    mark(items.AutoEnergy, hero->GetVar(vars::auto_energy) != 0);
}

// One frame of the screen. Hero and robot are fetched anew each time and may be null, so most
// steps test them. The action is selected before its animation is updated, so a change made there
// already moves in this frame.
std::int32_t Update(GameMain& game, Client& client) {
    Interface& ui = client.gameInterface;
    Entity* hero = ui.GetPlayerEntity();
    Robot* robot = ui.GetPlayerRobot();
    UpdateCursor(game, client, robot);
    SelectHudAction(robot);
    game.data.commands.Update();
    game.data.action.Update();
    // Invitations are checked for expiry here only while their panel is the open one. The null
    // test keeps "no open panel" from matching a layout without a QueryPanel.
    if (game.hud.openPanel != nullptr && game.hud.openPanel == game.hud.items.QueryPanel) {
        ExpireInvitations();
    }
    UpdateIndicators(game, client, robot);
    UpdateBars(game, robot);
    SetLevelBar(game, hero);
    StepZoneName(game);
    StepCaption(game, client);
    UpdateHeartbeat(game, client);
    UpdateInsurance(game, client, hero, robot);
    if (InterfaceMode(client) != Interface::kInLocation) {
        ui.UpdateWeaponRanges();
    }
    UpdateWeaponPanels(robot);
    UpdateSelector(game, client);
    UpdateControls(game, client, hero);
    UpdateMinimapPicture();
    return 0;
}

// ----- keys

void ToggleDialog(DialogSystem* system, const char* name) {
    if (system == nullptr) {
        return;
    }
    if (system->IsDialogOpen(name)) {
        system->CloseDialog(name);
    } else {
        system->OpenDialog(name);
    }
}

// Makes sure one menu is open and the other closed. Unlike ToggleDialog, repeating it changes
// nothing: a menu already open stays open.
void SwitchInGameMenus(DialogSystem& system, const char* closed, const char* opened) {
    system.CloseDialog(closed);
    if (!system.IsDialogOpen(opened)) {
        system.OpenDialog(opened);
    }
}

// Carries out what DecideHudKey chose. Most actions click the matching button, so a key does
// nothing when the layout lacks that button; decision.slot is read for StepSelector only.
void RunKeyAction(GameMain& game, const hud::KeyDecision& decision) {
    HudItems& items = game.hud.items;
    DialogSystem& system = *game.dialogSystem;
    switch (decision.action) {
    case hud::KeyAction::FocusChatInput:
        FocusChatInput();
        break;
    case hud::KeyAction::MinimiseChat:
        Click(items.Minimize);
        break;
    case hud::KeyAction::ShowInGame:
        SwitchInGameMenus(system, kInGameClipDialog, kInGameDialog);
        break;
    case hud::KeyAction::ShowInGameClip:
        SwitchInGameMenus(system, kInGameDialog, kInGameClipDialog);
        break;
    case hud::KeyAction::ClickWorldMap:
        Click(items.OpenWorldMap);
        break;
    case hud::KeyAction::ClickHeroParams:
        Click(items.HeroParams);
        break;
    case hud::KeyAction::ClickRobotParams:
        Click(items.RobotParams);
        break;
    case hud::KeyAction::ClickQuests:
        Click(items.Quests);
        break;
    case hud::KeyAction::ClickHelp:
        Click(items.Help);
        break;
    case hud::KeyAction::ClickCargo:
        Click(items.OpenInvCrg);
        break;
    case hud::KeyAction::ToggleInvInst:
        ToggleDialog(&system, kInvInstDialog);
        break;
    case hud::KeyAction::StepSelector:
        StepAmmunitionSelector(decision.slot);
        break;
    case hud::KeyAction::ClickAction:
        Click(items.Action);
        break;
    case hud::KeyAction::None:
        break;
    }
}

// Collects all that the decision depends on into one KeyState, so the rules themselves never ask
// the dialog system or the client. Either Ctrl key counts as control. The action runs first and
// `handled` is reported separately, so a key may do something and still be passed on.
bool HudKey(GameMain& game, Client& client, std::int32_t keyCode) {
    DialogSystem& system = *game.dialogSystem;
    hud::KeyState key;
    key.keyCode = keyCode;
    key.controlDown = system.IsKeyDown(DialogKey::LeftCtrl) || system.IsKeyDown(DialogKey::RightCtrl);
    key.modifierDown = system.IsModifierDown();
    key.chatMinimised = game.data.smallChat;
    key.cameraClipRunning = client.gameInterface.cameraClip.IsScriptedClip();
    key.controlScheme = client.GetOptions().controlScheme;
    const hud::KeyDecision decision = hud::DecideHudKey(key, client.GetOptions().keyCodes);
    RunKeyAction(game, decision);
    return decision.handled;
}

// The interface gets the key first, and the screen's own keys are tried only when it does not take
// it. A key bound in both places therefore works for the interface alone.
std::int32_t OnKeyDown(GameMain& game, Client& client, std::uint32_t message, std::intptr_t keyCode) {
    const auto code = static_cast<std::int32_t>(keyCode);
    if (client.gameInterface.OnKeyDown(static_cast<std::int32_t>(message), code)) {
        return kWorkHandled;
    }
    return HudKey(game, client, code) ? kWorkHandled : kWorkNotHandled;
}

// ----- tooltips

bool SetToolTip(Client& client, DialogText* text, const char* key, const std::vector<double>& values = {}) {
    // Answers true even without a text item: the result says that the tooltip is known, not that
    // text was written. In ToolTip it becomes the return value 1.
    if (text != nullptr) {
        text->SetText(DlgWrk::FillNumbers(client.GetText(key), values).c_str());
    }
    return true;
}

DialogItem* HoveredItem(GameMain& game, std::intptr_t hoveredId) {
    DialogSystem& system = *game.dialogSystem;
    DialogItem* hovered = system.FindItem(static_cast<std::int32_t>(hoveredId));
    // The id may be unknown or be that of the tooltip itself, which lies over the item it
    // describes; then the item the dialog system holds as hovered is used, which may be null as
    // well.
    if (hovered == nullptr || hovered == game.hud.items.ToolTips) {
        hovered = system.FindItem(system.GetHoveredId());
    }
    return hovered;
}

// Returns 1 when the hovered item's tooltip is answered here and 0 when it is not. An item that
// needs a robot, a hero or a bar that is missing falls through to the final 0, so the tests for
// null belong in the conditions and not ahead of them.
std::int32_t ToolTip(GameMain& game, Client& client, std::intptr_t textItem, std::intptr_t hoveredId) {
    auto* text = reinterpret_cast<DialogText*>(textItem);
    DialogItem* hovered = HoveredItem(game, hoveredId);
    HudItems& items = game.hud.items;
    Entity* hero = client.gameInterface.GetPlayerEntity();
    Entity* robot = client.gameInterface.GetHolder();
    if (hovered == nullptr) {
        return 0;
    }
    if (hovered == items.OpenInvCrg) {
        return SetToolTip(client, text,
                          game.dialogSystem->IsDialogOpen(kCargoDialog) ? "tooltip_exit_cargo" : "tooltip_open_cargo");
    }
    if (hovered == items.Action) {
        // No action adds nothing, yet the button's tooltip is answered.
        const char* key = HudActionToolTipKey();
        return key != nullptr ? SetToolTip(client, text, key) : 1;
    }
    if (hovered == items.RobotHP && robot != nullptr) {
        // The fraction is dropped, not rounded: 99.9 of 250.5 hit points go in as 99 and 250.
        return SetToolTip(client, text, "tooltip_life",
                          {std::trunc(robot->GetParam(param_id::kHitPoints)),
                           std::trunc(robot->GetStat(kStatMaxHitPoints, 0.0f, true))});
    }
    if (hovered == items.RobotEnrg && robot != nullptr) {
        return SetToolTip(
            client, text, "tooltip_energy",
            {std::trunc(robot->GetParam(kParamEnergy)), std::trunc(robot->GetStat(kStatMaxEnergy, 0.0f, true))});
    }
    if (DialogProgress* bar = Progress(items.ExpProgress); hovered == items.ExpProgress && bar != nullptr) {
        return SetToolTip(client, text, "tooltip_exp", {static_cast<double>(bar->GetValue()) * kPercent});
    }
    if (hovered == items.Insure && hero != nullptr) {
        return SetToolTip(client, text, "tooltip_game_insurance_info", {hero->GetParam(kParamInsuranceLevel)});
    }
    return 0;
}

// ----- child notices and observer events

std::int32_t OnChildNotify(GameMain& game, Client& client, std::intptr_t code, std::intptr_t childId) {
    // Only the two long presses count as handled. For other notices the result is "not handled",
    // even when something was done, so that Dispatch still passes them to the default worker.
    HudItems& items = game.hud.items;
    DialogItem* child = game.dialogSystem->FindItem(static_cast<std::int32_t>(childId));
    if (child == nullptr) {
        return kWorkNotHandled;
    }
    // Holding AutoTarget switches the display of the attack radius, and holding AutoFire below
    // sends the weapon change; neither one is the button's ordinary click.
    if (code == DialogMessage::LeftHold && child == items.AutoTarget) {
        client.GetOptions().showAttackRadius = !client.GetOptions().showAttackRadius;
        return kWorkHandled;
    }
    if (code == DialogMessage::LeftHold && child == items.AutoFire) {
        client.SendChangeWeapon34();
        return kWorkHandled;
    }
    // Passed on to the tooltip item with the code and the child's id unchanged, so it learns which
    // child the mouse entered or left.
    if ((code == DialogMessage::MouseEnter || code == DialogMessage::MouseLeave) && items.ToolTips != nullptr) {
        items.ToolTips->Worker(items.ToolTips, DialogMessage::ChildNotify, code, childId);
    } else if (code == DialogMessage::TextFieldEscape && child == items.ChatInput) {
        if (DialogTextField* field = child->AsTextField()) {
            field->SetTextFormat("%s", "");
        }
    }
    return kWorkNotHandled;
}

// The death window follows the hero's event only: it opens for a destroyed holder and closes for
// any other, including none. The robot's own event just checks whether the robot is now held in a
// location.
void OnHolderChanged(GameMain& game, Client& client, bool heroEvent) {
    Entity* robot = client.gameInterface.GetHolder();
    if (heroEvent) {
        if (RobotDestroyed(robot)) {
            client.gameInterface.ShowRobotDeath();
        } else {
            game.dialogSystem->CloseDialog(kRobotDeathDialog);
        }
    }
    EnterLocationIfHeld(game, client, robot);
}

// Flashes the button only for a change the player can't already see, so not while the window is
// open. The mask may carry several changes: 0x180 contains 0x100 and flashes, 0x80 does not.
void OnHeroParams(GameMain& game, NotifyWord changedMask) {
    if ((changedMask & kFlashHeroParamsMask) == 0 || game.dialogSystem->IsDialogOpen(kParamsHeroDialog)) {
        return;
    }
    if (DialogButton* button = Button(game.hud.items.HeroParams)) {
        button->StartFlashing();
    }
}

void OnHeroVariable(Client& client, NotifyWord variable, NotifyWord value) {
    VarId id;
    id.value = static_cast<std::uint32_t>(variable);
    const char* key = hud::AutoModeNoticeKey(id, static_cast<std::int32_t>(value));
    if (key != nullptr) {
        // The text goes in as an argument and not as the format, so a percent sign in a
        // translation is printed as it is. Variables without a notice give a null key and add no
        // message.
        client.gameInterface.AddSystemMessage("%s", client.GetText(key).c_str());
    }
}

void OnDestroyed(GameMain& game, Client& client, const Observer* sender, NotifyWord object) {
    HudState& hud = game.hud;
    // The sender is deleted inside its own notification, which the
    // observer list allows; nothing of it is touched afterwards.
    if (sender == hud.heroObserver.get()) {
        hud.heroObserver.reset();
    } else if (sender == hud.worldObserver.get()) {
        hud.worldObserver.reset();
    } else if (sender == hud.robotObserver.get()) {
        hud.robotObserver.reset();
        // Looks for a new robot to watch, but not when the game is being left, where a fresh
        // observer would have no screen to serve.
        if (InterfaceMode(client) != Interface::kNotInGame) {
            Refresh(game, client, reinterpret_cast<const Entity*>(object));
        }
    }
}

// The record's words change meaning with the event: `object` is the destroyed object, the mask of
// changed parameters, the entity that moved or the variable's number, and `extra` is the
// variable's new value. Each case has to read them in its own way.
void OnObservedEvent(GameMain& game, Client& client, std::intptr_t event, std::intptr_t recordWord) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(recordWord);
    if (record == nullptr) {
        return;
    }
    HudState& hud = game.hud;
    const Observer* sender = record->observer;
    // An empty slot gives null too, so without the test for null an event without a sender would
    // seem to come from the hero.
    const bool fromHero = sender != nullptr && sender == hud.heroObserver.get();
    const bool fromRobot = sender != nullptr && sender == hud.robotObserver.get();
    switch (event) {
    case kEventDestroyed:
        OnDestroyed(game, client, sender, record->object);
        break;
    case kEventParamsChanged:
        if (fromHero) {
            OnHeroParams(game, record->object);
        }
        break;
    case kEventMoved:
        // The mover is compared and not the sender, so the zone name reacts to the player's own
        // robot alone, whichever observer reports the move.
        if (record->object == ToNotifyWord(client.gameInterface.GetHolder())) {
            ShowZoneName(game, client);
        }
        break;
    case kEventHolderChanged:
        if (fromHero || fromRobot) {
            OnHolderChanged(game, client, fromHero);
        }
        break;
    case kEventServerVarChanged:
        if (fromHero) {
            OnHeroVariable(client, record->object, record->extra);
        }
        break;
    default:
        break;
    }
}

// ----- hooks

GameMain* HookRecord(DialogItem* item) {
    // Adds the test for an open screen to RecordOf, so a hook that fires after Destroy finds null
    // and does nothing.
    GameMain* game = RecordOf(item);
    return game != nullptr && game->gameRoot != nullptr ? game : nullptr;
}

void ToggleHook(DialogItem* item, const char* dialog) {
    if (GameMain* game = HookRecord(item)) {
        ToggleDialog(game->dialogSystem, dialog);
    }
}

// Slides from the robot's window to the hero's when only the robot's is open. In the other three
// cases (none open, only the hero's, both) it simply toggles the hero's window.
void OnHeroParamsClick(DialogItem* item, std::int32_t /*value*/) {
    GameMain* game = HookRecord(item);
    if (game == nullptr) {
        return;
    }
    DialogSystem& system = *game->dialogSystem;
    if (!system.IsDialogOpen(kParamsHeroDialog) && system.IsDialogOpen(kParamsRobotDialog)) {
        SlideParamsRobotToHero();
    } else {
        ToggleParamsHero();
    }
}

// The mirror of OnHeroParamsClick: it switches only when the hero's window is open and the robot's
// is not.
void OnRobotParamsClick(DialogItem* item, std::int32_t /*value*/) {
    GameMain* game = HookRecord(item);
    if (game == nullptr) {
        return;
    }
    DialogSystem& system = *game->dialogSystem;
    if (!system.IsDialogOpen(kParamsRobotDialog) && system.IsDialogOpen(kParamsHeroDialog)) {
        SwitchParamsHeroToRobot();
    } else {
        ToggleParamsRobot();
    }
}

void OnMinimapSize(DialogItem* item, bool minimised) {
    if (GameMain* game = HookRecord(item)) {
        // Kept in the game data, which ResetState leaves alone, so the map opens in the same size
        // next time.
        game->data.minimapMinimised = minimised;
        ApplyMinimapPanels(*game);
    }
}

void Hook(DialogItem* item, std::int32_t hookId, DialogHookFunction function) {
    if (item != nullptr) {
        item->SetHookEvent(hookId, function);
    }
}

// The functions capture nothing and look the record up again when they run, so no hook holds a
// pointer to an old screen. They are set on the items found by FindItems, which must have run
// before; Hook skips those that are missing.
void RegisterHooks(GameMain& game) {
    HudItems& items = game.hud.items;
    constexpr std::int32_t kClick = DialogHook::ButtonClick;
    Hook(items.OpenInvCrg, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, kCargoDialog); });
    Hook(items.OpenWorldMap, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, "GlobalMap"); });
    Hook(items.Quests, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, "Quests"); });
    Hook(items.Help, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, "Help"); });
    Hook(items.Poll, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, "Poll"); });
    for (DialogItem* history : items.OpenHistory) {
        Hook(history, kClick, [](DialogItem* item, std::int32_t) { ToggleHook(item, "HistoryChat"); });
    }
    Hook(items.HeroParams, kClick, &OnHeroParamsClick);
    Hook(items.RobotParams, kClick, &OnRobotParamsClick);
    // A click only takes the mark off; UpdateInsurance sets it again when the reminder asks for
    // it.
    Hook(items.Insure, kClick, [](DialogItem* item, std::int32_t) { SetChecked(item, false); });
    Hook(items.Action, kClick, [](DialogItem*, std::int32_t) { PerformHudAction(); });
    // Only the value 1 is passed on as true; any other value counts as not hovering.
    Hook(items.Action, DialogHook::ButtonHover, [](DialogItem*, std::int32_t value) { RefreshHudAction(value == 1); });
    Hook(items.MiniMapMinimize, kClick, [](DialogItem* item, std::int32_t) { OnMinimapSize(item, true); });
    Hook(items.MiniMapMaximize, kClick, [](DialogItem* item, std::int32_t) { OnMinimapSize(item, false); });
    RegisterInvitationHooks(game);
}

// ----- the work function

// A wheel message carries its step count, not an input record: the world
// view's input takes one made of the cursor, as a mouse message has.
bool HandWheelToInterface(Client& client, std::uint32_t message) {
    const DialogSystem& dialogs = *client.dialogSystem;
    // Lives only for the length of the call, so the interface must not keep the pointer.
    DialogInputRecord record;
    record.x = static_cast<float>(dialogs.cursorX);
    record.y = static_cast<float>(dialogs.cursorY);
    return client.gameInterface.OnWorldViewInput(static_cast<std::int32_t>(message), &record);
}

// A case that returns has answered the message; one that breaks lets the default worker at the end
// have it too. That is how unhandled keys, wheel turns and child notices keep their normal effect.
std::int32_t Dispatch(GameMain& game, Client& client, DialogItem* item, std::uint32_t message, std::intptr_t param1,
                      std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Create:
        // The screen is set up first and the default worker runs after it, with the items found
        // and the hooks in place. Its result is dropped and 0 returned.
        Create(game, item, client);
        DialogItem::DefaultWorker(item, message, param1, param2);
        return 0;
    case DialogMessage::Refresh:
        Refresh(game, client);
        return 0;
    case DialogMessage::Update:
        return Update(game, client);
    case DialogMessage::WheelDown:
    case DialogMessage::WheelUp:
        if (HandWheelToInterface(client, message)) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::KeyDown:
        if (OnKeyDown(game, client, message, param1) == kWorkHandled) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::KeyUp:
    case DialogMessage::KeyEvent:
        // Releases use the same interface function as presses; the message passed along tells them
        // apart. The screen's own keys act on KeyDown alone, so HudKey is not asked here.
        if (client.gameInterface.OnKeyDown(static_cast<std::int32_t>(message), static_cast<std::int32_t>(param1))) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::ChildNotify:
        if (OnChildNotify(game, client, param1, param2) == kWorkHandled) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::ToolTipsRequest:
        return ToolTip(game, client, param1, param2);
    case DialogMessage::Command:
        if (param1 == kCommandMayDrop) {
            return 0;
        }
        break;
    case DialogMessage::ObservedEvent:
        OnObservedEvent(game, client, param1, param2);
        return kWorkHandled;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

} // namespace

// Sorts out when the screen may act at all and leaves the rest to Dispatch. Each refusal still
// calls the default worker, so the item goes on behaving as an ordinary dialog item.
std::int32_t Menu_Game(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    GameMain* game = RecordOf(item);
    Client* client = TheClient();
    if (game == nullptr || client == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Stands before the test of the mode: on logging out the mode may already be kNotInGame, and
    // the observers, music and pointers have to be released all the same.
    if (message == DialogMessage::Destroy) {
        Destroy(*game);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Outside the game (a screen left open while logging out) the screen
    // only goes.
    if (InterfaceMode(*client) == Interface::kNotInGame) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Only the root of the open screen is served, so another item with this work function can't
    // run on the record's items. Create is let through because it is what sets gameRoot.
    if (message != DialogMessage::Create && game->gameRoot != item) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    return Dispatch(*game, *client, item, message, param1, param2);
}

// Starts the caption and stores its times; from then on StepCaption fades and hides it in each
// frame. A new call replaces a caption still running. Without an open screen or a CameraText item
// nothing is started, and a null key is looked up as an empty one.
void ShowTimedCaption(const char* textKey, std::int32_t seconds) {
    GameMain* game = OpenRecord();
    Client* client = TheClient();
    if (game == nullptr || client == nullptr || game->hud.items.CameraText == nullptr) {
        return;
    }
    hud::CaptionTimes times;
    hud::StartCaption(times, seconds, SmoothedClockMs(*client));
    game->data.captionEndMs = times.endMs;
    game->data.captionDurationMs = times.durationMs;
    SetItemVisible(game->hud.items.CameraText, true);
    if (DialogText* text = Text(game->hud.items.CameraText)) {
        text->SetText(client->GetText(textKey != nullptr ? textKey : "").c_str());
        text->RebuildText(false);
    }
}

namespace {

// One parameter window opens: its button checked and still, the other's
// unchecked and its window closed.
void CloseOtherParams(DialogItem* opened, DialogItem* other, const char* otherDialog) {
    // Only the buttons and the other window are dealt with; the window that opens is not touched.
    // The other window is closed only if it is open.
    GameMain* game = OpenRecord();
    if (game == nullptr) {
        return;
    }
    if (DialogButton* button = Button(opened)) {
        button->SetChecked();
        button->StopFlashing();
    }
    SetChecked(other, false);
    if (game->dialogSystem->IsDialogOpen(otherDialog)) {
        game->dialogSystem->CloseDialog(otherDialog);
    }
}

} // namespace

// For the moment the hero's window opens: besides closing the robot's window, it checks the
// HeroParams button and stops its flashing.
void CloseParamsRobot() {
    if (GameMain* game = OpenRecord()) {
        CloseOtherParams(game->hud.items.HeroParams, game->hud.items.RobotParams, kParamsRobotDialog);
    }
}

// The same with the roles exchanged, for the moment the robot's window opens.
void CloseParamsHero() {
    if (GameMain* game = OpenRecord()) {
        CloseOtherParams(game->hud.items.RobotParams, game->hud.items.HeroParams, kParamsHeroDialog);
    }
}

// Moves the time from which UpdateHeartbeat counts. It writes to the record even while the screen
// is closed, but the next Create sets the time anew. The value is cut to 32 bits, as in
// WorldClockMs, so the two can be compared.
void MenuGameHeartbeat(Client& client, std::int64_t worldTimeMs) {
    if (client.dialogSystem) {
        client.dialogSystem->GetGameMenuData().hud.lastHeartbeatMs = static_cast<std::uint32_t>(worldTimeMs);
    }
}

// The client must have a dialog system here, as it is used without a test. The screen itself may
// be closed: then gameRoot is null and nothing flashes.
void MenuGameFlashQuests(Client& client) {
    const GameMain& record = client.dialogSystem->GetGameMenuData();
    if (DialogButton* quests = record.gameRoot != nullptr ? Button(record.hud.items.Quests) : nullptr) {
        quests->StartFlashing();
    }
}

// Registers the work functions of the screen and the chat by name and has the minimap, the global
// map and the weapon items register theirs, so one call covers the whole game screen.
void RegisterGameWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Game", &Menu_Game);
    system.AddWorkFunction("Edit_Chat", &Edit_Chat);
    RegisterMinimapWorkFunctions(system);
    RegisterGlobalMapWorkFunctions(system);
    RegisterWeaponItemWorkFunctions(system);
}
