// The interface's world input without a server: the key heading, the key
// walk's timing and the long press, over the client's own interface.

#include "classes/client/client.h"
#include "classes/client/client_seams.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/var_id.h"
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "os/file_chooser.h"
#include "tests/classes/client/interface/interface_test_units.h"
#include "tests/classes/client/interface/interface_world.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

engine::Vec3 AtAngle(float degrees) {
    return engine::Vec3(std::cos(degrees * kDegree), std::sin(degrees * kDegree), 0.0f);
}

struct Keys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
};

void Hold(MoveKeyState& state, const Keys& keys) {
    state.up = keys.up;
    state.down = keys.down;
    state.left = keys.left;
    state.right = keys.right;
}

class KeyDirectionTest : public testing::Test {
protected:
    Client client;
    Interface& ui = client.GetInterface();
};

// The heading is the camera's right vector in whole degrees turned to a
// multiple of 45; forward is the heading a quarter turn to the left.
TEST_F(KeyDirectionTest, KeysWalkAlongTheCamerasHeadingTurnedToEighths) {
    const struct {
        const char* name;
        float rightDegrees;
        Keys keys;
        std::int32_t mode;
        std::optional<float> expectedDegrees;
    } cases[] = {
        {"level camera, forward", 0.0f, {.up = true}, 0, 90.0f},
        {"-30 turns to -45, forward", -30.0f, {.up = true}, 0, 45.0f},
        {"-30, right walks along the heading", -30.0f, {.right = true}, 0, -45.0f},
        {"-30, forward and right give the diagonal", -30.0f, {.up = true, .right = true}, 0, 0.0f},
        {"mode 1 keeps only forward", -30.0f, {.up = true, .right = true}, 1, 45.0f},
        {"mode 2 keeps only the side", -30.0f, {.up = true, .right = true}, 2, -45.0f},
        {"-22.5 is -22 whole degrees, toward zero", -22.5f, {.down = true}, 0, -90.0f},
        {"-23.4 is -23, further down to -45", -23.4f, {.left = true}, 0, 135.0f},
        {"22.9 rounds down to 0", 22.9f, {.up = true}, 0, 90.0f},
        {"23.2 rounds up to 45", 23.2f, {.up = true}, 0, 135.0f},
        {"-100 rounds toward zero to -90", -100.0f, {.up = true}, 0, 0.0f},
        {"-120 rounds down to -135, back and left", -120.0f, {.down = true, .left = true}, 0, 90.0f},
        {"mode 1 with only a side key", 0.0f, {.left = true}, 1, std::nullopt},
        {"mode 2 with only forward", 0.0f, {.up = true}, 2, std::nullopt},
        {"no key", 0.0f, {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        ui.moveKeys.Clear();
        Hold(ui.moveKeys, c.keys);
        ui.camera.right = AtAngle(c.rightDegrees);
        engine::Vec3 direction(9.0f, 9.0f, 9.0f);
        const bool found = ui.GetKeyMoveDirection(direction, c.mode);
        ASSERT_EQ(found, c.expectedDegrees.has_value()) << c.name;
        if (!found) {
            continue;
        }
        const engine::Vec3 expected = AtAngle(*c.expectedDegrees);
        EXPECT_NEAR(direction.x, expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(direction.y, expected.y, 1e-5f) << c.name;
        EXPECT_EQ(direction.z, 0.0f) << c.name;
    }
}

TEST_F(KeyDirectionTest, WithCtrlHeldTheLastHeadingStaysWhileTheCameraTurns) {
    ui.moveKeys.up = true;
    ui.camera.right = AtAngle(0.0f);
    engine::Vec3 direction;
    ASSERT_TRUE(ui.GetKeyMoveDirection(direction, 0));

    ui.moveKeys.ctrl = true;
    ui.camera.right = AtAngle(90.0f);
    ASSERT_TRUE(ui.GetKeyMoveDirection(direction, 0));

    EXPECT_NEAR(direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 1.0f, 1e-5f);
}

// ----- in a world, without a server -----

class InterfaceInWorldTest : public testing::Test {
protected:
    void SetUp() override {
        client.SetClientClock([this] { return nowMs; });
        robot = &world.AddPlayer(InterfaceWorld::CellCentre(5, 5), 5001, 5101);
    }
    // Frames 40 ms apart on the input clock.
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) {
            nowMs += 40;
            client.Update(0.04f);
        }
    }

    // The input clock runs with the frame clock, as in a running client.
    std::int32_t nowMs = 0;
    Client client;
    Interface& ui = client.GetInterface();
    InterfaceWorld world{client};
    Robot* robot = nullptr;
};

TEST_F(InterfaceInWorldTest, ObservedEventsPast38NeverReachTheInterface) {
    Robot& other = world.AddRobot(InterfaceWorld::CellCentre(7, 5), 6001);
    ui.SelectObject(other.GetId());
    for (const std::int32_t event : {39, 40, 255}) {
        other.Notify(event, 0, 0);
        // Any event the interface heard for the selection's observer would
        // have to be 0 to release it; these are not even heard.
        EXPECT_EQ(ui.GetSelectedObjectId(), other.GetId()) << event;
    }
    other.Notify(kEventDestroyed, ToNotifyWord(&other), 0);
    EXPECT_EQ(ui.GetSelectedObjectId(), 0u);
}

// The next key step waits for the robot to reach the cell it asked for;
// before the robot ever moved there is no walking speed to time the step
// by, and only the closeness to the cell's centre lets it go.
TEST_F(InterfaceInWorldTest, AKeyStepWithoutAWalkingSpeedWaitsForTheCellsCentre) {
    const struct {
        const char* name;
        float speed;
        float offCentre;
        bool stepped;
    } cases[] = {
        {"speed 0, 50 off the centre", 0.0f, 50.0f, false},
        {"speed 0, 20 off the centre", 0.0f, 20.0f, true},
        {"speed 0, on the centre", 0.0f, 0.0f, true},
        // Outside the game's connection the ping counts as -1: no time
        // estimate lets a step go early.
        {"speed 300, 50 off the centre", 300.0f, 50.0f, false},
    };
    client.GetOptions().controlScheme = ClientOptions::kControlWasd;
    ui.camera.right = engine::Vec3(1.0f, 0.0f, 0.0f);
    const engine::Vec3 centre = InterfaceWorld::CellCentre(5, 5);
    for (const auto& c : cases) {
        robot->SetPosition(engine::Vec3(centre.x + c.offCentre, centre.y, 0.0f), true);
        ui.walkingSpeed = c.speed;
        ui.moveRequestPending = 0;
        ui.moveKeys.Clear();
        ui.moveKeys.up = true;
        ui.moveKeys.keyWalk = true;
        ui.moveKeys.cellX = 5;
        ui.moveKeys.cellY = 5;
        ui.walkHoldMs = 0;
        RunFrames(3);
        EXPECT_EQ(ui.moveRequestPending != 0, c.stepped) << c.name;
        if (c.stepped) {
            // The step asked for is the cell ahead.
            EXPECT_EQ(ui.moveKeys.cellX, 5) << c.name;
            EXPECT_EQ(ui.moveKeys.cellY, 6) << c.name;
        }
    }
}

// A press held 351 ms over a robot opens its menu (and ends the press) only
// while the cursor stays within 10 pixels of where it went down.
TEST_F(InterfaceInWorldTest, ALongPressOverARobotCountsWithin10PixelsAndNotAt11) {
    const struct {
        const char* name;
        float movedPixels;
        bool opened;
    } cases[] = {
        {"still", 0.0f, true},
        {"10 pixels", 10.0f, true},
        {"11 pixels", 11.0f, false},
    };
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    InterfaceServices services;
    services.windowSize = [](std::int32_t& width, std::int32_t& height) {
        width = 800;
        height = 600;
    };
    services.renderViewSize = services.windowSize;
    services.cursorPosition = [&](float& x, float& y) {
        x = cursorX;
        y = cursorY;
    };
    ui.SetServices(services);
    const engine::Vec3 own = InterfaceWorld::CellCentre(5, 5);
    ui.camera.eye = engine::Vec3(own.x, own.y - 800.0f, 600.0f);
    ui.camera.LookAt(own);
    // Off to the side, so that the ray to it passes the player's robot by.
    Robot& target = world.AddRobot(InterfaceWorld::CellCentre(8, 8), 6001);
    RunFrames(1);
    engine::Vec3 middle = target.GetPosition();
    middle.z += 100.0f;
    float pressX = 0.0f;
    float pressY = 0.0f;
    float depth = 0.0f;
    ASSERT_TRUE(ui.WorldToScreen(middle, pressX, pressY, depth));

    for (const auto& c : cases) {
        cursorX = pressX;
        cursorY = pressY;
        DialogInputRecord record;
        record.x = pressX;
        record.y = pressY;
        ASSERT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftDown), &record)) << c.name;
        cursorX = pressX + c.movedPixels;
        RunFrames(9);
        EXPECT_EQ(ui.GetAimTarget(), &target) << c.name;
        EXPECT_EQ(ui.buttonDownMs == 0, c.opened) << c.name;
        ui.buttonDownMs = 0;
    }
}

// While the right button holds the world view, the dialog system hands the
// mouse to the interface: a move to the right turns the camera's forward
// vector clockwise (-0.25 degrees a pixel) and keeps it level.
TEST_F(InterfaceInWorldTest, TheDialogSystemsHeldMouseTurnsTheCamera) {
    const DialogInputServices& input = client.dialogSystem->GetInputServices();
    ASSERT_TRUE(input.isWorldViewHoldingMouse && input.onWorldViewInput);
    EXPECT_FALSE(input.isWorldViewHoldingMouse());
    DialogInputRecord press;
    ASSERT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::RightDown), &press));
    ASSERT_TRUE(input.isWorldViewHoldingMouse());
    ui.camera.forward = engine::Vec3(0.0f, 1.0f, 0.0f);

    DialogInputRecord move;
    move.value1 = 360.0f; // 90 degrees
    input.onWorldViewInput(DialogMessage::MouseMove, move);

    EXPECT_NEAR(ui.camera.forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(ui.camera.forward.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ui.camera.forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(ui.camera.right.y, -1.0f, 1e-5f);
}

// A wheel step moves the eye 20 nearer or farther; one that would bring it
// to the minimum or below, or to the maximum or beyond, is not taken.
TEST_F(InterfaceInWorldTest, WheelStepsStayStrictlyInsideTheCameraRange) {
    const float minimum = GetCameraDistanceMin();
    const float maximum = GetCameraDistanceMax();
    const struct {
        const char* name;
        std::uint32_t message;
        float from;
        float expected;
    } cases[] = {
        {"nearer", DialogMessage::WheelDown, 1000.0f, 980.0f},
        {"farther", DialogMessage::WheelUp, 1000.0f, 1020.0f},
        {"nearer onto the minimum", DialogMessage::WheelDown, minimum + 20.0f, minimum + 20.0f},
        {"nearer to just above it", DialogMessage::WheelDown, minimum + 21.0f, minimum + 1.0f},
        {"farther onto the maximum", DialogMessage::WheelUp, maximum - 20.0f, maximum - 20.0f},
    };
    DialogInputRecord record;
    for (const auto& c : cases) {
        ResetCameraDistance(c.from);
        EXPECT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(c.message), &record)) << c.name;
        EXPECT_FLOAT_EQ(GetCameraDistance(), c.expected) << c.name;
    }
    ResetCameraDistance();
}

// A quick press of the AutoAim key chooses at once, while auto-aim is off,
// the nearest robot of unknown colour within the view range (here 1000:
// half the vision range of 2000 and none of the active range).
TEST_F(InterfaceInWorldTest, AQuickAutoAimPressPicksTheNearestRobotOnlyWhileAutoAimIsOff) {
    constexpr std::int32_t kAutoAimKey = 124;
    client.SetVisionRange(2000.0f);
    client.GetOptions().renderRangeActive = 0.0f;
    client.GetOptions().controlScheme = ClientOptions::kControlArrows;
    world.AddWeapon(*robot, 8, 8001);
    ui.UpdateWeaponRanges();
    world.AddRobot(InterfaceWorld::CellCentre(5, 8), 6001);                  // 600 away
    Robot& nearest = world.AddRobot(InterfaceWorld::CellCentre(7, 5), 6002); // 400 away
    world.AddRobot(InterfaceWorld::CellCentre(5, 12), 6003);                 // outside the range
    const struct {
        const char* name;
        std::int32_t autoAim;
        std::uint32_t selected;
    } cases[] = {
        {"auto-aim on", 1, 0},
        {"auto-aim off", 0, nearest.GetId()},
    };
    for (const auto& c : cases) {
        ui.ClearSelection();
        ui.GetPlayerEntity()->MutableOwnVars().Set(vars::auto_aim, c.autoAim);
        ASSERT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kAutoAimKey)) << c.name;
        EXPECT_EQ(ui.GetSelectedObjectId(), c.selected) << c.name;
        ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyUp), kAutoAimKey);
    }
}

TEST_F(InterfaceInWorldTest, NoAutomaticTargetOnceTheRobotStoodStillAMinute) {
    client.SetVisionRange(2000.0f);
    world.AddWeapon(*robot, 8, 8001);
    ui.UpdateWeaponRanges();
    world.AddRobot(InterfaceWorld::CellCentre(7, 5), 6002);
    ui.lastMoveTimeMs = ui.NowMs() - 60001;

    ui.PickAutoTarget();

    EXPECT_EQ(ui.GetSelectedObjectId(), 0u);
}

// An attack target brings the robot into its weapons' range: inside the
// range it stays; nearer than the larger minimum it backs off to that
// minimum + 300; beyond the smaller maximum it closes to that maximum - 300.
// The precision type shows the walk as the move target, a cell centre.
TEST_F(InterfaceInWorldTest, AnAttackTargetWalksTheRobotIntoItsWeaponsRange) {
    const struct {
        const char* name;
        std::int32_t targetRow;
        std::optional<engine::Vec3> moveTarget;
    } cases[] = {
        {"400 away, nearer than the minimum 500", 7, InterfaceWorld::CellCentre(5, 3)},
        {"800 away, inside the range", 9, std::nullopt},
        {"1400 away, beyond the maximum 1000", 12, InterfaceWorld::CellCentre(5, 9)},
    };
    ui.moveType = 0;
    ui.weaponRanges = WeaponRanges{1000.0f, 500.0f, 1200.0f, 200.0f, 1200.0f, true};
    std::int32_t serverId = 6000;
    for (const auto& c : cases) {
        Robot& target = world.AddRobot(InterfaceWorld::CellCentre(5, c.targetRow), ++serverId);
        ui.moveTarget = engine::Vec3(-1.0f, -1.0f, -1.0f);

        ui.SetAttackTarget(&target);

        EXPECT_EQ(ui.GetSelectedObjectId(), target.GetId()) << c.name;
        EXPECT_TRUE(ui.markerHostile) << c.name;
        const engine::Vec3 expected = c.moveTarget.value_or(engine::Vec3(-1.0f, -1.0f, -1.0f));
        EXPECT_FLOAT_EQ(ui.moveTarget.x, expected.x) << c.name;
        EXPECT_FLOAT_EQ(ui.moveTarget.y, expected.y) << c.name;
        ui.SetAttackTarget(nullptr);
        ui.routeState = 0;
    }
}

// What Attach keeps while the server has not answered: the first crate is
// asked for; asking for it again changes nothing; of the later ones only
// the last waits. A crate without a server id is never asked for.
TEST_F(InterfaceInWorldTest, AttachAsksOnceAndKeepsOnlyTheLastCrateAskedForWaiting) {
    Container& container = ui.container;
    const engine::Vec3 beside = InterfaceWorld::CellCentre(5, 5);
    Active& unnamed = world.AddCrate(beside, 0);
    container.Attach(unnamed, false);
    EXPECT_EQ(container.GetState(), Container::kIdle);
    EXPECT_EQ(container.GetAttachedEntityId(), unnamed.GetId());

    Active& first = world.AddCrate(beside, 7001);
    Active& second = world.AddCrate(beside, 7002);
    Active& third = world.AddCrate(beside, 7003);
    container.Attach(first, false);
    ASSERT_EQ(container.GetState(), Container::kAttachAsked);
    container.Attach(first, true);
    EXPECT_EQ(container.GetPendingEntityId(), 0);
    container.Attach(second, false);
    container.Attach(third, true);

    EXPECT_EQ(container.GetAttachedEntityId(), first.GetId());
    EXPECT_EQ(container.GetPendingEntityId(), static_cast<std::int32_t>(third.GetId()));
    EXPECT_TRUE(container.GetPendingFlag());
}

// The "wasd" view's arrow stands on the robot's centre, 100 above its
// ground (its box is 200 high), and points along the held keys.
TEST_F(InterfaceInWorldTest, TheMoveArrowPointsFromTheRobotsCentreAlongTheHeldKeys) {
    ui.camera.right = engine::Vec3(1.0f, 0.0f, 0.0f);
    ui.moveKeys.Clear();
    EXPECT_TRUE(ui.MoveDirectionLines().empty()) << "no key held";
    ui.moveKeys.up = true; // forward is +y
    const std::vector<std::array<engine::Vec3, 2>> lines = ui.MoveDirectionLines();
    const std::array<std::array<float, 6>, 3> expected{
        {{1100, 1100, 100, 1100, 1300, 100}, {1100, 1300, 100, 1090, 1280, 100}, {1100, 1300, 100, 1110, 1280, 100}}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::array<float, 6> actual{lines[i][0].x, lines[i][0].y, lines[i][0].z,
                                          lines[i][1].x, lines[i][1].y, lines[i][1].z};
        for (std::size_t k = 0; k < actual.size(); ++k) {
            EXPECT_NEAR(actual[k], expected[i][k], 1e-3f) << "line " << i << " value " << k;
        }
    }
    const engine::Vec3 move = ui.MoveVector();
    EXPECT_NEAR(move.y, 1.0f, 1e-5f);
}

// Objects of prototype flag 0x2000 live only while near the player's robot:
// each move of the robot removes the first of them whose box lies wholly
// outside the square the actives are drawn in (half side 2000 + 2000 x 0.5
// for a view distance of 4000), and the 101st removes the oldest.
TEST_F(InterfaceInWorldTest, TemporaryObjectsGoWhenTheRobotLeavesThemBehindAndBeyondAHundred) {
    constexpr std::int32_t kTemporaryPrototype = 50;
    auto prototype = std::make_unique<ObjectPrototype>();
    prototype->SetId(kTemporaryPrototype);
    prototype->SetFlags(prototype->GetFlags() | 0x2000u);
    prototype->size = engine::Vec3(100.0f, 100.0f, 100.0f);
    ObjectPrototype& temporary = *prototype;
    PrototypesManager::Instance().Store(std::move(prototype));
    client.SetVisionRange(4000.0f);
    client.GetOptions().renderRangeActive = 0.5f;
    World& place = world.GetWorld();
    ui.worldObserver = std::make_unique<ObserverInterface>(&place, ui);
    ui.robotObserver = std::make_unique<ObserverInterface>(robot, ui);
    const auto make = [&](float x, float y) {
        auto* object = static_cast<Object*>(place.CreateEntity(temporary, 0));
        object->SetPosition(engine::Vec3(x, y, 0.0f), true);
        return object->GetId();
    };
    // The robot stands at (1100, 1100): the square reaches to 4100.
    const std::uint32_t near = make(3100.0f, 1100.0f);
    const std::uint32_t farNorth = make(1100.0f, 4200.0f); // its box starts at 4150
    const std::uint32_t farEast = make(4200.0f, 1100.0f);
    const std::uint32_t touching = make(1100.0f, 4140.0f); // its box reaches back to 4090
    ASSERT_EQ(ui.temporaryObjects, (std::vector<std::uint32_t>{near, farNorth, farEast, touching}));

    robot->SetPosition(InterfaceWorld::CellCentre(5, 5), false);
    EXPECT_EQ(ui.temporaryObjects, (std::vector<std::uint32_t>{near, farEast, touching})) << "one per move";
    EXPECT_TRUE(place.FindOwnEntity(farNorth) == nullptr || place.FindOwnEntity(farNorth)->IsDeleted());
    robot->SetPosition(InterfaceWorld::CellCentre(5, 5), false);
    EXPECT_EQ(ui.temporaryObjects, (std::vector<std::uint32_t>{near, touching}));
    robot->SetPosition(InterfaceWorld::CellCentre(5, 5), false);
    EXPECT_EQ(ui.temporaryObjects, (std::vector<std::uint32_t>{near, touching})) << "the rest are near";

    for (int i = 0; i < 98; ++i) {
        make(1100.0f, 1100.0f);
    }
    ASSERT_EQ(ui.temporaryObjects.size(), 100u);
    make(1100.0f, 1100.0f);
    EXPECT_EQ(ui.temporaryObjects.size(), 100u);
    EXPECT_EQ(ui.temporaryObjects.front(), touching) << "the oldest went";
    EXPECT_TRUE(place.FindOwnEntity(near) == nullptr || place.FindOwnEntity(near)->IsDeleted());
    ui.worldObserver.reset();
    ui.robotObserver.reset();
}

// ----- clicks and keys with the HUD's chat field -----

// The file choosers run on the pool's worker of other tasks and post their
// answers: once a task queued after them has run, the next scheduler update
// hands the answers over on this thread.
void FinishChoosers() {
    auto ran = std::make_shared<std::promise<void>>();
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER, [ran] { ran->set_value(); }, [](void*) {}, nullptr);
    ASSERT_EQ(ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    engine::Director::getInstance()->getScheduler()->update(0.0f);
}

// What the chat field heard: InsertText and SetText with their text.
std::vector<std::pair<std::uint32_t, std::string>>& ChatFieldHeard() {
    static std::vector<std::pair<std::uint32_t, std::string>> heard;
    return heard;
}

std::int32_t ChatFieldWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::InsertText || message == DialogMessage::SetText) {
        ChatFieldHeard().emplace_back(message, reinterpret_cast<const char*>(param1));
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The camera looks past the player's robot at another robot standing off to
// the side; the cursor rests on that robot's middle. The HUD's chat field
// and another item that had the keyboard focus before it are registered
// with the client's dialog system.
// Leaving the party: the robots of the player's world lose their party
// mark, those of another world keep it, and nothing is cleared outside the
// game.
TEST(WorldEntityMarksTest, OnlyTheRobotsOfThePlayersWorldLoseTheirMark) {
    SetClientFactory([] { return new Client(); });
    Client* client = CreateClient();
    ASSERT_NE(client, nullptr);
    {
        InterfaceWorld world{*client};
        Robot& own = world.AddPlayer(InterfaceWorld::CellCentre(5, 5), 5001, 5101);
        Robot& near = world.AddRobot(InterfaceWorld::CellCentre(7, 5), 5102);
        Robot& elsewhere = world.AddRobot(InterfaceWorld::CellCentre(9, 5), 5103);
        World other(2, client->worldManager->entities);
        elsewhere.SetWorld(&other);
        const auto markAll = [&] {
            for (Robot* robot : {&own, &near, &elsewhere}) {
                robot->SetHideFlag(true);
            }
        };
        markAll();
        ClearWorldEntityMarks();
        EXPECT_FALSE(own.GetHideFlag());
        EXPECT_FALSE(near.GetHideFlag());
        EXPECT_TRUE(elsewhere.GetHideFlag());

        markAll();
        client->GetInterface().player.inGameState = Interface::kNotInGame;
        ClearWorldEntityMarks();
        EXPECT_TRUE(own.GetHideFlag() && near.GetHideFlag() && elsewhere.GetHideFlag());
        elsewhere.SetWorld(&world.GetWorld());
    }
    ShutdownClient();
    SetClientFactory({});
}

class InterfaceClickTest : public InterfaceInWorldTest {
protected:
    static constexpr std::int32_t kFieldId = 7001;
    static constexpr std::int32_t kEarlierFocusId = 7002;
    static constexpr std::int32_t kF2 = 48;

    void SetUp() override {
        InterfaceInWorldTest::SetUp();
        ChatFieldHeard().clear();
        InterfaceServices services;
        services.windowSize = [](std::int32_t& width, std::int32_t& height) {
            width = 800;
            height = 600;
        };
        services.renderViewSize = services.windowSize;
        services.cursorPosition = [this](float& x, float& y) {
            x = cursorX;
            y = cursorY;
        };
        ui.SetServices(services);
        const engine::Vec3 own = InterfaceWorld::CellCentre(5, 5);
        ui.camera.eye = engine::Vec3(own.x, own.y - 800.0f, 600.0f);
        ui.camera.LookAt(own);
        target = &world.AddRobot(InterfaceWorld::CellCentre(8, 8), 6001);
        target->SetName("Vasya");
        target->GetPrototype()->SetName("guard");
        RunFrames(1);
        engine::Vec3 middle = target->GetPosition();
        middle.z += 100.0f;
        float depth = 0.0f;
        ASSERT_TRUE(ui.WorldToScreen(middle, cursorX, cursorY, depth));

        DialogSystem& dialogs = *client.dialogSystem;
        earlierFocus = Register(kEarlierFocusId, nullptr);
        field = Register(kFieldId, &ChatFieldWorker);
        dialogs.GetGameMenuData().data.chatInputId = kFieldId;
    }
    void TearDown() override {
        client.dialogSystem->GetGameMenuData().data.chatInputId = 0;
        client.dialogSystem->CloseAllDialogs();
        ChatFieldHeard().clear();
    }

    DialogItem* Register(std::int32_t id, WorkFunction worker) {
        DialogItem* item = client.dialogSystem->GetNewItem(DialogClass::Item);
        item->Id = id;
        if (worker != nullptr) {
            item->Worker = worker;
        }
        client.dialogSystem->RegisterItem(item, 0, 0, false);
        return item;
    }

    // A left click of 100 ms where the cursor rests.
    void Click() {
        DialogInputRecord record;
        record.x = cursorX;
        record.y = cursorY;
        ASSERT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftDown), &record));
        nowMs += 100;
        ASSERT_TRUE(ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftUp), &record));
    }
    void Hold(std::int32_t keyCode, bool down) { client.dialogSystem->SetKeyDown(keyCode, down); }

    float cursorX = 0.0f;
    float cursorY = 0.0f;
    Robot* target = nullptr;
    DialogItem* field = nullptr;
    DialogItem* earlierFocus = nullptr;
};

// A click on a robot with Alt, either Alt, puts its name into the chat
// field and selects nothing: a player's robot's own name, another robot's
// prototype's. Without Alt the click selects the robot.
TEST_F(InterfaceClickTest, AltClickPutsTheRobotsNameIntoTheChatField) {
    const struct {
        const char* name;
        std::int32_t heldKey;
        bool pilotable;
        std::optional<std::string> inserted;
    } cases[] = {
        {"left Alt", DialogKey::LeftAlt, false, "guard"},
        {"right Alt", DialogKey::RightAlt, false, "guard"},
        {"right Alt, a player's robot", DialogKey::RightAlt, true, "Vasya"},
        {"no Alt", 0, false, std::nullopt},
    };
    EntityPrototype& prototype = *target->GetPrototype();
    const std::uint32_t flags = prototype.GetFlags();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFieldHeard().clear();
        ui.ClearSelection();
        prototype.SetFlags(c.pilotable ? flags | prototype_flag::kPilotable : flags);
        if (c.heldKey != 0) {
            Hold(c.heldKey, true);
        }
        Click();
        Hold(c.heldKey, false);
        ASSERT_EQ(ui.GetAimTarget(), target);
        if (c.inserted) {
            EXPECT_EQ(ChatFieldHeard(),
                      (std::vector<std::pair<std::uint32_t, std::string>>{{DialogMessage::InsertText, *c.inserted}}));
            EXPECT_EQ(ui.GetSelectedObjectId(), 0u);
        } else {
            EXPECT_TRUE(ChatFieldHeard().empty());
            EXPECT_EQ(ui.GetSelectedObjectId(), target->GetId());
        }
    }
    prototype.SetFlags(flags);
}

// A click in the world gives the keyboard back to what had it before the
// chat field took it, whether it hit a robot or the ground; a press held
// too long to be a click leaves the focus.
TEST_F(InterfaceClickTest, AClickInTheWorldTakesTheFocusFromTheChatField) {
    const struct {
        const char* name;
        float cursorShiftY;
        std::int32_t heldMs;
        std::int32_t focus;
    } cases[] = {
        {"on the robot", 0.0f, 100, kEarlierFocusId},
        {"on the ground", 150.0f, 100, kEarlierFocusId},
        {"held 300 ms", 0.0f, 300, kFieldId},
    };
    const float restY = cursorY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.dialogSystem->SetFocus(kEarlierFocusId);
        field->TakeFocus();
        ASSERT_EQ(client.dialogSystem->GetFocusId(), kFieldId);
        cursorY = restY + c.cursorShiftY;
        DialogInputRecord record;
        record.x = cursorX;
        record.y = cursorY;
        ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftDown), &record);
        nowMs += c.heldMs;
        ui.OnWorldViewInput(static_cast<std::int32_t>(DialogMessage::LeftUp), &record);
        EXPECT_EQ(client.dialogSystem->GetFocusId(), c.focus);
        ui.moveRequestPending = 0;
    }
}

// Ctrl on either side counts for the keys that need it: in the arrow
// scheme (where D walks nowhere) Ctrl+D switches the debug option.
TEST_F(InterfaceClickTest, EitherCtrlCountsForCtrlD) {
    constexpr std::int32_t kD = 127;
    client.GetOptions().controlScheme = ClientOptions::kControlArrows;
    for (const std::int32_t ctrl : {DialogKey::LeftCtrl, DialogKey::RightCtrl}) {
        SCOPED_TRACE(ctrl);
        const bool before = client.GetOptions().debugEnabled;
        Hold(ctrl, true);
        EXPECT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kD));
        Hold(ctrl, false);
        EXPECT_NE(client.GetOptions().debugEnabled, before);
    }
}

// F2 opens the desktop's file chooser for command files in the writable
// folder; the chosen file becomes "/exec" with its path in the chat field,
// relative to the writable folder when inside it.
TEST_F(InterfaceClickTest, F2PutsTheChosenCommandFileIntoTheChatField) {
    testing_support::TempDir temp;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string savedWritable = files->getWritablePath();
    files->setWritablePath(temp.path() + "/");
    const std::string chosen = temp.write("scripts/walk.cmd", "/calc 1 + 1\n");
    std::vector<os::FileChooserRequest> asked;
    os::setFileChooserHandler([&asked, chosen](const os::FileChooserRequest& request) {
        asked.push_back(request);
        return chosen;
    });

    EXPECT_TRUE(ui.OnKeyDown(static_cast<std::int32_t>(DialogMessage::KeyDown), kF2));
    FinishChoosers();

    os::setFileChooserHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initialFolder, temp.path() + "/");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].second, "*.cmd");
    EXPECT_EQ(ChatFieldHeard(),
              (std::vector<std::pair<std::uint32_t, std::string>>{{DialogMessage::SetText, "/exec scripts/walk.cmd"}}));

    ChatFieldHeard().clear();
    ui.OnCommandFileChosen("/elsewhere/run.cmd");
    ui.OnCommandFileChosen("");
    EXPECT_EQ(ChatFieldHeard(), (std::vector<std::pair<std::uint32_t, std::string>>{
                                    {DialogMessage::SetText, "/exec /elsewhere/run.cmd"}}));
    files->setWritablePath(savedWritable);
}

} // namespace
