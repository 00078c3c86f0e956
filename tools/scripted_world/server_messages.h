#pragma once

// The game server's side of the protocol, as the scripted world writes it:
// the login answers, the game entry, entity updates and chat lines, each a
// whole message (id first) field by field in the protocol's kinds.

#include "classes/common/net_bit_stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace server_messages {

using Bytes = std::vector<std::uint8_t>;

// The bytes a stream holds.
Bytes Of(const NetBitStream& stream);

// ----- login -----

// Message 51, the server ready for a login, with its challenge.
Bytes LoginReady(const std::string& challenge);

struct OfferedHero {
    std::uint32_t id = 0;
    std::string name;
    std::string text;
};
// Message 50 accepting the account (result 1, a hero exists) with its heroes.
Bytes AccountAccepted(const std::vector<OfferedHero>& heroes);
// Message 50 refusing the login with a result code of the login table.
Bytes LoginRefused(std::uint8_t result);

// Message 48 accepting the hero: its world, the hero and its robot, the
// start point, no environments, and the prototypes to preload.
struct HeroLogin {
    std::string world;
    std::uint32_t worldId = 0;
    std::uint32_t hero = 0;
    std::uint32_t robot = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    std::vector<std::uint32_t> preload;
};
Bytes HeroAccepted(const HeroLogin& login);
// Update 119: the player's robot taken to the world of `login`, with the
// same login data.
Bytes RobotTeleported(const HeroLogin& login);
// Update 132: a teleport's destinations (name, id, money and regls price).
struct TeleportDestinationEntry {
    std::string name;
    std::int32_t id = 0;
    std::int32_t money = 0;
    std::int32_t regls = 0;
};
Bytes TeleportDestinations(const std::vector<TeleportDestinationEntry>& destinations);

// The twelve 16-bit rule values at the head of the game-entered rules.
using LeadingRuleValues = std::array<std::uint16_t, 12>;
// How long invitations last (milliseconds; 0: no time at all).
struct InvitationLifetimes {
    std::int32_t tradePartyMs = 0;
    std::int32_t nationClanMs = 0;
};
// Message 100 for the hero: plain rules besides `leading` and the
// invitations' lifetimes, and the server's vision range.
Bytes GameEntered(std::int32_t heroServerId, const LeadingRuleValues& leading, float vision,
                  const InvitationLifetimes& lifetimes = {});

// ----- entities -----

// Message 101 up to its update mask; the fields the mask announces follow
// through the stream the caller continues.
NetBitStream Created(std::int32_t serverId, std::uint16_t prototype, std::uint8_t mask);

// A robot (101) on a cell, named, with its hit points, looking along
// (dx, dy) (each -127..127). `pilotable` as its prototype says: such a
// robot carries the pilot block.
struct RobotState {
    std::int32_t serverId = 0;
    std::uint16_t prototype = 0;
    bool pilotable = true;
    std::string name;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    std::uint16_t hitPoints = 100;
    std::int8_t dx = 127;
    std::int8_t dy = 0;
    std::uint16_t clan = 0; // pilotable robots only
};
Bytes RobotCreated(const RobotState& robot);

// A clan as the client's clan table takes it (134): its id, name and flags.
Bytes ClanOuter(std::int32_t clanId, const std::string& name, std::int32_t flags);

// A clan's members, flags and relation lists (135).
struct ClanMemberState {
    std::string name;
    std::int32_t number = 0;
    bool leader = false;
    bool online = false;
};
Bytes ClanInner(std::int32_t clanId, const std::vector<ClanMemberState>& members, std::int32_t flags,
                const std::vector<std::int32_t>& war = {}, const std::vector<std::int32_t>& unions = {});

// The clan list (147): names and ids.
Bytes ClanRelationList(const std::vector<std::pair<std::string, std::int32_t>>& clans);

// Message 103 for a robot: its new name and clan id.
Bytes RobotNameAndClan(std::int32_t serverId, const std::string& name, std::int32_t clanId);

// A hero (101) with no position of its own, seated in its robot (held by
// it in no numbered slot).
Bytes HeroCreated(std::int32_t serverId, std::uint16_t prototype, const std::string& name, std::int32_t robot);

// Message 104: a robot walks one cell in a direction code at a speed in
// world units (and 255ths) per world step.
Bytes RobotWalk(std::int32_t serverId, std::uint8_t direction, std::uint8_t units, std::uint8_t fraction);

// Messages 115 and 116: the server takes (or refuses) the player's walk
// request; the client may ask again only after this answer.
Bytes MoveAnswer(bool confirmed, std::uint16_t column, std::uint16_t row, bool stop);

// An item (101) of `amount` held by `holder` at `index` of its place
// `placeKind` (0 the item list, 1 the installed slots).
struct ItemState {
    std::int32_t serverId = 0;
    std::uint16_t prototype = 0;
    std::int32_t holder = 0;
    // 0 a list, 1 an installed slot, 3 a hero's stored items (the common
    // storehouse).
    std::uint8_t placeKind = 0;
    std::int32_t index = 0;
    std::uint32_t amount = 1;
    // A weapon or ammunition item carries its charge.
    bool charged = true;
    std::int32_t hitPoints = 100;
};
Bytes ItemCreated(const ItemState& item);

// An active (101) held by `holder` at `index` of its item list, outside
// the world: a trade container.
Bytes HeldActiveCreated(std::int32_t serverId, std::uint16_t prototype, std::int32_t holder, std::int32_t index);
// Message 103 of one parameter: an entity's hit points (which carry a trade
// status item's flags) or an item's amount.
Bytes HitPointsChanged(std::int32_t serverId, std::uint32_t hitPoints);
Bytes AmountChanged(std::int32_t serverId, std::uint32_t amount);
// Update 127: a trade starts between the player's container and the
// partner's, whose prototype follows; update 128: it ends.
Bytes TradeAttached(std::int32_t ownContainer, std::int32_t partnerContainer, std::int32_t partnerPrototype);
Bytes TradeDetached();

// Message 108: an entity moves to `index` of the place `placeKind` of
// `holder`.
Bytes EntityReplaced(std::int32_t serverId, std::int32_t holder, std::uint8_t placeKind, std::int32_t index);

// Message 108 naming no holder: the entity leaves its holder for the world,
// where it stands on its last place.
Bytes EntityReleased(std::int32_t serverId);

// A location (101) with its building flags: standing on a cell, or, as a
// building of another location, held by that one at `index` of its list. A
// city's update carries its salutation.
struct LocationState {
    std::int32_t serverId = 0;
    std::uint16_t prototype = 0;
    std::string name;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    std::int32_t holder = 0; // 0: on its cell
    std::int32_t index = 0;
    bool city = false;
    std::string salutation;
    std::uint32_t buildings = 0;
};
Bytes LocationCreated(const LocationState& location);

// Message 114, the answer to a replace-item request, with its result code.
Bytes ItemReplaced(std::uint8_t code);

// The container's answers: attached to the entity (109), given back (110),
// the attach refused (111).
Bytes ContainerAttached(std::int32_t serverId);
Bytes ContainerDetached(std::int32_t serverId);
Bytes ContainerRefused();

// ----- chat -----

// Message 106, a plain chat line of a sender on a channel.
Bytes ChatLine(std::int32_t sender, std::uint8_t channel, const std::string& text);
// Message 106, a private line between the player and `name`: received from
// them, or sent by the player (then `sender` is the player's robot).
Bytes PrivateLine(std::int32_t sender, std::uint8_t channel, const std::string& text, const std::string& name,
                  bool received);
// Message 106, a result notice of `code` with its first value and name.
Bytes ResultNotice(std::int32_t sender, std::uint8_t code, std::int32_t a, const std::string& name);

// ----- polls and quests -----

// Update 250 of kind 0: the polls (title, category) and the list's version.
struct PollEntry {
    std::string title;
    std::string category;
};
Bytes PollList(const std::vector<PollEntry>& entries, std::int32_t version);

// Update 250 of kind 1: one poll's details.
struct PollAnswer {
    std::string text;
    std::int32_t id = 0;
    std::int32_t countA = 0;
    std::int32_t countB = 0;
    bool markA = false;
    bool markB = false;
};
struct PollDetails {
    std::string title;
    std::string description;
    std::string text3;
    std::string text4;
    std::int32_t value = 0;
    std::uint8_t mode = 0;
    // Shown by name in the description: (variable id, value), (id, name).
    std::vector<std::pair<std::int32_t, std::int32_t>> variables;
    std::vector<std::pair<std::int32_t, std::string>> names;
    std::vector<PollAnswer> answers;
    bool ownersFlag = false;
    std::vector<std::string> owners;
    std::int32_t version = 0;
};
Bytes PollDetailsMessage(const PollDetails& details);

// Update 148: the quests on offer, ended by a quest id of 0.
struct QuestOffer {
    std::int32_t id = 0;
    std::string title;
    std::string description;
};
Bytes QuestOffers(const std::vector<QuestOffer>& offers);

// ----- the workshop -----

// Update 141: what a design costs, its money, regls and the (prototype id,
// amount) pairs of its components.
Bytes CraftComponents(std::int32_t design, std::int32_t money, std::int32_t regls,
                      const std::vector<std::pair<std::int32_t, std::int32_t>>& components);

// Update 140: what the next level of a robot upgrade costs and brings.
struct RobotUpgradeAnswer {
    std::int32_t type = 0;
    std::uint8_t flags = 0;
    std::uint16_t moneyShare = 0;
    std::uint16_t regls = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> requirements; // (prototype, amount)
    std::vector<std::pair<std::int32_t, std::int32_t>> modifiers;    // (modifier prototype, count)
};
Bytes RobotUpgradeRequirements(const RobotUpgradeAnswer& answer);

// A quest (101) the hero carries at `index` of its list: its title and
// text, and its variables (id, value).
struct QuestState {
    std::int32_t serverId = 0;
    std::uint16_t prototype = 0;
    std::int32_t hero = 0;
    std::int32_t index = 0;
    std::string title;
    std::string text;
    std::vector<std::pair<std::int32_t, std::int32_t>> variables;
};
Bytes QuestCreated(const QuestState& quest);

// ----- the workshop -----

// Update 126: what the next level of an upgrade of the item costs (money as
// a share of the item's value in percent, regls, component pairs) and the
// modifiers the result carries (pairs of modifier id and count).
struct UpgradeRequirementsAnswer {
    std::int32_t item = 0;
    std::int32_t kind = 0;
    std::uint8_t flags = 0;
    std::uint16_t moneyShare = 0;
    std::uint16_t regls = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> requirements;
    std::vector<std::pair<std::int32_t, std::int32_t>> modifiers;
};
Bytes UpgradeRequirements(const UpgradeRequirementsAnswer& answer);
// Update 129: the item gains `level` levels of the modifier.
Bytes ModifierInserted(std::uint16_t modifier, std::uint8_t level, std::int32_t item);

// ----- questions and removals -----

// Update 113, a script question of `kind` with its integers in the order
// the update carries them, and no variables.
Bytes ScriptQuestion(std::uint8_t kind, std::int32_t a, const std::string& text, const std::string& title,
                     std::int32_t b, std::int32_t c);
// Message 102: the entity leaves the world.
Bytes EntityDeleted(std::int32_t serverId);

} // namespace server_messages
