// The interface without a network: a client whose world holds the hero in
// its robot, entered into the game directly.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/client/game_messages.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/order.h"
#include "classes/entities/person.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/terrain.h"
#include "classes/world/world.h"
#include "tests/classes/client/interface/interface_test_units.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testing_support::GameWorldPopulation;
using testing_support::MessagesOf;

// Slack in world units for camera distances and heights, wide enough for float round-off but far
// below the smallest step tested, the wheel's 20 units.
constexpr float kCameraTolerance = 0.01f;
// In radians: 80 * pi / 180 = 1.3962634. The pitch test expects every result to stay strictly
// below it.
constexpr float kPitchLimitUp = 1.3962634f; // 80 degrees below the horizon

// Every test starts from a client that is already in the game and drives it by writing the
// interface's keys, camera or clock and then calling Update with a chosen frame time. The camera
// distance, the entity services, the prototypes and the search paths are reached through free
// functions rather than through the client, so they would outlive a test if TearDown did not put
// them back.
class InterfaceTest : public ::testing::Test {
protected:
    // The order matters: prototypes are loaded before the world is populated from them, the
    // dialogs are installed before a test can open one, and the hero's server id is set before
    // OnEnterGame, which fails when that id matches nobody. The fatal asserts stop a test from
    // running on a half-built world.
    void SetUp() override {
        SetEntityServices({});
        client.worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client.worldManager, temp.path()));
        testing_support::InstallRecordingDialogs(
            *client.dialogSystem, temp.path(),
            {"Game", "Login", "Disconnect", "InvInst", "InvCargo", "Trade", "EntityOption"});
        world = &testing_support::AddCurrentWorld(*client.worldManager);
        population = testing_support::PopulateGameWorld(*client.worldManager, *world);
        ASSERT_NE(population.robot, nullptr);
        // A round starting distance, so that expected values can be worked out by hand: 30 degrees
        // down from 1000 puts the eye 500 above the robot.
        ResetCameraDistance(1000.0f);
        ui.player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui.OnEnterGame();
        ASSERT_EQ(ui.IsInGame(), Interface::kInGame);
    }
    // Runs while the client still exists, since members are destroyed only after it. The dialogs
    // are closed before the search paths and prototypes go.
    void TearDown() override {
        client.dialogSystem->CloseAllDialogs();
        testing_support::RestoreSearchPaths();
        ResetCameraDistance();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    // Looks along +x, `pitch` radians below the horizon.
    void LookDown(float pitch) {
        // At 30 degrees this gives forward (0.866, 0, -0.5) and up (0.5, 0, 0.866). Up is derived
        // from the other two vectors, so the basis stays orthonormal, and it points upward for any
        // pitch between -90 and 90 degrees.
        ui.camera.forward = engine::Vec3(std::cos(pitch), 0.0f, -std::sin(pitch));
        ui.camera.right = engine::Vec3(0.0f, -1.0f, 0.0f);
        ui.camera.up = ui.camera.right.cross(ui.camera.forward);
    }
    // The inverse of LookDown: forward.z is minus the sine of the pitch, so a view below the
    // horizon reads as positive and one above it as negative. It needs forward to be of unit
    // length.
    float Pitch() const { return -std::asin(ui.camera.forward.z); }

    // Members are destroyed in reverse order, so the directory outlives the client that was given
    // files in it.
    testing_support::TempDir temp;
    Client client;
    // Bound to the client above it, so it has to be declared after it.
    Interface& ui = client.GetInterface();
    World* world = nullptr;
    GameWorldPopulation population;
};

// ----- the camera

TEST_F(InterfaceTest, PageKeysZoomAtTheirSpeedOnlyStrictlyInsideTheRange) {
    // The speed is 1000 units a second, doubled by shift. A step whose result would reach or pass
    // 300 or 3000 is refused whole rather than clamped: from 2000 a full second would give exactly
    // 3000, so the distance stays 2000, while 1999 goes to 2999.
    const struct {
        const char* name;
        float start;
        bool pageUp;
        bool shift;
        float seconds;
        float expected;
    } cases[] = {
        {"page up, 1 s", 1000.0f, true, false, 1.0f, 2000.0f},
        {"page up with shift, 0.5 s", 1000.0f, true, true, 0.5f, 2000.0f},
        {"page down, 0.5 s", 1000.0f, false, false, 0.5f, 500.0f},
        {"a step reaching the maximum", 2000.0f, true, false, 1.0f, 2000.0f},
        {"a step past the maximum", 2500.0f, true, false, 1.0f, 2500.0f},
        {"a step just short of the maximum", 1999.0f, true, false, 1.0f, 2999.0f},
        {"a step reaching the minimum", 1300.0f, false, false, 1.0f, 1300.0f},
    };
    for (const auto& c : cases) {
        ResetCameraDistance(c.start);
        // The option starts equal to the distance, so a refused step has to leave both of them
        // alone to pass.
        client.GetOptions().cameraDistance = c.start;
        // Held keys persist between updates, so those of the previous case are released first.
        ui.moveKeys.Clear();
        ui.moveKeys.pageUp = c.pageUp;
        ui.moveKeys.pageDown = !c.pageUp;
        ui.moveKeys.shift = c.shift;
        ui.Update(c.seconds);
        EXPECT_NEAR(GetCameraDistance(), c.expected, kCameraTolerance) << c.name;
        // A taken distance is also the option "CameraZ".
        EXPECT_NEAR(client.GetOptions().cameraDistance, c.expected, kCameraTolerance) << c.name;
    }
}

TEST_F(InterfaceTest, HoldingPageUpForASecondOfFramesAddsAThousand) {
    ResetCameraDistance(1000.0f);
    ui.moveKeys.pageUp = true;
    for (int frame = 0; frame < 50; ++frame) {
        // Each frame adds 1000 * 0.02 = 20 units, and 50 of them make 1000. The last step would be
        // refused if the range ended at 2000.
        ui.Update(0.02f);
    }
    EXPECT_NEAR(GetCameraDistance(), 2000.0f, 0.5f);
    // The eye stands that far behind the robot along the view.
    const engine::Vec3 robot = population.robot->GetPosition();
    const engine::Vec3 eye = ui.camera.eye;
    // Only the horizontal distance is compared, because the eye's height lags behind on its
    // spring. The view's horizontal share of the 2000 units is the length of forward's x and y.
    EXPECT_NEAR(std::hypot(eye.x - robot.x, eye.y - robot.y),
                2000.0f * std::hypot(ui.camera.forward.x, ui.camera.forward.y), 0.5f);
}

TEST_F(InterfaceTest, PitchStaysInsideItsLimits) {
    // 1 degree a step: 50 degrees a second for 0.02 s.
    const struct {
        const char* name;
        float startDegrees;
        bool down;
        float expectedDegrees;
    } cases[] = {
        {"down past 80 degrees is refused", 79.5f, true, 79.5f},
        {"down to 79.9 degrees is taken", 78.9f, true, 79.9f},
        {"up from 79 degrees is taken", 79.0f, false, 78.0f},
        {"up past -45.62 degrees is refused", -45.0f, false, -45.0f},
        {"up to -44 degrees is taken", -43.0f, false, -44.0f},
    };
    for (const auto& c : cases) {
        // Each case rebuilds the whole basis, so rounding from an earlier turn cannot add up.
        LookDown(c.startDegrees * kDegree);
        ui.cameraKeys.Clear();
        ui.cameraKeys.down = c.down;
        ui.cameraKeys.up = !c.down;
        ui.Update(0.02f);
        EXPECT_NEAR(Pitch() / kDegree, c.expectedDegrees, 0.01f) << c.name;
        EXPECT_LT(Pitch(), kPitchLimitUp) << c.name;
    }
}

TEST_F(InterfaceTest, TheWheelStepsTwentyAndStopsShortOfBothBounds) {
    // One notch moves 20 units and both bounds are excluded: 320 - 20 = 300 and 2980 + 20 = 3000
    // are ignored, whereas 321 gives 301 and 2970 gives 2990. WheelDown brings the camera nearer.
    const struct {
        const char* name;
        float start;
        std::uint32_t message;
        float expected;
    } cases[] = {
        {"in, to the minimum: ignored", 320.0f, DialogMessage::WheelDown, 320.0f},
        {"in, above the minimum", 321.0f, DialogMessage::WheelDown, 301.0f},
        {"out, to the maximum: ignored", 2980.0f, DialogMessage::WheelUp, 2980.0f},
        {"out, below the maximum", 2970.0f, DialogMessage::WheelUp, 2990.0f},
    };
    DialogInputRecord record;
    for (const auto& c : cases) {
        ResetCameraDistance(c.start);
        // The input counts as handled even when the bound keeps the distance unchanged.
        EXPECT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(c.message), &record)) << c.name;
        EXPECT_FLOAT_EQ(GetCameraDistance(), c.expected) << c.name;
    }
}

TEST_F(InterfaceTest, YawKeysTurnTheViewAboutTheVerticalAndKeepTheBasisUpright) {
    LookDown(30.0f * kDegree);
    ui.cameraKeys.left = true;
    ui.Update(1.0f); // 50 degrees
    // The view starts along +x, so the heading starts at 0 and turning left makes it grow toward
    // +y.
    const float heading = std::atan2(ui.camera.forward.y, ui.camera.forward.x) / kDegree;
    EXPECT_NEAR(heading, 50.0f, 0.05f);
    EXPECT_NEAR(Pitch() / kDegree, 30.0f, 0.05f);
    // A right vector without a z part means that the view has not rolled. The two dot products
    // below check that the turn kept the basis perpendicular.
    EXPECT_NEAR(ui.camera.right.z, 0.0f, 1e-5f);
    EXPECT_NEAR(ui.camera.right.dot(ui.camera.forward), 0.0f, 1e-5f);
    EXPECT_NEAR(ui.camera.up.dot(ui.camera.forward), 0.0f, 1e-5f);
}

// The eye's height follows the robot on a critically damped spring. The
// expected values are worked by hand from omega = 20/3, dt = 0.1:
// e = 1 / (1 + x + 0.48 x^2 + 0.235 x^3) = 0.512918 for x = 2/3.
TEST_F(InterfaceTest, TheEyeHeightFollowsOnASpring) {
    // With v the speed and d the offset, t = (v + omega * d) * dt, the new offset is (d + t) * e
    // and the new speed (v - omega * t) * e. For d = -50 and v = 0, t = -33.333, which gives
    // -83.333 * 0.512918 = -42.7432 and 222.22 * 0.512918 = 113.98.
    const struct {
        const char* name;
        float lastOffset; // last frame's height less this frame's target
        float speed;      // the eye's vertical speed before the frame
        float expectedOffset;
        float expectedSpeed;
    } cases[] = {
        {"50 below", -50.0f, 0.0f, -42.7432f, 113.9818f},
        {"50 above", 50.0f, 0.0f, 42.7432f, -113.9818f},
        {"far below: the change is cut to 90", -200.0f, 0.0f, -76.9377f, 205.1672f},
        {"a speed that would overshoot stops at the target", -1.0f, 500.0f, 0.0f, 0.0f},
        {"a tiny speed comes to rest", -0.01f, 0.0f, -0.00855f, 0.0f},
    };
    // Looking 30 degrees down from 1000 behind: the eye belongs 500 above
    // the robot.
    LookDown(30.0f * kDegree);
    // The camera distance is still the 1000 from SetUp, and 1000 * sin(30 degrees) = 500.
    const float target = population.robot->GetPosition().z + 500.0f;
    for (const auto& c : cases) {
        // Both spring values are overwritten for each case. The view needs no resetting, since no
        // key is held and the updates leave it as it is.
        ui.camera.eye.z = target + c.lastOffset;
        ui.camera.verticalSpeed = c.speed;
        ui.Update(0.1f);
        EXPECT_NEAR(ui.camera.eye.z - target, c.expectedOffset, 0.01f) << c.name;
        EXPECT_NEAR(ui.camera.verticalSpeed, c.expectedSpeed, 0.01f) << c.name;
    }
}

TEST_F(InterfaceTest, TheEyeStaysAHundredAboveTheGround) {
    // The view alone would put the eye only 1000 * sin(1 degree) = 17.5 above the robot, so the
    // clearance of 100 decides the height.
    LookDown(1.0f * kDegree); // nearly level: the eye sinks to the robot's height
    ui.Update(0.1f);
    EXPECT_NEAR(ui.camera.eye.z, 100.0f, kCameraTolerance);
}

// ----- the long press

// A flat terrain at height 0 under the world, so that cursor rays hit it.
void FlattenTerrain(Terrain& terrain) {
    // 65 points a side make 64 cells of 128 units, 8192 in all, which is twice the world radius of
    // 4096.
    constexpr int kSide = 65;
    terrain.enabled = true;
    terrain.gridMesh = true;
    terrain.sizeX = terrain.sizeY = kSide;
    terrain.cell = 128.0f;
    terrain.worldRadius = 4096;
    // Stored heights are offset by this value, so a stored 30000 stands for height 0.
    terrain.deltaHeight = 30000;
    terrain.heights.assign(std::size_t(kSide) * kSide, 30000);
}

TEST_F(InterfaceTest, ALongPressStillOverARobotOpensItsMenu) {
    FlattenTerrain(world->terrain);
    population.otherRobot->EnterWorld();
    std::int32_t inputMs = 1000;
    // The clock and the cursor are read through references to locals, so the loop below moves time
    // and pointer by plain assignment.
    client.SetClientClock([&] { return inputMs; });
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    InterfaceServices services;
    services.windowSize = [](std::int32_t& width, std::int32_t& height) {
        width = 800;
        height = 600;
    };
    services.cursorPosition = [&](float& x, float& y) {
        x = cursorX;
        y = cursorY;
    };
    ui.SetServices(std::move(services));
    LookDown(30.0f * kDegree);
    // The eye is placed by an update, so one frame has to pass before WorldToScreen can project
    // for the view just set.
    ui.Update(0.02f);
    // Where the other robot's middle shows (it stands 600 ahead, 300 high).
    engine::Vec3 middle = population.otherRobot->GetPosition();
    // Half of the robot's height, so that the cursor stays over its body after the sideways moves
    // of 10 and 11 pixels.
    middle.z += 150.0f;
    float robotX = 0.0f;
    float robotY = 0.0f;
    float depth = 0.0f;
    ASSERT_TRUE(ui.WorldToScreen(middle, robotX, robotY, depth));
    // The menu needs a press longer than 350 ms and a move of at most 10 pixels. Each of the last
    // two cases breaks just one of these conditions by the smallest amount.
    const struct {
        const char* name;
        float moved; // pixels along x after the press
        std::int32_t heldMs;
        bool opens;
    } cases[] = {
        {"held 351 ms, moved 10 px", 10.0f, 351, true},
        {"held 351 ms, moved 11 px", 11.0f, 351, false},
        {"held 350 ms", 0.0f, 350, false},
    };
    for (const auto& c : cases) {
        client.dialogSystem->CloseAllDialogs();
        // Cleared for every case, so the label check below shows that this very press marked it.
        population.otherRobot->SetLabelStale(false);
        cursorX = robotX;
        cursorY = robotY;
        DialogInputRecord record;
        record.x = cursorX;
        record.y = cursorY;
        // The press is recorded with the clock and cursor as they stand now, so the move and the
        // elapsed time have to be applied after it.
        ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftDown), &record);
        cursorX += c.moved;
        inputMs += c.heldMs;
        ui.Update(0.02f);
        EXPECT_EQ(client.dialogSystem->IsDialogOpen("EntityOption"), c.opens) << c.name;
        // The aim depends on the time alone: the press that moved 11 pixels opens no menu but
        // still aims at the robot. For the short press only the closed menu is checked.
        if (c.heldMs >= 351) {
            EXPECT_EQ(ui.GetAimTarget(), population.otherRobot) << c.name << ": the press aims first";
            EXPECT_TRUE(population.otherRobot->IsLabelStale()) << c.name << ": its label shows the aim";
        }
        // Ends the press by hand, as no button release is sent, and the clock moves on so that the
        // next press begins at a new time.
        ui.buttonDownMs = 0;
        inputMs += 1000;
    }
}

// ----- server events and accessors

TEST_F(InterfaceTest, RequirementSlotsAndLimits) {
    // Values outside the slots are 0; the limit of a stat slot is the
    // record's own value (7 here), of a counted slot 10.
    const struct {
        std::int32_t slot;
        std::int32_t limit;
    } cases[] = {{-1, 0}, {0, 7}, {18, 7}, {19, 10}, {33, 10}, {34, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetRequirementLimit(7, c.slot), c.limit) << c.slot;
    }
    for (std::int32_t slot : {-1, 34, 100}) {
        EXPECT_EQ(GetRequirementValue(*population.robot, slot), 0) << slot;
    }
    // A counted slot counts the listed children of the mapped kind; the
    // robot lists none.
    EXPECT_EQ(GetRequirementValue(*population.robot, 19), 0);
}

TEST_F(InterfaceTest, WatchingTwiceKeepsOneEntryAndUnwatchingClearsTheMark) {
    ui.WatchEntity(*population.otherRobot);
    ui.WatchEntity(*population.otherRobot);
    // The flag on the entity and its entry in the list go together, so a second watch of the same
    // entity must not leave an entry behind when it is unwatched once.
    EXPECT_EQ(ui.watchList.size(), 1u);
    EXPECT_TRUE(population.otherRobot->HasFlag(entity_flag::kWatched));
    ui.UnwatchEntity(*population.otherRobot);
    EXPECT_TRUE(ui.watchList.empty());
    EXPECT_FALSE(population.otherRobot->HasFlag(entity_flag::kWatched));
}

TEST_F(InterfaceTest, EntitiesAtRestByTheirOrderAndMotion) {
    auto& robot = static_cast<Person&>(*population.otherRobot);
    auto& crate = static_cast<Active&>(*population.crate);
    // For a person the order decides first: under states 0 and 7 it rests even while walking,
    // under state 2 it does not rest even when standing, and only under state 1 does the motion
    // count. Other actives are judged by their motion alone.
    const struct {
        const char* name;
        Active* entity;
        std::int32_t orderState; // persons only
        std::int32_t motion;
        bool atRest;
    } cases[] = {
        {"person, order 0, walking", &robot, 0, kMotionWalk, true},
        {"person, order 7, walking", &robot, 7, kMotionWalk, true},
        {"person, order 1, standing", &robot, 1, kMotionStay, true},
        {"person, order 1, no motion", &robot, 1, kMotionNone, true},
        {"person, order 1, walking", &robot, 1, kMotionWalk, false},
        {"person, order 2, standing", &robot, 2, kMotionStay, false},
        {"other active, standing", &crate, 0, kMotionStay, true},
        {"other active, walking", &crate, 0, kMotionWalk, false},
    };
    for (const auto& c : cases) {
        if (c.entity == &robot) {
            Order order;
            order.state = c.orderState;
            robot.SetOrder(order);
        }
        // Going through no motion first keeps the previous case's motion from affecting this one.
        c.entity->SetMotion(kMotionNone, 0);
        ASSERT_TRUE(c.entity->SetMotion(c.motion, 0)) << c.name;
        EXPECT_EQ(IsEntityAtRest(*c.entity), c.atRest) << c.name;
    }
    EXPECT_TRUE(IsEntityAtRest(*population.weapon1)) << "an item that does not move";
    // The client's step drops the watched entities at rest.
    Order busy;
    busy.state = 2;
    robot.SetOrder(busy);
    crate.SetMotion(kMotionNone, 0);
    ui.WatchEntity(robot);
    ui.WatchEntity(crate);
    // The robot is kept because of its order 2, whatever its motion, and the crate goes because it
    // has no motion.
    ui.DropRestingWatchedEntities();
    EXPECT_EQ(ui.watchList, std::vector<Entity*>{&robot});
}

TEST_F(InterfaceTest, ItemReplacedRefreshesTheOpenInventoriesForCodesZeroAndTwo) {
    client.dialogSystem->OpenDialog("InvInst");
    client.dialogSystem->OpenDialog("Trade");
    const struct {
        std::uint8_t code;
        std::size_t refreshes; // of each open dialog
    } cases[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        // The record of messages is shared by all the dialogs and keeps growing, so it is emptied
        // to count this packet's refreshes alone.
        testing_support::RecordedDialogMessages().clear();
        NetBitStream stream;
        stream.WriteUInt8(MsgItemReplaced);
        stream.WriteUInt8(c.code);
        net::Packet packet;
        packet.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        packet.bitSize = static_cast<std::uint32_t>(stream.GetNumberOfBitsUsed());
        // Queued by hand, the packet takes the same dispatch path as a received one: the first
        // byte selects the handler and the second is the code it reads. The size is given in bits,
        // the data in bytes.
        client.packetQueue.push_back(QueuedPacket::Make(packet));
        client.DispatchPackets();
        EXPECT_EQ(MessagesOf("InvInst", kDialogMessageRefresh).size(), c.refreshes) << int(c.code);
        EXPECT_EQ(MessagesOf("Trade", kDialogMessageRefresh).size(), c.refreshes) << int(c.code);
        EXPECT_TRUE(MessagesOf("InvCargo", kDialogMessageRefresh).empty()) << "closed";
    }
}

TEST_F(InterfaceTest, ResetLeavesTheGameAndPointsTheCameraAtTheOrigin) {
    ui.selectedObjectId = population.otherRobot->GetId();
    ui.sentFlag = true;
    // This view belongs to the drawing pass and not to the interface, so Reset has to reach it
    // there. It is filled with nonzero values first, so that the zeros below mean something.
    RenderView& view = WorldViewDraw::GetPassState().renderView;
    view.SetTime(5000);
    view.verticalFieldOfView = 60.0f;
    view.lightAmbient = 0.6f;
    view.viewMatrix.translate(1.0f, 2.0f, 3.0f);
    ui.Reset();
    // The render view the pass fills is zeroed, matrices included.
    EXPECT_EQ(view.timeMs, 0);
    EXPECT_EQ(view.verticalFieldOfView, 0.0f);
    EXPECT_EQ(view.lightAmbient, 0.0f);
    // Zero on the diagonal too: the matrix is cleared, not set to identity, where this element
    // would be 1.
    EXPECT_EQ(view.viewMatrix.at(0, 0), 0.0f);
    EXPECT_EQ(view.viewMatrix.at(0, 3), 0.0f);
    EXPECT_EQ(ui.IsInGame(), Interface::kNotInGame);
    EXPECT_EQ(ui.player.heroServerId, 0);
    EXPECT_EQ(ui.GetSelectedObject(), nullptr);
    EXPECT_FALSE(ui.sentFlag);
    EXPECT_FLOAT_EQ(ui.camera.firstValue, 79.2f);
    EXPECT_FLOAT_EQ(ui.camera.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(ui.camera.eye.x, -200.0f);
    // Forward points from (-200, 0, 50) at the origin.
    const float length = std::hypot(200.0f, 50.0f);
    EXPECT_NEAR(ui.camera.forward.x, 200.0f / length, 1e-5f);
    EXPECT_NEAR(ui.camera.forward.z, -50.0f / length, 1e-5f);
    EXPECT_EQ(ui.container.GetState(), Container::kIdle);
    // The update does nothing before the game.
    const engine::Vec3 eye = ui.camera.eye;
    ui.Update(0.1f);
    EXPECT_FLOAT_EQ(ui.camera.eye.x, eye.x);
}

TEST_F(InterfaceTest, AnEntryWithoutAHeroFailsWithoutEndingTheProgram) {
    // SetUp has already entered the game, so it is left first. The id is set afterwards because
    // Reset zeroes it.
    ui.Reset();
    ui.player.heroServerId = 999; // nobody
    ui.OnEnterGame();
    EXPECT_EQ(ui.IsInGame(), Interface::kNotInGame);
    EXPECT_EQ(client.GetConnectionState(), Client::kNotConnected);
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("Disconnect"));
}

TEST_F(InterfaceTest, AMissingPrototypeMakesNoObject) {
    EXPECT_EQ(ui.CreateObject(4000, engine::Vec3()), nullptr);
    // Asked a second time, because a failed attempt must not change the answer to the next one.
    EXPECT_EQ(ui.CreateObject(4000, engine::Vec3()), nullptr);
    // The flag is read when a marker is placed, so it has to be set before the call; it picks the
    // prototype of the new marker.
    ui.markerHostile = true;
    ui.PlaceClickMarker(engine::Vec3(10.0f, 20.0f, 0.0f));
    ASSERT_EQ(ui.clickMarkers.size(), 1u);
    EXPECT_EQ(ui.clickMarkers[0]->GetPrototype()->GetId(), Interface::kHostileMarkerPrototype);
    ui.markerHostile = false;
    ui.PlaceClickMarker(engine::Vec3(10.0f, 20.0f, 0.0f));
    ASSERT_EQ(ui.clickMarkers.size(), 1u); // the last one is replaced
    EXPECT_EQ(ui.clickMarkers[0]->GetPrototype()->GetId(), Interface::kFriendlyMarkerPrototype);
    ui.RemoveClickMarker();
    EXPECT_TRUE(ui.clickMarkers.empty());
}

TEST_F(InterfaceTest, TheSnowFollowsTheCameraEightyAboveItsEye) {
    ui.snowObject = ui.CreateObject(Interface::kSnowPrototype, engine::Vec3());
    ASSERT_NE(ui.snowObject, nullptr);
    ui.camera.eye = engine::Vec3(120.0f, -40.0f, 900.0f);
    ui.UpdateSnowObject();
    const engine::Vec3 at = static_cast<Object&>(*ui.snowObject).GetPosition();
    EXPECT_FLOAT_EQ(at.x, 120.0f);
    EXPECT_FLOAT_EQ(at.y, -40.0f);
    EXPECT_FLOAT_EQ(at.z, 980.0f);
    // Released here because TearDown unloads the sample prototypes before the client and its
    // interface are destroyed.
    ui.snowObject.reset();
}

TEST_F(InterfaceTest, WorldVariableRampsCountOneStepASecondTowardTheirTarget) {
    constexpr std::uint32_t kVariable = 0x1234;
    world->SetVariable(kVariable, 5);
    // A target of -1 is not a value to count to but removes the ramp, as the end of the test
    // shows.
    ui.SetWorldVariableRamp(kVariable, 7);
    ui.SetWorldVariableRamp(0x9999, -1); // no entry: nothing changes
    EXPECT_EQ(ui.worldVariableRamps.size(), 1u);
    // Each step sets the variable through the world, which restarts the
    // ramp's second as a server's change would: the rest of the second is
    // not carried over.
    const struct {
        float seconds;
        // A step needs more than one full second: after exactly 1.0 the value is still 5, and at
        // 1.01 it becomes 6. Were the extra 0.01 kept, the third update would already give 7. The
        // last update shows that the value stops at its target.
        std::int32_t expected;
    } steps[] = {{1.0f, 5}, {0.01f, 6}, {1.0f, 6}, {0.01f, 7}, {1.5f, 7}};
    for (const auto& step : steps) {
        ui.Update(step.seconds);
        EXPECT_EQ(world->variables.Get(kVariable), step.expected) << step.seconds;
    }
    ui.SetWorldVariableRamp(kVariable, -1);
    EXPECT_TRUE(ui.worldVariableRamps.empty());
}

// The robot show takes the next robot only once its model has loaded, and
// then only when the interval has passed as well.
TEST_F(InterfaceTest, TheRobotShowWaitsForTheNextRobotsModel) {
    constexpr std::int32_t kShownPrototype = 9001;
    constexpr std::int32_t kModelHandle = 5;
    auto shown = std::make_unique<RobotPrototype>();
    shown->SetId(kShownPrototype);
    shown->model = 1;
    // The table takes over ownership in the next statement, so the plain pointer is taken first.
    RobotPrototype* next = shown.get();
    PrototypesManager::Instance().Store(std::move(shown));
    bool loaded = false;
    const ResourceEntry model{"models/next.mdl", kModelHandle};
    // Starts from a copy of the current services, so only the two model lookups are replaced. The
    // prototype's model index 1 leads to an entry with handle 5, and it is the handle that the
    // loading check receives.
    EntityServices services = GetEntityServices();
    services.getResource = [&model](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
        return kind == ResourceKind::Models && index == 1 ? &model : nullptr;
    };
    services.isModelLoaded = [&loaded](std::int32_t handle) { return loaded && handle == kModelHandle; };
    SetEntityServices(services);
    Robot& robot = *population.robot;
    EntityPrototype* before = robot.GetPrototype();
    ui.prototypeStack.interval = 0.5f;
    ui.prototypeStack.entityId = robot.GetId();
    ui.prototypeStack.prototypes = {next};
    for (int frame = 0; frame < 5; ++frame) {
        // Five seconds are ten times the interval, so only the unloaded model can be holding the
        // change back.
        ui.Update(1.0f);
    }
    EXPECT_EQ(robot.GetPrototype(), before) << "still loading";
    ASSERT_EQ(ui.prototypeStack.prototypes.size(), 1u);
    loaded = true;
    // One short frame is enough, since the interval ran out during the wait and is not started
    // again when the model arrives.
    ui.Update(0.02f);
    EXPECT_EQ(robot.GetPrototype(), next);
    EXPECT_TRUE(ui.prototypeStack.prototypes.empty());
}

TEST_F(InterfaceTest, WeaponRangesComeFromTheRobotsTwoWeapons) {
    ui.UpdateWeaponRanges();
    EXPECT_TRUE(ui.weaponRanges.hasWeapon);
    // The longer of the two weapons' reaches counts, so the robot may attack as soon as one of
    // them can reach.
    EXPECT_FLOAT_EQ(ui.weaponRanges.attackRange, std::max(ui.weaponRanges.max1, ui.weaponRanges.max2));
    EXPECT_FLOAT_EQ(ui.weaponRanges.max1, population.weapon1->GetStat(45, 0.0f, true));
    EXPECT_FLOAT_EQ(ui.weaponRanges.min2, population.weapon2->GetStat(44, 0.0f, true));
}

TEST_F(InterfaceTest, ObservedDestructionsEndTheLinks) {
    ui.selectedObjectId = population.otherRobot->GetId();
    // The id and the observer are set by hand to stand for a selection. The observer is what tells
    // the interface that the robot is gone.
    ui.selectedObserver = std::make_unique<ObserverInterface>(population.otherRobot, ui);
    ui.PlaceClickMarker(engine::Vec3());
    // The links are gone as soon as this call returns, with no update in between, so nothing can
    // follow the id of a removed robot.
    world->RemoveEntity(*population.otherRobot);
    EXPECT_EQ(ui.selectedObjectId, 0u);
    EXPECT_EQ(ui.selectedObserver, nullptr);
    EXPECT_TRUE(ui.clickMarkers.empty());
}

TEST_F(InterfaceTest, ObserverInterfaceForwardsEventsUpTo38) {
    // The observer made on entering the game is released first; otherwise the new one would be
    // attached to the robot while the old one was still there.
    ui.robotObserver.reset();
    ui.robotObserver = std::make_unique<ObserverInterface>(population.robot, ui);
    population.robot->Notify(39, 0, 0); // dropped
    EXPECT_NE(ui.robotObserver, nullptr);
    // Event 0 is the destruction event and carries the entity itself. The interface drops the
    // observer while that observer's own notification is still running.
    population.robot->Notify(0, ToNotifyWord(population.robot), 0);
    EXPECT_EQ(ui.robotObserver, nullptr);
}

} // namespace
