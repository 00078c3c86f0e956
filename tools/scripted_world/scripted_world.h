#pragma once

#include "tools/scripted_world/fake_game_server.h"
#include "tools/scripted_world/scripted_world_scenario.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace scripted_world {

// The scenario of scripted_world_scenario.h played on a scripted game
// server: the sample login, one hero, the game entry with the player's robot
// and the walkers, then steps that walk the walkers round their loop and the
// player's robot toward the cell it was asked for, a chat line now and then,
// and chat lines echoed back. It holds one poll, which counts the votes, and
// offers two quests, which the hero can take. The walkers' clan comes with its
// members; the clan list request is answered with three clans, and "/cc <name>"
// on the clan channel founds the player's clan. The game's entry brings a chat line on every
// channel, a whisper and two invitations; a whisper the player sends comes
// back as the player's private line. The hero's robot carries a few items, which
// move between its cargo and its slots as the client asks, and a repair
// request makes the robot or its items whole. "/enter" and "/leave" put the
// player's robot into the city and out again; there the shop's goods come as
// its content when the client attaches to it, one is bought by a drag into the
// cargo, the storehouse holds a stack of the hero's, and the city's teleport
// takes the player to the second sample world and back. On cue Scout 1 trades
// with the player. No game logic beyond the script.
class ScriptedWorld {
public:
    // Results of message 50 that refuse a login (the login table's codes).
    static constexpr std::uint8_t kLoginUnknown = 7;   // no account of that name
    static constexpr std::uint8_t kPasswordWrong = 10; // the proof does not match
    // Result of message 48 for a hero that is not offered.
    static constexpr std::uint8_t kWrongHero = 15;
    // Codes of message 114: the item moved, or the request was refused (a
    // code on which the client's item windows stay as they are).
    static constexpr std::uint8_t kItemMoved = 0;
    static constexpr std::uint8_t kItemNotMoved = 1;

    // Plays on `server` (not started yet) with the login proof constant the
    // clients use.
    ScriptedWorld(testing_support::FakeGameServer& server, std::string loginProofConstant);

    // One step of the script: every walker one cell on, the player's robot
    // one cell toward its target, and a chat line when one is due.
    void Step(std::chrono::steady_clock::time_point now);

    // The cell of walker `index` after `step` steps (the loop's index).
    static Cell WalkerCell(int index, int step);
    // The direction code (0..7) of a step from one cell to a neighbour.
    static std::uint8_t DirectionOf(Cell from, Cell to);

    // The answer to the clan list request: the clan list (147).
    static std::vector<testing_support::FakeGameServer::Message> ListClans();
    // The answer to "/cc <name>": the clan, its members and the player's
    // robot in it under the hero's name.
    static std::vector<testing_support::FakeGameServer::Message> FoundClan(const std::string& name);
    // The answer to a robot upgrade's price (231): every upgrade costs the
    // same share of the robot's price, some regls and sample weapons (140).
    static std::vector<testing_support::FakeGameServer::Message>
    AnswerRobotUpgradeOffer(const testing_support::FakeGameServer::Message& request);
    // The price of the next level of any upgrade of an item (update 126):
    // half its value, one regl and one more sample weapon; the result
    // carries the upgrade modifier once.
    static testing_support::FakeGameServer::Message UpgradePrice(std::int32_t item, std::int32_t kind);

private:
    struct Player {
        net::SystemAddress address;
        bool loggedIn = false;
        bool inGame = false;
        Cell robotCell = kHeroRobotCell;
        std::optional<Cell> target;
        std::vector<HeroItem> items;
        // The hero sits in the wreck of its robot until it asks for the
        // respawn.
        bool dead = false;
        bool inCity = false;
        std::vector<std::int32_t> quests; // offers taken, by id
        // The trade with Scout 1, while it lasts: each party's status flags
        // and what the player offers.
        struct Trade {
            bool open = false;
            // Scout 1's weapon, offered until it has been traded once.
            bool weaponOffered = false;
            std::int32_t ownFlags = 0;
            std::int32_t partnerFlags = 0;
            std::uint32_t money = 0;
            std::uint32_t regls = 0;
        } trade;
        bool weaponTraded = false;
        // The shop's goods not bought yet, and whether the client has them
        // and the stored stack.
        std::vector<ShopGood> shopGoods;
        bool goodsSent = false;
        bool storeSent = false;
        // In the second world, where the teleport took it.
        bool inSecondWorld = false;
        // Entered the game once: a teleport's entry brings no greeting again
        // and keeps the items where they are.
        bool enteredOnce = false;
        std::int32_t crafted = 0; // items made by crafts
    };
    using Message = testing_support::FakeGameServer::Message;

    void Install();
    void Watch(testing_support::FakeGameServer::Event event, const net::SystemAddress& client);
    std::vector<Message> AnswerLogin(const net::SystemAddress& from, const Message& request);
    std::vector<Message> AnswerHeroChoice(const net::SystemAddress& from, const Message& request);
    std::vector<Message> EnterGame(const net::SystemAddress& from);
    std::vector<Message> AnswerWalk(const net::SystemAddress& from, const Message& request);
    // The chat lines, the whisper and the invitations of the game's entry.
    static void AppendEntryChat(std::vector<Message>& entry);
    // The cues of the game's windows (a question, a death, a kick), else
    // the echo.
    std::vector<Message> AnswerChat(const net::SystemAddress& from, const Message& request);
    std::vector<Message> EchoChat(const Message& request);
    std::vector<Message> Die(const net::SystemAddress& from);
    std::vector<Message> AnswerRespawn(const net::SystemAddress& from);
    std::vector<Message> Kick(const net::SystemAddress& from);
    // The city made for the visit, the robot inside; then out of it again.
    std::vector<Message> EnterCity(const net::SystemAddress& from);
    std::vector<Message> LeaveCity(const net::SystemAddress& from);
    std::vector<Message> AnswerReplaceItem(const net::SystemAddress& from, const Message& request);
    // The trade with Scout 1: its opening on cue, the player's commands
    // (none for any other text) and money offers (225).
    std::vector<Message> OpenTrade(const net::SystemAddress& from);
    std::optional<std::vector<Message>> AnswerTradeCommand(const net::SystemAddress& from, const std::string& text);
    std::vector<Message> AnswerMoneyTrade(const net::SystemAddress& from, const Message& request);
    // Update 128 and the trade's entities gone; with `exchanged` Scout 1's
    // weapon first moves into the player's cargo.
    static std::vector<Message> EndTrade(Player& player, bool exchanged);
    // Message 212: the robot or the items whole again.
    std::vector<Message> AnswerRepair(const net::SystemAddress& from, const Message& request);
    // A good of the shop taken whole into the cargo.
    static std::vector<Message> Buy(Player& player, std::vector<ShopGood>::iterator good, std::uint8_t placeKind,
                                    std::uint16_t slot, std::uint32_t amount);
    // Messages 205 and 206: the shop's goods or the stored stack, then the
    // container attached; or given back.
    std::vector<Message> AnswerAttach(const net::SystemAddress& from, const Message& request);
    std::vector<Message> AnswerDetach(const Message& request);
    // Messages 227 and 228: the destinations of the player's world's
    // teleport; an open one chosen takes the player to the other world.
    std::vector<Message> AnswerTeleportDestinations(const net::SystemAddress& from);
    std::vector<Message> AnswerTeleport(const net::SystemAddress& from, const Message& request);
    // Message 243: the poll list, the poll's details; a vote counts.
    std::vector<Message> AnswerPoll(const Message& request);
    // Message 224: the price of the next level of any upgrade of an item
    // the hero carries is the same (update 126); message 223: the item
    // gains the upgrade modifier (update 129).
    std::vector<Message> AnswerRequireUpgrade(const net::SystemAddress& from, const Message& request);
    std::vector<Message> AnswerUpgradeItem(const net::SystemAddress& from, const Message& request);
    // Message 215: the offered quest joins the hero's quests.
    std::vector<Message> AnswerTakeQuest(const net::SystemAddress& from, const Message& request);
    // Message 234: what the sample design costs (141). Message 233: the
    // design's items join the cargo.
    static std::vector<Message> AnswerCraftComponents(const Message& request);
    std::vector<Message> AnswerCraft(const net::SystemAddress& from, const Message& request);
    void SendToPlayers(const Message& message);
    Player* Find(const net::SystemAddress& address);

    testing_support::FakeGameServer& server_;
    const std::string proofConstant_;

    std::mutex mutex_;
    std::vector<Player> players_;
    int loopStep_ = 0;
    std::array<std::int32_t, kPollChoices.size()> pollVotes_{};
    int chatCount_ = 0;
    std::optional<std::chrono::steady_clock::time_point> nextChat_;
};

} // namespace scripted_world
