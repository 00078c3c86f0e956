#pragma once

#include "classes/entities/observers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class DialogItem;

namespace DlgWrk {

// The items of one weapon panel (Weapon1: robot slot 8, Weapon2: slot 9).
struct WeaponPanel {
    DialogItem* panel = nullptr;
    DialogItem* Reload = nullptr;
    DialogItem* Ammunition = nullptr;
    DialogItem* Weapon = nullptr;
    DialogItem* Info = nullptr;
    std::array<DialogItem*, 3> ReloadLamps{};
};

// The chat channels that have buttons (1..11).
inline constexpr std::size_t kChatChannels = 11;

// The invitation panel's pages, in the order of the HUD's arrays.
enum InvitationPage : std::size_t { kPartyPage, kTradePage, kClanPage, kNationPage, kInvitationPages };

// The Game dialog's items, found by name when it opens; null for an item the
// layout lacks (every use checks).
struct HudItems {
    DialogItem* ToolTips = nullptr;
    DialogItem* ZoneName = nullptr;
    DialogItem* CameraText = nullptr;
    DialogItem* RobotHP = nullptr;
    DialogItem* RobotEnrg = nullptr;
    DialogItem* ExpProgress = nullptr;
    DialogItem* MimiMap = nullptr;
    DialogItem* MapCompas = nullptr;
    DialogItem* MapImage = nullptr;
    DialogItem* MapView = nullptr;
    DialogItem* OpenWorldMap = nullptr;
    DialogItem* Insure = nullptr;
    DialogItem* HeroParams = nullptr;
    DialogItem* RobotParams = nullptr;
    DialogItem* Quests = nullptr;
    DialogItem* Help = nullptr;
    DialogItem* Poll = nullptr;
    DialogItem* MiniMapMinimize = nullptr;
    DialogItem* MiniMapMaximize = nullptr;
    DialogItem* ForDynamicMenu = nullptr;
    DialogItem* OpenInvCrg = nullptr;
    DialogItem* TestMode = nullptr;
    DialogItem* ControlsPanel = nullptr;
    DialogItem* AutoFire = nullptr;
    DialogItem* AutoRepair = nullptr;
    DialogItem* AutoTarget = nullptr;
    DialogItem* AutoCollect = nullptr;
    DialogItem* AutoEnergy = nullptr;
    DialogItem* ToolsPanel = nullptr;
    DialogItem* CommandsPanel = nullptr;
    DialogItem* QueryOpen = nullptr;
    DialogItem* ClanOpen = nullptr;
    DialogItem* PartyOpen = nullptr;
    DialogItem* TradeOpen = nullptr;
    DialogItem* QueryPanel = nullptr;
    DialogItem* ClanPanel = nullptr;
    DialogItem* PartyPanel = nullptr;
    DialogItem* TradePanel = nullptr;
    DialogItem* ActionGroup = nullptr;
    DialogItem* ActionText = nullptr;
    DialogItem* ActionImage = nullptr;
    DialogItem* Action = nullptr;
    DialogItem* Chat = nullptr;
    DialogItem* ChatSmall = nullptr;
    DialogItem* ChatText = nullptr;      // the large panel's display
    DialogItem* ChatSmallText = nullptr; // the small panel's display
    DialogItem* ChatInput = nullptr;
    DialogItem* Minimize = nullptr; // of the chat
    DialogItem* Maximize = nullptr;
    std::array<DialogItem*, 2> OpenHistory{};
    DialogItem* Send = nullptr;
    DialogItem* ChangeNotification = nullptr;
    DialogItem* ChatShaderBack = nullptr;
    // The channel buttons Ch1..Ch11 of "FlagsChannel" and "SelectChannel"
    // (index: channel - 1), null where the layout has none.
    std::array<DialogItem*, kChatChannels> FlagsChannel{};
    std::array<DialogItem*, kChatChannels> SelectChannel{};
    // The invitation panel's tabs, pages and page texts (QueryText), by
    // InvitationPage; its answer buttons.
    std::array<DialogItem*, kInvitationPages> invitationTabs{};
    std::array<DialogItem*, kInvitationPages> invitationPages{};
    std::array<DialogItem*, kInvitationPages> invitationTexts{};
    DialogItem* Accept = nullptr;
    DialogItem* Break = nullptr;
    DialogItem* Zones = nullptr;
    std::array<DialogItem*, 7> Zone{}; // Zone01..Zone07
    DialogItem* Infos = nullptr;
    std::array<DialogItem*, 4> Info{}; // InfoXExp2, InfoXExp3, InfoAnomaly, InfoMaxParams
    DialogItem* BulletsSelect = nullptr;
    DialogItem* SelProt = nullptr;
    std::array<DialogItem*, 5> Sel{}; // Sel_0..Sel_4
    std::array<WeaponPanel, 2> weapons;
};

// The game screen's own state, kept in the game-main record between games;
// the HUD resets it when its dialog opens.
struct HudState {
    // The robot slot no ammunition selector is open for.
    static constexpr std::int32_t kNoSelector = 43;
    static constexpr std::int32_t kNoMusic = -1;
    static constexpr std::int32_t kNoZone = -1;
    static constexpr float kNoCompassAngle = -10000.0f;
    static constexpr float kNoRobotPosition = -1000000.0f;

    HudItems items;
    std::int32_t actionKind = 0;
    std::int32_t selectorSlot = kNoSelector;
    std::uint32_t selectorTimeMs = 0;
    DialogItem* openPanel = nullptr;
    DialogItem* nextPanel = nullptr;
    std::int32_t lastInvitationKind = 1;
    std::int32_t shownInvitationPage = 6;
    // The answers of the pending clan invitation (clan, peace or union).
    std::string clanAcceptText;
    std::string clanRefuseText;
    // A line arrived on the channel while its filter hid it (index:
    // channel - 1); the channel's filter button clears it.
    std::array<std::uint8_t, kChatChannels> newMessages{};
    // World clock of the server's last sign of life (the 32-bit clock).
    std::uint32_t lastHeartbeatMs = 0;
    // World clock of the last insurance flash; 0 never.
    std::uint32_t insuranceReminderMs = 0;
    std::unique_ptr<ObserverDestroy> heroObserver;
    std::unique_ptr<ObserverDestroy> robotObserver;
    std::unique_ptr<ObserverDestroy> worldObserver;
    std::int32_t musicId = kNoMusic;
    std::int32_t lastZoneId = kNoZone;
    std::int32_t zoneNameCountdown = 0;
    float compassAngle = kNoCompassAngle;
    float robotX = kNoRobotPosition;
    float robotY = kNoRobotPosition;
    // The open flags of the item windows that the cargo window's buttons
    // show: kInstalledWindowFlag ("InvInst") and kContainerWindowFlag
    // ("InvContainer").
    static constexpr std::size_t kInstalledWindowFlag = 0;
    static constexpr std::size_t kContainerWindowFlag = 1;
    std::array<bool, 2> inventoryFlags{};
};

} // namespace DlgWrk
