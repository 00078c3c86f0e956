// The whole login and game entry against the scripted fake game server,
// with the test playing the login menu.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/game_messages.h"
#include "classes/common/client_services.h"
#include "classes/common/command_buffer.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/platforms/platform.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/loopback_timing.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Join;
using message_bytes::LibcryptoMd5Hex;
using message_bytes::Of;
using message_bytes::Text;
using testing_support::FakeGameServer;

namespace {

// Used twice: SetUp sends it in message 51, and the first test mixes it into the login proof it
// computes itself. Both must use the same text or the proofs differ.
constexpr const char* kChallenge = "challenge-51";
// The scripted ids derive from this one: the second hero of the account is 5002 and the login
// robot 5101. In the expected requests it appears as hex 00001389.
constexpr std::uint32_t kHeroServerId = 5001;
constexpr float kServerVision = 1100.0f;

// A byte-aligned string shorter than 256 bytes, as the wire carries it.
Bytes WireString(const std::string& text) {
    // The length is a 32-bit big-endian number that follows a single zero bit, so it sits one bit
    // to the right, and seven zero bits fill up the last byte before the text. The 12 characters
    // of "challenge-51" give 00 00 00 06 00; the 9 of "machine-1" give 00 00 00 04 80, the odd bit
    // moving into the fifth byte. A text of 256 bytes or more would lose its upper length bits in
    // the cast.
    const auto n = static_cast<std::uint8_t>(text.size());
    return Join(
        {Bytes{0, 0, 0, static_cast<std::uint8_t>(n >> 1), static_cast<std::uint8_t>((n & 1) << 7)}, Text(text)});
}

// What the interface tells the player: the reasons of its disconnect
// notices and the codes of the hero answers it shows.
struct Recorded {
    // Filled by the desktop notice handler that SetUp installs, one entry per notice, so a test
    // can check both the text and that there was just one.
    std::vector<std::string> reasons;
    std::vector<std::int32_t> loginAnswers;
};

// Remembers the ids of consumed messages in order.
class ConsumedIds : public Observer {
public:
    explicit ConsumedIds(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord) override {
        // Other events from the same subject are ignored; for event 41 the first word carries the
        // message id. The order of `ids` is therefore the order of consumption, which may differ
        // from the order of arrival.
        if (event == 41) {
            ids.push_back(static_cast<std::int32_t>(object));
        }
    }
    std::vector<std::int32_t> ids;
};

// Builds the account answer by hand. Each hero is preceded by a set bit and a clear bit ends the
// list, so the writes must keep exactly this order: the reader has no count to recover with.
FakeGameServer::Message ConnectionInfoWithHeroes() {
    NetBitStream stream;
    stream.WriteUInt8(MsgConnectionInfo);
    stream.WriteUInt8(login_result::kHeroExist); // the account has heroes
    stream.WriteUInt8(4);
    stream.WriteUInt16(10);
    stream.WriteBit(true);
    stream.WriteString("welcome");
    for (std::uint8_t kind : {0, 1, 2}) {
        stream.WriteBit(true);
        stream.WriteUInt8(kind);
        // Only kinds 0 and 1 carry a server id: "Hero0" gets 5001 and "Hero1" gets 5002, while
        // "Hero2" goes without one. The list thus covers both shapes of an entry.
        if (kind <= 1) {
            stream.WriteUInt32(kHeroServerId + kind);
        }
        stream.WriteString("Hero" + std::to_string(kind));
        stream.WriteString("");
    }
    // Ends the hero list; without it the reader would take whatever bits follow as another entry.
    stream.WriteBit(false);
    return Of(stream);
}

FakeGameServer::Message LoginAnswer() {
    return client_testing::HeroAccepted(kHeroServerId, {900, 901});
}

// The second rule value, 150, is the one the first test finds again as `attachRadius`; the other
// leading values are zero.
FakeGameServer::Message GameEntered() {
    return client_testing::GameEntered(kHeroServerId, {0, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kServerVision);
}

class ClientConversationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entity services are process-wide, so they are cleared before the test and again in
        // TearDown, to keep one test's services from reaching the next.
        SetEntityServices({});
        client.worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client.worldManager, temp.path()));
        // The server must be started before its port is asked for, as the client's address is made
        // from that port.
        ASSERT_TRUE(server.Start());
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        InterfaceServices services;
        // These callbacks store what the player would be shown into the fixture's lists. They
        // capture `this`, so they are good only while the fixture lives.
        services.loginAnswerShowText = [this](std::int32_t result, const std::string&) {
            recorded.loginAnswers.push_back(result);
        };
        services.loginConsolePrintNoConnect = [this](const std::string& key) { loginPrints.push_back(key); };
        services.setWindowTitle = [this](const std::string& title) { titles.push_back(title); };
        client.GetInterface().SetServices(std::move(services));
        testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("dialogs"),
                                                 {"Login", "Game", "Disconnect"});
        // Saved before it is replaced, because the file utilities are one shared instance and
        // TearDown has to put the old path back. With the temporary folder as writable path, files
        // a test writes through `temp`, such as ".error" and "lines.txt", are where the client
        // looks for them.
        savedWritablePath = engine::FileUtils::getInstance()->getWritablePath();
        engine::FileUtils::getInstance()->setWritablePath(temp.path() + "/");
        previousNotices = SetDesktopNoticeHandler(
            [this](const std::string&, const std::string& text) { recorded.reasons.push_back(text); });
        // A window behind others: notices show.
        NotifyWindow window;
        window.hasView = [] { return true; };
        SetNotifyWindow(window);
        client.SetMachineId("machine-1");
        WorldLoadTasks tasks;
        // The load is not run here but kept, so that PlayLoginToTheGame decides when it happens
        // and runs it on the test's own thread. The completion is bound to its parameter now,
        // since the parameter is handed over only in this call.
        tasks.enqueue = [this](auto, auto task, auto completion, void* parameter) {
            worldTask = std::move(task);
            worldCompletion = [completion, parameter] { completion(parameter); };
        };
        // Makes the world from a generated description instead of a file. The name is the one the
        // client asks for, so the "Sample" of message 48 comes back as the world's own name.
        tasks.loadAsync = [](const std::string& name, World& world) {
            world_fixtures::WorldOptions options;
            options.name = name;
            tinyxml2::XMLDocument document;
            document.Parse(world_fixtures::WorldXml(options).c_str());
            world.ReadDescription(document, name);
        };
        client.worldManager->SetLoadTasks(std::move(tasks));

        // From here on the server's side is a script: hex 33 is message 51, sent on connecting,
        // and each later request triggers its own answer. The chain is 152 to 103 and 50, 150 to
        // 48, and 200 to 100.
        server.OnConnect({Join({Hex("33"), WireString(kChallenge)})});
        // The entity change comes first but waits behind the awaited answer.
        server.OnMessage(MsgRequestLoginPassword,
                         std::vector<FakeGameServer::Message>{Hex("67 00000001"), ConnectionInfoWithHeroes()});
        server.OnMessage(MsgRequestLogin, std::vector<FakeGameServer::Message>{LoginAnswer()});
        server.OnMessage(MsgRequestGameEnter, std::vector<FakeGameServer::Message>{GameEntered()});
    }
    void TearDown() override {
        // The installed handler captures this fixture, so the previous one goes back before the
        // fixture is destroyed. Doing it first also keeps the clean-up below from adding to
        // `recorded`.
        SetDesktopNoticeHandler(previousNotices);
        SetNotifyWindow({});
        client.dialogSystem->CloseAllDialogs();
        testing_support::RestoreSearchPaths();
        engine::FileUtils::getInstance()->setWritablePath(savedWritablePath);
        // The client leaves while the server is still running; only then is the server stopped.
        client.Disconnect();
        server.Stop();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    // Runs frames until `done` holds, within the limit.
    bool RunUntil(const std::function<bool()>& done) {
        // Returns the last value of `done`, so false means that the limit passed first. Callers
        // wrap it in ASSERT_TRUE to stop at the step that hung.
        return client_testing::RunClientUntil(client, done, kPollSlice, kFrameSeconds, kConversationWaitLimit);
    }
    bool RunUntilState(std::int32_t state) {
        return RunUntil([&] { return client.GetConnectionState() == state; });
    }

    // The account answer (message 50) as the login screen keeps it.
    const LoginResponse& AccountAnswer() { return client.dialogSystem->GetLoginMenuData().data.lastAnswer; }

    // Connects from a second thread, as the login menu does, and logs in up
    // to the game.
    void PlayLoginToTheGame(bool expectEntry = true) {
        // Written by the login thread and read here after the join.
        std::atomic<bool> connected{false};
        std::thread login([&] { connected = client.Connect(); });
        // Frames have to run on this thread while the other one connects. The result is only
        // stored at this point: an ASSERT before the join would return with the thread still
        // joinable, and destroying such a std::thread ends the program.
        const bool accepted = RunUntilState(Client::kConnectionAccepted);
        login.join();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(accepted);
        // Being accepted by the server is not enough to log in. The challenge arrives in a message
        // of its own, and the password request needs it for its proof.
        ASSERT_TRUE(RunUntil([&] { return !client.GetLoginReadyText().empty(); }));

        client.loginRecord.loginName = "player";
        client.SetPasswordHash("secret-password");
        client.SendLoginPassword(client.loginRecord);
        ASSERT_TRUE(RunUntil([&] { return !AccountAnswer().heroes.empty(); }));
        ASSERT_EQ(AccountAnswer().heroes.size(), 3u);

        // The first hero has the id 5001, the one the scripted answer accepts and the first test
        // looks for in the request.
        client.SendRequestLogin(AccountAnswer().heroes[0]);
        ASSERT_TRUE(RunUntilState(Client::kLoggedIn));
        // By the time the client is logged in it must have queued the world's load. The task and
        // then its completion are run by hand, in that order, and only after both is there a
        // current world to fill.
        ASSERT_TRUE(worldTask != nullptr);
        worldTask();
        worldCompletion();
        World* world = client.worldManager->GetCurrentWorld();
        ASSERT_NE(world, nullptr);
        // Reads `worldOptions` at this moment, so a test that wants a different population must
        // change them before it calls this helper.
        population = testing_support::PopulateGameWorld(*client.worldManager, *world, worldOptions);
        ASSERT_NE(population.hero, nullptr);
        population.hero->SetName("Pilot");

        // Sent only once the world, the hero and its name are in place, because entering the game
        // looks up the player's entities and makes the window title from their names.
        client.SendGameEnter();
        if (expectEntry) {
            ASSERT_TRUE(RunUntilState(Client::kInGame));
        } else {
            // A refused entry never reaches kInGame, so waiting for that state would only use up
            // the limit. The first disconnect notice marks the end instead.
            ASSERT_TRUE(RunUntil([&] { return !recorded.reasons.empty(); }));
        }
    }

    testing_support::TempDir temp;
    // What the server received with this id, in order.
    std::vector<FakeGameServer::Message> ReceivedWithId(std::uint8_t id) const {
        // The first byte of a message is its id; empty messages are skipped so that this byte can
        // be read. The result holds copies, made anew on each call, so it is a snapshot that does
        // not grow as more arrives.
        std::vector<FakeGameServer::Message> found;
        for (const FakeGameServer::Message& message : server.Received()) {
            if (!message.empty() && message[0] == id) {
                found.push_back(message);
            }
        }
        return found;
    }

    FakeGameServer server;
    Client client;
    testing_support::GameWorldOptions worldOptions;
    testing_support::GameWorldPopulation population;
    Recorded recorded;
    DesktopNoticeHandler previousNotices;
    std::vector<std::string> loginPrints;
    std::vector<std::string> titles;
    std::string savedWritablePath;
    // Must stay declared after `client`: members are built in order of declaration, and the
    // observer registers with the client in its constructor. It is also destroyed before the
    // client.
    ConsumedIds consumed{&client};
    // Both are set when the client queues a world load and stay empty until then, which is what
    // PlayLoginToTheGame checks before it calls them.
    std::function<void()> worldTask;
    std::function<void()> worldCompletion;
};

TEST_F(ClientConversationTest, LogsInEntersTheGameAndEndsWithTheServersReason) {
    PlayLoginToTheGame();
    // A failed ASSERT inside the helper returns from the helper alone, not from the test, so each
    // test asks here before it goes on with a half-finished login.
    if (HasFatalFailure()) {
        return;
    }
    // The login request, byte for byte, with the proof made independently.
    const std::string hash = LibcryptoMd5Hex("secret-password");
    // The proof starts from the constant, the password's MD5 in hex and the machine id. Their
    // characters are sorted, so the order of joining does not matter; the sorted text is hashed,
    // the challenge is appended to that hex, and the whole is hashed again. The hashes come from
    // libcrypto, so a mistake in the client's own MD5 would show.
    std::string joined = client.GetLoginProofConstant() + hash + "machine-1";
    std::sort(joined.begin(), joined.end());
    const std::string proof = LibcryptoMd5Hex(LibcryptoMd5Hex(joined) + kChallenge);
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    const auto osLevel = static_cast<std::uint8_t>(platform != nullptr ? platform->getOSVersion() : 0);
    const std::optional<FakeGameServer::Message> login = server.WaitForMessage(MsgRequestLoginPassword);
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(*login, Join({Hex("98 04 0000 000a"), WireString("player"), WireString(proof), WireString("machine-1"),
                            Bytes{3, osLevel}, WireString(GetLanguageCode())}));

    // 103 arrived before 50 but was held back until the awaited answer.
    const auto at = [&](std::int32_t id) {
        return std::find(consumed.ids.begin(), consumed.ids.end(), id) - consumed.ids.begin();
    };
    EXPECT_LT(at(MsgConnectionInfo), at(MsgEntityChanged));
    // Proves that 103 was consumed at all. A missing id would yield the list's size, and the
    // comparison before this one could then pass without it; together the two also prove that 50
    // was found.
    EXPECT_LT(at(MsgEntityChanged), static_cast<long>(consumed.ids.size()));

    const LoginResponse& response = AccountAnswer();
    EXPECT_EQ(response.result, login_result::kHeroExist);
    EXPECT_EQ(response.text, "welcome");
    EXPECT_EQ(response.heroes[1].heroId, kHeroServerId + 1);
    EXPECT_EQ(response.heroes[2].name, "Hero2");
    // Hex 96 is the request's id, 150, and 1389 is 5001, the id of the chosen hero.
    EXPECT_EQ(server.WaitForMessage(MsgRequestLogin), Hex("96 00 00001389"));
    EXPECT_EQ(recorded.loginAnswers, std::vector<std::int32_t>{13});

    EXPECT_EQ(client.player.worldName, "Sample");
    EXPECT_EQ(client.player.worldId, 7u);
    // The robot's id is the hero's plus 100, here 5101.
    EXPECT_EQ(client.player.loginRobotServerId, kHeroServerId + 100);
    EXPECT_FLOAT_EQ(client.player.startX, -300.0f);
    EXPECT_EQ(client.player.preloadPrototypes, (std::vector<std::uint32_t>{900, 901}));
    World* world = client.worldManager->GetCurrentWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->worldId, 7);
    EXPECT_EQ(world->worldName, "Sample");
    EXPECT_EQ(client.worldManager->worlds.front().name, "Sample");

    EXPECT_EQ(server.WaitForMessage(MsgRequestGameEnter), Hex("c8"));
    // The client does not take the server's range as it stands but adds its own margin to the
    // 1100.
    EXPECT_FLOAT_EQ(client.GetVisionRange(), kServerVision + Client::kVisionRangeMargin);
    EXPECT_EQ(client.worldManager->rules.expMultiplier, 3);
    EXPECT_EQ(client.worldManager->rules.attachRadius, 150);
    EXPECT_EQ(client.player.heroServerId, static_cast<std::int32_t>(kHeroServerId));

    // Reason 4 has a text of its own; compare the test with reason 9, which has none and falls
    // back to the lost connection.
    server.Disconnect(4);
    ASSERT_TRUE(RunUntilState(Client::kNotConnected));
    EXPECT_EQ(recorded.reasons, std::vector<std::string>{"DISCONNECT_REASON_EXIT_GAME"});
}

TEST_F(ClientConversationTest, AKilledServerEndsTheGameAsALostConnection) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    // The client's usual time-out is long; the loss is the same after any.
    client.GetPeer()->SetTimeoutTime(500, net::kUnassignedSystemAddress);
    // Unlike Disconnect, this gives the client no reason code to show, so it must come to the lost
    // connection by itself.
    server.Kill();
    ASSERT_TRUE(RunUntilState(Client::kNotConnected));
    EXPECT_EQ(recorded.reasons, std::vector<std::string>{"DISCONNECT_REASON_LOST_CONNECTION"});
}

TEST_F(ClientConversationTest, ReachesTheGameUnderTenPercentDatagramLoss) {
    // Every tenth datagram the client gets is lost, starting with the third,
    // so that the handshake already loses one.
    std::atomic<int> datagrams{0};
    std::atomic<int> dropped{0};
    // The hook needs a peer to sit on, and the client has one only after a first Connect. The
    // helper below then connects again in its usual way.
    std::thread connectFirst([&] { client.Connect(); });
    connectFirst.join();
    ASSERT_NE(client.GetPeer(), nullptr);
    client.GetPeer()->SetDatagramHook([&](net::Datagram&) {
        // The count starts when the hook is set: datagrams 3, 13, 23 and so on are dropped, one in
        // ten. The counter is raised for dropped ones too, so the pattern never stalls on a
        // repeated datagram.
        if (++datagrams % 10 != 3) {
            return net::DatagramVerdict::Deliver;
        }
        ++dropped;
        return net::DatagramVerdict::Drop;
    });
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(client.GetConnectionState(), Client::kInGame);
    // Guards against an empty pass: without a drop the test would have shown nothing about loss.
    EXPECT_GE(dropped.load(), 1);
}

// ----- the interface's part of the conversation

TEST_F(ClientConversationTest, EnteringTheGameOpensTheHudAloneAndTitlesTheWindow) {
    // Opened beforehand so that the check below can see it being closed; had it never been open,
    // that check would pass for nothing.
    client.dialogSystem->OpenDialog("Login");
    // Lies in the temporary folder, which is the client's writable path. Entering the game is
    // expected to delete it.
    const std::string errorMarker = temp.write(".error", "crashed last time");
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    Interface& ui = client.GetInterface();
    EXPECT_EQ(ui.IsInGame(), Interface::kInGame);
    EXPECT_EQ(ui.GetPlayerEntity(), population.hero);
    EXPECT_EQ(ui.GetPlayerRobot(), population.robot);
    EXPECT_FALSE(client.dialogSystem->IsDialogOpen("Login"));
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("Game"));
    // One Create message shows that the dialog was opened once, which IsDialogOpen alone could not
    // tell.
    EXPECT_EQ(testing_support::MessagesOf("Game", DialogMessage::Create).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(errorMarker));
    // The hero's name, then the robot's line under it (its prototype's name).
    EXPECT_EQ(titles, std::vector<std::string>{"Pilot sample_robot"});
    EXPECT_TRUE(recorded.reasons.empty());
    // The eye stands behind the robot at the camera distance, and at least
    // 100 above the ground.
    const engine::Vec3 robot = population.robot->GetPosition();
    const engine::Vec3 back = ui.camera.eye;
    // The length of the view direction's horizontal part. With a forward vector of (0.6, 0, -0.8)
    // it is 0.6, so the eye should be 0.6 camera distances from the robot as seen from above.
    // Height is left out of this check because the limit above the ground may raise the eye.
    const float level = std::hypot(ui.camera.forward.x, ui.camera.forward.y);
    EXPECT_NEAR(std::hypot(back.x - robot.x, back.y - robot.y), GetCameraDistance() * level, 0.5f);
    const float ground = client.worldManager->GetCurrentWorld()->GetTerrainHeight(back.x, back.y);
    EXPECT_GE(back.z, ground + 100.0f);
}

TEST_F(ClientConversationTest, AnEntryWithoutTheRobotDisconnectsInsteadOfEndingTheProgram) {
    // Has to be set before the login, which fills the world from these options.
    worldOptions.withRobot = false;
    PlayLoginToTheGame(false);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(client.GetConnectionState(), Client::kNotConnected);
    // The connection is taken down completely: the peer is gone and the hero's id is back to 0, so
    // nothing of the failed entry is left for a later login.
    EXPECT_EQ(client.GetPeer(), nullptr);
    EXPECT_EQ(client.GetInterface().IsInGame(), Interface::kNotInGame);
    EXPECT_EQ(client.player.heroServerId, 0);
    EXPECT_EQ(recorded.reasons, std::vector<std::string>{"DISCONNECT_REASON_MODIFIED_PACKETS"});
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("Disconnect"));
    EXPECT_FALSE(client.dialogSystem->IsDialogOpen("Game"));
    EXPECT_TRUE(titles.empty());
}

TEST_F(ClientConversationTest, AnUnknownDisconnectReasonReadsAsALostConnection) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    server.Disconnect(9);
    ASSERT_TRUE(RunUntilState(Client::kNotConnected));
    EXPECT_EQ(recorded.reasons, std::vector<std::string>{"DISCONNECT_REASON_LOST_CONNECTION"});
    // The login screen is not open here, so the reason goes to the "Disconnect" dialog and nothing
    // is printed on the login console. The failed attempt in the next test takes the opposite way.
    const auto opened = testing_support::MessagesOf("Disconnect", DialogMessage::Create);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, "DISCONNECT_REASON_LOST_CONNECTION");
    EXPECT_TRUE(loginPrints.empty());
}

TEST_F(ClientConversationTest, AFailedAttemptWithTheLoginOpenPrintsOnTheLoginScreenOnly) {
    FakeGameServer::Options options;
    // The client's connection password does not match this one, so the server turns it away before
    // any login message is exchanged.
    options.password = "another-key";
    FakeGameServer refusing(options);
    ASSERT_TRUE(refusing.Start());
    client.SetServerAddress("127.0.0.1:" + std::to_string(refusing.Port()));
    client.dialogSystem->OpenDialog("Login");
    // The result of Connect is not looked at: the refusal is reported through frames, and the loop
    // after the join waits for it to be printed.
    std::thread login([&] { client.Connect(); });
    login.join();
    ASSERT_TRUE(RunUntil([&] { return !loginPrints.empty(); }));
    EXPECT_EQ(loginPrints, std::vector<std::string>{"DISCONNECT_REASON_CONNECT_FAILED"});
    EXPECT_TRUE(recorded.reasons.empty());
    EXPECT_FALSE(client.dialogSystem->IsDialogOpen("Disconnect"));
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("Login"));
    refusing.Stop();
}

// What the chat commands send: "/exec" the lines of the player's file (its
// comment left out), an unknown slash line through "chat_cmd" as chat, and
// "send_stats" the system report as one line.
TEST_F(ClientConversationTest, ChatCommandsSendTheirLinesAndTheReportToTheServer) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    const auto holds = [](const FakeGameServer::Message& message, const std::string& text) {
        return std::string(message.begin(), message.end()).find(text) != std::string::npos;
    };
    // Covers three kinds of line: a comment, one that ends in CR LF and a last one with no line
    // end. Two chat messages must result, neither the comment nor the CR among them.
    temp.write("lines.txt", "// not sent\nfirst line\r\nsecond line");
    EXPECT_TRUE(client.commandManager.ProcessCommand(client.gameInterface.GetHolder(), "/exec lines.txt"));
    ASSERT_TRUE(RunUntil([&] { return ReceivedWithId(203).size() == 2; }));
    EXPECT_TRUE(holds(ReceivedWithId(203)[0], "first line"));
    EXPECT_FALSE(holds(ReceivedWithId(203)[0], "\r"));
    EXPECT_TRUE(holds(ReceivedWithId(203)[1], "second line"));

    client.RegisterConsoleCommands();
    client.startState.store(Client::kInitialized);
    // Two commands in one text, split at the semicolon. The unknown "/nosuch" line is the third
    // chat message the server gets, after the two from the file.
    cmd_ExecuteText("chat_cmd /nosuch 1;chat_cmd /calc 1 + 1");
    ASSERT_TRUE(RunUntil([&] { return ReceivedWithId(203).size() == 3; }));
    EXPECT_TRUE(holds(ReceivedWithId(203)[2], "/nosuch 1"));

    cmd_ExecuteText("send_stats");
    ASSERT_TRUE(RunUntil([&] { return ReceivedWithId(245).size() == 1; }));
    // Copied out, because the vector that ReceivedWithId returns is gone at the end of this
    // statement.
    const FakeGameServer::Message report = ReceivedWithId(245)[0];
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[1], 0);
    EXPECT_TRUE(holds(report, "4.0.10 OS "));
    // Looks for a backslash followed by the letter n, two characters. The report marks its line
    // breaks this way and holds no real one, which the next check confirms.
    EXPECT_TRUE(holds(report, "\\nFPS: "));
    EXPECT_FALSE(holds(report, "\n"));

    // Once the statistics have been taken (every 10 s of the process's
    // clock; here at once), their lines follow the object counts, the draw
    // time's share before its total.
    client.UpdateStatistics();
    cmd_ExecuteText("send_stats");
    ASSERT_TRUE(RunUntil([&] { return ReceivedWithId(245).size() == 2; }));
    const FakeGameServer::Message withLines = ReceivedWithId(245)[1];
    const std::string text(withLines.begin(), withLines.end());
    std::size_t previous = text.find("\\nActive: ");
    ASSERT_NE(previous, std::string::npos);
    // Each label must be found behind the one before it, so the loop checks the order as well as
    // the presence. The colon keeps "R:" from matching "R2:" or "RP:".
    for (const char* line : {"\\nR_FPS: ", "\\nR2:", "\\nR:", "\\nRP:", "\\nRP2:", "\\nD1:", "\\nCI:"}) {
        SCOPED_TRACE(line);
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, previous);
        previous = at;
    }
    EXPECT_FALSE(holds(withLines, "\n"));
}

TEST_F(ClientConversationTest, AWeaponUseWaitsForTheServersAnswerBeforeTheNext) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    Interface& ui = client.GetInterface();
    // With no reload left on either weapon, the missing answer is the only thing that can hold
    // back the second shot.
    static_cast<Item*>(population.weapon1)->SetCooldown(0);
    static_cast<Item*>(population.weapon2)->SetCooldown(0);
    ui.SelectObject(population.otherRobot->GetId());
    ui.markerHostile = true;
    ui.weaponToFire = 1;
    ASSERT_TRUE(RunUntil([&] { return ui.sentFlag; }));
    // The target's server id (6001), then the bit of slot 8.
    EXPECT_EQ(server.WaitForMessage(202), Hex("ca 00001771 80"));
    // Until the server answers, nothing more is fired.
    ui.weaponToFire = 2;
    for (int frame = 0; frame < 10; ++frame) {
        client.Update(kFrameSeconds);
    }
    // The request is kept, not dropped: it is still 2 after ten frames, and goes out without
    // another key press once message 123 (hex 7b) has ended the wait.
    EXPECT_EQ(ui.weaponToFire, 2);
    ASSERT_TRUE(server.Send(Hex("7b")));
    ASSERT_TRUE(RunUntil([&] { return ui.weaponToFire == 0; }));
    const auto uses = [&] { return ReceivedWithId(202); };
    ASSERT_TRUE(RunUntil([&] { return uses().size() == 2; }));
    EXPECT_EQ(uses()[1], Hex("ca 00001771 00"));
}

// The server names the player's weapons by their slot, 0 and 1: its
// confirmation ends the wait for an answer and starts the reload, its reload
// notice ends the reload, and the same weapon fires again.
TEST_F(ClientConversationTest, AWeaponNamedByItsSlotFiresAgainAfterTheServersConfirmationAndReload) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    // A reload far longer than the test, so that only the server ends it.
    constexpr std::uint16_t kLongReloadSteps = 60000;
    Interface& ui = client.GetInterface();
    ui.SelectObject(population.otherRobot->GetId());
    ui.markerHostile = true;
    const auto uses = [&] { return ReceivedWithId(202); };
    const struct {
        std::int32_t weaponToFire;
        Entity* weapon;
        Bytes confirm;
        Bytes reloaded;
        Bytes use; // the target's server id (6001), then the bit of slot 8
    } cases[] = {
        {1, population.weapon1, Hex("7a 00000000"), Hex("76 00000000"), Hex("ca 00001771 80")},
        {2, population.weapon2, Hex("7a 00000001"), Hex("76 00000001"), Hex("ca 00001771 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weaponToFire);
        auto& weapon = static_cast<Item&>(*c.weapon);
        weapon.SetCooldown(0);
        // Each case fires twice, so this is 0 for the first weapon and 2 for the second. Counting
        // from here lets both cases share the same checks.
        const std::size_t before = uses().size();
        ui.weaponToFire = c.weaponToFire;
        ASSERT_TRUE(RunUntil([&] { return uses().size() == before + 1; }));
        EXPECT_EQ(uses().back(), c.use);
        ASSERT_TRUE(ui.sentFlag);

        ASSERT_TRUE(server.Send(c.confirm));
        ASSERT_TRUE(RunUntil([&] { return !ui.sentFlag; }));
        // The confirmation must have started the reload by itself, as the cooldown was set to 0
        // above.
        EXPECT_GT(weapon.GetCooldown(), 0);

        // While the weapon reloads it does not fire.
        weapon.SetCooldown(kLongReloadSteps);
        ui.weaponToFire = c.weaponToFire;
        for (int frame = 0; frame < 10; ++frame) {
            client.Update(kFrameSeconds);
        }
        EXPECT_EQ(uses().size(), before + 1);

        ASSERT_TRUE(server.Send(c.reloaded));
        ASSERT_TRUE(RunUntil([&] { return weapon.GetCooldown() == 0; }));
        // Asked for again, so that the second shot does not depend on what became of the request
        // made during the reload.
        ui.weaponToFire = c.weaponToFire;
        ASSERT_TRUE(RunUntil([&] { return uses().size() == before + 2; }));
        EXPECT_EQ(uses().back(), c.use);
        // The answer to this shot, so that the next case starts unlocked.
        ASSERT_TRUE(server.Send(Hex("7b")));
        ASSERT_TRUE(RunUntil([&] { return !ui.sentFlag; }));
    }
}

TEST_F(ClientConversationTest, HoldingTheAutoAimKeyPastHalfASecondTogglesAutoAimOnce) {
    PlayLoginToTheGame();
    if (HasFatalFailure()) {
        return;
    }
    Interface& ui = client.GetInterface();
    std::int32_t inputMs = 100000;
    // Replaces the client's clock with a number the test moves, so that a hold lasts exactly as
    // long as asked, whatever the real speed of the frames.
    client.SetClientClock([&] { return inputMs; });
    const std::int32_t key = client.GetOptions().keyCodes[kKeyAutoAim];
    // The binding's default is A, which walks in the default "WASD" scheme;
    // with the arrows walking, A is free for it.
    client.GetOptions().controlScheme = ClientOptions::kControlArrows;
    const auto press = [&](std::int32_t heldMs) {
        // A press is both a key state and an event, and the client gets both. Time moves while the
        // key is down, and one frame runs before the release so that the client can see how long
        // it was held; the frame after it handles the release.
        client.dialogSystem->SetKeyDown(key, true);
        ui.OnKeyDown(DialogMessage::KeyDown, key);
        inputMs += heldMs;
        client.Update(kFrameSeconds);
        client.dialogSystem->SetKeyDown(key, false);
        ui.OnKeyDown(DialogMessage::KeyUp, key);
        client.Update(kFrameSeconds);
    };
    const auto countOf = [&](std::uint8_t id) {
        // Kept in a variable so that both iterators belong to the same list.
        const std::vector<FakeGameServer::Message> received = server.Received();
        return std::count_if(received.begin(), received.end(),
                             [id](const FakeGameServer::Message& m) { return !m.empty() && m[0] == id; });
    };
    // Released at 500 ms: nothing. A change-weapon request marks the point
    // by which anything sent before it has arrived.
    press(500);
    client.SendChangeWeapon34();
    ASSERT_TRUE(server.WaitForMessage(198).has_value());
    // The limit is strict: exactly 500 ms is still a short press, and 501 ms below is the first
    // value that counts as a hold.
    EXPECT_EQ(countOf(197), 0);
    // Held 501 ms: one request to switch auto-aim on (kind 3, value 1).
    press(501);
    EXPECT_EQ(server.WaitForMessage(197), Hex("c5 03 01"));
    client.SendChangeWeapon56();
    ASSERT_TRUE(server.WaitForMessage(199).has_value());
    // Still one request after the release and its frame, so neither letting go of the key nor the
    // frames after it send a second.
    EXPECT_EQ(countOf(197), 1);
}

} // namespace
