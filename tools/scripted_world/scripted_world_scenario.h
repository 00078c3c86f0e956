#pragma once

// What the scripted world plays, in numbers: the sample login, the hero,
// the robots that walk round a square near the player, their colours, and
// the rhythm of the script. The scripted world program, the sample data's
// generators and the end-to-end test all read it from here.

#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

namespace scripted_world {

using Rgb = std::array<std::uint8_t, 3>;

// ----- the login -----

// The login screen takes names and passwords of 6 characters or more.
inline constexpr const char* kLoginName = "demouser";
inline constexpr const char* kPassword = "demopass";
// The challenge of message 51 that the login proof covers.
inline constexpr const char* kChallenge = "scripted-world-7d1c";
// The one hero offered (message 50) and accepted (message 48).
inline constexpr const char* kHeroName = "Demo Pilot";
inline constexpr const char* kHeroText = "the scripted world's hero";
inline constexpr const char* kWorldName = "Sample";
inline constexpr std::uint32_t kWorldId = 7;
inline constexpr float kVisionRange = 3000.0f;

// ----- the teleport -----

// The city's teleport (its building flag 0x80) offers the second sample
// world, "Outpost" (tools/world_fixtures), and one gate that is listed but
// closed; the Outpost's teleport leads back. A chosen destination (228)
// takes the player there (update 119) with the hero's robot on its usual
// cell; the player enters the game again with 200.
struct TeleportOffer {
    const char* name;
    std::int32_t id; // negative: open
    std::int32_t money;
    std::int32_t regls;
};
inline constexpr const char* kSecondWorldName = "Outpost";
inline constexpr std::uint32_t kSecondWorldId = 8;
inline constexpr std::int32_t kToSecondWorld = -2;
inline constexpr std::int32_t kToFirstWorld = -1;
inline constexpr std::array<TeleportOffer, 2> kTeleportsOfFirstWorld = {
    TeleportOffer{kSecondWorldName, kToSecondWorld, 150, 0},
    TeleportOffer{"Sealed gate", 3, 0, 1},
};
inline constexpr std::array<TeleportOffer, 1> kTeleportsOfSecondWorld = {
    TeleportOffer{kWorldName, kToFirstWorld, 0, 0},
};

// ----- the sample world's grid ("Layer.kq" of tools/world_fixtures) -----

inline constexpr int kCellSize = 200;
inline constexpr int kGridOriginX = -4000;
inline constexpr int kGridOriginY = -4000;

struct Cell {
    int column = 0;
    int row = 0;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The world position of a cell's centre.
constexpr float CellCentreX(Cell cell) {
    return static_cast<float>(kGridOriginX + cell.column * kCellSize + kCellSize / 2);
}
constexpr float CellCentreY(Cell cell) {
    return static_cast<float>(kGridOriginY + cell.row * kCellSize + kCellSize / 2);
}

// ----- the entities -----

// Server ids.
inline constexpr std::int32_t kHeroServerId = 5001;
inline constexpr std::int32_t kHeroRobotServerId = 5101;
inline constexpr std::int32_t kFirstWalkerServerId = 6001; // then 6002, ...

// Prototype ids of the sample table: the hero, the player's robot and the
// walkers' robot (each robot prototype names its own model).
inline constexpr std::int32_t kHeroPrototype = 1652;
inline constexpr std::int32_t kHeroRobotPrototype = 1661;
inline constexpr std::int32_t kWalkerPrototype = 1660;

// The player's robot stands on flat ground west of the sample world's hill,
// looking east (+x), where the walkers go round.
inline constexpr Cell kHeroRobotCell{12, 30};

// The walkers' loop: the border of the square between these corners, walked
// counter-clockwise (east along the bottom row, north, west, south), one
// cell a step. Its length in cells is the number of steps of one round.
inline constexpr Cell kLoopFirstCorner{15, 28};
inline constexpr Cell kLoopLastCorner{19, 32};
inline constexpr int kLoopSide = kLoopLastCorner.column - kLoopFirstCorner.column;
inline constexpr int kLoopLength = 4 * kLoopSide;
inline constexpr int kWalkerCount = 3;
// Walker i starts this many cells along the loop after walker i - 1.
inline constexpr int kWalkerSpacing = kLoopLength / kWalkerCount;
// The walkers' clan (the player's robot has none); the sample world's
// nation, "tarn" of worlds/Nations.xml, is everyone's.
inline constexpr std::int32_t kWalkerClanId = 1;
inline constexpr const char* kWalkerClanName = "Loop Watch";
inline constexpr std::int32_t kWalkerClanFlags = 1;

// ----- the clans -----

// A clan member as the clan's member list (135) gives it.
struct ClanMemberEntry {
    const char* name;
    std::int32_t number;
    bool leader;
    bool online;
};
// The walkers' clan's members: Scout 1 leads.
inline constexpr std::array<ClanMemberEntry, 3> kWalkerClanMembers = {
    {{"Scout 1", 30, true, true}, {"Scout 2", 20, false, true}, {"Scout 3", 10, false, true}}};
// The clans the clan list (147, the answer to 239) names, by name and id.
struct ClanListEntry {
    const char* name;
    std::int32_t id;
};
inline constexpr std::array<ClanListEntry, 3> kListedClans = {
    {{kWalkerClanName, kWalkerClanId}, {"Iron Gate", 3}, {"Red Dust", 4}}};
// The clan the player founds with "/cc <name>" on the clan channel: its id;
// the player's robot takes the hero's name and leads it, beside two
// members who are away.
inline constexpr std::uint8_t kClanChannel = 5;
inline constexpr const char* kFoundClanCommand = "/cc ";
inline constexpr std::int32_t kFoundedClanId = 2;
inline constexpr std::int32_t kFoundedClanFlags = 1;
inline constexpr std::array<ClanMemberEntry, 2> kFoundedClanMembers = {
    {{"Old Hand", 40, false, false}, {"Recruit", 5, false, false}}};
inline constexpr std::int32_t kFounderNumber = 50;

// ----- the sample world's places and things -----
// The passive entities of the sample world (tools/world_fixtures) hold one
// entity of each further kind, with their prototypes in the sample table
// (tools/entity_fixtures): a city beside the walkers' loop and a deposit
// across from it, whose floating labels the player sees ahead, and a group,
// a quest, an effect, an emitter, a flare, a light and a composite behind
// the player's robot. The teleport cloud is the group prototype 1707 of one effect.
inline constexpr std::int32_t kCityPrototype = 1670;
inline constexpr std::int32_t kDepositPrototype = 1671;
inline constexpr std::int32_t kGroupPrototype = 1672;
inline constexpr std::int32_t kQuestPrototype = 1673;
inline constexpr std::int32_t kEffectPrototype = 1674;
inline constexpr std::int32_t kEmitterPrototype = 1675;
inline constexpr std::int32_t kFlarePrototype = 1676;
inline constexpr std::int32_t kLightPrototype = 1677;
inline constexpr std::int32_t kCompositePrototype = 1678;
inline constexpr std::int32_t kTeleportCloudPrototype = 1707;
// The price of restoring a destroyed sample robot (a group prototype):
// money, engineering and one sample weapon.
inline constexpr std::int32_t kRestorePricePrototype = 1696;
// The prototypes that stand for the hero's money and engineering in a price.
inline constexpr std::int32_t kHeroMoneyPrototype = 3941;
inline constexpr std::int32_t kHeroEngineeringPrototype = 3943;
inline constexpr std::int32_t kRestorePriceMoney = 1500;
inline constexpr std::int32_t kRestorePriceEngineering = 2;
// What the next level of any robot upgrade costs: a share of the robot's
// price (percent), regls and sample weapons.
inline constexpr std::uint16_t kUpgradeMoneyShare = 10;
inline constexpr std::uint16_t kUpgradeRegls = 5;
inline constexpr std::int32_t kUpgradeComponents = 2;
inline constexpr const char* kCityName = "Vardo";
inline constexpr const char* kDepositName = "Ore";
inline constexpr Cell kCityCell{14, 32};
inline constexpr Cell kDepositCell{13, 28};
inline constexpr Cell kThingsCell{10, 33}; // the effect, emitter, light, ...
// The sample world's repair area: the block of cells between these corners
// (both included), round the player's robot's start and the walkers' loop,
// where the action button offers the repair window.
inline constexpr Cell kRepairAreaFirst{6, 24};
inline constexpr Cell kRepairAreaLast{23, 38};

// ----- the city the player's robot enters -----
// The player's "/enter" puts the player's robot into the city, which the
// server makes for the visit: Vardo on its cell (the world's own city,
// known to the server under kCityServerId) with its salutation and
// buildings, and a shop building (a location of kind Shop) inside it; the
// robot takes the city's first place, the buildings the places after it.
// "/leave" puts the robot back on its cell and the server takes the city
// away again.
inline constexpr const char* kEnterLocationRequest = "/enter";
inline constexpr const char* kLeaveLocationRequest = "/leave";
inline constexpr std::int32_t kCityServerId = 5301;
inline constexpr std::int32_t kShopServerId = 5302;
inline constexpr std::int32_t kShopPrototype = 1679;
inline constexpr const char* kShopName = "Vardo Market";
inline constexpr const char* kCitySalutation = "Welcome to Vardo, pilot.";
inline constexpr std::int32_t kRobotPlaceInCity = 0;
inline constexpr std::int32_t kShopPlaceInCity = 1;
// The building flags the location screen reads: which building windows the
// city offers.
inline constexpr std::uint32_t kShopBuilding = 0x2;
inline constexpr std::uint32_t kInsuranceBuilding = 0x8;
inline constexpr std::uint32_t kResearchBuilding = 0x10;
inline constexpr std::uint32_t kStoreHouseBuilding = 0x20;
inline constexpr std::uint32_t kTeleportBuilding = 0x80;
inline constexpr std::uint32_t kCraftBuilding = 0x200;
inline constexpr std::uint32_t kCityBuildings =
    kShopBuilding | kInsuranceBuilding | kResearchBuilding | kStoreHouseBuilding | kTeleportBuilding | kCraftBuilding;

// ----- the sky -----

// The sample world's sky, the sky prototype its "World.xml" names: a box
// round the whole world ("models/sky_box.mdl", model 5 of
// "worlds/Resources.xml") drawn with the sky shader "sky_sample" (shader 7),
// which maps a flat texture of the sky's colour.
inline constexpr std::int32_t kSkyPrototype = 3938;
inline constexpr std::int32_t kSkyModelResource = 5;
inline constexpr std::int32_t kSkyShaderResource = 7;
inline constexpr const char* kSkyShader = "sky_sample";
inline constexpr const char* kSkyModel = "sky_box";
inline constexpr float kSkyHalfSide = 20000.0f;
inline constexpr Rgb kSkyColour{110, 150, 205};

// ----- the hero's items -----

// The sample table's weapon (item category 1), the one item prototype the
// hero carries.
inline constexpr std::int32_t kItemPrototype = 1654;
// Where an item lies: in the robot's cargo list (place kind 0) or in one of
// its installed slots (place kind 1), at an index of that list or table.
inline constexpr std::uint8_t kCargoPlace = 0;
inline constexpr std::uint8_t kInstalledPlace = 1;
struct HeroItem {
    std::int32_t serverId = 0;
    std::uint8_t placeKind = kCargoPlace;
    std::int32_t index = 0;
    std::uint8_t amount = 1;
    // Lies in the player's trade container (at `index` there), offered.
    bool offered = false;
};
// Two stacks of weapons in the cargo (a stack shows its amount in its slot)
// and one weapon installed in the first weapon slot; the second weapon slot
// (kFreeWeaponSlot) stays free for a drop.
inline constexpr std::array<HeroItem, 3> kHeroItems = {
    HeroItem{7001, kCargoPlace, 0, 2}, HeroItem{7002, kCargoPlace, 1, 3}, HeroItem{7101, kInstalledPlace, 8, 1}};
inline constexpr std::int32_t kFreeWeaponSlot = 9;
// A repair request (212) brings the player's robot (the automatic step and
// the body's repair) or its items (all of them, or those the request
// names) back to these hit points, those they arrive with. Reloads and
// restores get no answer.
inline constexpr std::uint16_t kRepairedRobotHitPoints = 100;
inline constexpr std::uint16_t kRepairedItemHitPoints = 100;

// ----- the city's shop and storehouse -----
// The shop's goods (stacks of the same weapon), sent as the shop building's
// content when the client attaches the container to it; a good dragged whole
// into the cargo is bought (the script takes no money) and moves there. The
// city's storehouse (the city attached with the storehouse's flag) holds one
// stack of the hero's, in its stored items (place kind 3) of the common
// storehouse.
struct ShopGood {
    std::int32_t serverId = 0;
    std::uint8_t amount = 1;
};
// Every good a stack, so that its slot shows its amount.
inline constexpr std::array<ShopGood, 3> kShopGoods = {ShopGood{7201, 4}, ShopGood{7202, 3}, ShopGood{7203, 2}};
inline constexpr std::uint8_t kStoredPlace = 3;
inline constexpr ShopGood kStoredStack{7301, 6};

// ----- the laboratory -----

// What the sample weapon may be researched in (its prototype's limits by
// upgrade type): impact damage, range, fire rate and weight.
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kWeaponUpgradeLimits = {
    std::pair{1, 5}, std::pair{3, 4}, std::pair{4, 3}, std::pair{13, 2}};
// The modifier a research adds (one level of impact damage, stat 63, and
// two points of it, stat 40), and a laboratory building.
inline constexpr std::int32_t kUpgradeModifierPrototype = 1695;
inline constexpr std::int32_t kLaboratoryPrototype = 1697;
// The bonus items of the skill levels 0 to 7.
inline constexpr std::array<std::int32_t, 8> kSkillBonusPrototypes = {3586, 3587, 3588, 3715, 3895, 4403, 4404, 5844};
// The price of every research the script offers: half the item's value in
// money, one regl and one more sample weapon; the result carries the
// upgrade modifier once.
inline constexpr std::uint16_t kResearchMoneyShare = 50;
inline constexpr std::uint16_t kResearchRegls = 1;
inline constexpr std::int32_t kResearchComponentAmount = 1;

// One poll: its category, title, question and answers (id, text, votes).
// The list's and the details' versions the server sends with them.
inline constexpr const char* kPollCategory = "Loop Watch";
inline constexpr const char* kPollTitle = "Next patrol";
inline constexpr const char* kPollQuestion = "Where do the scouts walk next?";
struct PollChoice {
    std::int32_t id = 0;
    const char* text = "";
    std::int32_t votes = 0;
};
inline constexpr std::array<PollChoice, 3> kPollChoices = {PollChoice{1, "North ridge", 4},
                                                           PollChoice{2, "South bay", 7}, PollChoice{3, "Stay", 1}};
inline constexpr std::int32_t kPollListVersion = 1;
inline constexpr std::int32_t kPollDetailsVersion = 1;
// Two quests on offer (message 148); a quest taken (215) joins the hero
// under the server id of its offer plus kTakenQuestServerIdBase.
struct QuestOfferText {
    std::int32_t id = 0;
    const char* title = "";
    const char* text = "";
};
inline constexpr std::array<QuestOfferText, 2> kQuestOffers = {
    QuestOfferText{41, "Count the scouts", "Count the scouts that walk the loop."},
    QuestOfferText{42, "Ore for Vardo", "Bring ore from the deposit to the city."}};
inline constexpr std::int32_t kTakenQuestServerIdBase = 9000;

// ----- the rhythm -----

// Every walker takes one cell a step; the player's robot takes one cell a
// step toward the cell it was asked to walk to.
inline constexpr std::chrono::milliseconds kStepInterval{200};
// The walk's speed in world units per world step of 40 ms: a cell of 200
// units in about 190 ms, so each step ends before the next one comes.
inline constexpr std::uint8_t kWalkSpeedUnits = 42;
// A walker says a line in the chat this often.
inline constexpr std::chrono::seconds kChatInterval{10};
inline constexpr const char* kChatLine = "Scout %d: all quiet on the loop.";

// ----- the chat at the game's entry -----

// The first walker says one line on each chat channel 1..11.
inline constexpr int kFirstChatChannel = 1;
inline constexpr int kLastChatChannel = 11;
inline constexpr const char* kChannelLine = "Scout 1 on channel %d.";
// The second walker whispers to the player (a private line on channel 4).
inline constexpr std::uint8_t kPrivateChannel = 4;
inline constexpr int kWhisperingWalker = 1;
inline constexpr const char* kWhisper = "psst, over here";
// Two invitations (result notice 29 with the kind): the third walker's clan
// invitation, which the client lets run out, then the first walker's party
// invitation, the newest, which the invitation panel shows first. The
// lifetimes of message 100 (milliseconds): a party or trade invitation
// lasts long, a clan or nation invitation 3 seconds.
inline constexpr std::uint8_t kInvitationNotice = 29;
inline constexpr std::int32_t kPartyInvitation = 0;
inline constexpr std::int32_t kClanInvitation = 2;
inline constexpr int kPartyInviter = 0;
inline constexpr int kClanInviter = 2;
inline constexpr std::int32_t kTradePartyInvitationMs = 600000;
inline constexpr std::int32_t kNationClanInvitationMs = 3000;
// A whisper the player sends ("/w <name> <text>") comes back as the
// player's own private line to that walker.
inline constexpr const char* kWhisperCommand = "/w ";
// The player's "/help" is answered with a console command for the client
// (result notice 131) that opens the help window.
inline constexpr const char* kHelpRequest = "/help";
inline constexpr std::uint8_t kServerCommandNotice = 131;
inline constexpr const char* kHelpCommand = "create_menu Help";

// ----- the game's windows on cue -----
// The player's "/question" is answered with a script question (update 113,
// a question of kind 1) with three integers of its own; the answer comes
// back as request 219.
inline constexpr const char* kQuestionRequest = "/question";
inline constexpr std::uint8_t kQuestionKind = 1;
inline constexpr const char* kQuestionText = "Will you ride along the loop with the scouts?";
inline constexpr const char* kQuestionTitle = "Loop Watch";
// In the order update 113 carries them.
inline constexpr std::int32_t kQuestionA = 701;
inline constexpr std::int32_t kQuestionB = 702;
inline constexpr std::int32_t kQuestionC = 703;
// The player's "/die" destroys the player's robot: a wreck (a prototype
// marked destroyed, flag 0x400) stands on its cell and the hero sits in it.
// The respawn request (214) puts the hero back into its robot and takes the
// wreck away.
inline constexpr const char* kDeathRequest = "/die";
inline constexpr std::int32_t kWreckServerId = 5102;
inline constexpr std::int32_t kWreckPrototype = 1662;
// The player's "/kick" ends the connection with a reason of the
// disconnection notice (4: the player left the game).
inline constexpr const char* kKickRequest = "/kick";
inline constexpr std::uint8_t kKickReason = 4;
// The player's "/trademe" makes Scout 1 open a trade with the player
// (update 127): each party's trade container is held in its robot's item
// list, with a status item of class 14 whose hit points carry the flags
// (0x2 confirmed, 0x4 locked); Scout 1 offers a sample weapon and 3 x 10000
// + 5 x 1 money (30 005). Scout 1 locks when the player locks ("/tb"),
// unlocks with the player ("/tub") and confirms when the player confirms
// ("/tok"), which ends the trade with the weapon in the player's cargo.
// Money the player offers (225) shows in the player's container as money or
// regls of unit value 1, an item the player moves there (218) lies in it
// after the status item, the money and the regls (from index 3) and goes to
// Scout 1 with the trade; "/te" ends the trade (update 128) with nothing
// exchanged, the player's offered items back in the cargo.
inline constexpr const char* kTradeRequest = "/trademe";
inline constexpr int kTradePartner = 0; // the walker's index
inline constexpr std::int32_t kTradeContainerPrototype = 1791;
inline constexpr std::int32_t kTradeStatusPrototype = 1792;
inline constexpr std::int32_t kMoneyUnitPrototype = 1793;        // unit value 1
inline constexpr std::int32_t kMoneyTenThousandPrototype = 1794; // unit value 10000
inline constexpr std::int32_t kReglsUnitPrototype = 1795;        // unit value 1
inline constexpr std::int32_t kOwnTradeContainerServerId = 9101;
inline constexpr std::int32_t kPartnerTradeContainerServerId = 9102;
inline constexpr std::int32_t kOwnTradeStatusServerId = 9111;
inline constexpr std::int32_t kPartnerTradeStatusServerId = 9112;
inline constexpr std::int32_t kPartnerTradeItemServerId = 9121;
inline constexpr std::int32_t kPartnerMoneyTenThousandServerId = 9122;
inline constexpr std::int32_t kPartnerMoneyUnitServerId = 9123;
inline constexpr std::int32_t kOwnMoneyServerId = 9131;
inline constexpr std::int32_t kOwnReglsServerId = 9132;
inline constexpr std::uint8_t kPartnerMoneyTenThousands = 3;
inline constexpr std::uint8_t kPartnerMoneyUnits = 5;
// Where each robot holds its trade container in its item list.
inline constexpr std::int32_t kTradeContainerIndex = 20;
inline constexpr std::int32_t kFirstOfferedItemIndex = 3;
inline constexpr std::int32_t kTradeConfirmed = 0x2;
inline constexpr std::int32_t kTradeLocked = 0x4;
inline constexpr const char* kTradeEndCommand = "/te";
inline constexpr const char* kTradeOkCommand = "/tok";
inline constexpr const char* kTradeLockCommand = "/tb";
inline constexpr const char* kTradeUnlockCommand = "/tub";
// The chat colours of the sample settings (ClientRenderSettings.xml): the
// private channel's (and the private lines' names), and the robot's
// channel 9, where the client's own commands answer.
inline constexpr Rgb kPrivateChatColour{255, 140, 220};
inline constexpr Rgb kRobotChatColour{255, 170, 40};

// ----- the look -----

// Every robot model is a box of one flat colour (a flat texture, no
// lighting in the picture but the world's light). The walkers are magenta,
// the player's robot amber, the ground green: none of the three is near
// another after the light's shading.
inline constexpr Rgb kWalkerColour{235, 30, 215};
inline constexpr Rgb kHeroRobotColour{240, 170, 30};
inline constexpr Rgb kGroundColour{70, 120, 60};
// Box sizes in world units: half the side of the footprint and the height.
inline constexpr float kWalkerHalfSide = 70.0f;
inline constexpr float kWalkerHeight = 320.0f;
inline constexpr float kHeroRobotHalfSide = 80.0f;
inline constexpr float kHeroRobotHeight = 300.0f;

// A screen pixel of a walker, lit or in shadow: the light shades the colour
// by 0.6 (ambient only) to 1.0 and tints it slightly; the ground and the
// amber robot never pass this test.
constexpr bool IsWalkerPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return red >= 110 && blue >= 100 && green <= 90 && red - green >= 80 && blue - green >= 70;
}

// ----- the workshop's craft -----

// The sample table's craft prototypes (tools/entity_fixtures): two
// components, a design that makes the sample weapon of them and an item of
// an uncraft group.
inline constexpr std::int32_t kCraftPlatePrototype = 1730;
inline constexpr std::int32_t kCraftWirePrototype = 1731;
inline constexpr std::int32_t kCraftDesignPrototype = 1732;
inline constexpr std::int32_t kUncraftItemPrototype = 1733;
inline constexpr std::int32_t kUncraftGroup = 1;
// What the design makes, how many and the engineering it asks.
inline constexpr std::int32_t kCraftResultPrototype = kItemPrototype;
inline constexpr std::int32_t kCraftProduced = 1;
inline constexpr std::int32_t kCraftEngineering = 2;
// The design's price, the answer (update 141) to request 234: money,
// regls and the components with their amounts.
inline constexpr std::int32_t kCraftMoney = 500;
inline constexpr std::int32_t kCraftRegls = 0;
struct CraftComponent {
    std::int32_t prototype = 0;
    std::int32_t amount = 0;
};
inline constexpr std::array<CraftComponent, 2> kCraftComponents = {CraftComponent{kCraftPlatePrototype, 3},
                                                                   CraftComponent{kCraftWirePrototype, 1}};
// A craft (233) puts what it makes into the cargo under server ids from
// here up.
inline constexpr std::int32_t kCraftedItemServerIdBase = 7500;

} // namespace scripted_world
