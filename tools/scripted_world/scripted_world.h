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
// move between its cargo and its slots as the client asks. "/enter" and
// "/leave" put the player's robot into the city and out again. No game logic
// beyond the script.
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
    // Message 243: the poll list, the poll's details; a vote counts.
    std::vector<Message> AnswerPoll(const Message& request);
    // Message 224: the price of the next level of any upgrade of an item
    // the hero carries is the same (update 126); message 223: the item
    // gains the upgrade modifier (update 129).
    std::vector<Message> AnswerRequireUpgrade(const net::SystemAddress& from, const Message& request);
    std::vector<Message> AnswerUpgradeItem(const net::SystemAddress& from, const Message& request);
    // Message 215: the offered quest joins the hero's quests.
    std::vector<Message> AnswerTakeQuest(const net::SystemAddress& from, const Message& request);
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
