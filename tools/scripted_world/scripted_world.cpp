/*
 * Plays the game's side of the connection on top of a FakeGameServer: Install registers a handler
 * for each request id, and a handler reads the request, checks the sender's Player and returns the
 * messages to send back. A Player is made when a client connects and passes through login, hero
 * choice and game entry; most later requests are ignored or refused until it is in the game.
 * Handlers run on the server's thread, while Step, called from outside with the current time,
 * moves the walkers and the players' robots. mutex_ guards the players, the walkers' position and
 * the poll votes. It is taken before the server's own lock, and the server calls the handlers
 * without holding that one, so the two cannot deadlock.
 */
#include "tools/scripted_world/scripted_world.h"

#include "classes/client/client_login.h"
#include "classes/client/client_requests.h"
#include "classes/client/game_messages.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "tools/scripted_world/server_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace scripted_world {

namespace {

using testing_support::FakeGameServer;

// The grid steps of the direction codes, indexed by code (row grows north).
constexpr std::array<Cell, 8> kDirectionSteps = {Cell{0, 1},  Cell{1, 1},   Cell{1, 0},  Cell{1, -1},
                                                 Cell{0, -1}, Cell{-1, -1}, Cell{-1, 0}, Cell{-1, 1}};
// The speed's 255ths.
constexpr std::uint8_t kWalkSpeedFraction = 0;
// The channel of the walkers' own chat lines.
constexpr std::uint8_t kWalkerChatChannel = 0;
// snprintf cuts a longer line to 127 characters and the terminating zero.
constexpr std::size_t kChatLineBytes = 128;

// Returns a stream that stands just behind the id byte, at the request's first field. Handlers
// mostly read all their fields first and ask IsFailed once, so they rely on a short read leaving
// the stream failed; their variables start at zero for that case.
NetBitStream Reader(const std::vector<std::uint8_t>& message) {
    NetBitStream stream(message.data(), message.size(), true);
    std::uint8_t id = 0;
    stream.ReadByte(id);
    return stream;
}

int Sign(int value) {
    // The two comparisons count as 0 or 1: -7 gives 0 - 1 = -1, 0 gives 0 and 7 gives 1.
    return (value > 0) - (value < 0);
}

std::int32_t WalkerServerId(int index) {
    return kFirstWalkerServerId + index;
}

std::string WalkerName(int index) {
    // Indices start at 0 and names at 1, so index 0 is "Scout 1". Whispers are matched against
    // this name, and Step numbers the speakers of its chat lines the same way.
    return "Scout " + std::to_string(index + 1);
}

template <std::size_t N>
std::vector<server_messages::ClanMemberState> MembersOf(const std::array<ClanMemberEntry, N>& entries) {
    // The arrays differ in length, hence the template; the order of the entries is the order the
    // client is sent.
    std::vector<server_messages::ClanMemberState> members;
    for (const ClanMemberEntry& entry : entries) {
        members.push_back({entry.name, entry.number, entry.leader, entry.online});
    }
    return members;
}

server_messages::RobotState RobotOn(std::int32_t serverId, std::int32_t prototype, const std::string& name, Cell cell) {
    server_messages::RobotState robot;
    robot.serverId = serverId;
    robot.prototype = static_cast<std::uint16_t>(prototype);
    robot.name = name;
    // The message carries cells as unsigned 16-bit numbers, so a cell has to lie within 0 to 65535
    // on both axes.
    robot.column = static_cast<std::uint16_t>(cell.column);
    robot.row = static_cast<std::uint16_t>(cell.row);
    return robot;
}

// The hero's login data in the first or the second world, the robot on its
// usual cell.
server_messages::HeroLogin HeroLoginIn(bool secondWorld) {
    server_messages::HeroLogin login;
    login.world = secondWorld ? kSecondWorldName : kWorldName;
    login.worldId = secondWorld ? kSecondWorldId : kWorldId;
    login.hero = kHeroServerId;
    login.robot = kHeroRobotServerId;
    login.startX = CellCentreX(kHeroRobotCell);
    login.startY = CellCentreY(kHeroRobotCell);
    return login;
}

template <std::size_t N>
std::vector<server_messages::TeleportDestinationEntry> DestinationsOf(const std::array<TeleportOffer, N>& offers) {
    std::vector<server_messages::TeleportDestinationEntry> destinations;
    for (const TeleportOffer& offer : offers) {
        destinations.push_back({offer.name, offer.id, offer.money, offer.regls});
    }
    return destinations;
}

} // namespace

ScriptedWorld::ScriptedWorld(FakeGameServer& server, std::string loginProofConstant)
    : server_(server), proofConstant_(std::move(loginProofConstant)) {
    // The handlers capture this object, so it has to exist for as long as the server may still
    // call them. Build it before the server's Start, since watchers are to be added before then.
    Install();
}

void ScriptedWorld::Install() {
    // The challenge greets each client as it connects. AnswerLogin computes the expected proof
    // from the same constant, so the two must stay the same value.
    server_.OnConnect({server_messages::LoginReady(kChallenge)});
    server_.Watch([this](FakeGameServer::Event event, const net::SystemAddress& client, const Message&) {
        Watch(event, client);
    });
    // OnMessageFrom is used where the answer depends on the player who asks, plain OnMessage where
    // everyone gets the same one.
    server_.OnMessageFrom(MsgRequestLoginPassword,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerLogin(from, m); });
    server_.OnMessageFrom(MsgRequestLogin, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerHeroChoice(from, m);
    });
    server_.OnMessageFrom(MsgRequestGameEnter,
                          [this](const net::SystemAddress& from, const Message&) { return EnterGame(from); });
    server_.OnMessageFrom(MsgRequestRobotWalk,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerWalk(from, m); });
    server_.OnMessageFrom(MsgRequestReplaceItem, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerReplaceItem(from, m);
    });
    server_.OnMessageFrom(MsgRequestRepair,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerRepair(from, m); });
    server_.OnMessageFrom(MsgRequestAttachContainer,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerAttach(from, m); });
    server_.OnMessage(MsgRequestDetachContainer, [this](const Message& m) { return AnswerDetach(m); });
    server_.OnMessageFrom(MsgRequestChatMessage,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerChat(from, m); });
    server_.OnMessageFrom(MsgRequestRespawn,
                          [this](const net::SystemAddress& from, const Message&) { return AnswerRespawn(from); });
    server_.OnMessage(MsgPollAnswer, [this](const Message& m) { return AnswerPoll(m); });
    server_.OnMessage(MsgRequestQuestList, [](const Message&) {
        std::vector<server_messages::QuestOffer> offers;
        for (const QuestOfferText& offer : kQuestOffers) {
            offers.push_back({offer.id, offer.title, offer.text});
        }
        return std::vector<Message>{server_messages::QuestOffers(offers)};
    });
    server_.OnMessageFrom(MsgRequestGetQuest, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerTakeQuest(from, m);
    });
    server_.OnMessage(MsgRequestClanRelationList, [](const Message&) { return ListClans(); });
    server_.OnMessageFrom(MsgRequestMoneyTrade, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerMoneyTrade(from, m);
    });
    server_.OnMessageFrom(MsgRequestTeleportLocations, [this](const net::SystemAddress& from, const Message&) {
        return AnswerTeleportDestinations(from);
    });
    server_.OnMessageFrom(MsgRequestTeleportToLocation,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerTeleport(from, m); });
    server_.OnMessage(MsgRequestRobotUpgradeOffer, [](const Message& m) { return AnswerRobotUpgradeOffer(m); });
    server_.OnMessage(MsgRequestCraftComponentList, [](const Message& m) { return AnswerCraftComponents(m); });
    server_.OnMessageFrom(MsgRequestCraft,
                          [this](const net::SystemAddress& from, const Message& m) { return AnswerCraft(from, m); });
    server_.OnMessageFrom(MsgRequestUpgradeRequirements, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerRequireUpgrade(from, m);
    });
    server_.OnMessageFrom(MsgRequestUpgradeItem, [this](const net::SystemAddress& from, const Message& m) {
        return AnswerUpgradeItem(from, m);
    });
}

void ScriptedWorld::Watch(FakeGameServer::Event event, const net::SystemAddress& client) {
    if (event == FakeGameServer::Event::Received) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Runs for a connection as well as a disconnection, so an address that comes back starts with
    // a fresh Player and is never listed twice.
    std::erase_if(players_, [&](const Player& player) { return player.address == client; });
    if (event == FakeGameServer::Event::Connected) {
        Player player;
        player.address = client;
        players_.push_back(player);
    }
}

// The caller must hold mutex_ and keep it while using the result: the pointer leads into players_,
// which connections and kicks change. Null means that the address has no player, for example after
// a kick.
ScriptedWorld::Player* ScriptedWorld::Find(const net::SystemAddress& address) {
    const auto found =
        std::find_if(players_.begin(), players_.end(), [&](const Player& player) { return player.address == address; });
    return found != players_.end() ? &*found : nullptr;
}

// ----- the login -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerLogin(const net::SystemAddress& from, const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint8_t major = 0;
    std::uint16_t middle = 0;
    std::uint16_t minor = 0;
    std::string login;
    std::string proof;
    std::string machineId;
    stream.ReadByte(major);
    stream.ReadUInt16(middle);
    stream.ReadUInt16(minor);
    stream.ReadString(login);
    stream.ReadString(proof);
    stream.ReadString(machineId);
    // A request that is cut short gets the same answer as an unknown name.
    if (stream.IsFailed() || login != kLoginName) {
        return {server_messages::LoginRefused(kLoginUnknown)};
    }
    // The password itself is not in the request. The proof is rebuilt from the shared constant,
    // the MD5 of the expected password, the machine id the client has just sent and the challenge,
    // and then compared as a whole.
    const std::string expected =
        MakeLoginProof(MakeProofBase(proofConstant_, Md5HexOf(kPassword), machineId), kChallenge);
    if (proof != expected) {
        return {server_messages::LoginRefused(kPasswordWrong)};
    }
    std::lock_guard lock(mutex_);
    if (Player* player = Find(from)) {
        // The hero choice and the game entry both ask for this flag, so a client cannot skip the
        // login.
        player->loggedIn = true;
    }
    return {server_messages::AccountAccepted({{static_cast<std::uint32_t>(kHeroServerId), kHeroName, kHeroText}})};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerHeroChoice(const net::SystemAddress& from,
                                                                    const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint8_t kind = 0;
    std::uint32_t heroId = 0;
    // The kind is read only to get to the hero id behind it.
    stream.ReadByte(kind);
    stream.ReadUInt32(heroId);
    std::lock_guard lock(mutex_);
    const Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->loggedIn || heroId != kHeroServerId) {
        NetBitStream refusal;
        refusal.WriteUInt8(MsgLoginResponse);
        refusal.WriteUInt8(kWrongHero);
        return {server_messages::Of(refusal)};
    }
    // A login leads to the first world; the second is reached by teleport.
    return {server_messages::HeroAccepted(HeroLoginIn(false))};
}

// ----- the game -----

std::vector<ScriptedWorld::Message> ScriptedWorld::EnterGame(const net::SystemAddress& from) {
    // Sent from here under the lock, so that no step of the walkers can come
    // between the places these messages give and the client.
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    // A second request while in the game is ignored, or the client would be sent every entity
    // again. AnswerTeleport clears inGame, which opens the way for the next entry.
    if (player == nullptr || !player->loggedIn || player->inGame) {
        return {};
    }
    // Each entry starts on the usual cell, the one HeroLoginIn gives as the start position, also
    // after a teleport. A target left from before would make the robot walk off at the next Step.
    player->robotCell = kHeroRobotCell;
    player->target.reset();
    player->inCity = false;
    std::vector<Message> entry;
    // The robot goes first because the hero and the items that follow name it as their holder.
    entry.push_back(
        server_messages::RobotCreated(RobotOn(kHeroRobotServerId, kHeroRobotPrototype, "", kHeroRobotCell)));
    entry.push_back(server_messages::HeroCreated(kHeroServerId, kHeroPrototype, kHeroName, kHeroRobotServerId));
    // The walkers belong to a clan, whose name their labels show.
    entry.push_back(server_messages::ClanOuter(kWalkerClanId, kWalkerClanName, kWalkerClanFlags));
    entry.push_back(server_messages::ClanInner(kWalkerClanId, MembersOf(kWalkerClanMembers), kWalkerClanFlags));
    for (int i = 0; i < kWalkerCount; ++i) {
        // The walker is placed where the loop stands now. The next Step sends only a direction, so
        // a cell that did not match loopStep_ would leave the client's walker off its path for
        // good.
        server_messages::RobotState walker =
            RobotOn(WalkerServerId(i), kWalkerPrototype, WalkerName(i), WalkerCell(i, loopStep_));
        walker.clan = static_cast<std::uint16_t>(kWalkerClanId);
        entry.push_back(server_messages::RobotCreated(walker));
    }
    // A teleport's entry keeps what was bought and what the shop has left;
    // the client's new world has neither the goods nor the stored stack.
    if (!player->enteredOnce) {
        player->items.assign(kHeroItems.begin(), kHeroItems.end());
        player->shopGoods.assign(kShopGoods.begin(), kShopGoods.end());
    }
    player->goodsSent = false;
    player->storeSent = false;
    for (const HeroItem& item : player->items) {
        server_messages::ItemState state;
        state.serverId = item.serverId;
        state.prototype = static_cast<std::uint16_t>(kItemPrototype);
        state.holder = kHeroRobotServerId;
        state.placeKind = item.placeKind;
        state.index = item.index;
        state.amount = item.amount;
        entry.push_back(server_messages::ItemCreated(state));
    }
    entry.push_back(server_messages::GameEntered(kHeroServerId, {}, kVisionRange,
                                                 {kTradePartyInvitationMs, kNationClanInvitationMs}));
    // The welcome lines and invitations come with the first entry of a connection, not after each
    // teleport.
    if (!player->enteredOnce) {
        AppendEntryChat(entry);
    }
    for (const Message& message : entry) {
        server_.SendTo(from, message);
    }
    // Set once the entry is queued. Step waits for the lock, so its first message to this player
    // lines up behind the whole entry.
    player->inGame = true;
    player->enteredOnce = true;
    // The messages are queued already; returning them too would send them twice.
    return {};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerWalk(const net::SystemAddress& from, const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint8_t code = 0;
    stream.ReadByte(code);
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->inGame || player->inCity) {
        return {};
    }
    // Every request is answered, as the game server does: the client sends
    // no other walk until it has its answer.
    if (code == kMoveCodeWalkTo) {
        std::uint16_t column = 0;
        std::uint16_t row = 0;
        stream.ReadUInt16(column);
        stream.ReadUInt16(row);
        if (stream.IsFailed()) {
            return {server_messages::MoveAnswer(false, 0, 0, true)};
        }
        // Cell (0, 0) is the request to stop, so it cannot be walked to by this code.
        if (column == 0 && row == 0) {
            player->target.reset();
            return {server_messages::MoveAnswer(true, 0, 0, true)};
        }
        // Only the goal is stored. Step moves the robot one cell towards it on each call, and a
        // new request simply replaces the goal.
        player->target = Cell{column, row};
        return {server_messages::MoveAnswer(true, column, row, false)};
    }
    // Keyboard steps carry their direction past an offset.
    const std::uint8_t direction = code >= kKeyboardMoveOffset ? code - kKeyboardMoveOffset : code;
    // The table has the directions 0 to 7; anything above would read past its end.
    if (direction >= kDirectionSteps.size()) {
        return {server_messages::MoveAnswer(false, 0, 0, true)};
    }
    const Cell step = kDirectionSteps[direction];
    // A step counts from the cell the server has for the robot, not from its current goal, so a
    // new direction takes effect at the next Step.
    const Cell target{player->robotCell.column + step.column, player->robotCell.row + step.row};
    player->target = target;
    return {server_messages::MoveAnswer(true, static_cast<std::uint16_t>(target.column),
                                        static_cast<std::uint16_t>(target.row), false)};
}

void ScriptedWorld::AppendEntryChat(std::vector<Message>& entry) {
    char line[kChatLineBytes];
    // One line for each channel, the last included, all spoken by the first walker. ChatLine packs
    // the text into its message, so the buffer can be used again.
    for (int channel = kFirstChatChannel; channel <= kLastChatChannel; ++channel) {
        std::snprintf(line, sizeof line, kChannelLine, channel);
        entry.push_back(server_messages::ChatLine(WalkerServerId(0), static_cast<std::uint8_t>(channel), line));
    }
    // The final true marks a whisper that comes from the walker; EchoChat passes false for the
    // player's own.
    entry.push_back(server_messages::PrivateLine(WalkerServerId(kWhisperingWalker), kPrivateChannel, kWhisper,
                                                 WalkerName(kWhisperingWalker), true));
    entry.push_back(server_messages::ResultNotice(WalkerServerId(kClanInviter), kInvitationNotice, kClanInvitation,
                                                  WalkerName(kClanInviter)));
    entry.push_back(server_messages::ResultNotice(WalkerServerId(kPartyInviter), kInvitationNotice, kPartyInvitation,
                                                  WalkerName(kPartyInviter)));
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerChat(const net::SystemAddress& from, const Message& request) {
    NetBitStream stream = Reader(request);
    std::string text;
    stream.ReadString(text);
    // A chat text that equals one of these requests drives the script and is not echoed. No lock
    // is held here, as the functions that need the player take it themselves.
    if (text == kQuestionRequest) {
        return {server_messages::ScriptQuestion(kQuestionKind, kQuestionA, kQuestionText, kQuestionTitle, kQuestionB,
                                                kQuestionC)};
    }
    if (text == kDeathRequest) {
        return Die(from);
    }
    if (text == kKickRequest) {
        return Kick(from);
    }
    if (text == kEnterLocationRequest) {
        return EnterCity(from);
    }
    if (text == kLeaveLocationRequest) {
        return LeaveCity(from);
    }
    if (text == kTradeRequest) {
        return OpenTrade(from);
    }
    // An empty optional means that the text is no trade command, and it goes on as chat. An empty
    // list means a command without an open trade, which is swallowed.
    if (std::optional<std::vector<Message>> answer = AnswerTradeCommand(from, text)) {
        return *answer;
    }
    return EchoChat(request);
}

// ----- the trade -----

std::vector<ScriptedWorld::Message> ScriptedWorld::OpenTrade(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    // One trade at a time: a second request would create the containers again under the same
    // server ids.
    if (player == nullptr || !player->inGame || player->dead || player->trade.open) {
        return {};
    }
    player->trade = {};
    player->trade.open = true;
    // Decided once, at the opening, so that EndTrade knows whether the partner's item is part of
    // this trade. After one completed exchange it is not offered again.
    player->trade.weaponOffered = !player->weaponTraded;
    const auto item = [](std::int32_t serverId, std::int32_t prototype, std::int32_t holder, std::int32_t index,
                         std::uint32_t amount, bool charged) {
        server_messages::ItemState state;
        state.serverId = serverId;
        state.prototype = static_cast<std::uint16_t>(prototype);
        state.holder = holder;
        state.index = index;
        state.amount = amount;
        state.charged = charged;
        state.hitPoints = 0; // a status item's flags: none yet
        return server_messages::ItemCreated(state);
    };
    // Both containers come first, then what lies in them, and the message that joins the two sides
    // last. In the partner's container index 0 is the status item, 1 the offered item and 2 and 3
    // its money.
    std::vector<Message> opening = {
        server_messages::HeldActiveCreated(kOwnTradeContainerServerId, kTradeContainerPrototype, kHeroRobotServerId,
                                           kTradeContainerIndex),
        server_messages::HeldActiveCreated(kPartnerTradeContainerServerId, kTradeContainerPrototype,
                                           WalkerServerId(kTradePartner), kTradeContainerIndex),
        item(kOwnTradeStatusServerId, kTradeStatusPrototype, kOwnTradeContainerServerId, 0, 1, false),
        item(kPartnerTradeStatusServerId, kTradeStatusPrototype, kPartnerTradeContainerServerId, 0, 1, false),
        item(kPartnerMoneyTenThousandServerId, kMoneyTenThousandPrototype, kPartnerTradeContainerServerId, 2,
             kPartnerMoneyTenThousands, false),
        item(kPartnerMoneyUnitServerId, kMoneyUnitPrototype, kPartnerTradeContainerServerId, 3, kPartnerMoneyUnits,
             false)};
    if (player->trade.weaponOffered) {
        opening.push_back(item(kPartnerTradeItemServerId, kItemPrototype, kPartnerTradeContainerServerId, 1, 1, true));
    }
    opening.push_back(
        server_messages::TradeAttached(kOwnTradeContainerServerId, kPartnerTradeContainerServerId, kWalkerPrototype));
    return opening;
}

std::optional<std::vector<ScriptedWorld::Message>> ScriptedWorld::AnswerTradeCommand(const net::SystemAddress& from,
                                                                                     const std::string& text) {
    const bool known =
        text == kTradeEndCommand || text == kTradeOkCommand || text == kTradeLockCommand || text == kTradeUnlockCommand;
    if (!known) {
        // Tells the caller that this is ordinary chat; it is decided before the player is looked
        // up.
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (player == nullptr || !player->trade.open) {
        return std::vector<Message>{};
    }
    Player::Trade& trade = player->trade;
    if (text == kTradeEndCommand) {
        return EndTrade(*player, false);
    }
    if (text == kTradeOkCommand) {
        // Scout 1 agrees to whatever the player confirms: the trade is done.
        return EndTrade(*player, true);
    }
    // Scout 1 locks and unlocks along with the player.
    const bool locking = text == kTradeLockCommand;
    // Locking adds one bit and leaves the others. Unlocking clears the confirmed bit together with
    // the locked one, so a confirmation does not stay on an offer that can change again.
    trade.ownFlags = locking ? (trade.ownFlags | kTradeLocked) : (trade.ownFlags & ~(kTradeLocked | kTradeConfirmed));
    // The partner copies the locked bit and nothing else.
    trade.partnerFlags = trade.ownFlags & kTradeLocked;
    // The flags travel as the hit points of the two status items, which OpenTrade created with 0.
    return std::vector<Message>{
        server_messages::HitPointsChanged(kOwnTradeStatusServerId, static_cast<std::uint32_t>(trade.ownFlags)),
        server_messages::HitPointsChanged(kPartnerTradeStatusServerId, static_cast<std::uint32_t>(trade.partnerFlags))};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerMoneyTrade(const net::SystemAddress& from,
                                                                    const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t amount = 0;
    stream.ReadUInt32(amount);
    // The bit behind the amount picks the currency: set for regls, clear for money.
    const bool regls = stream.ReadBit();
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->trade.open) {
        return {};
    }
    std::uint32_t& offered = regls ? player->trade.regls : player->trade.money;
    const std::int32_t serverId = regls ? kOwnReglsServerId : kOwnMoneyServerId;
    // The first amount creates the stack in the player's container, a later one changes it.
    // Offering 50 and then 80 sends ItemCreated with 50, then AmountChanged with 80.
    const bool first = offered == 0;
    offered = amount;
    if (!first) {
        return {server_messages::AmountChanged(serverId, amount)};
    }
    server_messages::ItemState state;
    state.serverId = serverId;
    state.prototype = static_cast<std::uint16_t>(regls ? kReglsUnitPrototype : kMoneyUnitPrototype);
    state.holder = kOwnTradeContainerServerId;
    // Index 0 of the container holds the status item, so money lies at 1 and regls at 2.
    state.index = regls ? 2 : 1;
    state.amount = amount;
    state.charged = false;
    return {server_messages::ItemCreated(state)};
}

// The caller holds mutex_ and has checked that a trade is open. With exchanged set, both offers
// change hands; without it, each side keeps its own.
std::vector<ScriptedWorld::Message> ScriptedWorld::EndTrade(Player& player, bool exchanged) {
    std::vector<Message> end = {server_messages::TradeDetached()};
    std::vector<std::int32_t> gone = {kOwnTradeStatusServerId, kPartnerTradeStatusServerId,
                                      kPartnerMoneyTenThousandServerId, kPartnerMoneyUnitServerId};
    if (player.trade.money != 0) {
        gone.push_back(kOwnMoneyServerId);
    }
    if (player.trade.regls != 0) {
        gone.push_back(kOwnReglsServerId);
    }
    // Finds the lowest cargo index not in use: with 0, 1 and 3 taken it gives 2. Offered items are
    // passed over, because their index counts places in the trade container and not in the cargo.
    const auto freeCargoIndex = [&player] {
        std::int32_t index = 0;
        while (std::any_of(player.items.begin(), player.items.end(), [&](const HeroItem& item) {
            return !item.offered && item.placeKind == kCargoPlace && item.index == index;
        })) {
            ++index;
        }
        return index;
    };
    // The player's offered items go to Scout 1 (out of sight) or come back.
    for (HeroItem& item : player.items) {
        if (!item.offered) {
            continue;
        }
        if (exchanged) {
            end.push_back(server_messages::EntityDeleted(item.serverId));
            // The item stays marked as offered, which is how the erase below finds it.
            continue;
        }
        // The place is chosen while the item still counts as offered, so its old container index
        // does not get in the way. Once the mark is cleared, the next returning item sees this
        // place as taken.
        item.index = freeCargoIndex();
        item.offered = false;
        end.push_back(server_messages::EntityReplaced(item.serverId, kHeroRobotServerId, kCargoPlace, item.index));
    }
    std::erase_if(player.items, [](const HeroItem& item) { return item.offered; });
    if (exchanged && player.trade.weaponOffered) {
        player.weaponTraded = true;
        // Searched after the player's traded items are gone. None of those was in the cargo, so
        // the places they once left are free for the new item.
        const std::int32_t index = freeCargoIndex();
        player.items.push_back(HeroItem{kPartnerTradeItemServerId, kCargoPlace, index, 1});
        end.push_back(
            server_messages::EntityReplaced(kPartnerTradeItemServerId, kHeroRobotServerId, kCargoPlace, index));
    } else if (player.trade.weaponOffered) {
        // Without an exchange the partner's item goes away with the rest of the container's
        // content.
        gone.push_back(kPartnerTradeItemServerId);
    }
    // The containers are deleted last, after the items that stay with the player have been moved
    // out and the rest has been deleted.
    gone.push_back(kOwnTradeContainerServerId);
    gone.push_back(kPartnerTradeContainerServerId);
    for (const std::int32_t serverId : gone) {
        end.push_back(server_messages::EntityDeleted(serverId));
    }
    // Marks the trade as closed and clears amounts and flags; AnswerTradeCommand and
    // AnswerMoneyTrade ignore the player from here on.
    player.trade = {};
    return end;
}

std::vector<ScriptedWorld::Message> ScriptedWorld::EchoChat(const Message& request) {
    NetBitStream stream = Reader(request);
    std::string text;
    std::uint8_t channel = 0;
    stream.ReadString(text);
    stream.ReadByte(channel);
    // An empty line is dropped without an echo.
    if (stream.IsFailed() || text.empty()) {
        return {};
    }
    // The command counts only on the clan channel; elsewhere the same text is ordinary chat.
    // Whatever follows the command is the clan's name.
    if (channel == kClanChannel && text.starts_with(kFoundClanCommand)) {
        return FoundClan(text.substr(std::string_view(kFoundClanCommand).size()));
    }
    if (text == kHelpRequest) {
        return {server_messages::ResultNotice(kHeroRobotServerId, kServerCommandNotice, 0, kHelpCommand)};
    }
    // A whisper to a walker comes back as the player's private line to it.
    for (int i = 0; i < kWalkerCount; ++i) {
        // The space after the name keeps "Scout 1" from matching a whisper to "Scout 10". A
        // whisper with no text behind that space fails the size test and is echoed as a plain
        // line.
        const std::string to = kWhisperCommand + WalkerName(i) + " ";
        if (text.starts_with(to) && text.size() > to.size()) {
            return {server_messages::PrivateLine(kHeroRobotServerId, kPrivateChannel, text.substr(to.size()),
                                                 WalkerName(i), false)};
        }
    }
    // Other text goes back to its sender alone, as said by the hero on the channel it came with.
    return {server_messages::ChatLine(kHeroServerId, channel, text)};
}

// ----- the clans -----

std::vector<ScriptedWorld::Message> ScriptedWorld::ListClans() {
    std::vector<std::pair<std::string, std::int32_t>> clans;
    for (const ClanListEntry& clan : kListedClans) {
        clans.emplace_back(clan.name, clan.id);
    }
    return {server_messages::ClanRelationList(clans)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::FoundClan(const std::string& name) {
    std::vector<server_messages::ClanMemberState> members = MembersOf(kFoundedClanMembers);
    // The player leads the new clan: the hero goes in front of the scripted members, as leader and
    // online.
    members.insert(members.begin(), {kHeroName, kFounderNumber, true, true});
    // The clan and its members are sent before the robot is tied to the clan's id. Nothing is
    // stored about it, so a second founding under another name sends the same id again.
    return {server_messages::ClanOuter(kFoundedClanId, name, kFoundedClanFlags),
            server_messages::ClanInner(kFoundedClanId, members, kFoundedClanFlags),
            server_messages::RobotNameAndClan(kHeroRobotServerId, kHeroName, kFoundedClanId)};
}

// ----- death, respawn and the kick -----

// The hero leaves the robot for its wreck, which stands where the robot
// stood (the hero first in its holder's list).
std::vector<ScriptedWorld::Message> ScriptedWorld::Die(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (player == nullptr || !player->inGame || player->dead) {
        return {};
    }
    // The target stays as it is. Step passes over dead players, and the robot goes on towards it
    // after the respawn.
    player->dead = true;
    server_messages::RobotState wreck = RobotOn(kWreckServerId, kWreckPrototype, "", player->robotCell);
    wreck.hitPoints = 0;
    // The wreck has to exist before the hero can be put into it.
    return {server_messages::RobotCreated(wreck),
            server_messages::EntityReplaced(kHeroServerId, kWreckServerId, kCargoPlace, 0)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerRespawn(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (player == nullptr || !player->dead) {
        return {};
    }
    player->dead = false;
    // The hero is back in the robot before the wreck is deleted, since a holder that goes takes
    // its content along.
    return {server_messages::EntityReplaced(kHeroServerId, kHeroRobotServerId, kCargoPlace, 0),
            server_messages::EntityDeleted(kWreckServerId)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::Kick(const net::SystemAddress& from) {
    {
        std::lock_guard lock(mutex_);
        // The player is removed here because a close from the server's own side is not reported
        // back, so Watch would not hear of it.
        std::erase_if(players_, [&](const Player& player) { return player.address == from; });
    }
    // Called with the lock released, as it goes to the network peer.
    server_.DisconnectClient(from, kKickReason);
    return {};
}

// ----- the city -----

std::vector<ScriptedWorld::Message> ScriptedWorld::EnterCity(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (player == nullptr || !player->inGame || player->dead || player->inCity) {
        return {};
    }
    player->inCity = true;
    // Without this the robot would resume its old walk on leaving. robotCell is kept, so it goes
    // on from the cell where it entered.
    player->target.reset();
    server_messages::LocationState city;
    city.serverId = kCityServerId;
    city.prototype = static_cast<std::uint16_t>(kCityPrototype);
    city.name = kCityName;
    city.column = static_cast<std::uint16_t>(kCityCell.column);
    city.row = static_cast<std::uint16_t>(kCityCell.row);
    city.city = true;
    city.salutation = kCitySalutation;
    city.buildings = kCityBuildings;
    server_messages::LocationState shop;
    shop.serverId = kShopServerId;
    shop.prototype = static_cast<std::uint16_t>(kShopPrototype);
    shop.name = kShopName;
    shop.holder = kCityServerId;
    shop.index = kShopPlaceInCity;
    // Holders before content: the city, the shop that stands in it, then the robot moved inside.
    return {server_messages::LocationCreated(city), server_messages::LocationCreated(shop),
            server_messages::EntityReplaced(kHeroRobotServerId, kCityServerId, kCargoPlace, kRobotPlaceInCity)};
}

// The robot first: taking the city away takes what it still holds with it.
std::vector<ScriptedWorld::Message> ScriptedWorld::LeaveCity(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (player == nullptr || !player->inCity) {
        return {};
    }
    player->inCity = false;
    std::vector<Message> leave = {server_messages::EntityReleased(kHeroRobotServerId)};
    // The goods are deleted only if this client was sent them. Bought ones have left shopGoods for
    // the player's items, so they stay.
    if (player->goodsSent) {
        for (const ShopGood& good : player->shopGoods) {
            leave.push_back(server_messages::EntityDeleted(good.serverId));
        }
        // The next visit has to send the goods again. storeSent stays set, because the stored
        // stack is held by the hero and does not go with the city.
        player->goodsSent = false;
    }
    // The shop goes before the city that holds it.
    leave.push_back(server_messages::EntityDeleted(kShopServerId));
    leave.push_back(server_messages::EntityDeleted(kCityServerId));
    return leave;
}

// ----- the teleport -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerTeleportDestinations(const net::SystemAddress& from) {
    std::lock_guard lock(mutex_);
    const Player* player = Find(from);
    if (player == nullptr || !player->inGame) {
        return {};
    }
    // Each world offers its own destinations, and AnswerTeleport accepts only the one that leads
    // to the other world.
    return {server_messages::TeleportDestinations(player->inSecondWorld ? DestinationsOf(kTeleportsOfSecondWorld)
                                                                        : DestinationsOf(kTeleportsOfFirstWorld))};
}

// The player leaves the game for the other world; the walkers' steps stop
// reaching it until it enters the game there (200).
std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerTeleport(const net::SystemAddress& from,
                                                                  const Message& request) {
    NetBitStream stream = Reader(request);
    std::int32_t destination = 0;
    stream.ReadInt32(destination);
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->inGame || player->dead) {
        return {};
    }
    // From either world exactly one destination is open; any other id gets no answer.
    const std::int32_t open = player->inSecondWorld ? kToFirstWorld : kToSecondWorld;
    if (destination != open) {
        return {};
    }
    // Switched before the answer is built, so HeroLoginIn describes the world being entered.
    player->inSecondWorld = !player->inSecondWorld;
    // Lets EnterGame accept the client again. enteredOnce stays set, which is why the items and
    // the shop's stock last through the teleport.
    player->inGame = false;
    player->inCity = false;
    player->target.reset();
    return {server_messages::RobotTeleported(HeroLoginIn(player->inSecondWorld))};
}

// ----- the items -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerReplaceItem(const net::SystemAddress& from,
                                                                     const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t holder = 0;
    std::uint8_t placeKind = 0;
    std::uint16_t slot = 0;
    std::uint32_t itemId = 0;
    std::uint32_t amount = 0;
    stream.ReadUInt32(holder);
    stream.ReadByte(placeKind);
    stream.ReadUInt16(slot);
    stream.ReadUInt32(itemId);
    stream.ReadUInt32(amount);
    const std::vector<Message> refused = {server_messages::ItemReplaced(kItemNotMoved)};
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    // The player's own trade container is a valid holder only while a trade is open. The robot is
    // the one other holder accepted.
    const bool intoTrade = player != nullptr && player->trade.open && holder == kOwnTradeContainerServerId;
    if (stream.IsFailed() || player == nullptr || !player->inGame || (holder != kHeroRobotServerId && !intoTrade)) {
        return refused;
    }
    std::vector<HeroItem>& items = player->items;
    const auto moved = std::find_if(items.begin(), items.end(), [&](const HeroItem& item) {
        return item.serverId == static_cast<std::int32_t>(itemId);
    });
    // Whether another item lies at a place. The moved item itself does not count, so putting it
    // back where it is succeeds, and offered items do not count either. It reads moved, so it may
    // be called only once moved is known to point at an item.
    const auto placeTaken = [&](std::uint8_t kind, std::int32_t index) {
        return std::any_of(items.begin(), items.end(), [&](const HeroItem& item) {
            return !item.offered && item.placeKind == kind && item.index == index && item.serverId != moved->serverId;
        });
    };
    // An id the player does not carry may be one of the shop's goods; inside the city such a move
    // is a purchase.
    if (moved == items.end() && player->inCity) {
        const auto good = std::find_if(player->shopGoods.begin(), player->shopGoods.end(), [&](const ShopGood& entry) {
            return entry.serverId == static_cast<std::int32_t>(itemId);
        });
        if (good != player->shopGoods.end()) {
            return Buy(*player, good, placeKind, slot, amount);
        }
    }
    // Whole stacks only: the script splits none.
    if (moved == items.end() || amount != moved->amount || (placeKind != kCargoPlace && placeKind != kInstalledPlace)) {
        return refused;
    }
    if (intoTrade) {
        // The container keeps its own order: the offers after the status
        // item, the money and the regls.
        if (moved->offered) {
            // An item already on offer cannot be offered a second time.
            return refused;
        }
        // Counted before this item is marked: with two items on offer the new one gets
        // kFirstOfferedItemIndex + 2.
        const auto offered =
            std::count_if(items.begin(), items.end(), [](const HeroItem& item) { return item.offered; });
        moved->offered = true;
        moved->placeKind = kCargoPlace;
        moved->index = kFirstOfferedItemIndex + static_cast<std::int32_t>(offered);
        // The move itself is sent before the result that closes the request.
        return {server_messages::EntityReplaced(moved->serverId, kOwnTradeContainerServerId, kCargoPlace, moved->index),
                server_messages::ItemReplaced(kItemMoved)};
    }
    // Index 0 asks for any free place: the cargo's first one. A slot is
    // always named; it must be one of the robot's and free.
    std::int32_t index = static_cast<std::int32_t>(slot) - 1;
    if (index < 0 && placeKind == kCargoPlace) {
        index = 0;
        while (placeTaken(kCargoPlace, index)) {
            ++index;
        }
    }
    // An installed item without a named slot is still at -1 here and is refused. The cargo has no
    // upper limit, the robot's slots do.
    if (index < 0 || (placeKind == kInstalledPlace && index >= kRobotSlotCount) || placeTaken(placeKind, index)) {
        return refused;
    }
    moved->placeKind = placeKind;
    moved->index = index;
    // This is also the way back from a trade: naming the robot as the holder of an offered item
    // withdraws it.
    moved->offered = false;
    return {server_messages::EntityReplaced(moved->serverId, kHeroRobotServerId, placeKind, index),
            server_messages::ItemReplaced(kItemMoved)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerRepair(const net::SystemAddress& from,
                                                                const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint8_t kind = 0;
    std::uint32_t count = 0;
    stream.ReadByte(kind);
    stream.ReadUInt32(count);
    std::vector<std::int32_t> named;
    // The count comes from the client, so the loop also ends when the data runs out; a huge count
    // with few ids behind it stops early and is then ignored.
    for (std::uint32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        std::uint32_t id = 0;
        stream.ReadUInt32(id);
        named.push_back(static_cast<std::int32_t>(id));
    }
    std::lock_guard lock(mutex_);
    const Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->inGame || player->dead) {
        return {};
    }
    // Both of these kinds restore the robot alone and leave its items as they are.
    if (kind == repair_request::kAutomaticStep || kind == repair_request::kRobotBody) {
        return {server_messages::HitPointsChanged(kHeroRobotServerId, kRepairedRobotHitPoints)};
    }
    std::vector<Message> answer;
    for (const HeroItem& item : player->items) {
        // One kind repairs all the items, the other those named in the request. Ids that the
        // player does not carry have no effect, because the loop goes over the player's items and
        // not over the list.
        const bool asked =
            kind == repair_request::kRobotItems ||
            (kind == repair_request::kSlotItems && std::find(named.begin(), named.end(), item.serverId) != named.end());
        if (asked) {
            answer.push_back(server_messages::HitPointsChanged(item.serverId, kRepairedItemHitPoints));
        }
    }
    return answer;
}

// The caller holds mutex_ and passes an iterator into this player's shopGoods. The good changes
// from the shop's list to the player's items, and no money is taken.
std::vector<ScriptedWorld::Message> ScriptedWorld::Buy(Player& player, std::vector<ShopGood>::iterator good,
                                                       std::uint8_t placeKind, std::uint16_t slot,
                                                       std::uint32_t amount) {
    const auto taken = [&](std::int32_t index) {
        return std::any_of(player.items.begin(), player.items.end(),
                           [&](const HeroItem& item) { return item.placeKind == kCargoPlace && item.index == index; });
    };
    // Index 0 asks for any free place of the cargo.
    std::int32_t index = static_cast<std::int32_t>(slot) - 1;
    if (index < 0) {
        index = 0;
        while (taken(index)) {
            ++index;
        }
    }
    // A purchase takes the whole stack and goes into the cargo; it cannot be installed directly.
    if (placeKind != kCargoPlace || amount != good->amount || taken(index)) {
        return {server_messages::ItemReplaced(kItemNotMoved)};
    }
    // Copied first, because the erase below makes the iterator invalid while the answer still
    // needs the id.
    const std::int32_t serverId = good->serverId;
    player.items.push_back(HeroItem{serverId, kCargoPlace, index, good->amount});
    player.shopGoods.erase(good);
    return {server_messages::EntityReplaced(serverId, kHeroRobotServerId, kCargoPlace, index),
            server_messages::ItemReplaced(kItemMoved)};
}

// ----- the shop's and the storehouse's container -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerAttach(const net::SystemAddress& from,
                                                                const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t serverId = 0;
    stream.ReadUInt32(serverId);
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    const auto id = static_cast<std::int32_t>(serverId);
    // A refusal is sent instead of silence. The shop's id opens its goods, the city's id opens the
    // storehouse.
    if (stream.IsFailed() || player == nullptr || !player->inCity || (id != kShopServerId && id != kCityServerId)) {
        return {server_messages::ContainerRefused()};
    }
    std::vector<Message> content;
    const auto item = [](std::int32_t itemId, std::int32_t holder, std::uint8_t placeKind, std::int32_t index,
                         std::uint8_t amount) {
        server_messages::ItemState state;
        state.serverId = itemId;
        state.prototype = static_cast<std::uint16_t>(kItemPrototype);
        state.holder = holder;
        state.placeKind = placeKind;
        state.index = index;
        state.amount = amount;
        return server_messages::ItemCreated(state);
    };
    // The goods are created once per visit; attaching again sends just the confirmation, or the
    // client would get the same server ids twice.
    if (id == kShopServerId && !player->goodsSent) {
        for (std::size_t i = 0; i < player->shopGoods.size(); ++i) {
            const ShopGood& good = player->shopGoods[i];
            content.push_back(
                item(good.serverId, kShopServerId, kCargoPlace, static_cast<std::int32_t>(i), good.amount));
        }
        player->goodsSent = true;
    }
    if (id == kCityServerId && !player->storeSent) {
        // The stored stack belongs to the hero at a place kind of its own and not to the city, so
        // one creation lasts for as many visits as follow until the next game entry.
        content.push_back(item(kStoredStack.serverId, kHeroServerId, kStoredPlace, 0, kStoredStack.amount));
        player->storeSent = true;
    }
    // Comes last, so that the content is there when the client learns that the container is open.
    content.push_back(server_messages::ContainerAttached(id));
    return content;
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerDetach(const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t serverId = 0;
    // Any readable id is confirmed as detached; no record of open containers is kept, and so no
    // player is looked up.
    if (!stream.ReadUInt32(serverId)) {
        return {};
    }
    return {server_messages::ContainerDetached(static_cast<std::int32_t>(serverId))};
}

// ----- the poll and the quests -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerRobotUpgradeOffer(const Message& request) {
    NetBitStream stream = Reader(request);
    server_messages::RobotUpgradeAnswer answer;
    // The requested type is read straight into the answer and sent back with it. The price below
    // is the same for all types.
    if (!stream.ReadInt32(answer.type)) {
        return {};
    }
    answer.moneyShare = kUpgradeMoneyShare;
    answer.regls = kUpgradeRegls;
    answer.requirements = {{kItemPrototype, kUpgradeComponents}};
    return {server_messages::RobotUpgradeRequirements(answer)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerPoll(const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint8_t kind = 0;
    std::uint32_t poll = 0;
    std::uint32_t answer = 0;
    stream.ReadByte(kind);
    std::lock_guard lock(mutex_);
    // Kind 0 asks for the list, 1 for a poll's details and 2 casts a vote; other kinds get no
    // answer. For the list nothing beyond the kind is read.
    if (kind == 0) {
        return {server_messages::PollList({{kPollTitle, kPollCategory}}, kPollListVersion)};
    }
    stream.ReadUInt32(poll);
    // A poll is named by the id that VarId derives from its title, so changing the title changes
    // the id that clients must send.
    if (stream.IsFailed() || poll != VarId(kPollTitle)) {
        return {};
    }
    if (kind == 2 && stream.ReadUInt32(answer)) {
        for (std::size_t i = 0; i < kPollChoices.size(); ++i) {
            // Adds 1 to the matching choice and 0 to the others, so an unknown choice changes
            // nothing. The votes are kept for the whole world, not for each player, and a vote
            // gets no reply; new totals show when the details are asked for.
            pollVotes_[i] += kPollChoices[i].id == static_cast<std::int32_t>(answer) ? 1 : 0;
        }
        return {};
    }
    if (kind != 1) {
        return {};
    }
    server_messages::PollDetails details;
    details.title = kPollTitle;
    details.description = kPollQuestion;
    details.version = kPollDetailsVersion;
    for (std::size_t i = 0; i < kPollChoices.size(); ++i) {
        // The scripted votes are the base for those cast here: 12 scripted and 1 cast would show
        // as 13.
        const std::int32_t votes = kPollChoices[i].votes + pollVotes_[i];
        details.answers.push_back({kPollChoices[i].text, kPollChoices[i].id, votes, votes, false, pollVotes_[i] > 0});
    }
    return {server_messages::PollDetailsMessage(details)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerTakeQuest(const net::SystemAddress& from,
                                                                   const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t id = 0;
    stream.ReadUInt32(id);
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    const auto offer = std::find_if(kQuestOffers.begin(), kQuestOffers.end(), [id](const QuestOfferText& text) {
        return text.id == static_cast<std::int32_t>(id);
    });
    // The end test has to stay in front of the search, which reads offer->id. A quest the player
    // has already taken gets no answer, so it is not created twice.
    if (stream.IsFailed() || player == nullptr || !player->inGame || offer == kQuestOffers.end() ||
        std::find(player->quests.begin(), player->quests.end(), offer->id) != player->quests.end()) {
        return {};
    }
    server_messages::QuestState quest;
    // Derived from the offer, so each quest has a fixed server id that no other offer shares.
    quest.serverId = kTakenQuestServerIdBase + offer->id;
    quest.prototype = static_cast<std::uint16_t>(kQuestPrototype);
    quest.hero = kHeroServerId;
    // The number of quests taken so far, read before this one is added: the first gets index 0,
    // the second 1.
    quest.index = static_cast<std::int32_t>(player->quests.size());
    quest.title = offer->title;
    quest.text = offer->text;
    quest.variables = {{static_cast<std::int32_t>(VarId("quest_new")), 1}};
    player->quests.push_back(offer->id);
    return {server_messages::QuestCreated(quest)};
}

// ----- the workshop -----

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerCraftComponents(const Message& request) {
    NetBitStream stream = Reader(request);
    std::int32_t design = 0;
    stream.ReadInt32(design);
    // One design is known here; a request for any other stays unanswered.
    if (stream.IsFailed() || design != kCraftDesignPrototype) {
        return {};
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> components;
    for (const CraftComponent& component : kCraftComponents) {
        components.emplace_back(component.prototype, component.amount);
    }
    return {server_messages::CraftComponents(design, kCraftMoney, kCraftRegls, components)};
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerCraft(const net::SystemAddress& from, const Message& request) {
    // A craft makes at most this many at once here.
    constexpr std::uint32_t kMostCrafted = 10;
    NetBitStream stream = Reader(request);
    std::uint32_t design = 0;
    std::uint32_t count = 0;
    stream.ReadUInt32(design);
    stream.ReadUInt32(count);
    std::lock_guard lock(mutex_);
    Player* player = Find(from);
    // Any design other than 0 is accepted, and all of them yield the same product. Neither
    // components nor money are taken from the player.
    if (stream.IsFailed() || player == nullptr || !player->inGame || design == 0) {
        return {};
    }
    std::vector<Message> made;
    // The client chooses the count, so it is capped: asking for 50 makes 10.
    for (std::uint32_t i = 0; i < std::min(count, kMostCrafted); ++i) {
        HeroItem item;
        // The counter belongs to the player and is never turned back here, so a later craft does
        // not reuse an id of an earlier one.
        item.serverId = kCraftedItemServerIdBase + player->crafted++;
        item.amount = static_cast<std::uint8_t>(kCraftProduced);
        // Moves up to the first cargo index that is free. Each product joins the items before the
        // next is made, so several from one request get places of their own.
        while (std::any_of(player->items.begin(), player->items.end(), [&](const HeroItem& held) {
            return held.placeKind == kCargoPlace && held.index == item.index;
        })) {
            ++item.index;
        }
        player->items.push_back(item);
        server_messages::ItemState state;
        state.serverId = item.serverId;
        state.prototype = static_cast<std::uint16_t>(kCraftResultPrototype);
        state.holder = kHeroRobotServerId;
        state.placeKind = kCargoPlace;
        state.index = item.index;
        state.amount = item.amount;
        made.push_back(server_messages::ItemCreated(state));
    }
    return made;
}

// ----- the steps -----

Cell ScriptedWorld::WalkerCell(int index, int step) {
    // Brings the place on the loop into 0 to kLoopLength - 1, also for a negative step: -1 %
    // kLoopLength is -1, and adding the length gives the last place. Walkers follow each other
    // kWalkerSpacing places apart.
    const int along = ((step + index * kWalkerSpacing) % kLoopLength + kLoopLength) % kLoopLength;
    // The loop is four sides of kLoopSide steps. Were a side 10 steps long, place 23 would be side
    // 2, offset 3: on the last row, three columns back from the last corner. The corners have to
    // be kLoopSide apart on both axes, or the walkers would jump where two sides meet.
    const int side = along / kLoopSide;
    const int offset = along % kLoopSide;
    const Cell first = kLoopFirstCorner;
    const Cell last = kLoopLastCorner;
    switch (side) {
    case 0:
        return {first.column + offset, first.row};
    case 1:
        return {last.column, first.row + offset};
    case 2:
        return {last.column - offset, last.row};
    default:
        return {first.column, last.row - offset};
    }
}

std::uint8_t ScriptedWorld::DirectionOf(Cell from, Cell to) {
    // Just the signs count, so the way is diagonal until one axis is level and then straight. From
    // (0, 0) to (3, -7) the step is {1, -1}, code 3; after three of those it is {0, -1}, code 4.
    const Cell step{Sign(to.column - from.column), Sign(to.row - from.row)};
    const auto found = std::find(kDirectionSteps.begin(), kDirectionSteps.end(), step);
    // Two equal cells give the step {0, 0}, which is not in the table and falls back to code 0, a
    // step north. Callers must therefore rule out equal cells first, as Step does for the players.
    return static_cast<std::uint8_t>(found != kDirectionSteps.end() ? found - kDirectionSteps.begin() : 0);
}

void ScriptedWorld::Step(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kWalkerCount; ++i) {
        // The direction from the walker's present cell to its next one. loopStep_ moves on only
        // after the loop, so all walkers are taken from the same step.
        const std::uint8_t direction = DirectionOf(WalkerCell(i, loopStep_), WalkerCell(i, loopStep_ + 1));
        SendToPlayers(server_messages::RobotWalk(WalkerServerId(i), direction, kWalkSpeedUnits, kWalkSpeedFraction));
    }
    // Kept within one round; WalkerCell gives the same cells for steps a whole round apart.
    loopStep_ = (loopStep_ + 1) % kLoopLength;
    for (Player& player : players_) {
        // The test for a target comes before the one that reads it. A robot that has arrived keeps
        // its target and simply stands still.
        if (!player.inGame || player.dead || player.inCity || !player.target || *player.target == player.robotCell) {
            continue;
        }
        const std::uint8_t direction = DirectionOf(player.robotCell, *player.target);
        const Cell step = kDirectionSteps[direction];
        // The stored cell moves along with the message, one cell a call. AnswerWalk and Die both
        // work from this cell, so the two must not drift apart.
        player.robotCell = {player.robotCell.column + step.column, player.robotCell.row + step.row};
        server_.SendTo(player.address,
                       server_messages::RobotWalk(kHeroRobotServerId, direction, kWalkSpeedUnits, kWalkSpeedFraction));
    }
    // The first call only sets the time, so the first line comes one interval later.
    if (!nextChat_) {
        nextChat_ = now + kChatInterval;
    } else if (now >= *nextChat_) {
        // The walkers take turns: with three of them the speakers would be 0, 1, 2, 0 and so on.
        // The line shows speaker + 1, the number in the walker's name.
        const int speaker = chatCount_++ % kWalkerCount;
        char line[kChatLineBytes];
        std::snprintf(line, sizeof line, kChatLine, speaker + 1);
        SendToPlayers(server_messages::ChatLine(WalkerServerId(speaker), kWalkerChatChannel, line));
        // Counted from the planned time and not from now, so a late call does not shift the
        // rhythm. After a long pause the missed lines follow one per call until the plan has
        // caught up.
        nextChat_ = *nextChat_ + kChatInterval;
    }
}

// The caller holds mutex_. Dead players and those in the city are still in the game and hear of
// the walkers too; players between two worlds do not.
void ScriptedWorld::SendToPlayers(const Message& message) {
    for (const Player& player : players_) {
        if (player.inGame) {
            server_.SendTo(player.address, message);
        }
    }
}

// ----- the laboratory -----

namespace {

// Whether the hero carries an item of that server id.
bool Carries(const std::vector<HeroItem>& items, std::uint32_t serverId) {
    // Requests carry ids as unsigned numbers while the items keep them signed, hence the cast.
    // Items on offer in a trade still count as carried.
    return std::any_of(items.begin(), items.end(), [serverId](const HeroItem& item) {
        return item.serverId == static_cast<std::int32_t>(serverId);
    });
}

} // namespace

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerRequireUpgrade(const net::SystemAddress& from,
                                                                        const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t item = 0;
    std::uint32_t kind = 0;
    stream.ReadUInt32(item);
    stream.ReadUInt32(kind);
    std::lock_guard lock(mutex_);
    const Player* player = Find(from);
    // A price is given only for an item the player carries.
    if (stream.IsFailed() || player == nullptr || !player->inGame || !Carries(player->items, item)) {
        return {};
    }
    return {UpgradePrice(static_cast<std::int32_t>(item), static_cast<std::int32_t>(kind))};
}

ScriptedWorld::Message ScriptedWorld::UpgradePrice(std::int32_t item, std::int32_t kind) {
    server_messages::UpgradeRequirementsAnswer answer;
    // The item and the kind are sent back as they were asked. Nothing else in the answer depends
    // on them: each upgrade costs the same here.
    answer.item = item;
    answer.kind = kind;
    answer.moneyShare = kResearchMoneyShare;
    answer.regls = kResearchRegls;
    answer.requirements = {{kItemPrototype, kResearchComponentAmount}};
    answer.modifiers = {{kUpgradeModifierPrototype, 1}};
    return server_messages::UpgradeRequirements(answer);
}

std::vector<ScriptedWorld::Message> ScriptedWorld::AnswerUpgradeItem(const net::SystemAddress& from,
                                                                     const Message& request) {
    NetBitStream stream = Reader(request);
    std::uint32_t item = 0;
    stream.ReadUInt32(item);
    std::lock_guard lock(mutex_);
    const Player* player = Find(from);
    if (stream.IsFailed() || player == nullptr || !player->inGame || !Carries(player->items, item)) {
        return {};
    }
    // The same single modifier is reported for any carried item. The player's items are left
    // unchanged and nothing is charged, so the request can be repeated with the same result.
    return {server_messages::ModifierInserted(static_cast<std::uint16_t>(kUpgradeModifierPrototype), 1,
                                              static_cast<std::int32_t>(item))};
}

} // namespace scripted_world
