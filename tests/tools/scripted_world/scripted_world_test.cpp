// The scripted world's script, played to the project's own network client
// on loopback: the sample login, the hero list, the hero's acceptance, the
// game entry with the player's robot and the walkers, the walkers' steps
// round their loop, chat lines and walk answers; and the refused logins.

#include "tools/scripted_world/scripted_world.h"

#include "classes/client/client.h"
#include "classes/client/client_seams.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/game_messages.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "engine/platform/file_utils.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace scripted_world;
using testing_support::FakeGameServer;

constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr auto kPollSlice = std::chrono::milliseconds(20);
constexpr float kFrameSeconds = 0.02f;

class RecordingSeams : public ClientSeams {
public:
    void AddChatMessage(const ChatMessage& message) override { chat.push_back(message); }

    std::vector<ChatMessage> chat;
};

engine::Vec3 CentreOf(Cell cell) {
    return {CellCentreX(cell), CellCentreY(cell), 0.0f};
}

class ScriptedWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEntityServices({});
        client.worldManager->Init();
        std::vector<entity_fixtures::PrototypeSpec> prototypes = entity_fixtures::SamplePrototypes();
        for (const entity_fixtures::PrototypeSpec& robot : entity_fixtures::SampleRobotPrototypes()) {
            prototypes.push_back(robot);
        }
        const std::string table = temp.file("EntityPrototypes.bin");
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(table, entity_fixtures::PrototypeTableFile(prototypes, true)));
        ASSERT_TRUE(client.worldManager->LoadPrototypes(table).Ok());
        layerFile = temp.file("Layer.kq");
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(layerFile, world_fixtures::LayerFile({})));
        UseSampleWorldDescription();
        testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("dialogs"),
                                                 {"Login", "Game", "Disconnect"});
        savedWritablePath = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath(temp.path() + "/");
        client.SetSeams(&seams);
        Login().screen.consolePrint = [this](const std::string& key, const DlgWrk::LoginTextArgs&) {
            consoleKeys.push_back(key);
        };
        client.SetMachineId("machine-7");
        InterfaceServices services;
        services.loginAnswerShowText = [this](std::int32_t result, const std::string&) {
            heroAnswers.push_back(result);
        };
        client.GetInterface().SetServices(std::move(services));
        ASSERT_TRUE(server.Start());
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
    }
    void TearDown() override {
        client.dialogSystem->CloseAllDialogs();
        testing_support::RestoreSearchPaths();
        engine::FileUtils::getInstance()->setWritablePath(savedWritablePath);
        client.Disconnect();
        server.Stop();
        PrototypesManager::Instance().Clear();
        SetEntityServices({});
    }

    // The world loads as the worker would: the sample description and grid.
    void UseSampleWorldDescription() {
        WorldLoadTasks tasks;
        tasks.enqueue = [this](auto, auto task, auto completion, void* parameter) {
            worldTask = std::move(task);
            worldCompletion = [completion, parameter] { completion(parameter); };
        };
        tasks.loadAsync = [this](const std::string& name, World& world) {
            world_fixtures::WorldOptions options;
            options.name = name;
            tinyxml2::XMLDocument document;
            document.Parse(world_fixtures::WorldXml(options).c_str());
            world.ReadDescription(document, name);
            world.passability.Load(layerFile);
        };
        client.worldManager->SetLoadTasks(std::move(tasks));
    }

    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (net::Peer* peer = client.GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            }
            client.Update(kFrameSeconds);
        }
        return done();
    }

    // Connects as the login menu does and sends the login; true once the
    // server's answer (message 50) has arrived.
    bool LogIn(const std::string& name, const std::string& password) {
        std::atomic<bool> connected{false};
        std::thread connect([&] { connected = client.Connect(); });
        const bool accepted = RunUntil([&] { return client.GetConnectionState() == Client::kConnectionAccepted; });
        connect.join();
        if (!connected || !accepted || !RunUntil([&] { return client.GetLoginReadyText() == kChallenge; })) {
            return false;
        }
        client.loginRecord.loginName = name;
        client.SetPasswordHash(password);
        Login().waitingForAnswer = true;
        Login().lastAnswer = {};
        consoleKeys.clear();
        client.SendLoginPassword(client.loginRecord);
        return RunUntil([&] { return !Login().waitingForAnswer; });
    }

    // From the hero list into the game.
    void ChooseTheHeroAndEnter() {
        ASSERT_EQ(Login().lastAnswer.heroes.size(), 1u);
        client.SendRequestLogin(Login().lastAnswer.heroes[0]);
        ASSERT_TRUE(RunUntil([&] { return worldTask != nullptr; }))
            << client.GetConnectionState() << " " << (heroAnswers.empty() ? -1 : heroAnswers[0]);
        worldTask();
        worldCompletion();
        client.SendGameEnter();
        ASSERT_TRUE(RunUntil([&] { return client.GetConnectionState() == Client::kInGame; }));
    }

    // The login screen's state: its last account answer with heroes, whether
    // it waits for an answer.
    DlgWrk::MenuDataLogin::Data& Login() { return client.dialogSystem->GetLoginMenuData().data; }

    Robot* RobotOf(std::int32_t serverId) { return AsRobot(client.worldManager->GetEntityByNetworkId(serverId)); }

    // One step of the script; true once every robot's walk arrived.
    bool StepUntilWalking(std::chrono::steady_clock::time_point now, const std::vector<std::int32_t>& robots) {
        world.Step(now);
        return RunUntil([&] {
            for (std::int32_t serverId : robots) {
                Robot* robot = RobotOf(serverId);
                if (robot == nullptr || robot->GetReflex().Kind() != kReflexMove) {
                    return false;
                }
            }
            return true;
        });
    }

    testing_support::TempDir temp;
    FakeGameServer server;
    // Before the client, which calls its seams until its destructor ends.
    RecordingSeams seams;
    Client client;
    // With the client's built-in proof constant.
    ScriptedWorld world{server, client.GetLoginProofConstant()};
    std::vector<std::int32_t> heroAnswers;
    std::vector<std::string> consoleKeys;
    std::string layerFile;
    std::string savedWritablePath;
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
    for (int i = 0; i < kWalkerCount; ++i) {
        walkers.push_back(kFirstWalkerServerId + i);
        Robot* walker = RobotOf(walkers.back());
        ASSERT_NE(walker, nullptr) << i;
        EXPECT_EQ(walker->GetPrototype()->GetId(), kWalkerPrototype);
        EXPECT_FLOAT_EQ(walker->GetPosition().x, CellCentreX(ScriptedWorld::WalkerCell(i, 0))) << i;
        EXPECT_FLOAT_EQ(walker->GetPosition().y, CellCentreY(ScriptedWorld::WalkerCell(i, 0))) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StepUntilWalking(start, walkers));
    for (int i = 0; i < kWalkerCount; ++i) {
        const engine::Vec3 target = RobotOf(walkers[i])->GetReflex().Vec(Reflex::kTargetX);
        EXPECT_FLOAT_EQ(target.x, CellCentreX(ScriptedWorld::WalkerCell(i, 1))) << i;
        EXPECT_FLOAT_EQ(target.y, CellCentreY(ScriptedWorld::WalkerCell(i, 1))) << i;
    }

    // A walk request sends the player's robot a cell toward the asked cell
    // at the next step.
    const Cell asked{kHeroRobotCell.column + 3, kHeroRobotCell.row - 2};
    ASSERT_NE(client.SendRobotWalkTo(static_cast<std::uint16_t>(asked.column), static_cast<std::uint16_t>(asked.row)),
              0);
    ASSERT_TRUE(server.WaitForMessage(MsgRequestRobotWalk).has_value());
    ASSERT_TRUE(StepUntilWalking(start + kStepInterval, {kHeroRobotServerId}));
    const engine::Vec3 next = playerRobot->GetReflex().Vec(Reflex::kTargetX);
    EXPECT_FLOAT_EQ(next.x, CentreOf({kHeroRobotCell.column + 1, kHeroRobotCell.row - 1}).x);
    EXPECT_FLOAT_EQ(next.y, CentreOf({kHeroRobotCell.column + 1, kHeroRobotCell.row - 1}).y);

    // A walker's chat line once the interval has passed, and the player's
    // line echoed back.
    world.Step(start + kStepInterval + kChatInterval);
    ASSERT_TRUE(RunUntil([&] { return !seams.chat.empty(); }));
    EXPECT_EQ(seams.chat[0].text, "Scout 1: all quiet on the loop.");
    EXPECT_EQ(seams.chat[0].senderId, static_cast<std::int32_t>(RobotOf(kFirstWalkerServerId)->GetId()));
    client.SendChatMessage("hello loop", 3, 0, true);
    ASSERT_TRUE(RunUntil([&] { return seams.chat.size() == 2; }));
    EXPECT_EQ(seams.chat[1].text, "hello loop");
    EXPECT_EQ(seams.chat[1].channel, 3);
}

TEST_F(ScriptedWorldTest, AWrongPasswordOrAnUnknownNameIsRefusedAndGetsNoHero) {
    struct Case {
        const char* name;
        const char* password;
        std::vector<std::string> console; // the login screen's lines for the account answer
    };
    const Case cases[] = {
        // ScriptedWorld::kPasswordWrong
        {kLoginName, "not-demo", {"LGN_RSP_HERO_PWD_WRONG"}},
        // ScriptedWorld::kLoginUnknown: the account answer prints no line for it
        {"someone", kPassword, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LogIn(c.name, c.password)) << c.name;
        EXPECT_EQ(consoleKeys, c.console) << c.name;
        EXPECT_TRUE(Login().lastAnswer.heroes.empty()) << c.name;
        // The hero is not given to a client that did not log in.
        heroAnswers.clear();
        HeroListEntry hero;
        hero.heroId = kHeroServerId;
        client.SendRequestLogin(hero);
        ASSERT_TRUE(RunUntil([&] { return !heroAnswers.empty(); })) << c.name;
        EXPECT_EQ(heroAnswers[0], ScriptedWorld::kWrongHero) << c.name;
        EXPECT_NE(client.GetConnectionState(), Client::kLoggedIn) << c.name;
        client.Disconnect();
        ASSERT_TRUE(server.WaitForClients(0));
    }
}

TEST(ScriptedWorldLoopTest, WalkersStepToANeighbourEveryStepAndComeRoundWithoutMeeting) {
    for (int step = 0; step < kLoopLength; ++step) {
        std::set<std::pair<int, int>> occupied;
        for (int i = 0; i < kWalkerCount; ++i) {
            const Cell here = ScriptedWorld::WalkerCell(i, step);
            const Cell next = ScriptedWorld::WalkerCell(i, step + 1);
            EXPECT_EQ(std::abs(next.column - here.column) + std::abs(next.row - here.row), 1) << i << " " << step;
            const std::uint8_t direction = ScriptedWorld::DirectionOf(here, next);
            EXPECT_EQ(next.column - here.column, direction == 2 ? 1 : direction == 6 ? -1 : 0) << i << " " << step;
            EXPECT_EQ(next.row - here.row, direction == 0 ? 1 : direction == 4 ? -1 : 0) << i << " " << step;
            occupied.insert({here.column, here.row});
        }
        EXPECT_EQ(occupied.size(), static_cast<std::size_t>(kWalkerCount)) << step;
    }
    EXPECT_EQ(ScriptedWorld::WalkerCell(1, kLoopLength), ScriptedWorld::WalkerCell(1, 0));
}

} // namespace
