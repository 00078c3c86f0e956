// The scripted world's script, played to the project's own network client
// on loopback: the sample login, the hero list, the hero's acceptance, the
// game entry with the player's robot and the walkers, the walkers' steps
// round their loop, chat lines and walk answers; and the refused logins.

#include "tools/scripted_world/scripted_world.h"
#include "tools/scripted_world/server_messages.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/common/command_buffer.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/location.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/quest.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/shown_chat.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

// Inside the script's namespace, so that its names read as the script writes them.
namespace scripted_world {
namespace {

using testing_support::FakeGameServer;

// The limit of one RunUntil call. A condition that comes true ends the wait earlier, so the full
// time is spent only on a failure.
constexpr auto kWaitLimit = std::chrono::seconds(20);
// The longest a turn waits for a packet, so that conditions are checked again even while nothing
// arrives.
constexpr auto kPollSlice = std::chrono::milliseconds(20);
// The time passed to each Update, whatever the real time between two calls: the client's clock
// advances by frames.
constexpr float kFrameSeconds = 0.02f;
// Frames a step's messages get to arrive before the next step, the steps
// a walk request gets to move the player's robot, and how far (world units)
// off its cell's centre counts as gone.
constexpr int kFramesPerStep = 50;
constexpr int kStepsToLeave = 3;
constexpr float kLeftCellMargin = 10.0f;
// The slot index of a replace request that asks for any free place.
constexpr std::uint16_t kAnyPlace = 0xFFFF;

engine::Vec3 CentreOf(Cell cell) {
    return {CellCentreX(cell), CellCentreY(cell), 0.0f};
}

// Runs a real client against the script over loopback. The server takes the client's messages and
// the script answers them; the test's thread drives the client by calling Update, mostly through
// RunUntil. The timed part of the script, walking and chatter, moves only when a test calls
// world.Step with a time of its choosing. Loading of a world is caught in worldTask and
// worldCompletion and run by hand, so no worker thread takes part.
class ScriptedWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The services are shared by the whole process, so each test begins and, in TearDown, ends
        // with empty ones.
        SetEntityServices({});
        client.worldManager->Init();
        // The sample sets are joined into one table, since the client can build the script's
        // entities only from prototypes it has loaded.
        std::vector<entity_fixtures::PrototypeSpec> prototypes = entity_fixtures::SamplePrototypes();
        for (const entity_fixtures::PrototypeSpec& robot : entity_fixtures::SampleRobotPrototypes()) {
            prototypes.push_back(robot);
        }
        for (const entity_fixtures::PrototypeSpec& kind : entity_fixtures::SampleWorldKindPrototypes()) {
            prototypes.push_back(kind);
        }
        prototypes.push_back(entity_fixtures::SampleWreckPrototype());
        for (const entity_fixtures::PrototypeSpec& trade : entity_fixtures::SampleTradePrototypes()) {
            prototypes.push_back(trade);
        }
        for (const entity_fixtures::PrototypeSpec& research : entity_fixtures::SampleResearchPrototypes()) {
            prototypes.push_back(research);
        }
        const std::string table = temp.file("EntityPrototypes.bin");
        // The table goes through a file and the client's own loader, as the later layer file does,
        // rather than being put into the manager directly.
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(table, entity_fixtures::PrototypeTableFile(prototypes, true)));
        ASSERT_TRUE(client.worldManager->LoadPrototypes(table).Ok());
        // Only written here. The load callback set by UseSampleWorldDescription reads it when a
        // world is loaded.
        layerFile = temp.file("Layer.kq");
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(layerFile, world_fixtures::LayerFile({})));
        UseSampleWorldDescription();
        // The recorded dialogs keep the messages sent to them, which the tests read back with
        // MessagesOf.
        testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("dialogs"),
                                                 {"Login", "Game", "Disconnect", "QuestionMsgSmall", "Trade"});
        // The writable path belongs to the whole process. It is kept for TearDown and pointed at
        // the temporary directory, so that what the client writes lands there.
        savedWritablePath = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath(temp.path() + "/");
        // The login screen's console, where the account answers are told.
        Login().screen.consolePrint = [this](const std::string& key, const DlgWrk::LoginTextArgs&) {
            consoleKeys.push_back(key);
        };
        client.SetMachineId("machine-7");
        InterfaceServices services;
        // Collects the result codes of the answers to a hero request, which the refusal test
        // compares and ChooseTheHeroAndEnter prints on a failure.
        services.loginAnswerShowText = [this](std::int32_t result, const std::string&) {
            heroAnswers.push_back(result);
        };
        client.GetInterface().SetServices(std::move(services));
        // The port is known only once the server has started, so the client gets its address after
        // that.
        ASSERT_TRUE(server.Start());
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
    }
    void TearDown() override {
        // Drops the console callback, which holds a pointer to this fixture.
        Login().screen = {};
        client.dialogSystem->CloseAllDialogs();
        testing_support::RestoreSearchPaths();
        engine::FileUtils::getInstance()->setWritablePath(savedWritablePath);
        // The client leaves before the server it talks to is stopped.
        client.Disconnect();
        server.Stop();
        // The prototypes live in a singleton and would otherwise be found by the next test. This
        // also removes the quest prototype which one test stores by hand.
        PrototypesManager::Instance().Clear();
        SetEntityServices({});
    }

    // The world loads as the worker would: the sample description and grid.
    void UseSampleWorldDescription() {
        WorldLoadTasks tasks;
        // Nothing runs here: the task and its completion are put aside, and a filled worldTask
        // tells the tests that the client has asked for a world.
        tasks.enqueue = [this](auto, auto task, auto completion, void* parameter) {
            worldTask = std::move(task);
            // The completion is bound to its parameter now, so that it can later be called without
            // arguments.
            worldCompletion = [completion, parameter] { completion(parameter); };
        };
        // Builds the description in memory under the name asked for, so the same callback serves
        // the first world and the second one of the teleport test.
        tasks.loadAsync = [this](const std::string& name, World& world) {
            world_fixtures::WorldOptions options;
            options.name = name;
            tinyxml2::XMLDocument document;
            document.Parse(world_fixtures::WorldXml(options).c_str());
            world.ReadDescription(document, name);
            // Every world gets the same layer file, whatever its name.
            world.passability.Load(layerFile);
        };
        client.worldManager->SetLoadTasks(std::move(tasks));
    }

    // Gives the client frames until the condition holds or the limit is reached. The client
    // handles what has arrived in Update, so a test that waited without calling it would see no
    // change.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // There may be no peer, as after a disconnect. The turn then goes straight to Update.
            if (net::Peer* peer = client.GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            }
            client.Update(kFrameSeconds);
        }
        // Asked once more, so that a condition met by the last update before the deadline still
        // counts.
        return done();
    }

    // Connects as the login menu does and sends the login; true once the
    // server's answer (message 50) has arrived.
    bool LogIn(const std::string& name, const std::string& password) {
        // Written by the connecting thread and read by this one, hence atomic.
        std::atomic<bool> connected{false};
        // Connect gets a thread of its own because this one must keep updating the client while
        // the connection is made.
        std::thread connect([&] { connected = client.Connect(); });
        const bool accepted = RunUntil([&] { return client.GetConnectionState() == Client::kConnectionAccepted; });
        // Joined before the first return: the thread uses locals of this function, and destroying
        // a thread that is not joined ends the process. After the join the value of connected is
        // final.
        connect.join();
        // The challenge text shows that the server's opening message has been handled, which must
        // precede the login built on it.
        if (!connected || !accepted || !RunUntil([&] { return client.GetLoginReadyText() == kChallenge; })) {
            return false;
        }
        client.loginRecord.loginName = name;
        client.SetPasswordHash(password);
        // Clears what an earlier login left, as the refusal test logs in twice with the same
        // client.
        Login().lastAnswer = {};
        // Must be set before sending. The wait below ends when the answer clears it, and with the
        // flag unset it would end at once.
        Login().waitingForAnswer = true;
        client.SendLoginPassword(client.loginRecord);
        // True means answered, not accepted: a refused login returns true as well, and callers
        // look at lastAnswer for the outcome.
        return RunUntil([&] { return !Login().waitingForAnswer; });
    }

    // The login screen's state, which keeps an accepted account's answer.
    DlgWrk::MenuDataLogin::Data& Login() { return client.dialogSystem->GetLoginMenuData().data; }

    // From the hero list into the game.
    void ChooseTheHeroAndEnter() {
        // A failed ASSERT leaves only this function, so callers must check HasFatalFailure before
        // they go on.
        ASSERT_EQ(Login().lastAnswer.heroes.size(), 1u);
        client.SendRequestLogin(Login().lastAnswer.heroes[0]);
        // The client asks for its world once the hero is accepted, which fills worldTask. On a
        // failure the connection state and the first hero answer are printed, with -1 for no
        // answer.
        ASSERT_TRUE(RunUntil([&] { return worldTask != nullptr; }))
            << client.GetConnectionState() << " " << (heroAnswers.empty() ? -1 : heroAnswers[0]);
        // First the load, then its completion, and only then the request to enter, which needs the
        // loaded world.
        worldTask();
        worldCompletion();
        client.SendGameEnter();
        ASSERT_TRUE(RunUntil([&] { return client.GetConnectionState() == Client::kInGame; }));
    }

    // The scenario's constants are network ids and are looked up here. Requests such as
    // SendReplaceItem take the client's own id from GetId instead.
    Robot* RobotOf(std::int32_t serverId) { return AsRobot(client.worldManager->GetEntityByNetworkId(serverId)); }

    // One step of the script; true once every robot's walk arrived.
    bool StepUntilWalking(std::chrono::steady_clock::time_point now, const std::vector<std::int32_t>& robots) {
        // The time is passed in, so the script's intervals do not depend on how fast the test
        // runs.
        world.Step(now);
        return RunUntil([&] {
            for (std::int32_t serverId : robots) {
                Robot* robot = RobotOf(serverId);
                // A robot that is missing or stands still means that its message has not been
                // handled yet, so the wait goes on.
                if (robot == nullptr || robot->GetReflex().Kind() != kReflexMove) {
                    return false;
                }
            }
            return true;
        });
    }

    testing_support::TempDir temp;
    // Stands before world, as does client: members are initialised in the order of declaration,
    // and the script's initialiser uses both.
    FakeGameServer server;
    Client client;
    // With the client's built-in proof constant.
    ScriptedWorld world{server, client.GetLoginProofConstant()};
    // The keys of the texts told on the login screen, in the order they came.
    std::vector<std::string> consoleKeys;
    std::vector<std::int32_t> heroAnswers;
    std::string layerFile;
    std::string savedWritablePath;
    // Empty until the client asks for a world to be loaded; its completion is stored together with
    // it.
    std::function<void()> worldTask;
    std::function<void()> worldCompletion;
};

TEST_F(ScriptedWorldTest, TheDemoLoginEntersTheSampleWorldWhereTheWalkersGoRoundTheirLoop) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    const LoginResponse& account = Login().lastAnswer;
    EXPECT_EQ(account.result, login_result::kHeroExist);
    ASSERT_EQ(account.heroes.size(), 1u);
    EXPECT_EQ(account.heroes[0].heroId, static_cast<std::uint32_t>(kHeroServerId));
    EXPECT_EQ(account.heroes[0].name, kHeroName);

    ChooseTheHeroAndEnter();
    // A fatal failure inside the helper does not end the test by itself, and the checks below
    // would use a world that was never entered.
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(client.player.worldName, kWorldName);
    EXPECT_FLOAT_EQ(client.player.startX, CellCentreX(kHeroRobotCell));
    EXPECT_FLOAT_EQ(client.player.startY, CellCentreY(kHeroRobotCell));
    // The hero sits in its robot, which stands on its cell.
    Robot* playerRobot = client.GetInterface().GetPlayerRobot();
    ASSERT_NE(playerRobot, nullptr);
    EXPECT_EQ(playerRobot->GetServerId(), kHeroRobotServerId);
    EXPECT_EQ(playerRobot->GetPrototype()->GetId(), kHeroRobotPrototype);
    EXPECT_FLOAT_EQ(playerRobot->GetPosition().x, CellCentreX(kHeroRobotCell));
    EXPECT_FLOAT_EQ(playerRobot->GetPosition().y, CellCentreY(kHeroRobotCell));
    EXPECT_EQ(client.GetInterface().GetPlayerEntity()->GetName(), kHeroName);

    // The walkers stand on their loop cells and each step sends every one
    // of them toward its next cell.
    std::vector<std::int32_t> walkers;
    // The walkers have consecutive server ids, so walker i is found at the first id plus i.
    for (int i = 0; i < kWalkerCount; ++i) {
        walkers.push_back(kFirstWalkerServerId + i);
        Robot* walker = RobotOf(walkers.back());
        ASSERT_NE(walker, nullptr) << i;
        EXPECT_EQ(walker->GetPrototype()->GetId(), kWalkerPrototype);
        // Step 0 is where the walkers stand before the first call of Step.
        EXPECT_FLOAT_EQ(walker->GetPosition().x, CellCentreX(ScriptedWorld::WalkerCell(i, 0))) << i;
        EXPECT_FLOAT_EQ(walker->GetPosition().y, CellCentreY(ScriptedWorld::WalkerCell(i, 0))) << i;
    }
    // The base of all later times: the test passes start plus whole intervals instead of reading
    // the clock again.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StepUntilWalking(start, walkers));
    for (int i = 0; i < kWalkerCount; ++i) {
        // The target is compared rather than the position, because the walk has only begun. After
        // one step it must be loop position 1.
        const engine::Vec3 target = RobotOf(walkers[i])->GetReflex().Vec(Reflex::kTargetX);
        EXPECT_FLOAT_EQ(target.x, CellCentreX(ScriptedWorld::WalkerCell(i, 1))) << i;
        EXPECT_FLOAT_EQ(target.y, CellCentreY(ScriptedWorld::WalkerCell(i, 1))) << i;
    }

    // A walk request sends the player's robot a cell toward the asked cell
    // at the next step, and is answered: until then the player's clicks send
    // no other walk.
    const Cell asked{kHeroRobotCell.column + 3, kHeroRobotCell.row - 2};
    Interface& ui = client.GetInterface();
    // Keeps what the send returned, which is not 0 while the request is open. The server's answer
    // sets it back to 0.
    ui.moveRequestPending =
        client.SendRobotWalkTo(static_cast<std::uint16_t>(asked.column), static_cast<std::uint16_t>(asked.row));
    ASSERT_NE(ui.moveRequestPending, 0);
    ASSERT_TRUE(server.WaitForMessage(MsgRequestRobotWalk).has_value());
    EXPECT_TRUE(RunUntil([&] { return ui.moveRequestPending == 0; })) << "the walk request was not answered";
    // The request may reach the script just after a step: the robot is sent
    // toward the asked cell at one of the next steps. The client's world then
    // walks it (and its interface may stop it between frames), so what tells
    // is that it has left its cell in the asked direction.
    const engine::Vec3 from = CentreOf(kHeroRobotCell);
    // The asked cell is three columns up and two rows down from the start, so x must grow and y
    // must shrink, each by more than 10 units.
    const auto leftTowardTheAskedCell = [&] {
        const engine::Vec3 at = playerRobot->GetPosition();
        return at.x > from.x + kLeftCellMargin && at.y < from.y - kLeftCellMargin;
    };
    // At most 3 steps of 50 frames each. With up to 20 ms of waiting per frame that is about three
    // seconds, and both loops end as soon as the robot has left.
    for (int step = 1; step <= kStepsToLeave && !leftTowardTheAskedCell(); ++step) {
        // The steps are start plus one, two and three intervals, continuing from the step at start
        // itself.
        world.Step(start + step * kStepInterval);
        for (int frame = 0; frame < kFramesPerStep && !leftTowardTheAskedCell(); ++frame) {
            client.Update(kFrameSeconds);
            if (net::Peer* peer = client.GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            }
        }
    }
    EXPECT_TRUE(leftTowardTheAskedCell()) << "the player's robot stands at " << playerRobot->GetPosition().x << ", "
                                          << playerRobot->GetPosition().y << ", from " << from.x << ", " << from.y;

    // A walker's chat line once the interval has passed, and the player's
    // line echoed back.
    const std::size_t entryLines = ui.chatBox.lines.size();
    world.Step(start + kStepInterval + kChatInterval);
    ASSERT_TRUE(RunUntil([&] { return ui.chatBox.lines.size() > entryLines; }));
    // ShownChat begins at the given line, so the front is the first line after those of the entry.
    ShownChatLine said = ShownChat(ui, entryLines).front();
    EXPECT_EQ(said.text, "Scout 1: all quiet on the loop.");
    EXPECT_EQ(said.sender, "Scout 1");
    client.SendChatMessage("hello loop", 3, 0, true);
    // Exactly two more: the walker's line and the echo. The world is not stepped in between, and
    // the echo must come only once.
    ASSERT_TRUE(RunUntil([&] { return ui.chatBox.lines.size() == entryLines + 2; }));
    said = ShownChat(ui, entryLines).back();
    EXPECT_EQ(said.text, "hello loop");
    EXPECT_EQ(said.channel, 3);
}

TEST_F(ScriptedWorldTest, TheEntryBringsALineOfEveryChannelAWhisperAndTwoInvitations) {
    // The texts are set before the login because the whispers' senders are built from them. With
    // "from %s" the sender Scout 2 is shown as "from Scout 2".
    client.GetLocalization().Set("chat_my_receive_message", "from %s");
    client.GetLocalization().Set("chat_my_send_message", "to %s");
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    const Interface& ui = client.GetInterface();
    // Both end channels count, hence the 1.
    constexpr std::size_t kChannels = kLastChatChannel - kFirstChatChannel + 1;
    // The channel lines, the whisper and the two invitations' notices.
    ASSERT_TRUE(RunUntil([&] { return ui.chatBox.lines.size() >= kChannels + 3; }));
    const std::vector<ShownChatLine> chat = ShownChat(ui);
    for (int channel = kFirstChatChannel; channel <= kLastChatChannel; ++channel) {
        // The lines arrive in channel order, so a channel's place is its distance from the first
        // channel.
        const ShownChatLine& line = chat[static_cast<std::size_t>(channel - kFirstChatChannel)];
        EXPECT_EQ(line.channel, channel);
        EXPECT_EQ(line.text, "Scout 1 on channel " + std::to_string(channel) + ".");
        EXPECT_EQ(line.sender, "Scout 1");
    }
    // The whisper follows the last channel line directly, at the index equal to the number of
    // channels.
    EXPECT_EQ(chat[kChannels].channel, kPrivateChannel);
    EXPECT_EQ(chat[kChannels].text, kWhisper);
    EXPECT_EQ(chat[kChannels].sender, "from Scout 2");
    // Their lifetimes in world steps of 40 ms.
    EXPECT_EQ(client.worldManager->rules.tradePartyQuerySteps, kTradePartyInvitationMs / 40);
    EXPECT_EQ(client.worldManager->rules.nationClanQuerySteps, kNationClanInvitationMs / 40);

    // A whisper to a walker comes back as the player's own private line.
    const std::size_t before = ui.chatBox.lines.size();
    // The name itself contains a space. It must be split as "Scout 1" and "hi there", not after
    // the first word.
    client.SendChatMessage("/w Scout 1 hi there", kPrivateChannel, -1, false);
    ASSERT_TRUE(RunUntil([&] { return ui.chatBox.lines.size() > before; }));
    const ShownChatLine reply = ShownChat(ui, before).front();
    EXPECT_EQ(reply.channel, kPrivateChannel);
    EXPECT_EQ(reply.text, "hi there");
    EXPECT_EQ(reply.sender, "to Scout 1");

    // "/help" is answered with the console command that opens the help
    // window.
    std::vector<std::string> ran;
    // Stands in for the console command and keeps the arguments it was run with.
    const ConsoleCommandHandler createMenu = [&ran] { ran.push_back(cmd_Args()); };
    SetConsoleCommandLookup(
        [&createMenu](const std::string& name) { return name == "create_menu" ? &createMenu : nullptr; });
    client.SendChatMessage(kHelpRequest, 2, -1, false);
    // Not an ASSERT: the lookup below has to be reset even when no answer comes.
    EXPECT_TRUE(RunUntil([&] { return !ran.empty(); }));
    // The lookup refers to createMenu and, through it, to ran, both locals of this test, so it is
    // removed before they go away.
    SetConsoleCommandLookup(nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"Help"});
}

TEST_F(ScriptedWorldTest, TheHerosItemsArriveInPlaceAndMoveWhereAReplaceRequestPutsThemWhenThePlaceIsFree) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    Robot* robot = client.GetInterface().GetPlayerRobot();
    ASSERT_NE(robot, nullptr);
    const auto itemOf = [&](std::int32_t serverId) {
        return AsItem(client.worldManager->GetEntityByNetworkId(serverId));
    };
    const auto placeOf = [&](std::int32_t serverId) {
        const Item* item = itemOf(serverId);
        // An item that is missing gives -1 and -1, which equals no real place. Comparisons and
        // waits then simply stay false.
        return item != nullptr ? std::make_pair(item->GetSlot().kind, item->GetSlot().index) : std::make_pair(-1, -1);
    };
    for (const HeroItem& item : kHeroItems) {
        const Item* entity = itemOf(item.serverId);
        ASSERT_NE(entity, nullptr) << item.serverId;
        EXPECT_EQ(entity->GetPrototype()->GetId(), kItemPrototype) << item.serverId;
        EXPECT_EQ(entity->GetSlot().GetHolder(), robot) << item.serverId;
        // Kind and index are compared together, since the same index exists both in the cargo and
        // among the installed places.
        EXPECT_EQ(placeOf(item.serverId), std::make_pair(std::int32_t{item.placeKind}, item.index)) << item.serverId;
        EXPECT_EQ(entity->GetParam(param_id::kAmount), item.amount) << item.serverId;
    }
    const std::int32_t installed = kHeroItems[2].serverId;
    // The robot's slot holds the client's id of the item, not its server id; 0 stands for an empty
    // slot, as the end of this test expects.
    EXPECT_EQ(robot->GetSlotItem(kHeroItems[2].index), itemOf(installed)->GetId());

    const auto replace = [&](const HeroItem& item, std::uint8_t kind, std::uint16_t index, std::uint32_t amount) {
        // Kind and index of the source stay 0 wherever the item lies: the item is named by its id
        // and the source names just the robot.
        const ItemSlot from{static_cast<std::int32_t>(robot->GetId()), 0, 0};
        const ItemSlot to{static_cast<std::int32_t>(robot->GetId()), kind, index};
        client.SendReplaceItem(from, to, static_cast<std::int32_t>(itemOf(item.serverId)->GetId()), amount);
    };
    // Refused: a slot another item holds, a slot the robot does not have,
    // and a part of a stack (the script splits none). The answers come in
    // order, so once the later move has arrived the refused items have
    // stayed where they were.
    const HeroItem& second = kHeroItems[1];
    // All three refused requests name the second item, so a single check of its place below covers
    // them.
    replace(second, kInstalledPlace, static_cast<std::uint16_t>(kHeroItems[2].index), second.amount);
    // Slots count from 0, so the slot count itself is the first index the robot does not have.
    replace(second, kInstalledPlace, static_cast<std::uint16_t>(kRobotSlotCount), second.amount);
    // The place is free and the item exists; the amount, one less than the stack, is the only
    // thing wrong.
    replace(second, kInstalledPlace, static_cast<std::uint16_t>(kFreeWeaponSlot), second.amount - 1u);
    const std::int32_t first = kHeroItems[0].serverId;
    // The same free slot as in the refused request before, now with the whole stack, so the place
    // was not the reason for that refusal.
    replace(kHeroItems[0], kInstalledPlace, static_cast<std::uint16_t>(kFreeWeaponSlot), kHeroItems[0].amount);
    ASSERT_TRUE(RunUntil([&] { return placeOf(first).first == kInstalledPlace; }));
    EXPECT_EQ(placeOf(first), std::make_pair(std::int32_t{kInstalledPlace}, kFreeWeaponSlot));
    EXPECT_EQ(robot->GetSlotItem(kFreeWeaponSlot), itemOf(first)->GetId());
    EXPECT_EQ(placeOf(second.serverId), std::make_pair(std::int32_t{kCargoPlace}, second.index));
    // The item whose slot was asked for has not been pushed out either.
    EXPECT_EQ(robot->GetSlotItem(kHeroItems[2].index), itemOf(installed)->GetId());

    // Taken out to any place of the cargo: the first free one, which the
    // moved item left.
    replace(kHeroItems[2], kCargoPlace, kAnyPlace, kHeroItems[2].amount);
    ASSERT_TRUE(RunUntil([&] { return placeOf(installed).first == kCargoPlace; }));
    // The first item went from the cargo into the weapon slot above, and its old index is now the
    // lowest free one.
    EXPECT_EQ(placeOf(installed), std::make_pair(std::int32_t{kCargoPlace}, kHeroItems[0].index));
    EXPECT_EQ(robot->GetSlotItem(kHeroItems[2].index), 0u);
}

// A repair request makes the robot or the items it asks for whole again;
// a reload gets no answer.
TEST_F(ScriptedWorldTest, ARepairRequestMakesTheRobotOrTheAskedItemsWholeAgain) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    Robot* robot = client.GetInterface().GetPlayerRobot();
    ASSERT_NE(robot, nullptr);
    const auto itemOf = [&](std::int32_t serverId) {
        return AsItem(client.worldManager->GetEntityByNetworkId(serverId));
    };
    // A value unlike the repaired ones, so that a repair can be told from no change.
    constexpr float kWorn = 10.0f;
    constexpr std::uint32_t kHitPoints = 2;
    for (const HeroItem& item : kHeroItems) {
        ASSERT_NE(itemOf(item.serverId), nullptr);
        // Changed in the client's world alone, with nothing sent. Only an answer of the script can
        // bring the full value back.
        itemOf(item.serverId)->SetParam(kHitPoints, kWorn, 0);
    }
    // The robot is worn down again for each kind of request, or the second round would pass on the
    // result of the first.
    for (const std::uint8_t kind : {repair_request::kAutomaticStep, repair_request::kRobotBody}) {
        robot->SetParam(kHitPoints, kWorn, 0);
        client.SendRepair(kind, {});
        EXPECT_TRUE(RunUntil([&] { return robot->GetParam(kHitPoints) == kRepairedRobotHitPoints; })) << int(kind);
    }

    // Only the named item; then all of them.
    const HeroItem& named = kHeroItems[1];
    // Sent ahead of the repair. If the reload were answered with a repair, the unnamed items would
    // no longer be worn in the checks below.
    client.SendRepair(repair_request::kRobotWeapons, {});
    client.SendRepair(repair_request::kSlotItems, {static_cast<std::uint32_t>(named.serverId)});
    // Once the named item is whole the answer has been handled, so the other two can be checked at
    // once without a further wait.
    ASSERT_TRUE(RunUntil([&] { return itemOf(named.serverId)->GetParam(kHitPoints) == kRepairedItemHitPoints; }));
    EXPECT_EQ(itemOf(kHeroItems[0].serverId)->GetParam(kHitPoints), kWorn);
    EXPECT_EQ(itemOf(kHeroItems[2].serverId)->GetParam(kHitPoints), kWorn);
    client.SendRepair(repair_request::kRobotItems, {});
    for (const HeroItem& item : kHeroItems) {
        // The named item is whole already and passes immediately; the wait is for the other two.
        EXPECT_TRUE(RunUntil([&] { return itemOf(item.serverId)->GetParam(kHitPoints) == kRepairedItemHitPoints; }))
            << item.serverId;
    }
}

// A craft (233) puts what the design makes into the cargo's free places,
// one item per piece asked for; the design's price (234) is the craft
// window's tests' matter.
TEST_F(ScriptedWorldTest, ACraftPutsTheMadeItemsIntoTheFreePlacesOfTheCargo) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    // The script takes the first hero item as the design here; the request names it by the
    // client's id.
    const Entity* design = client.worldManager->GetEntityByNetworkId(kHeroItems[0].serverId);
    ASSERT_NE(design, nullptr);
    client.SendCraft(static_cast<std::int32_t>(design->GetId()), 2);
    // The pieces are numbered from 0 above the base id, so two pieces are base + 0 and base + 1.
    const auto madeItem = [&](std::int32_t n) {
        return AsItem(client.worldManager->GetEntityByNetworkId(kCraftedItemServerIdBase + n));
    };
    // Waits for the second piece, after which the loop expects both to be there.
    ASSERT_TRUE(RunUntil([&] { return madeItem(1) != nullptr; }));
    // The hero's second stack is the last one in the cargo, so the first piece goes right behind
    // it and the next one place further.
    const std::int32_t firstFree = kHeroItems[1].index + 1;
    for (std::int32_t n = 0; n < 2; ++n) {
        const Item* item = madeItem(n);
        ASSERT_NE(item, nullptr) << n;
        EXPECT_EQ(item->GetPrototype()->GetId(), kCraftResultPrototype);
        EXPECT_EQ(item->GetSlot().GetHolder(), client.GetInterface().GetPlayerRobot());
        EXPECT_EQ(item->GetSlot().kind, kCargoPlace);
        EXPECT_EQ(item->GetSlot().index, firstFree + n);
    }
}

// The cues of the game's windows: "/question" brings a script question
// with the scenario's integers, "/die" seats the hero in a wreck of its
// robot until the respawn request puts it back, "/kick" ends the connection.
TEST_F(ScriptedWorldTest, TheWindowsCuesBringAQuestionADeathUntilTheRespawnAndAKick) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    // Reads the recorded messages anew at every call, so it can serve as the condition of a wait.
    const auto questions = [] { return testing_support::MessagesOf("QuestionMsgSmall", DialogMessage::Create); };
    client.SendChatMessage(kQuestionRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return !questions().empty(); }));
    const MessageBoxRequest question = questions().front().request;
    EXPECT_EQ(question.kind, MessageBoxRequest::kQuestion);
    EXPECT_EQ(question.text, kQuestionText);
    EXPECT_EQ(question.dialogName, kQuestionTitle);
    // The values are expected in the order B, C, A, which is not the order of the constants'
    // names.
    EXPECT_EQ(std::vector<std::int32_t>(std::begin(question.values), std::end(question.values)),
              (std::vector<std::int32_t>{kQuestionB, kQuestionC, kQuestionA}));

    const Interface& ui = client.GetInterface();
    // Gives 0 while the hero has no holder, so that the waits below can run through such a moment.
    const auto holderServerId = [&] {
        const Entity* holder = ui.GetHolder();
        return holder != nullptr ? holder->GetServerId() : 0;
    };
    client.SendChatMessage(kDeathRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return holderServerId() == kWreckServerId; }));
    EXPECT_TRUE(ui.GetHolder()->GetPrototype()->HasFlag(0x400)) << "the wreck is a destroyed robot";
    client.SendRespawn();
    // The hero is back in the robot it had before, found by the same server id, not in a new one.
    ASSERT_TRUE(RunUntil([&] { return holderServerId() == kHeroRobotServerId; }));
    // Waited for on its own, because the wreck may go away only after the hero has changed seats.
    EXPECT_TRUE(RunUntil([&] { return client.worldManager->GetEntityByNetworkId(kWreckServerId) == nullptr; }));

    client.SendChatMessage(kKickRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return client.GetConnectionState() == Client::kNotConnected; }));
    const auto notices = testing_support::MessagesOf("Disconnect", DialogMessage::Create);
    // A kick is told to the player once, not again when the connection itself closes.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "DISCONNECT_REASON_EXIT_GAME");
}

// "/enter" puts the player's robot into the city, which comes with its
// salutation, its building flags and its shop; "/leave" puts the robot back
// on its cell and takes the city away; the visit repeats.
TEST_F(ScriptedWorldTest, EnterPutsThePlayersRobotIntoTheCityAndLeaveTakesItOutAgain) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    // A cast of a null pointer gives null, so this also tells whether the city is there at all.
    const auto city = [&] { return dynamic_cast<Location*>(client.worldManager->GetEntityByNetworkId(kCityServerId)); };
    // The second round shows that leaving has undone everything an entry needs: the city and shop
    // ids are used again.
    for (int visit = 0; visit < 2; ++visit) {
        client.SendChatMessage(kEnterLocationRequest, 2, -1, false);
        // The robot's hold is the sign of the entry. The city and the shop are looked up only
        // after it.
        ASSERT_TRUE(RunUntil([&] { return RobotOf(kHeroRobotServerId)->IsHeld(); })) << "visit " << visit;
        Robot* robot = RobotOf(kHeroRobotServerId);
        ASSERT_NE(city(), nullptr);
        EXPECT_EQ(robot->GetSlot().holder, city()->GetId());
        EXPECT_EQ(robot->GetSlot().index, kRobotPlaceInCity);
        EXPECT_EQ(city()->GetLocationKind(), location_kind::kCity);
        EXPECT_EQ(city()->GetName(), kCityName);
        EXPECT_EQ(city()->GetText(), kCitySalutation);
        EXPECT_EQ(static_cast<std::uint32_t>(city()->GetLocationFlags()), kCityBuildings);
        const Entity* shop = client.worldManager->GetEntityByNetworkId(kShopServerId);
        ASSERT_NE(shop, nullptr);
        EXPECT_EQ(LocationKindOf(*shop), location_kind::kShop);
        EXPECT_EQ(static_cast<const Active*>(shop)->GetSlot().holder, city()->GetId());

        client.SendChatMessage(kLeaveLocationRequest, 2, -1, false);
        // The city's removal marks the end of the visit; the robot and the shop are then checked
        // without waiting.
        ASSERT_TRUE(RunUntil([&] { return city() == nullptr; })) << "visit " << visit;
        // The same pointer as before: the robot's entity lives on through the visit, and only its
        // holder and position change.
        EXPECT_FALSE(robot->IsHeld());
        EXPECT_EQ(client.worldManager->GetEntityByNetworkId(kShopServerId), nullptr);
        // Compared exactly, since the robot is put on the centre of its cell and does not walk
        // there.
        EXPECT_EQ(robot->GetPosition().x, CellCentreX(kHeroRobotCell));
        EXPECT_EQ(robot->GetPosition().y, CellCentreY(kHeroRobotCell));
    }
}

// In the city the shop's goods come as the shop building's content once the
// container is attached to it; a good taken whole into the cargo is bought
// and moves there (a part of it is refused); the storehouse, the city
// attached with its flag, holds the hero's stored stack; leaving takes the
// goods not bought away with the shop.
TEST_F(ScriptedWorldTest, InTheCityTheShopSellsItsGoodsIntoTheCargoAndTheStorehouseHoldsAStack) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    client.SendChatMessage(kEnterLocationRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return RobotOf(kHeroRobotServerId)->IsHeld(); }));
    // The interface has one container for the shop and the storehouse, so the shop must be
    // detached before the city is attached.
    Container& container = client.GetInterface().container;
    Entity* shop = client.worldManager->GetEntityByNetworkId(kShopServerId);
    ASSERT_NE(shop, nullptr);
    container.Attach(*shop, false);
    // Attaching is answered by the server, and the goods can be looked up only from then on.
    ASSERT_TRUE(RunUntil([&] { return container.GetState() == Container::kAttached; }));
    const auto itemOf = [&](std::int32_t serverId) {
        return AsItem(client.worldManager->GetEntityByNetworkId(serverId));
    };
    for (std::size_t i = 0; i < kShopGoods.size(); ++i) {
        const Item* good = itemOf(kShopGoods[i].serverId);
        ASSERT_NE(good, nullptr) << i;
        EXPECT_EQ(good->GetSlot().GetHolder(), shop) << i;
        // The goods lie in the shop in the order of the script's table, so place and table index
        // agree.
        EXPECT_EQ(good->GetSlot().index, static_cast<std::int32_t>(i));
        EXPECT_EQ(good->GetParam(param_id::kAmount), kShopGoods[i].amount) << i;
    }

    Robot* robot = RobotOf(kHeroRobotServerId);
    const ShopGood& bought = kShopGoods[0];
    const auto buy = [&](std::uint32_t amount) {
        // The first good lies at place 0 of the shop. The target index leaves the choice of the
        // cargo place to the script.
        const ItemSlot from{static_cast<std::int32_t>(shop->GetId()), kCargoPlace, 0};
        const ItemSlot to{static_cast<std::int32_t>(robot->GetId()), kCargoPlace, kAnyPlace};
        client.SendReplaceItem(from, to, static_cast<std::int32_t>(itemOf(bought.serverId)->GetId()), amount);
    };
    // Both requests go out without a wait between them. The refused one leaves the good in the
    // shop, where the second still finds it.
    buy(bought.amount - 1u);
    buy(bought.amount);
    ASSERT_TRUE(RunUntil([&] { return itemOf(bought.serverId)->GetSlot().GetHolder() == robot; }));
    // The first free place of the cargo, after the hero's two stacks.
    EXPECT_EQ(itemOf(bought.serverId)->GetSlot().index, kHeroItems[1].index + 1);
    // The other good must stay unsold; it is the one that has to disappear with the shop at the
    // end.
    EXPECT_EQ(itemOf(kShopGoods[1].serverId)->GetSlot().GetHolder(), shop);

    container.Detach(false);
    // The detachment is waited for, so that the next attachment starts from an idle container.
    ASSERT_TRUE(RunUntil([&] { return container.GetState() == Container::kIdle; }));
    Entity* city = client.worldManager->GetEntityByNetworkId(kCityServerId);
    container.Attach(*city, true);
    ASSERT_TRUE(RunUntil([&] { return container.GetState() == Container::kAttached; }));
    const Item* stored = itemOf(kStoredStack.serverId);
    ASSERT_NE(stored, nullptr);
    auto* hero = static_cast<Active*>(client.GetInterface().GetPlayerEntity());
    // The stored stack belongs to the hero's entity, in a child list of its own, although it is
    // reached through the city.
    const std::vector<std::uint32_t>* store = hero->GetChildList(kStoredPlace, 0);
    ASSERT_NE(store, nullptr);
    // The list holds client ids and must contain this one stack and nothing else.
    EXPECT_EQ(*store, std::vector<std::uint32_t>{static_cast<std::uint32_t>(stored->GetId())});
    EXPECT_EQ(stored->GetParam(param_id::kAmount), kStoredStack.amount);

    client.SendChatMessage(kLeaveLocationRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return client.worldManager->GetEntityByNetworkId(kCityServerId) == nullptr; }));
    EXPECT_EQ(itemOf(kShopGoods[1].serverId), nullptr);
    EXPECT_EQ(itemOf(bought.serverId)->GetSlot().GetHolder(), robot) << "the bought one stays the hero's";
}

// The poll's list and details, a vote counted, the two quests on offer and
// one of them taken into the hero's quests.
TEST_F(ScriptedWorldTest, ThePollAndTheQuestsAreAnsweredFromTheScript) {
    // The sample table built in SetUp has no quest prototype, so one is stored by hand. It must be
    // there before the quest entity arrives.
    auto questPrototype = std::make_unique<QuestPrototype>();
    questPrototype->SetId(kQuestPrototype);
    questPrototype->SetFlags(prototype_flag::kGlobal);
    ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(questPrototype)));
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    DlgWrk::MenuDataPollMain& poll = *DlgWrk::MenuDataPollMain::instance;
    // Asks for the list of polls; its entries are empty until the answer comes.
    client.SendPollAnswer(0);
    ASSERT_TRUE(RunUntil([&] { return !poll.entries.empty(); }));
    EXPECT_EQ(poll.entries[0].title, kPollTitle);
    EXPECT_EQ(poll.entries[0].category, kPollCategory);
    EXPECT_EQ(poll.listVersion, kPollListVersion);

    // Writes the message field by field: the id, the kind, the poll, the answer. Kind 2 is the
    // vote and carries one more bit; kind 1 asks for the details.
    const auto ask = [&](std::uint8_t kind, std::uint32_t answer) {
        NetBitStream stream;
        stream.WriteUInt8(MsgPollAnswer);
        stream.WriteUInt8(kind);
        // A poll is named by the id made from its title, not by its place in the list.
        stream.WriteUInt32(VarId(kPollTitle));
        stream.WriteUInt32(answer);
        if (kind == 2) {
            stream.WriteBit(false);
        }
        client.Send(stream);
    };
    // The vote goes out before the details are asked for. The requests are handled in order, so
    // the details already contain it.
    ask(2, static_cast<std::uint32_t>(kPollChoices[1].id));
    ask(1, 0);
    // The title is set by the details, not by the list, so it shows that the right answer has
    // come.
    ASSERT_TRUE(RunUntil([&] { return poll.title == kPollTitle; }));
    ASSERT_EQ(poll.details.answers.size(), kPollChoices.size());
    EXPECT_EQ(poll.details.description, kPollQuestion);
    // One more than the script's own number of votes, as this test votes once.
    EXPECT_EQ(poll.details.answers[1].countB, kPollChoices[1].votes + 1) << "the vote counts";
    EXPECT_TRUE(poll.details.answers[1].markB);

    // The offers are kept by the quest giver's menu data, which the answer to the list request
    // fills.
    DlgWrk::MenuDataGetQuestMain& giver = *DlgWrk::MenuDataGetQuestMain::instance;
    client.SendGetQuestList();
    ASSERT_TRUE(RunUntil([&] { return giver.offers.size() == kQuestOffers.size(); }));
    EXPECT_EQ(giver.offers[1].title, kQuestOffers[1].title);
    NetBitStream take;
    take.WriteUInt8(MsgRequestGetQuest);
    take.WriteUInt32(static_cast<std::uint32_t>(kQuestOffers[1].id));
    client.Send(take);
    // A taken quest becomes an entity whose server id is the base plus the offer's id, so the id
    // can be told beforehand.
    const std::int32_t taken = kTakenQuestServerIdBase + kQuestOffers[1].id;
    ASSERT_TRUE(RunUntil([&] { return client.worldManager->GetEntityByNetworkId(taken) != nullptr; }));
    auto* quest = dynamic_cast<Quest*>(client.worldManager->GetEntityByNetworkId(taken));
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->GetText(), kQuestOffers[1].title);
    EXPECT_EQ(quest->GetDescription(), kQuestOffers[1].text);
    // The quest is held by the hero itself, not by the robot that holds the items.
    EXPECT_EQ(quest->GetSlot().GetHolder(), client.GetInterface().GetPlayerEntity());
}

// The teleport: the destinations of the world the player is in, a closed
// gate that takes nobody, the second world and back, each time entered again
// without the greeting of the first entry.
TEST_F(ScriptedWorldTest, TheTeleportTakesThePlayerToTheSecondWorldAndBack) {
    // Installed again over the set from SetUp, this time with the teleport window, in a directory
    // of its own.
    testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("teleport_dialogs"),
                                             {"Login", "Game", "Teleportation"});
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    const Interface& ui = client.GetInterface();
    // Both requests end in one bit, but only the request to travel carries a destination before
    // it. For the list the second argument is not sent.
    const auto request = [&](std::uint8_t id, std::int32_t destination) {
        NetBitStream stream;
        stream.WriteUInt8(id);
        if (id == MsgRequestTeleportToLocation) {
            stream.WriteInt32(destination);
        }
        stream.WriteBit(false);
        client.Send(stream);
    };
    // Counts the lists received by the traffic statistics, so the check does not depend on what
    // the window shows.
    const auto destinationLists = [&] {
        return client.GetTrafficStatistics().Received(MsgTeleportLocations).messagesTotal;
    };
    request(MsgRequestTeleportLocations, 0);
    ASSERT_TRUE(RunUntil([&] { return destinationLists() == 1; }));

    const auto teleportTo = [&](std::int32_t destination, const char* world) {
        request(MsgRequestTeleportToLocation, destination);
        ASSERT_TRUE(RunUntil([&] { return client.player.worldName == world; })) << world;
        // A teleport takes the client out of the game but keeps it logged in: the world is loaded
        // and entered again without a new login.
        EXPECT_EQ(client.GetConnectionState(), Client::kLoggedIn);
        // Counted before the entry, so that any line a second greeting would add shows up as a
        // difference.
        const std::size_t chatLines = ui.chatBox.lines.size();
        ASSERT_TRUE(client.LoadPlayerWorld());
        ASSERT_TRUE(RunUntil([&] { return worldTask != nullptr; }));
        worldTask();
        worldCompletion();
        // Emptied so that the next teleport waits for its own load and does not run this one
        // again.
        worldTask = nullptr;
        client.SendGameEnter();
        ASSERT_TRUE(RunUntil([&] { return client.GetConnectionState() == Client::kInGame; })) << world;
        EXPECT_NE(RobotOf(kHeroRobotServerId), nullptr);
        EXPECT_EQ(ui.chatBox.lines.size(), chatLines) << "no second greeting";
    };
    // The sealed gate is listed but takes nobody: the next answer is the
    // second world's.
    request(MsgRequestTeleportToLocation, kTeleportsOfFirstWorld[1].id);
    // Had the sealed gate let the player through, an answer for it would have come first and
    // raised the count checked at the end.
    teleportTo(kToSecondWorld, kSecondWorldName);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(client.player.worldId, kSecondWorldId);
    teleportTo(kToFirstWorld, kWorldName);
    EXPECT_EQ(client.player.worldId, kWorldId);
    // Two teleports, one each way. The request to the sealed gate has added none.
    EXPECT_EQ(client.GetTrafficStatistics().Received(MsgRobotTeleport).messagesTotal, 2u);
}

TEST_F(ScriptedWorldTest, AWrongPasswordOrAnUnknownNameIsRefusedAndGetsNoHero) {
    // A wrong password is told on the login screen; an unknown name, as the
    // game does, is not.
    struct Case {
        const char* name;
        const char* password;
        bool passwordToldWrong;
    };
    const Case cases[] = {
        {kLoginName, "not-demo", true},
        {"someone", kPassword, false},
    };
    // Both cases share one client and one server, so everything a round collects is cleared or
    // closed before the next.
    for (const Case& c : cases) {
        consoleKeys.clear();
        // LogIn returns true here because the server did answer; that the answer is a refusal is
        // checked below.
        ASSERT_TRUE(LogIn(c.name, c.password)) << c.name;
        EXPECT_NE(client.GetConnectionState(), Client::kConnectionInfoReceived) << c.name;
        EXPECT_TRUE(Login().lastAnswer.heroes.empty()) << c.name;
        // The text is looked for among all the keys, because the login may print others around it.
        const bool told =
            std::find(consoleKeys.begin(), consoleKeys.end(), "LGN_RSP_HERO_PWD_WRONG") != consoleKeys.end();
        EXPECT_EQ(told, c.passwordToldWrong) << c.name;
        // The hero is not given to a client that did not log in.
        heroAnswers.clear();
        HeroListEntry hero;
        // The refused account brought no heroes, so the entry is filled in by hand with the id of
        // the real one. The script must refuse it because of the login, not the id.
        hero.heroId = kHeroServerId;
        client.SendRequestLogin(hero);
        ASSERT_TRUE(RunUntil([&] { return !heroAnswers.empty(); })) << c.name;
        EXPECT_EQ(heroAnswers[0], ScriptedWorld::kWrongHero) << c.name;
        EXPECT_NE(client.GetConnectionState(), Client::kLoggedIn) << c.name;
        client.Disconnect();
        // Waits until the server has seen the client leave, so that the next login does not meet
        // the old connection.
        ASSERT_TRUE(server.WaitForClients(0));
    }
}

TEST_F(ScriptedWorldTest, TheWalkersClanHasItsMembersAndFoundingAClanPutsThePlayersRobotInIt) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    ClanDispatcher& clans = client.worldManager->clans;
    ASSERT_TRUE(RunUntil([&] { return clans.GetClan(kWalkerClanId) != nullptr; }));
    // The clan and its members may arrive separately. The clan is known to exist from the wait
    // before, so it can be used here without a check.
    ASSERT_TRUE(RunUntil([&] { return clans.GetClan(kWalkerClanId)->members.size() == kWalkerClanMembers.size(); }));
    const ClanMember* leader = clans.GetClan(kWalkerClanId)->FindMember("Scout 1");
    ASSERT_NE(leader, nullptr);
    EXPECT_TRUE(leader->isLeader);

    // Founding on the clan channel; elsewhere the line is only echoed.
    client.SendChatMessage("/cc Tarnfolk", 2, -1, false);
    // The same text was sent on channel 2 just before; the founded clan is checked once both lines
    // have been handled.
    client.SendChatMessage("/cc Tarnfolk", kClanChannel, -1, false);
    ASSERT_TRUE(RunUntil([&] {
        const Robot* robot = RobotOf(kHeroRobotServerId);
        // The clan is read from the robot, the last thing the player sees change; the clan's own
        // record is looked at afterwards.
        return robot != nullptr && robot->GetParam(param_id::kRobotClan) == kFoundedClanId;
    }));
    const Robot* robot = RobotOf(kHeroRobotServerId);
    EXPECT_EQ(robot->GetDisplayName(), kHeroName);
    Clan* founded = clans.GetClan(kFoundedClanId);
    ASSERT_NE(founded, nullptr);
    EXPECT_EQ(founded->name, "Tarnfolk");
    // The members the script brings along, and the player as the founder.
    ASSERT_EQ(founded->members.size(), kFoundedClanMembers.size() + 1);
    // Members are found by the name they are shown with, which for the player's robot is the
    // hero's name, as checked above.
    const ClanMember* founder = founded->FindMember(robot->GetDisplayName());
    ASSERT_NE(founder, nullptr);
    EXPECT_TRUE(founder->isLeader);
    EXPECT_TRUE(founder->isOnline);

    // The clan list names every listed clan once.
    const std::vector<FakeGameServer::Message> list = ScriptedWorld::ListClans();
    // Taken from the script directly, without the connection, and read back field by field. The
    // whole list must fit into one message.
    ASSERT_EQ(list.size(), 1u);
    NetBitStream stream(list[0].data(), list[0].size(), true);
    std::uint8_t id = 0;
    std::int32_t count = 0;
    // The order of reading is the order in the message: first the id byte, then the number of
    // entries.
    ASSERT_TRUE(stream.ReadByte(id) && stream.ReadInt32(count));
    EXPECT_EQ(id, MsgClanRelationList);
    ASSERT_EQ(count, static_cast<std::int32_t>(kListedClans.size()));
    for (const ClanListEntry& expected : kListedClans) {
        std::string name;
        std::int32_t clanId = 0;
        ASSERT_TRUE(stream.ReadString(name) && stream.ReadInt32(clanId));
        EXPECT_EQ(name, expected.name);
        EXPECT_EQ(clanId, expected.id);
    }
    // Nothing may be left over, which would mean fields that the reading above does not know.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(ScriptedWorldUpgradeTest, ARobotUpgradesPriceIsAnsweredForTheTypeAsked) {
    // Needs no client or server: the answer is a plain function from the bytes of a request to a
    // list of messages.
    NetBitStream request;
    request.WriteUInt8(MsgRequestRobotUpgradeOffer);
    request.WriteInt32(17);
    server_messages::RobotUpgradeAnswer expected;
    // The type is sent back as it was asked, 17 in both, while the price comes from the script.
    expected.type = 17;
    expected.moneyShare = kUpgradeMoneyShare;
    expected.regls = kUpgradeRegls;
    expected.requirements = {{kItemPrototype, kUpgradeComponents}};
    EXPECT_EQ(ScriptedWorld::AnswerRobotUpgradeOffer(server_messages::Of(request)),
              (std::vector<FakeGameServer::Message>{server_messages::RobotUpgradeRequirements(expected)}));
    EXPECT_TRUE(ScriptedWorld::AnswerRobotUpgradeOffer({MsgRequestRobotUpgradeOffer}).empty()) << "no type, no answer";
}

TEST_F(ScriptedWorldTest, AnUpgradeOfTheHerosWeaponIsPricedAndResearchedFromTheScript) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    const std::int32_t serverId = kHeroItems[0].serverId;
    ASSERT_TRUE(RunUntil([&] { return client.worldManager->GetEntityByNetworkId(serverId) != nullptr; }));
    auto* weapon = dynamic_cast<Item*>(client.worldManager->GetEntityByNetworkId(serverId));
    ASSERT_NE(weapon, nullptr);
    // The request, and the record that the answer fills, name the weapon by the client's id, not
    // by its server id.
    const auto id = static_cast<std::int32_t>(weapon->GetId());
    constexpr std::int32_t kImpactDamage = 1;
    client.SendRequireUpgrade(id, kImpactDamage);
    const UpgradeRequirements& record = client.GetInterface().upgradeRequirements;
    // The record's target is set by the answer, so the other fields are read only after it
    // matches.
    ASSERT_TRUE(RunUntil([&] { return record.target == id; }));
    EXPECT_EQ(record.kind, kImpactDamage);
    EXPECT_EQ(record.moneyShare, kResearchMoneyShare);
    EXPECT_EQ(record.regls, kResearchRegls);
    // One kind of component is asked for, with its amount beside it.
    EXPECT_EQ(record.requirements,
              (std::vector<UpgradeRequirements::Pair>{{kItemPrototype, kResearchComponentAmount}}));
    EXPECT_EQ(record.modifiers, (std::vector<UpgradeRequirements::Pair>{{kUpgradeModifierPrototype, 1}}));

    client.SendUpgradeItem(id, kImpactDamage, 0);
    // The weapon's entity stays the same through the upgrade, so the pointer taken above can be
    // watched for its new modifier.
    ASSERT_TRUE(RunUntil([&] { return !weapon->GetModifiers().empty(); }));
    // The modifier given is the one the offer has named, once.
    EXPECT_EQ(weapon->GetModifiers(),
              (std::vector<ItemModifier>{{static_cast<std::uint16_t>(kUpgradeModifierPrototype), 1}}));
    // Measured through the item's requirement value, so the modifier must take effect and not
    // merely be listed.
    EXPECT_EQ(GetRequirementValue(*weapon, kImpactDamage), 1) << "one level of impact damage";
}

TEST(ScriptedWorldLoopTest, WalkersStepToANeighbourEveryStepAndComeRoundWithoutMeeting) {
    // One full round covers all positions, as the last line shows that the cells repeat after it.
    for (int step = 0; step < kLoopLength; ++step) {
        std::set<std::pair<int, int>> occupied;
        for (int i = 0; i < kWalkerCount; ++i) {
            const Cell here = ScriptedWorld::WalkerCell(i, step);
            const Cell next = ScriptedWorld::WalkerCell(i, step + 1);
            // The differences add up to 1 only for a move of one cell along a column or a row. A
            // diagonal step gives 2 and standing still gives 0.
            EXPECT_EQ(std::abs(next.column - here.column) + std::abs(next.row - here.row), 1) << i << " " << step;
            const std::uint8_t direction = ScriptedWorld::DirectionOf(here, next);
            // Direction 2 is one column up and 6 one column down; 0 is one row up and 4 one row
            // down. From column 5, row 5 to column 6, row 5 it must be 2, which also requires a
            // row difference of 0.
            EXPECT_EQ(next.column - here.column, direction == 2 ? 1 : direction == 6 ? -1 : 0) << i << " " << step;
            EXPECT_EQ(next.row - here.row, direction == 0 ? 1 : direction == 4 ? -1 : 0) << i << " " << step;
            // A set drops duplicates, so two walkers on one cell make it smaller than the number
            // of walkers.
            occupied.insert({here.column, here.row});
        }
        EXPECT_EQ(occupied.size(), static_cast<std::size_t>(kWalkerCount)) << step;
    }
    EXPECT_EQ(ScriptedWorld::WalkerCell(1, kLoopLength), ScriptedWorld::WalkerCell(1, 0));
}

// Scout 1 trades on cue: "/trademe" brings both trade containers with their
// status items, Scout 1's weapon and 30 005 in money, and opens the trade;
// Scout 1 locks along with the player, the player's money offer lands in
// the player's container as does a stack moved there, and the player's OK
// ends the trade with the weapon in the player's cargo and the stack gone.
// "/te" ends a trade with nothing exchanged.
TEST_F(ScriptedWorldTest, ScoutOneTradesOnCueAndAnswersTheOffersAndTheConfirmation) {
    ASSERT_TRUE(LogIn(kLoginName, kPassword));
    ChooseTheHeroAndEnter();
    if (HasFatalFailure()) {
        return;
    }
    // Turns a server id into the client's id and gives 0 for an entity that is gone, so it also
    // serves to wait for removals.
    const auto id = [&](std::int32_t serverId) {
        Entity* entity = client.worldManager->GetEntityByNetworkId(serverId);
        return entity != nullptr ? static_cast<std::int32_t>(entity->GetId()) : 0;
    };
    // The totals look the containers' items up as the windows do.
    EntityServices services = GetEntityServices();
    // The other services are kept and this one is added. It uses the fixture, and TearDown puts
    // empty services back.
    services.getEntityById = [this](std::uint32_t id) {
        return client.worldManager->GetEntityById(static_cast<std::int32_t>(id));
    };
    SetEntityServices(std::move(services));
    // Counts all openings since the test began: 1 for the first trade, 2 for the second.
    const auto opened = [] { return testing_support::MessagesOf("Trade", DialogMessage::Create).size(); };
    client.SendChatMessage(kTradeRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return opened() == 1; }));
    // Both ids belong to this trade. The second one makes new containers under the same server
    // ids, so they are looked up again there.
    const std::int32_t own = id(kOwnTradeContainerServerId);
    const std::int32_t partner = id(kPartnerTradeContainerServerId);
    ASSERT_NE(own, 0);
    ASSERT_NE(partner, 0);
    EXPECT_EQ(TradeMoneyTotal(partner), 30005);
    EXPECT_EQ(TradeStatusFlags(own), 0);
    const auto* offered =
        dynamic_cast<const Active*>(client.worldManager->GetEntityById(id(kPartnerTradeItemServerId)));
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->GetSlot().holder, static_cast<std::uint32_t>(partner));

    client.SendChatMessage(kTradeLockCommand, 2, -1, false);
    // Waits for the partner's lock, as Scout 1 answers the player's. The player's own flag is
    // expected to be set by then.
    ASSERT_TRUE(RunUntil([&] { return TradeStatusFlags(partner) == kTradeLocked; }));
    EXPECT_EQ(TradeStatusFlags(own), kTradeLocked);
    // The flag chooses the currency: without it the amount counts as money, with it as regls. Both
    // offers stand side by side.
    client.SendMoneyTrade(250, false);
    client.SendMoneyTrade(3, true);
    ASSERT_TRUE(RunUntil([&] { return TradeMoneyTotal(own) == 250 && TradeReglsTotal(own) == 3; }));
    // A new amount replaces the old one: the total becomes 400, not 650.
    client.SendMoneyTrade(400, false);
    ASSERT_TRUE(RunUntil([&] { return TradeMoneyTotal(own) == 400; }));
    client.SendChatMessage(kTradeUnlockCommand, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return TradeStatusFlags(partner) == 0; }));
    // The player's items go into the offer and, with the trade, to Scout 1.
    const auto offer = [&](std::int32_t serverId, std::uint32_t amount) {
        // As in a move within the robot, the source names the robot alone and the item is given by
        // its id.
        const ItemSlot from{id(kHeroRobotServerId), 0, 0};
        const ItemSlot to{id(kOwnTradeContainerServerId), 0, 1};
        client.SendReplaceItem(from, to, id(serverId), amount);
    };
    // Gives 0 when the item does not exist, which is different from being held by the robot or a
    // container.
    const auto holderOf = [&](std::int32_t serverId) {
        const auto* item = dynamic_cast<const Active*>(client.worldManager->GetEntityById(id(serverId)));
        return item != nullptr ? static_cast<std::int32_t>(item->GetSlot().holder) : 0;
    };
    offer(kHeroItems[0].serverId, kHeroItems[0].amount);
    ASSERT_TRUE(RunUntil([&] { return holderOf(kHeroItems[0].serverId) == own; }));

    client.SendChatMessage(kTradeOkCommand, 2, -1, false);
    // The trade is over when both containers are gone. The items are checked after that, as they
    // change hands with the end of the trade.
    ASSERT_TRUE(
        RunUntil([&] { return id(kOwnTradeContainerServerId) == 0 && id(kPartnerTradeContainerServerId) == 0; }));
    EXPECT_EQ(testing_support::MessagesOf("Trade", DialogMessage::Destroy).size(), 1u) << "update 128 closed it";
    // Looked up again instead of using the old pointer, since the entity may have been removed or
    // replaced as the trade ended.
    offered = dynamic_cast<const Active*>(client.worldManager->GetEntityById(id(kPartnerTradeItemServerId)));
    ASSERT_NE(offered, nullptr) << "the weapon is the player's now";
    EXPECT_EQ(offered->GetSlot().holder, static_cast<std::uint32_t>(id(kHeroRobotServerId)));
    EXPECT_EQ(id(kHeroItems[0].serverId), 0) << "the offered stack went to Scout 1";

    // A second trade right after the first shows that the script has put its trade state back.
    client.SendChatMessage(kTradeRequest, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return opened() == 2; }));
    offer(kHeroItems[1].serverId, kHeroItems[1].amount);
    // The stack must be in the offer before the trade is called off, or its return below would
    // prove nothing.
    ASSERT_TRUE(RunUntil([&] { return holderOf(kHeroItems[1].serverId) == id(kOwnTradeContainerServerId); }));
    client.SendChatMessage(kTradeEndCommand, 2, -1, false);
    ASSERT_TRUE(RunUntil([&] { return id(kOwnTradeContainerServerId) == 0; }));
    EXPECT_EQ(testing_support::MessagesOf("Trade", DialogMessage::Destroy).size(), 2u);
    // Held by the robot again, unlike the stack of the first trade, which is gone.
    EXPECT_EQ(holderOf(kHeroItems[1].serverId), id(kHeroRobotServerId)) << "nothing exchanged: the stack is back";
}

} // namespace
} // namespace scripted_world
