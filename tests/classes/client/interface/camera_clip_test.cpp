// The free camera and its clips, checked by the camera after fixed steps:
// the "/camera" sub-commands, flights along a path, the free camera's keys
// and limits, scripted clips and the clip file.

#include "classes/client/command_manager.h"
#include "classes/client/interface/camera_clip.h"
#include "classes/client/interface/camera_clip_file.h"
#include "classes/common/command_buffer.h"
#include "classes/common/game_camera.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "os/file_chooser.h"
#include "tests/classes/client/interface/interface_test_units.h"
#include "tests/classes/client/interface/interface_world.h"
#include "tests/classes/client/shown_chat.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Key = engine::EventKeyboard::KeyCode;

// Builds a path point with a level view along +X. The three axes are unit vectors at right angles
// to each other, so they form a proper rotation. Speed 0 means that the point has no speed of its
// own, and the file writer leaves it out.
CameraClipPoint PointAt(float x, float y, float z, std::int32_t speed = 0) {
    CameraClipPoint point;
    point.position = {x, y, z};
    point.right = {0.0f, -1.0f, 0.0f};
    point.forward = {1.0f, 0.0f, 0.0f};
    point.up = {0.0f, 0.0f, 1.0f};
    point.speed = speed;
    return point;
}

// Gives each test its own client, with one robot standing in the world and the free camera off.
// The tests drive the camera through chat commands, hot keys, held keys or direct calls, then step
// it with Update and read the result from the clip, the interface's camera or the chat lines.
class CameraClipTest : public testing::Test {
protected:
    void SetUp() override {
        robot = &world.AddPlayer(InterfaceWorld::CellCentre(5, 5), 5001, 5101);
        // The camera distance is reset both here and in TearDown, so a test neither inherits a
        // changed distance nor leaves one behind.
        ResetCameraDistance();
        clip.End();
        ui.chatBox.lines.clear();
    }
    void TearDown() override {
        ResetCameraDistance();
        // Commands still waiting in the command buffer are run while this test's client exists, so
        // that they don't run during a later test.
        cmd_ExecuteQueued();
    }

    // Returns whether the command was taken, not whether it changed anything: "start -3" returns
    // true although the camera ends up off, and so do edits whose value is rejected.
    bool Camera(const std::string& line) {
        return client.commandManager.ProcessCommand(robot, ("/camera " + line).c_str());
    }
    // What the robot said in the chat.
    std::vector<std::string> Said() const { return ShownChatTexts(ui); }
    // Gives an empty string when nothing was said, because back() on an empty vector is undefined.
    std::string LastSaid() const { return Said().empty() ? std::string() : Said().back(); }
    // Sets the held state of a key, which the camera sees during Update. A key stays down until it
    // is released here, so each test pairs the two calls. Hot keys go through OnHotKey instead.
    void Hold(Key key, bool down) { client.dialogSystem->SetKeyDown(static_cast<std::int32_t>(key), down); }
    engine::Vec3 RobotPosition() const { return robot->GetPosition(); }

    // The client must stay the first member: ui, clip and world are initialised from it in
    // declaration order, and they are destroyed before it.
    Client client;
    Interface& ui = client.GetInterface();
    CameraClip& clip = ui.cameraClip;
    InterfaceWorld world{client};
    Robot* robot = nullptr;
};

// Covers the default speed 1, a value above the range that is cut to 20, and a negative value,
// which switches the camera off and leaves the base speed at 1.
TEST_F(CameraClipTest, StartTakesItsSpeedWithinOneToTwenty) {
    const struct {
        const char* line;
        bool on;
        std::int32_t speed;
        const char* firstAnswer;
    } cases[] = {
        {"start", true, 1, "Активирован режим камеры. Базовая скорость 1"},
        {"start 50", true, 20, "Активирован режим камеры. Базовая скорость 20"},
        {"start -3", false, 1, "Режим свободной камеры отключен"},
    };
    for (const auto& c : cases) {
        // Ending the clip makes every row a first start. With the camera already on, "start" only
        // changes the speed and gives a different answer, as the end of this test shows.
        clip.End();
        ui.chatBox.lines.clear();
        EXPECT_TRUE(Camera(c.line)) << c.line;
        EXPECT_EQ(clip.IsCameraMode(), c.on) << c.line;
        EXPECT_EQ(clip.GetBaseSpeed(), c.speed) << c.line;
        ASSERT_FALSE(Said().empty()) << c.line;
        // The first line is compared, not the last, so further lines after the answer don't
        // matter.
        EXPECT_EQ(Said().front(), c.firstAnswer) << c.line;
    }
    // The target starts at the robot.
    clip.End();
    ASSERT_TRUE(Camera("start 3"));
    EXPECT_NEAR(clip.GetTarget().x, RobotPosition().x, kTolerance);
    EXPECT_NEAR(clip.GetTarget().y, RobotPosition().y, kTolerance);
    // The camera is still on from "start 3", so this start takes the branch that reports a new
    // base speed.
    ASSERT_TRUE(Camera("start 4"));
    EXPECT_EQ(LastSaid(), "Новая базовая скорость камеры 4");
    ASSERT_TRUE(Camera("reset"));
    EXPECT_EQ(LastSaid(), "Камера сброшена в начальную позицию");
}

TEST_F(CameraClipTest, WithTheCameraOffOnlyStartHelpAndClipAreTaken) {
    EXPECT_FALSE(Camera("run"));
    EXPECT_FALSE(Camera("edit"));
    // Drops whatever the two refused commands may have said, so that the count below covers the
    // help answer alone.
    ui.chatBox.lines.clear();
    EXPECT_TRUE(Camera("help"));
    ASSERT_EQ(Said().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix check. The list of
    // commands after the prefix is left open.
    EXPECT_EQ(Said().back().rfind("Поддерживаются команды: ", 0), 0u);
    EXPECT_TRUE(Camera("clip"));
    EXPECT_FALSE(clip.IsCameraMode());
}

// The first two points share a position, so their segment has no length to divide the flight time
// by. A step of one millisecond must already move the play index from 0 to 1 instead of stalling
// there.
TEST_F(CameraClipTest, ASegmentOfNoLengthIsFlownInOneFrame) {
    clip.SetFreeCamera(1);
    clip.GetPoints() = {PointAt(100, 100, 50), PointAt(100, 100, 50), PointAt(900, 100, 50)};
    ASSERT_TRUE(Camera("run"));
    EXPECT_EQ(clip.GetPlayIndex(), 0);
    clip.Update(0.001f, RobotPosition());
    EXPECT_EQ(clip.GetPlayIndex(), 1);
}

// Speed 3 means 300 units a second, so each half-second step covers 150 units: x is 150, 300 and
// 450, and the fourth step lands on 600. The speed comes from the point where the segment starts,
// not from the base speed 1 or from the end point's 0.
TEST_F(CameraClipTest, SpeedThreeFliesSixHundredUnitsInTwoSeconds) {
    clip.SetFreeCamera(1);
    clip.GetPoints() = {PointAt(0, 0, 100, 3), PointAt(600, 0, 100)};
    ASSERT_TRUE(Camera("run"));
    for (int step = 0; step < 3; ++step) {
        clip.Update(0.5f, RobotPosition());
        EXPECT_NEAR(ui.camera.eye.x, 150.0f * static_cast<float>(step + 1), 0.5f) << step;
    }
    EXPECT_EQ(clip.GetPlayIndex(), 0);
    clip.Update(0.5f, RobotPosition());
    // A play index of -1 means that no flight is running. The camera stays at the last point when
    // the flight ends.
    EXPECT_EQ(clip.GetPlayIndex(), -1);
    EXPECT_NEAR(ui.camera.eye.x, 600.0f, kTolerance);
}

TEST_F(CameraClipTest, CtrlWithUpOrDownTiltsOnlyWithinThePitchWindow) {
    clip.SetFreeCamera(20);
    // The axes are set by hand so that the pitch starts at 0, whatever view the camera had before.
    ui.camera.forward = {1.0f, 0.0f, 0.0f};
    ui.camera.right = {0.0f, -1.0f, 0.0f};
    ui.camera.up = {0.0f, 0.0f, 1.0f};
    float lowest = 0.0f;
    float highest = 0.0f;
    Hold(Key::KEY_LEFT_CTRL, true);
    for (Key key : {Key::KEY_UP_ARROW, Key::KEY_DOWN_ARROW}) {
        Hold(key, true);
        // At about 10 degrees a step, 200 steps would turn the view 2000 degrees, so each key
        // keeps pushing against its edge long after reaching it.
        for (int step = 0; step < 200; ++step) {
            clip.Update(0.05f, RobotPosition());
            // The sign is flipped, so a positive pitch looks down. The window runs from about 45.6
            // degrees up to 80 degrees down.
            const float pitch = -std::asin(ui.camera.forward.z);
            ASSERT_GE(pitch, -0.7962633f - kTolerance) << step;
            ASSERT_LT(pitch, 1.3962634f) << step;
            lowest = std::min(lowest, pitch);
            highest = std::max(highest, pitch);
        }
        Hold(key, false);
    }
    Hold(Key::KEY_LEFT_CTRL, false);
    // Both edges were reached to within one step (20 x 100 x 0.1 x 0.05 =
    // 10 degrees).
    EXPECT_LT(lowest, -0.7962633f + 0.18f);
    EXPECT_GT(highest, 1.3962634f - 0.18f);
}

// Holds the movement keys for 40 simulated seconds, long enough to run into the limits. The target
// must stop less than 10000 units ahead of the robot and less than 4500 above it, and the lower
// bounds prove that it really travelled that far.
TEST_F(CameraClipTest, TheLockedCameraStaysWithinItsRangeOfTheRobot) {
    // Both range values are fixed here because the expected distances below hold for this setup.
    client.GetOptions().renderRange = 0.5f;
    world.GetWorld().renderRange = 0.0f;
    clip.SetFreeCamera(20);
    // The same robot position is passed to every Update, so the limits are measured from a point
    // that doesn't move.
    const engine::Vec3 start = RobotPosition();
    // With a level view along +X, the up arrow moves the target along x, and Home raises it along
    // z. The two limits can then be read separately.
    ui.camera.forward = {1.0f, 0.0f, 0.0f};
    ui.camera.right = {0.0f, -1.0f, 0.0f};
    Hold(Key::KEY_UP_ARROW, true);
    Hold(Key::KEY_HOME, true);
    for (int step = 0; step < 400; ++step) {
        clip.Update(0.1f, start);
    }
    Hold(Key::KEY_UP_ARROW, false);
    Hold(Key::KEY_HOME, false);
    EXPECT_LT(clip.GetTarget().x - start.x, 10000.0f);
    EXPECT_GT(clip.GetTarget().x - start.x, 9000.0f);
    EXPECT_LT(clip.GetTarget().z - start.z, 4500.0f);
    EXPECT_GT(clip.GetTarget().z - start.z, 4000.0f);
    // End lowers the target for just as long, yet it must stay above the robot's own height.
    Hold(Key::KEY_END, true);
    for (int step = 0; step < 400; ++step) {
        clip.Update(0.1f, start);
    }
    Hold(Key::KEY_END, false);
    EXPECT_GT(clip.GetTarget().z, start.z);
}

TEST_F(CameraClipTest, EditAnswersAndKeepsWhatAZeroOrOutOfRangeValueWouldChange) {
    ASSERT_TRUE(Camera("start"));
    // On an empty path, "edit" creates the first point and selects it, which is why the index is 0
    // below.
    ASSERT_TRUE(Camera("edit"));
    ASSERT_EQ(clip.GetPoints().size(), 1u);
    EXPECT_EQ(clip.GetEditIndex(), 0);
    // The rows run in order on the same single point, so later rows depend on earlier ones. Sound
    // 0 and speed 25 are ignored without an answer, a bare "edit command" clears the command set
    // just before it, and "edit frame" without a number is answered like a missing point.
    const struct {
        const char* line;
        const char* answer; // null: nothing said
    } steps[] = {
        {"edit sound 4", "Звук изменен"},
        {"edit sound 0", nullptr},
        {"edit speed 25", nullptr},
        {"edit speed 7", "Скорость изменена"},
        {"edit command say  hello   there", "Команда установлена"},
        {"edit command", "Команда сброшена"},
        {"edit text Look  here", "Текст установлен"},
        {"edit frame 3", "Такой точки не существует"},
        {"edit frame", "Такой точки не существует"},
        {"edit next", "Больше точек нет"},
    };
    for (const auto& step : steps) {
        ui.chatBox.lines.clear();
        EXPECT_TRUE(Camera(step.line)) << step.line;
        // The null case is split off first because comparing a std::string with a null character
        // pointer is undefined.
        if (step.answer == nullptr) {
            EXPECT_TRUE(Said().empty()) << step.line;
        } else {
            EXPECT_EQ(LastSaid(), step.answer) << step.line;
        }
    }
    const CameraClipPoint& point = clip.GetPoints()[0];
    EXPECT_EQ(point.sound, 4);
    EXPECT_EQ(point.speed, 7);
    EXPECT_EQ(point.command, "");
    // The text was typed with two spaces between the words and is stored with one.
    EXPECT_EQ(point.text, "Look here");
}

// A digit key sets the base speed, and a true second argument adds ten, so 3 becomes 13. Key 0 is
// no speed: it switches the camera off. A key with no meaning here returns false.
TEST_F(CameraClipTest, HotKeysSetTheSpeedConstantMoveAndSwitchTheCameraOff) {
    clip.SetFreeCamera(2);
    EXPECT_TRUE(clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_5), false));
    EXPECT_EQ(clip.GetBaseSpeed(), 5);
    EXPECT_TRUE(clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_3), true));
    EXPECT_EQ(clip.GetBaseSpeed(), 13);
    clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_G), false);
    EXPECT_EQ(clip.GetConstantMove(), 1);
    clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_B), false);
    EXPECT_EQ(clip.GetConstantMove(), -1);
    // Pressing B while the constant move is already -1 stops it. The first press went straight
    // from 1 to -1 without stopping at 0.
    clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_B), false);
    EXPECT_EQ(clip.GetConstantMove(), 0);
    EXPECT_FALSE(clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_Q), false));
    clip.OnHotKey(static_cast<std::int32_t>(Key::KEY_0), false);
    EXPECT_FALSE(clip.IsCameraMode());
}

TEST_F(CameraClipTest, AScriptedClipFliesFromTheViewTargetAndAppendsItsCommand) {
    std::vector<CameraClipPoint> points = {PointAt(1000, 1000, 100), PointAt(2000, 1000, 100)};
    // The last point gets its own command so that the test can see the clip's command joined after
    // it with a semicolon instead of replacing it.
    points.back().command = "ui music 1";
    // A load is accepted only with the current serial. The path grows from two points to three
    // because a starting point at the view target is put in front, and that point takes the speed
    // 3 given here.
    clip.StartLoadedClip(GetClipLoadSerial(), points, 3, 0, "delete_menu None");
    ASSERT_TRUE(clip.IsScriptedClip());
    ASSERT_EQ(clip.GetPoints().size(), 3u);
    EXPECT_EQ(clip.GetPoints()[0].speed, 3);
    EXPECT_EQ(clip.GetPoints().back().command, "ui music 1;delete_menu None");
    // "/camera" does nothing while a scripted clip flies.
    EXPECT_TRUE(Camera("end"));
    EXPECT_TRUE(clip.IsScriptedClip());
    // A second clip only queues its command; a stale load is dropped.
    clip.PlayClip("other", 0, 0, "\"create_menu Help\"");
    // The serial is one off the current one, so neither the points nor the command of this load
    // may reach the running clip.
    clip.StartLoadedClip(GetClipLoadSerial() + 1, points, 0, 0, "create_menu Stale");
    EXPECT_EQ(clip.GetPoints().size(), 3u);
    // game_clip stop runs the last point's command and ends the clip.
    client.RegisterConsoleCommands();
    client.startState.store(Client::kStarted);
    cmd_ExecuteText("game_clip pause");
    EXPECT_TRUE(clip.IsPaused());
    cmd_ExecuteText("game_clip play");
    EXPECT_FALSE(clip.IsPaused());
    cmd_ExecuteText("game_clip stop");
    EXPECT_FALSE(clip.IsScriptedClip());
    EXPECT_FALSE(clip.IsCameraMode());
}

// One point makes no segment to fly, so the camera mode is never entered, but the command that was
// to follow the clip must still run exactly once.
TEST_F(CameraClipTest, AScriptedClipWithFewerThanTwoPointsOnlyRunsItsCommand) {
    int runs = 0;
    client.RegisterConsoleCommand("probe", [&runs] { ++runs; });
    client.startState.store(Client::kStarted);
    clip.StartLoadedClip(GetClipLoadSerial(), {PointAt(0, 0, 0)}, 0, 0, "probe");
    EXPECT_FALSE(clip.IsCameraMode());
    // The command is only queued by the clip, so the buffer has to be run before counting. It also
    // has to happen inside the test, since the probe refers to the local counter and TearDown runs
    // the buffer after that counter is gone.
    cmd_ExecuteQueued();
    EXPECT_EQ(runs, 1);
}

// A flight begun with "/camera run" belongs to the player, so the console command for scripted
// clips must leave it alone.
TEST_F(CameraClipTest, GameClipPauseWithoutAScriptedClipDoesNothing) {
    client.RegisterConsoleCommands();
    client.startState.store(Client::kStarted);
    clip.SetFreeCamera(1);
    clip.GetPoints() = {PointAt(0, 0, 0), PointAt(100, 0, 0)};
    ASSERT_TRUE(Camera("run"));
    cmd_ExecuteText("game_clip pause");
    EXPECT_FALSE(clip.IsPaused());
}

// ----- the clip file

class CameraClipFileTest : public CameraClipTest {
protected:
    testing_support::TempDir temp;
};

TEST_F(CameraClipFileTest, ARecordedPathSavedAndLoadedFliesTheSamePath) {
    ASSERT_TRUE(Camera("start 2"));
    ASSERT_TRUE(Camera("edit"));
    // Moving the target changes only the camera. "edit change" then stores the new view in the
    // selected point.
    clip.SetTarget({1234.5f, 200.25f, 300.0f});
    ASSERT_TRUE(Camera("edit change"));
    ASSERT_TRUE(Camera("edit text Gate"));
    ASSERT_TRUE(Camera("edit text-time 2.5"));
    clip.SetTarget({2000.0f, 200.0f, 500.0f});
    // The second view is turned in the horizontal plane. The vectors stay unit length and
    // perpendicular (0.6 x 0.8 - 0.8 x 0.6 = 0), so the saved rotation is a valid one that differs
    // from the first point's.
    ui.camera.forward = {0.6f, 0.8f, 0.0f};
    ui.camera.right = {0.8f, -0.6f, 0.0f};
    // The inserted point becomes the selected one, so the command and sound that follow go to it
    // and not to the first point.
    ASSERT_TRUE(Camera("edit insert"));
    ASSERT_TRUE(Camera("edit command ui music 2"));
    ASSERT_TRUE(Camera("edit sound 3"));
    // This has to be a copy, because ending the clip and reading a file both act on the clip's own
    // list.
    const std::vector<CameraClipPoint> recorded = clip.GetPoints();
    ASSERT_EQ(recorded.size(), 2u);

    const std::string name = temp.path() + "/gate";
    ASSERT_TRUE(clip.WriteFile(name));
    EXPECT_EQ(LastSaid(), "Файл пути камеры успешно сохранен");
    // WriteFile was given the bare name and added the extension itself. ReadFile takes the file's
    // contents, not its name, so the test reads the bytes here.
    std::ifstream file(name + ".kq-camera.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    clip.End();
    ASSERT_TRUE(clip.ReadFile(bytes.str(), true));
    // The load message is followed by one more line, so it is the last but one.
    EXPECT_EQ(Said()[Said().size() - 2], "Файл пути загружен успешно. Загружено 2 точек");

    // Fly both paths with the same steps and compare the camera.
    const auto fly = [&](const std::vector<CameraClipPoint>& path) {
        clip.End();
        clip.SetFreeCamera(1);
        clip.GetPoints() = path;
        EXPECT_TRUE(Camera("run"));
        std::vector<engine::Vec3> eyes;
        for (int step = 0; step < 8; ++step) {
            clip.Update(0.25f, RobotPosition());
            eyes.push_back(ui.camera.eye);
        }
        return eyes;
    };
    const std::vector<engine::Vec3> original = fly(recorded);
    const std::vector<CameraClipPoint> loaded = clip.GetPoints();
    const std::vector<engine::Vec3> reloaded = fly(loaded);
    ASSERT_EQ(original.size(), reloaded.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(original[i].x, reloaded[i].x, 0.05f) << i;
        EXPECT_NEAR(original[i].y, reloaded[i].y, 0.05f) << i;
        EXPECT_NEAR(original[i].z, reloaded[i].z, 0.05f) << i;
    }
    EXPECT_EQ(loaded[0].text, "Gate");
    EXPECT_FLOAT_EQ(loaded[0].textTime, 2.5f);
    EXPECT_EQ(loaded[1].command, "ui music 2");
    EXPECT_EQ(loaded[1].sound, 3);
}

struct ParseCase {
    const char* name;
    const char* text;
    ClipFileResult result;
    std::size_t loaded;
    std::size_t dropped;
};

TEST(ClipFileParseTest, FilesLoadTheirCompletePointsOrNothing) {
    // A position and three rotation elements make a point complete. The rotations count even
    // without attributes.
    const char* vectors = R"(<Position X="1" Y="2" Z="3"/><Rotation1/><Rotation2/><Rotation3/>)";
    const std::string onePoint = std::string("<CameraKQ><Points><Point>") + vectors + "</Point></Points></CameraKQ>";
    const std::string halfPoint =
        std::string("<CameraKQ><Points><Point>") + vectors + "</Point><Point><Position/></Point></Points></CameraKQ>";
    // The rows hold plain pointers into onePoint and halfPoint, so both strings must outlive the
    // table.
    const ParseCase cases[] = {
        {"empty", "", ClipFileResult::Empty, 0, 0},
        {"not XML", "<CameraKQ><Points>", ClipFileResult::Unparsable, 0, 0},
        {"another root", "<Camera><Points/></Camera>", ClipFileResult::NotAClip, 0, 0},
        {"no points element", "<CameraKQ/>", ClipFileResult::NotAClip, 0, 0},
        {"no point", "<CameraKQ><Points/></CameraKQ>", ClipFileResult::Loaded, 0, 0},
        {"one point", onePoint.c_str(), ClipFileResult::Loaded, 1, 0},
        {"a point without its rotations", halfPoint.c_str(), ClipFileResult::Loaded, 1, 1},
    };
    for (const ParseCase& c : cases) {
        // The list starts with two points so that the outcomes can be told apart: a rejected file
        // leaves 2, while a loaded one replaces them, even with none.
        std::vector<CameraClipPoint> points = {PointAt(9, 9, 9), PointAt(8, 8, 8)};
        ClipFileInfo info;
        EXPECT_EQ(ParseClipFile(c.text, points, info), c.result) << c.name;
        EXPECT_EQ(info.loaded, c.loaded) << c.name;
        EXPECT_EQ(info.dropped, c.dropped) << c.name;
        // A rejected file leaves the path as it was.
        EXPECT_EQ(points.size(), c.result == ClipFileResult::Loaded ? c.loaded : 2u) << c.name;
    }
}

TEST(ClipFileParseTest, ATextWithoutDataKeepsNoTimeAndRealsComeBackToSixDigits) {
    const char* text = R"(<?xml version="1.0"?>
<CameraKQ World="Sample" WorldID="7"><Points>
  <Point Speed="4" Range="0.1">
    <Position X="1234567.8" Y="0.1" Z="-2"/><Rotation1 X="1"/><Rotation2 Y="1"/><Rotation3 Z="1"/>
    <Text Time="9"/><Sound Id="2"/>
  </Point></Points></CameraKQ>)";
    std::vector<CameraClipPoint> points;
    ClipFileInfo info;
    ASSERT_EQ(ParseClipFile(text, points, info), ClipFileResult::Loaded);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].text, "");
    EXPECT_EQ(points[0].textTime, 0.0f);
    EXPECT_EQ(points[0].speed, 4);
    EXPECT_EQ(points[0].sound, 2);
    EXPECT_EQ(info.worldId, 7);
    EXPECT_EQ(info.worldName, "Sample");
    const std::string written = FormatClipFile(points, "Sample", 7);
    EXPECT_NE(written.find(R"(X="1.23457e+06")"), std::string::npos) << written;
    EXPECT_NE(written.find(R"(Y="0.1")"), std::string::npos) << written;
    std::vector<CameraClipPoint> back;
    ClipFileInfo backInfo;
    ASSERT_EQ(ParseClipFile(written, back, backInfo), ClipFileResult::Loaded);
    EXPECT_EQ(back[0].position.y, 0.1f);
    EXPECT_EQ(back[0].range, 0.1f);
    EXPECT_EQ(back[0].position.x, 1234570.0f);
}

TEST(ClipFileParseTest, APlainPointIsWrittenWithItsFourVectorsAlone) {
    const std::string written = FormatClipFile({PointAt(1, 2, 3)}, "W", 3);
    // The closing bracket keeps this search from matching the enclosing Points element, and it
    // also requires the point to have no attributes.
    const std::size_t point = written.find("<Point>");
    ASSERT_NE(point, std::string::npos) << written;
    const std::string body = written.substr(point, written.find("</Point>") - point);
    for (const char* absent : {"Speed", "Range", "Text", "Command", "Sound", "Music"}) {
        EXPECT_EQ(body.find(absent), std::string::npos) << absent;
    }
    for (const char* present : {"Position", "Rotation1", "Rotation2", "Rotation3"}) {
        EXPECT_NE(body.find(present), std::string::npos) << present;
    }
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << written;
}

// The last name shows that the extension counts wherever it stands in the name, not only at the
// end.
TEST(ClipFileParseTest, TheExtensionIsAppendedOnlyWhenTheNameLacksIt) {
    EXPECT_EQ(ClipFileName("a/b"), "a/b.kq-camera.xml");
    EXPECT_EQ(ClipFileName("a/b.kq-camera.xml"), "a/b.kq-camera.xml");
    EXPECT_EQ(ClipFileName("a.kq-camera.xml.bak"), "a.kq-camera.xml.bak");
}

// A clip file without points is a success with its own message that gives both counts. A different
// root element is a failure, and so is saving into a folder that doesn't exist, which WriteFile
// doesn't create.
TEST_F(CameraClipFileTest, AFileWithNoPointsSaysSoAndLeavesThePathEmpty) {
    clip.GetPoints() = {};
    ASSERT_TRUE(clip.ReadFile("<CameraKQ><Points/></CameraKQ>", true));
    EXPECT_EQ(LastSaid(), "Файл пути загружен. Загружено 0 точек. 0 точек не загружено из за ошибок.");
    EXPECT_TRUE(clip.GetPoints().empty());
    EXPECT_FALSE(clip.ReadFile("<Camera/>", true));
    EXPECT_EQ(LastSaid(), "Данный файл пути камеры не корректен");
    EXPECT_FALSE(clip.WriteFile(temp.path() + "/no-such-folder/x"));
    EXPECT_EQ(LastSaid(), "Файл пути камеры сохранить не удалось");
}

// The clip chooser runs on the pool's worker of other tasks: once a task
// queued after it has run, its answer waits for the next scheduler update.
void WaitForTheClipChooser() {
    // The task shares ownership of the promise, so the promise stays valid even if the wait below
    // times out and the task runs later.
    auto ran = std::make_shared<std::promise<void>>();
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER, [ran] { ran->set_value(); }, [](void*) {}, nullptr);
    // The time limit turns a stuck worker into a failure instead of a hang. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The chooser's answer comes in a later frame: a clip gone by then takes
// none, and a live one reads the chosen file only within the clip files'
// bound.
TEST_F(CameraClipFileTest, AChosenClipFileIsReadWithinItsBoundAndOnlyByALiveClip) {
    const std::string onePoint = FormatClipFile({PointAt(1, 2, 3)}, "Isle", 4);
    const std::string whole = temp.write("one.kq-camera.xml", onePoint);
    // Trailing spaces bring the file to exactly one byte over the bound, so it is refused for its
    // size and not for its contents. The "/dev/zero" row has no end at all, so only a bounded read
    // can finish.
    const std::string padded =
        temp.write("padded.kq-camera.xml", onePoint + std::string(kClipFileMaxBytes + 1 - onePoint.size(), ' '));
    const struct {
        std::string chosen;
        bool goesFirst;
        std::size_t points;
        std::vector<std::string> said;
    } cases[] = {
        {whole, false, 1, {"Файл пути загружен успешно. Загружено 1 точек"}},
        {whole, true, 0, {}},
        {padded, false, 0, {"Не удалось загрузить данный файл пути камеры"}},
        {"/dev/zero", false, 0, {"Не удалось загрузить данный файл пути камеры"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen + (c.goesFirst ? " after the clip went" : ""));
        // The handler refers to the current row, so it is removed again before the loop moves on.
        os::setFileChooserHandler([&c](const os::FileChooserRequest&) { return c.chosen; });
        // A separate clip is used because the test has to destroy it between the choice and its
        // delivery, which can't be done with the interface's own.
        auto chooser = std::make_unique<CameraClip>(ui.camera, ui);
        ui.chatBox.lines.clear();
        OpenClipFileDialog(*chooser, client, false);
        WaitForTheClipChooser();
        if (c.goesFirst) {
            chooser.reset();
        }
        // This update delivers the waiting answer. The clip is destroyed before it and not after,
        // so the answer arrives with its clip gone.
        engine::Director::getInstance()->getScheduler()->update(0.0f);
        os::setFileChooserHandler(nullptr);
        const std::vector<std::string> said = Said();
        // Only as many leading lines as the row expects are compared, and min keeps the range
        // valid when fewer were said. The next check covers the rows that expect silence, which
        // this one would pass with any output.
        EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + std::min(said.size(), c.said.size())), c.said);
        EXPECT_EQ(said.empty(), c.said.empty());
        if (chooser) {
            EXPECT_EQ(chooser->GetPoints().size(), c.points);
        }
    }
}

} // namespace
