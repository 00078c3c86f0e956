// The interface's walking, keys and container link in the game, with the
// real client connected to the scripted fake game server on loopback: what
// the player does goes out as the server reads it, and the server's answers
// come back through the client's dispatcher. The game world is built in
// memory (interface_world.h); the test drives the input clock.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/interface/interface_world.h"
#include "tests/classes/client/message_bytes.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using message_bytes::Bytes;
using testing_support::FakeGameServer;

namespace {

// Runs a real Client against a fake server within one process and compares the bytes that arrive
// with those expected. Input enters through Interface calls, frames are run by RunUntil or
// client.Update, and server messages are handled during those frames. Two clocks are at work:
// nowMs, moved by the tests, decides how long a key or button was held, while the waits for the
// network use real time. Checks on sent messages go through a marker request, so that "nothing was
// sent" can be told from "not arrived yet". The container tests add a dialog item that records the
// events it is told.
constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr auto kPollSlice = std::chrono::milliseconds(10);
// Passed to the client as the length of a frame. It does not move nowMs; a test that needs time to
// pass on the input clock adds to it itself.
constexpr float kFrameSeconds = 0.02f;
constexpr std::int32_t kWindowWidth = 800;
constexpr std::int32_t kWindowHeight = 600;
constexpr std::int32_t kHeroServerId = 5001;
constexpr std::int32_t kRobotServerId = 5101;
// The player's robot stands in cell (5, 5); the camera looks at cell
// (10, 11) through the window's centre.
constexpr std::int32_t kRobotColumn = 5;
constexpr std::int32_t kRobotRow = 5;
// Column and row differ, so a message with the two swapped does not pass.
constexpr std::int32_t kTargetColumn = 10;
constexpr std::int32_t kTargetRow = 11;
constexpr std::int32_t kAutoAimKey = 124; // "a", the binding's default

// A request that only marks a place in the stream: everything the client
// sent before it has arrived once it is there.
constexpr std::uint8_t kMarkerRequest = 198;

// Connects a client, puts it in the game and adds the player's robot. Declaration order matters:
// ui and world are made from client, which must come before them, and server is destroyed after
// the client that talks to it.
class InterfaceConversationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        // The port is known once the server has started, so Start comes first.
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        client.SetClientClock([this] { return nowMs; });
        InterfaceServices services;
        services.windowSize = [](std::int32_t& width, std::int32_t& height) {
            width = kWindowWidth;
            height = kWindowHeight;
        };
        // The view has the same size as the window, so the point (400, 300) is the centre of both.
        services.renderViewSize = services.windowSize;
        ui.SetServices(services);

        std::atomic<bool> connected{false};
        // Connect runs on its own thread while this one runs frames, until the client has handled
        // the server's acceptance.
        std::thread login([&] { connected = client.Connect(); });
        const bool accepted = RunUntil([&] { return client.GetConnectionState() == Client::kConnectionAccepted; });
        // The thread is joined before any assertion: a failed ASSERT returns from SetUp, and
        // destroying a thread that is still joinable ends the process.
        login.join();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(server.WaitForClients(1));
        // Set directly, in place of a full login. Container requests depend on it: Detach sends
        // nothing in another state.
        client.connectionState = Client::kInGame;
        robot = &world.AddPlayer(InterfaceWorld::CellCentre(kRobotColumn, kRobotRow), kHeroServerId, kRobotServerId);
    }
    void TearDown() override {
        client.Disconnect();
        server.Stop();
    }

    // Returns false when done has not held within kWaitLimit, so a missing answer fails the test
    // instead of hanging it.
    bool RunUntil(const std::function<bool()>& done) {
        return client_testing::RunClientUntil(client, done, kPollSlice, kFrameSeconds, kWaitLimit);
    }
    // Sends a server message and runs frames until `done` holds.
    bool Answer(const Bytes& message, const std::function<bool()>& done) {
        // If the message cannot be sent, no frames are run and the result is false.
        return server.Send(message) && RunUntil(done);
    }

    // What the server received from the client up to (not with) a marker
    // request sent now: nothing the client sent earlier can still be on
    // its way then.
    std::vector<FakeGameServer::Message> ReceivedSoFar() {
        // Markers from earlier calls stay in the server's list, so the wait is for one more than
        // before and not for the first one. When the time runs out, the list is returned as it
        // stands.
        const std::size_t markersBefore = CountOf(kMarkerRequest);
        // This is the request with the id kMarkerRequest. It follows the client's earlier messages
        // on the same ordered connection.
        client.SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (CountOf(kMarkerRequest) == markersBefore && std::chrono::steady_clock::now() < deadline) {
            server.WaitForMessage(kMarkerRequest, kPollSlice);
        }
        std::vector<FakeGameServer::Message> received;
        for (FakeGameServer::Message& message : server.Received()) {
            if (!message.empty() && message[0] != kMarkerRequest) {
                received.push_back(std::move(message));
            }
        }
        return received;
    }
    // The result covers the whole test so far, not what is new since the last call. Tests with
    // several cases therefore take the size before an action and compare it afterwards.
    std::vector<FakeGameServer::Message> ReceivedWithId(std::uint8_t id) {
        std::vector<FakeGameServer::Message> found;
        for (FakeGameServer::Message& message : ReceivedSoFar()) {
            // The first byte can be read without a check because ReceivedSoFar leaves out empty
            // messages.
            if (message[0] == id) {
                found.push_back(std::move(message));
            }
        }
        return found;
    }
    // Counts what has arrived at this moment, without sending a marker. That makes it fit for
    // conditions that are tested again and again while frames run.
    std::size_t CountOf(std::uint8_t id) const {
        std::size_t count = 0;
        for (const FakeGameServer::Message& message : server.Received()) {
            count += !message.empty() && message[0] == id ? 1 : 0;
        }
        return count;
    }

    // The camera looks from above the robot at the target cell's centre, so
    // the window's centre pixel lies on that cell.
    void AimCameraAt(const engine::Vec3& point) {
        // The eye lies 600 behind the point on the y axis and at height 800, so the view slopes
        // down towards the point.
        ui.camera.eye = engine::Vec3(point.x, point.y - 600.0f, 800.0f);
        ui.camera.LookAt(point);
    }
    // A left click over the world view's centre held `heldMs` on the input
    // clock.
    void ClickCentre(std::int32_t heldMs) {
        // Press and release share one position, and no frame runs between them; what differs is
        // the input clock, which stays advanced by heldMs afterwards.
        DialogInputRecord record;
        record.x = kWindowWidth / 2.0f;
        record.y = kWindowHeight / 2.0f;
        ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftDown), &record);
        nowMs += heldMs;
        ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftUp), &record);
    }
    // Column and row go out as 16 bits each, high byte first. For cell (10, 11) the bytes after
    // the id are 8, 0, 10, 0, 11.
    static Bytes WalkTo(std::uint16_t column, std::uint16_t row) {
        return Bytes{MsgRequestRobotWalk,
                     8,
                     static_cast<std::uint8_t>(column >> 8),
                     static_cast<std::uint8_t>(column),
                     static_cast<std::uint8_t>(row >> 8),
                     static_cast<std::uint8_t>(row)};
    }
    // Uses the same byte order as WalkTo, with a last byte of 1 when the robot is to stop. It
    // serves for confirmations and rejections.
    static Bytes MoveAnswer(std::uint8_t id, std::uint16_t column, std::uint16_t row, bool stop) {
        return Bytes{id,
                     static_cast<std::uint8_t>(column >> 8),
                     static_cast<std::uint8_t>(column),
                     static_cast<std::uint8_t>(row >> 8),
                     static_cast<std::uint8_t>(row),
                     static_cast<std::uint8_t>(stop ? 1 : 0)};
    }

    // Milliseconds of the input clock. The client reads them through the lambda set in SetUp, and
    // they change where a test or ClickCentre adds to them.
    std::int32_t nowMs = 100000;
    FakeGameServer server;
    Client client;
    Interface& ui = client.GetInterface();
    InterfaceWorld world{client};
    Robot* robot = nullptr;
};

// ----- walking by click -----

TEST_F(InterfaceConversationTest, AGroundClickWalksOnlyWhenShorterThan300Ms) {
    // The bound itself is excluded: 299 ms still walks and 300 ms does not.
    const struct {
        const char* name;
        std::int32_t heldMs;
        std::optional<Bytes> sent;
    } cases[] = {
        {"250 ms", 250, WalkTo(kTargetColumn, kTargetRow)},
        {"299 ms", 299, WalkTo(kTargetColumn, kTargetRow)},
        {"300 ms", 300, std::nullopt},
    };
    // With type 1 a click sends the walk request at once. With type 0 it lays a route, as the next
    // tests show.
    ui.moveType = 1;
    for (const auto& c : cases) {
        // Clears what the walk of the case before left behind, so each case starts with no request
        // pending and no target.
        ui.moveRequestPending = 0;
        ui.moveTarget = engine::Vec3(-1.0f, -1.0f, -1.0f);
        const std::size_t walksBefore = ReceivedWithId(MsgRequestRobotWalk).size();
        AimCameraAt(InterfaceWorld::CellCentre(kTargetColumn, kTargetRow));
        ClickCentre(c.heldMs);
        const auto walks = ReceivedWithId(MsgRequestRobotWalk);
        ASSERT_EQ(walks.size(), walksBefore + (c.sent ? 1 : 0)) << c.name;
        if (c.sent) {
            EXPECT_EQ(walks.back(), *c.sent) << c.name;
            EXPECT_NE(ui.moveRequestPending, 0) << c.name;
        }
    }
}

TEST_F(InterfaceConversationTest, InThePrecisionTypeAClickLaysRouteMarkersAndSendsNothing) {
    ui.moveType = 0;
    AimCameraAt(InterfaceWorld::CellCentre(kTargetColumn, kTargetRow));
    ClickCentre(250);

    // No frame has run since the click. The requests for a route are sent from the frames, one
    // step at a time, as the next test shows.
    EXPECT_TRUE(ReceivedWithId(MsgRequestRobotWalk).empty());
    EXPECT_EQ(ui.routeState, 1);
    ASSERT_FALSE(ui.routeObjects.empty());
    // One marker object stands for each cell of the route.
    EXPECT_EQ(ui.routeObjects.size(), ui.routeCells.size());
    for (const auto& marker : ui.routeObjects) {
        EXPECT_EQ(marker->GetPrototype()->GetId(), Interface::kRouteMarkerPrototype);
    }
    const engine::Vec3 target = InterfaceWorld::CellCentre(kTargetColumn, kTargetRow);
    EXPECT_FLOAT_EQ(ui.moveTarget.x, target.x);
    EXPECT_FLOAT_EQ(ui.moveTarget.y, target.y);
}

TEST_F(InterfaceConversationTest, APreciseRouteWaitsWhileTheRobotRunsASpecialAction) {
    ui.moveType = 0;
    AimCameraAt(InterfaceWorld::CellCentre(kTargetColumn, kTargetRow));
    ClickCentre(250);
    ASSERT_EQ(ui.routeState, 1);
    ASSERT_FALSE(ui.routeCells.empty());
    const auto runFrames = [this](int count) {
        int frames = 0;
        // The condition becomes true at check number count + 1, so runFrames(5) ends at the sixth
        // check.
        RunUntil([&] { return frames++ == count; });
    };

    // The route is already laid when the action begins, so this tests that its steps are held
    // back, not that a click is refused.
    robot->SetHeadState(kHeadExtraction, 600000);
    runFrames(5);
    EXPECT_TRUE(ReceivedWithId(MsgRequestRobotWalk).empty()) << "no step while extracting";
    EXPECT_EQ(ui.moveRequestPending, 0);

    robot->SetHeadState(kHeadNone, 0);
    runFrames(1);
    // The route was kept during the action. One frame sends its first step, and the request then
    // stays pending until the server answers.
    EXPECT_EQ(ReceivedWithId(MsgRequestRobotWalk).size(), 1u) << "the route goes on once the action ends";
    EXPECT_NE(ui.moveRequestPending, 0);
}

TEST_F(InterfaceConversationTest, AClickOnTheRobotsOwnCellStopsIt) {
    ui.moveType = 1;
    AimCameraAt(InterfaceWorld::CellCentre(kRobotColumn, kRobotRow));
    ClickCentre(250);

    const auto walks = ReceivedWithId(MsgRequestRobotWalk);
    ASSERT_EQ(walks.size(), 1u);
    // The request to stop is a walk request with column and row 0.
    EXPECT_EQ(walks[0], WalkTo(0, 0));
}

TEST_F(InterfaceConversationTest, TheServersConfirmationEndsThePendingWalkAndItsRejectionToo) {
    ui.moveType = 1;
    AimCameraAt(InterfaceWorld::CellCentre(kTargetColumn, kTargetRow));
    ClickCentre(250);
    ASSERT_NE(ui.moveRequestPending, 0);

    // The confirmation repeats the cell that was asked for, and the target stays at that cell's
    // centre.
    ASSERT_TRUE(Answer(MoveAnswer(MsgMoveConfirmed, kTargetColumn, kTargetRow, false),
                       [&] { return ui.moveRequestPending == 0; }));
    const engine::Vec3 target = InterfaceWorld::CellCentre(kTargetColumn, kTargetRow);
    EXPECT_FLOAT_EQ(ui.moveTarget.x, target.x);
    EXPECT_FLOAT_EQ(ui.moveTarget.y, target.y);
    EXPECT_EQ(ui.routeState, 1);

    // Another walk, which the server refuses: the client may ask again.
    nowMs += 1000;
    // A cell three columns further on, so this is a new target and not the one just confirmed.
    AimCameraAt(InterfaceWorld::CellCentre(kTargetColumn + 3, kTargetRow));
    ClickCentre(100);
    ASSERT_NE(ui.moveRequestPending, 0);
    ASSERT_TRUE(Answer(MoveAnswer(MsgMoveRejected, 0, 0, true), [&] { return ui.moveRequestPending == 0; }));
    EXPECT_EQ(ui.moveKeys.cellX, 0);
    EXPECT_EQ(ui.moveKeys.cellY, 0);
}

// ----- keys -----

TEST_F(InterfaceConversationTest, HoldingAutoAim501MsSendsOneRequestAndReleasingAt500MsNone) {
    const struct {
        const char* name;
        std::int32_t heldMs;
        std::size_t requests;
    } cases[] = {
        {"released at 500 ms", 500, 0},
        {"held 501 ms", 501, 1},
    };
    // With the arrows walking, A is free for its binding.
    client.GetOptions().controlScheme = ClientOptions::kControlArrows;
    for (const auto& c : cases) {
        const std::size_t before = ReceivedWithId(197).size();
        // The key state is set apart from the event. OnKeyDown begins the hold, and the frames
        // need the state to tell whether the key is still down.
        client.dialogSystem->SetKeyDown(kAutoAimKey, true);
        ASSERT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kAutoAimKey)) << c.name;
        nowMs += c.heldMs;
        // In the first case the key is up before a frame runs. In the second it stays down through
        // both frames, and the second frame must not send the request again.
        if (c.heldMs <= 500) {
            client.dialogSystem->SetKeyDown(kAutoAimKey, false);
        }
        client.Update(kFrameSeconds);
        client.Update(kFrameSeconds);
        client.dialogSystem->SetKeyDown(kAutoAimKey, false);
        const auto sent = ReceivedWithId(197);
        ASSERT_EQ(sent.size(), before + c.requests) << c.name;
        if (c.requests != 0) {
            EXPECT_EQ(sent.back(), (Bytes{197, 3, 1})) << c.name;
        }
        // The start of the hold is cleared either way, so the next case does not count from an old
        // press.
        EXPECT_EQ(ui.autoAimKeyMs, 0) << c.name;
        nowMs += 1000;
    }
}

TEST_F(InterfaceConversationTest, NoKeyWalkWhileAWeaponUseAwaitsTheServersAnswer) {
    client.GetOptions().controlScheme = ClientOptions::kControlWasd;
    ui.camera.right = engine::Vec3(1.0f, 0.0f, 0.0f);
    // Stands for a weapon request that has been sent and not yet answered.
    ui.sentFlag = true;
    constexpr std::int32_t kW = 146;
    ASSERT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kW));
    // Ten frames and 400 ms on the input clock with the key down give the walk ample chance to go
    // out.
    for (int frame = 0; frame < 10; ++frame) {
        nowMs += 40;
        client.Update(kFrameSeconds);
    }
    EXPECT_TRUE(ReceivedWithId(MsgRequestRobotWalk).empty());

    ASSERT_TRUE(Answer(Bytes{MsgAttackRejected}, [&] { return !ui.sentFlag; }));
    // Stops at the first frame that sends a step, so exactly one request is expected below. The
    // key was not pressed again: the hold from before the answer is still in force.
    for (int frame = 0; frame < 5 && ui.moveRequestPending == 0; ++frame) {
        nowMs += 40;
        client.Update(kFrameSeconds);
    }
    const auto walks = ReceivedWithId(MsgRequestRobotWalk);
    ASSERT_EQ(walks.size(), 1u);
    // Straight ahead is +y: direction 0, sent as a keyboard step.
    EXPECT_EQ(walks[0], (Bytes{MsgRequestRobotWalk, kKeyboardMoveOffset}));
}

TEST_F(InterfaceConversationTest, WeaponOneFiresAtTheSelectedRobotAndWaitsForTheServersAnswer) {
    constexpr std::int32_t kWeaponSlot1 = 8;
    constexpr std::int32_t kUseWeapon1Key = 77; // "1", the binding's default
    world.AddWeapon(*robot, kWeaponSlot1, 8001);
    Robot& target = world.AddRobot(InterfaceWorld::CellCentre(kRobotColumn + 2, kRobotRow), 6001);
    // Selection uses the entity's id in the client, while the message carries its server id: 6001
    // is 0x1771, hence the bytes 0x17 and 0x71.
    ui.SelectObject(target.GetId());
    ui.markerHostile = true;
    // The target's uint32 server id, then the bit of the first weapon slot.
    const Bytes useWeapon1 = {202, 0x00, 0x00, 0x17, 0x71, 0x80};

    ASSERT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kUseWeapon1Key));
    client.Update(kFrameSeconds);
    EXPECT_EQ(ReceivedWithId(202), (std::vector<FakeGameServer::Message>{useWeapon1}));
    ASSERT_TRUE(ui.sentFlag);

    // The second press marks the weapon again while the first request is open. Nothing is sent
    // during the five frames, but the mark is kept for later.
    ASSERT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kUseWeapon1Key));
    for (int frame = 0; frame < 5; ++frame) {
        nowMs += 40;
        client.Update(kFrameSeconds);
    }
    EXPECT_EQ(ReceivedWithId(202).size(), 1u);

    // The answer clears the flag, and the weapon still marked fires in the
    // same frame.
    ASSERT_TRUE(Answer(Bytes{MsgAttackRejected}, [&] { return CountOf(202) == 2; }));
    EXPECT_EQ(ReceivedWithId(202), (std::vector<FakeGameServer::Message>{useWeapon1, useWeapon1}));
}

// ----- the container link -----

// What a menu item watching the container was told, by event.
std::vector<std::intptr_t>* containerEvents = nullptr;

// Records the event code, which arrives as param1, and reports the message as handled; other
// messages get the default treatment. The running fixture is reached through containerEvents, so
// that pointer must be set for as long as an event can come.
std::int32_t WatchingWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::ObservedEvent) {
        containerEvents->push_back(param1);
        return 1;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Adds a registered dialog item that is told of the container's events through an ObserverDialog.
// The events pile up in order over a whole test, so tests with several cases look at the last one.
class ContainerConversationTest : public InterfaceConversationTest {
protected:
    void SetUp() override {
        InterfaceConversationTest::SetUp();
        containerEvents = &events;
        DialogItem* item = client.dialogSystem->GetNewItem(DialogClass::Item);
        item->Id = client.dialogSystem->NewItemId(1);
        item->Worker = WatchingWorker;
        client.dialogSystem->RegisterItem(item, 0, 0, false);
        // The observer is given the item's id and not the item, so the item gets its id and is
        // registered first.
        watcher = std::make_unique<ObserverDialog>(&ui.container, item->Id, client.dialogSystem.get());
    }
    void TearDown() override {
        // The observer goes first, while the container and the dialog system it was given still
        // exist. After that no event can need the pointer cleared below.
        watcher.reset();
        containerEvents = nullptr;
        InterfaceConversationTest::TearDown();
    }

    // The server id goes high byte first: 7001 is 0x1b59, so the bytes are 0x00, 0x00, 0x1b, 0x59.
    static Bytes IdMessage(std::uint8_t id, std::int32_t serverId) {
        return Bytes{id, static_cast<std::uint8_t>(serverId >> 24), static_cast<std::uint8_t>(serverId >> 16),
                     static_cast<std::uint8_t>(serverId >> 8), static_cast<std::uint8_t>(serverId)};
    }
    // The crate stands in the robot's own cell, which puts it in reach.
    Active& CrateBesideTheRobot(std::int32_t serverId) {
        return world.AddCrate(InterfaceWorld::CellCentre(kRobotColumn, kRobotRow), serverId);
    }
    // Calls the confirmation directly, without a server message. Attach still sends its request,
    // and the confirmation adds event 42.
    void AttachConfirmed(Active& crate) {
        ui.container.Attach(crate, false);
        ui.container.NotifyAttached(crate);
    }

    std::vector<std::intptr_t> events;
    std::unique_ptr<ObserverDialog> watcher;
};

TEST_F(ContainerConversationTest, AttachAsksForTheCrateWithItsServerIdAndTheFlagBitOnlyWhenSet) {
    const struct {
        const char* name;
        bool flag;
        Bytes sent;
    } cases[] = {
        // The uint32 after the id, then one set bit (the byte's top bit).
        {"with the flag", true, Bytes{205, 0x00, 0x00, 0x1b, 0x59, 0x80}},
        {"without", false, Bytes{205, 0x00, 0x00, 0x1b, 0x59}},
    };
    Active& crate = CrateBesideTheRobot(7001);
    for (const auto& c : cases) {
        // Without this the second case would begin in the state kAttachAsked left by the first.
        ui.container.Reset();
        ui.container.Attach(crate, c.flag);
        const auto sent = ReceivedWithId(205);
        ASSERT_FALSE(sent.empty()) << c.name;
        // A flag that is not set adds no byte at all, so the two messages differ in length.
        EXPECT_EQ(sent.back(), c.sent) << c.name;
        EXPECT_EQ(ui.container.GetState(), Container::kAttachAsked) << c.name;
    }
}

TEST_F(ContainerConversationTest, TheConfirmationReachesAWatchingItemAsEvent42AndDetachSends206WithEvent44) {
    Active& crate = CrateBesideTheRobot(7001);
    AttachConfirmed(crate);
    EXPECT_EQ(ui.container.GetState(), Container::kAttached);
    EXPECT_EQ(events, (std::vector<std::intptr_t>{42}));

    ui.container.Detach(false);

    EXPECT_EQ(ReceivedWithId(206), (std::vector<FakeGameServer::Message>{Bytes{206, 0x00, 0x00, 0x1b, 0x59}}));
    EXPECT_EQ(events, (std::vector<std::intptr_t>{42, 44}));
    // Event 44 comes with the request. The link counts as ended when the server's answer arrives,
    // so the state is still one of waiting.
    EXPECT_EQ(ui.container.GetState(), Container::kDetachAsked);
}

TEST_F(ContainerConversationTest, OutsideTheGameDetachSendsNothing) {
    Active& crate = CrateBesideTheRobot(7001);
    AttachConfirmed(crate);
    client.connectionState = Client::kLoggedIn;

    ui.container.Detach(false);

    // The state is put back before ReceivedWithId sends its marker request.
    client.connectionState = Client::kInGame;
    EXPECT_TRUE(ReceivedWithId(206).empty());
    // The watcher is not told either: event 44 is missing, as is the request.
    EXPECT_EQ(events, (std::vector<std::intptr_t>{42}));
}

TEST_F(ContainerConversationTest, TheDetachedUpdateAsksForThePendingCrateOnlyWhenItIsInReach) {
    const struct {
        const char* name;
        std::int32_t pendingColumn;
        bool asked;
    } cases[] = {
        {"in reach", kRobotColumn, true},
        {"three cells away", kRobotColumn + 3, false},
    };
    std::int32_t serverId = 7100;
    for (const auto& c : cases) {
        // Crates from the first case stay in the world, so each case takes new server ids: 7101
        // and 7102, then 7103 and 7104.
        Active& first = CrateBesideTheRobot(++serverId);
        Active& pending = world.AddCrate(InterfaceWorld::CellCentre(c.pendingColumn, kRobotRow), ++serverId);
        ui.container.Reset();
        AttachConfirmed(first);
        // The container is still attached to the first crate, so this one is remembered as pending
        // until that link has ended.
        ui.container.Attach(pending, false);
        ui.container.Detach(false);
        // Counted after both Attach calls, so that a further request can come from the server's
        // answer alone.
        const std::size_t asksBefore = ReceivedWithId(205).size();

        ASSERT_TRUE(Answer(IdMessage(MsgContainerDetached, first.GetServerId()), [&] {
            return ui.container.GetState() != Container::kDetachAsked;
        })) << c.name;

        EXPECT_EQ(ReceivedWithId(205).size(), asksBefore + (c.asked ? 1 : 0)) << c.name;
        EXPECT_EQ(ui.container.GetState(), c.asked ? Container::kAttachAsked : Container::kIdle) << c.name;
        // The pending crate is forgotten in both cases, so one out of reach is not asked for
        // later.
        EXPECT_EQ(ui.container.GetPendingEntityId(), 0) << c.name;
        EXPECT_EQ(events.back(), 43) << c.name;
    }
}

TEST_F(ContainerConversationTest, RejectionsOfAttachAndDetach) {
    Active& crate = CrateBesideTheRobot(7001);
    ui.container.Attach(crate, false);
    // Attach alone causes no event, so the first one to arrive is the rejection.
    ASSERT_TRUE(Answer(Bytes{MsgAttachRejected}, [&] { return !events.empty(); }));
    EXPECT_EQ(ui.container.GetState(), Container::kIdle);
    EXPECT_EQ(events, (std::vector<std::intptr_t>{45}));

    AttachConfirmed(crate);
    ui.container.Detach(false);
    ASSERT_TRUE(Answer(Bytes{MsgDetachRejected}, [&] { return events.back() == 46; }));
    // A refused detach does not return to kAttached, unlike a refused attach, which goes back to
    // kIdle.
    EXPECT_EQ(ui.container.GetState(), Container::kDetachAsked);
    // Still asked for: a further detach sends again.
    ui.container.Detach(false);
    EXPECT_EQ(ReceivedWithId(206).size(), 2u);
}

TEST_F(ContainerConversationTest, TheCratesDestructionDetachesWithEvent43AndItsEvent0IsNotForwarded) {
    Active& crate = CrateBesideTheRobot(7001);
    AttachConfirmed(crate);

    // The crate goes without any message from the server; the container learns of it by observing
    // the entity. It then drops that observer and reports its own event 43, while the crate's
    // event 0 stops here.
    world.Destroy(crate);

    EXPECT_EQ(events, (std::vector<std::intptr_t>{42, 43}));
    EXPECT_EQ(ui.container.GetState(), Container::kIdle);
    EXPECT_FALSE(ui.container.HasEntityObserver());
}

} // namespace
