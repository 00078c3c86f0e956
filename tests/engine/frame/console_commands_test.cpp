/*
 * Runs the handlers of the built-in console commands directly, without a listening console, and
 * reads their replies from the far end of a socket pair. Some commands act at once; others post a
 * function to the director, so a test calls `run`, then `runPosted` for one frame, and looks at
 * the result after that. `reply` comes last because it closes the console's end of the connection.
 * The derived fixtures add a windowless view, a touch listener and a writable folder, and each
 * undoes its additions in an order that suits the director's end. The last tests check the
 * argument reader and the swipe path as plain functions.
 */
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_touch.h"
#include "engine/core/touch.h"
#include "engine/frame/console.h"
#include "engine/frame/console_commands.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include "tests/support/temp_dir.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using engine::Console;
using engine::Director;
using engine::FileUtils;
using Strings = std::vector<std::string>;

// A console and both ends of a local stream connection: handlers get the
// console's end, the test reads and writes on the peer's end.
class BuiltInCommandsTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        connect();
        console = new Console();
    }
    // A fresh connection in place of the current one.
    void connect() {
        // Both ends start as -1, so the first call closes nothing. Later calls drop the old pair
        // before the array is overwritten, or its descriptors would leak.
        closeEnd(0);
        closeEnd(1);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    }
    void TearDown() override {
        console->release();
        closeEnd(0);
        closeEnd(1);
        // Asking first avoids making a director just to end it in tests that never used one. One
        // more frame follows `end` so that the shutdown is carried out before the next test.
        if (Director::getInstanceIfExists() != nullptr) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop();
        }
    }
    void closeEnd(int i) {
        if (ends[i] >= 0) {
            close(ends[i]);
            // The mark makes a second close harmless. Without it TearDown could close a descriptor
            // number that has since been given to something else.
            ends[i] = -1;
        }
    }

    // Calls the handler of a command, or of one of its sub-commands.
    void run(const std::string& name, const std::string& arguments = "", const char* subCommand = nullptr) {
        const Console::Command* command = console->getCommand(name);
        ASSERT_NE(command, nullptr) << name;
        if (subCommand != nullptr) {
            command = command->getSubCommand(subCommand);
            ASSERT_NE(command, nullptr) << name << " " << subCommand;
        }
        ASSERT_TRUE(command->getHandler()) << name;
        command->getHandler()(ends[0], arguments);
    }

    // Everything the console's end has sent (that end is closed first).
    std::string reply() {
        // Closing this end lets the loop below reach the end of the stream; otherwise the last
        // read would wait forever. Replies from posted functions must therefore have been sent
        // before, and another command needs a new `connect`.
        closeEnd(0);
        std::string bytes;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(ends[1], buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    void peerWrites(const std::string& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // One frame of the director: the posted functions run.
    void runPosted() { Director::getInstance()->mainLoop(); }

    Console* console = nullptr;
    // Index 0 is the console's end and index 1 the peer's; -1 stands for a closed end.
    int ends[2] = {-1, -1};
};

TEST_F(BuiltInCommandsTest, HelpListsEveryCommandWithHelpPaddedToThreeTabStops) {
    run("help");
    const std::string text = reply();
    const std::string header = "\nAvailable commands:\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    // A set leaves the order of the commands open, but it would also hide a line that is sent
    // twice.
    std::set<std::string> lines;
    std::istringstream rest(text.substr(header.size()));
    for (std::string line; std::getline(rest, line);) {
        lines.insert(line);
    }
    // getline accepts a last line without a line feed, so its presence is checked apart.
    EXPECT_EQ(text.back(), '\n');
    const std::set<std::string> expected = {
        "\tallocator\t\tDisplay allocator diagnostics for all allocators. Args: [-h | help | ]",
        "\tconfig\t\t\tPrint the Configuration object. Args: [-h | help | ]",
        "\tdebugmsg\t\tWhether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
        "\tdirector\t\tdirector commands, type -h or [director help] to list supported directives",
        "\texit\t\t\tClose connection to the console. Args: [-h | help | ]",
        "\tfileutils\t\tFlush or print the FileUtils info. Args: [-h | help | flush | ]",
        "\tfps\t\t\tTurn on / off the FPS. Args: [-h | help | on | off | ]",
        "\thelp\t\t\tPrint this message. Args: [ ]",
        "\tprojection\t\tChange or print the current projection. Args: [-h | help | 2d | 3d | ]",
        "\tresolution\t\tChange or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
        "\tscenegraph\t\tPrint the scene graph",
        "\ttexture\t\t\tFlush or print the TextureCache info. Args: [-h | help | flush | ] ",
        "\ttouch\t\t\tsimulate touch event via console, type -h or [touch help] to list supported directives",
        "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]",
        "\tversion\t\t\tprint version string ",
    };
    EXPECT_EQ(lines, expected);
}

// With stops of eight columns, a name gets 3 - length / 8 tabs: "config" gets three, "allocator"
// two, a name of 16 letters one, and one of 24 letters none, so its help follows directly. A
// command with an empty help text is left out of the list.
TEST_F(BuiltInCommandsTest, HelpPadsLongNamesWithFewerTabs) {
    console->addCommand(Console::Command("abcdefghijklmnop", "sixteen", nullptr));
    console->addCommand(Console::Command("abcdefghijklmnopqrstuvwx", "twenty-four", nullptr));
    console->addCommand(Console::Command("quiet", "", nullptr));
    run("help");
    const std::string text = reply();
    EXPECT_NE(text.find("\n\tabcdefghijklmnop\tsixteen\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tabcdefghijklmnopqrstuvwxtwenty-four\n"), std::string::npos);
    EXPECT_EQ(text.find("quiet"), std::string::npos);
}

// No frame is run here, and the replies arrive in the order of the calls.
TEST_F(BuiltInCommandsTest, PlainRepliesOfTheAtOnceCommands) {
    run("allocator");
    run("version");
    run("debugmsg");
    EXPECT_EQ(reply(), "allocator diagnostics not available. ENGINE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                       "engineConfig\n"
                       "engine-1.4.0\n"
                       "Debug message is: off\n");
}

// The argument text decides, not the sub-command that was chosen: "on" passed to the `off` handler
// still turns forwarding on, and "on more" passed to the `on` handler turns it off.
TEST_F(BuiltInCommandsTest, DebugMessagesGoOnOnlyForExactlyOn) {
    struct Case {
        const char* subCommand;
        std::string arguments;
        bool forwarding;
    } cases[] = {
        {"on", "on", true}, {"on", "on more", false}, {"off", "on", true}, {"on", "", false}, {"off", "off", false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite state shows that the handler really set the value.
        console->setForwardDebugMessages(!c.forwarding);
        run("debugmsg", c.arguments, c.subCommand);
        EXPECT_EQ(console->isForwardingDebugMessages(), c.forwarding) << c.subCommand << " '" << c.arguments << "'";
    }
}

TEST_F(BuiltInCommandsTest, ExitClosesTheConnection) {
    const int closedEnd = ends[0];
    run("exit");
    // The handler has closed this descriptor itself, so the fixture must forget it and not close
    // it again. The peer then reads 0 bytes, the end of the stream.
    ends[0] = -1;
    char byte = 0;
    EXPECT_EQ(read(ends[1], &byte, 1), 0);
    (void)closedEnd;
}

TEST_F(BuiltInCommandsTest, StatisticsSwitchArrivesInTheNextFrame) {
    Director* director = Director::getInstance();
    director->setDisplayStats(false);
    run("fps", "on", "on");
    EXPECT_FALSE(director->isDisplayStats()) << "posted, not done at once";
    runPosted();
    EXPECT_TRUE(director->isDisplayStats());
    run("fps");
    // Text other than exactly "on" switches the statistics off, here through the `off`
    // sub-command.
    run("fps", "on please", "off");
    runPosted();
    EXPECT_FALSE(director->isDisplayStats());
    run("fps");
    EXPECT_EQ(reply(), "FPS is: on\nFPS is: off\n");
}

TEST_F(BuiltInCommandsTest, ProjectionIsReportedAndSwitchedInTheNextFrame) {
    Director* director = Director::getInstance();
    view_fixtures::FakeGLView* view = view_fixtures::FakeGLView::create(1024, 768);
    director->setGLView(view);
    run("projection", "", "2d");
    EXPECT_EQ(director->getProjection(), Director::Projection::THREE_D) << "posted, not done at once";
    runPosted();
    EXPECT_EQ(director->getProjection(), Director::Projection::TWO_D);
    run("projection");
    run("projection", "", "3d");
    runPosted();
    run("projection");
    director->setProjection(Director::Projection::CUSTOM);
    run("projection");
    // The value 3 is forced in by a cast to reach the reply for a projection without a name.
    director->setProjection(static_cast<Director::Projection>(3));
    run("projection");
    EXPECT_EQ(reply(), "Current projection: 2d\nCurrent projection: 3d\nCurrent projection: custom\n"
                       "Current projection: unknown\n");
    // The director is ended here and not left to TearDown, because it holds the view and must be
    // gone before the test gives up its own reference.
    director->end();
    director->mainLoop();
    view->release();
}

// Pausing waits for the frame, while resuming takes effect inside the call. While paused, the
// interval is 0.25 seconds, which is four frames per second.
TEST_F(BuiltInCommandsTest, DirectorPausesInTheNextFrameAndResumesAtOnce) {
    Director* director = Director::getInstance();
    run("director", "", "pause");
    EXPECT_FALSE(director->isPaused());
    runPosted();
    EXPECT_TRUE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    run("director", "", "resume");
    EXPECT_FALSE(director->isPaused());
}

TEST_F(BuiltInCommandsTest, ConfigRepliesTheInfoTextAndThePrompt) {
    Director::getInstance();
    run("config");
    runPosted();
    // The reply is sent from a later frame, and the prompt "> " closes it. The same ending is
    // expected of the `fileutils`, `texture` and `scenegraph` listings.
    EXPECT_EQ(reply(), engine::Configuration::getInstance()->infoText() + "> ");
}

TEST_F(BuiltInCommandsTest, FileUtilsListsPathsAndTheCacheThenFlushes) {
    // The instance is shared by the whole program, so it is replaced before the test, to start
    // with an empty cache, and again afterwards, to drop the paths into the temporary folder.
    FileUtils::destroyInstance();
    FileUtils* files = FileUtils::getInstance();
    const std::string root = temp.file("root") + "/";
    temp.write("root/ui/a.xml", "x");
    files->setDefaultResourceRootPath(root);
    files->setSearchPaths({"ui"});
    files->setWritablePath(temp.file("w") + "/");
    // This lookup is also what puts "a.xml" into the cache that the first listing shows.
    ASSERT_EQ(files->fullPathForFilename("a.xml"), root + "ui/a.xml");
    Director::getInstance();
    run("fileutils");
    // The frame has to run before the flush, so that the first listing is sent while the entry is
    // still cached. The second listing then differs by that one line.
    runPosted();
    run("fileutils", "", "flush");
    run("fileutils");
    runPosted();
    const std::string listing = "\nSearch Paths:\n" + root + "ui/\n" + root +
                                "\n\nResolution Order:\n\n\nWritable Path:\n" + temp.file("w") + "/\n" +
                                "\nFull Path Cache:\n";
    EXPECT_EQ(reply(), listing + "a.xml -> " + root + "ui/a.xml\n> " + listing + "> ");
    FileUtils::destroyInstance();
}

TEST_F(BuiltInCommandsTest, TextureListsTheCacheInTheNextFrame) {
    Director::getInstance();
    run("texture");
    run("texture", "", "flush");
    EXPECT_NE(console->getCommand("texture")->getSubCommand("flush"), nullptr);
    runPosted();
    // A single listing is expected, so the flush sends no reply of its own.
    EXPECT_EQ(reply(), "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n> ");
}

// Commands that need the director's GL view: a windowless one of 1024x768.
class ViewCommandsTest : public BuiltInCommandsTest {
protected:
    void SetUp() override {
        BuiltInCommandsTest::SetUp();
        director = Director::getInstance();
        view = view_fixtures::FakeGLView::create(1024, 768);
        director->setGLView(view);
    }
    void TearDown() override {
        // The base class ends the director, which uses the view, so the view is released after it.
        BuiltInCommandsTest::TearDown();
        view->release();
    }

    Director* director = nullptr;
    view_fixtures::FakeGLView* view = nullptr;
};

// The three numbers are width, height and policy, where 2 is SHOW_ALL. In "640 x 1" the middle
// word is not a number, so the valid width is not applied either and 800 stays.
TEST_F(ViewCommandsTest, ResolutionIsSetInTheNextFrameAndPrinted) {
    run("resolution", "800 600 2");
    EXPECT_EQ(view->getDesignResolutionSize().width, 1024.0f) << "posted, not done at once";
    runPosted();
    EXPECT_EQ(view->getDesignResolutionSize().width, 800.0f);
    EXPECT_EQ(view->getDesignResolutionSize().height, 600.0f);
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::SHOW_ALL);

    run("resolution", "640 x 1");
    runPosted();
    EXPECT_EQ(view->getDesignResolutionSize().width, 800.0f) << "three numbers or nothing";

    // The empty sub-command name selects the printing handler. It answers at once, with 800 x 600
    // for the window as well, not the 1024 x 768 the view was created with.
    run("resolution", "", "");
    EXPECT_EQ(reply(), "Window Size:\n\t800 x 600 (points)\n\t800 x 600 (pixels)\n\t800 x 600 (design resolution)\n"
                       "Resolution Policy: 2\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 800 x 600\n");
}

TEST_F(ViewCommandsTest, SceneGraphListsNodesDepthFirstWithOneDashPerLevel) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* first = engine::Node::create();
    engine::Node* grandChild = engine::Node::create();
    engine::Node* second = engine::Node::create();
    first->setTag(1);
    grandChild->setTag(2);
    second->setTag(3);
    first->addChild(grandChild);
    scene->addChild(first);
    scene->addChild(second);
    director->setRunningScene(scene);

    run("scenegraph");
    runPosted();
    std::string expected = "\n " + scene->getDescription() + "\n";
    int total = 1;
    // The expected text is built from the live tree after the frame, so it follows the order in
    // which the scene keeps its children and needs no fixed text for the default camera.
    for (engine::Node* child : scene->getChildren()) {
        expected += "- " + child->getDescription() + "\n";
        ++total;
        for (engine::Node* inner : child->getChildren()) {
            expected += "-- " + inner->getDescription() + "\n";
            ++total;
        }
    }
    EXPECT_EQ(total, 5) << "the scene's default camera, two children and a grandchild";
    // The expected text comes from the same tree as the reply, so this line makes sure that the
    // node with tag 2 really stands two levels down.
    EXPECT_NE(expected.find("-- <Node | Tag = 2"), std::string::npos);
    EXPECT_EQ(reply(), expected + "Total Nodes: " + std::to_string(total) + "\n> ");
}

TEST_F(ViewCommandsTest, SceneGraphWithoutARunningSceneCountsNothing) {
    run("scenegraph");
    runPosted();
    EXPECT_EQ(reply(), "\nTotal Nodes: 0\n> ");
}

// Simulated touches reach the view's touch handlers in the next frame, as
// touch events on the director's dispatcher.
class TouchCommandTest : public ViewCommandsTest {
protected:
    // Values copied out of a touch during the callback, so the test keeps no pointers to Touch
    // objects beyond it.
    struct Record {
        engine::EventTouch::EventCode code;
        float x;
        float y;
    };

    void SetUp() override {
        ViewCommandsTest::SetUp();
        // No scene is running in these tests, so the fixture enables the dispatcher itself.
        director->getEventDispatcher()->setEnabled(true);
        listener = engine::EventListenerTouchAllAtOnce::create();
        // One function serves the three callbacks, and the event code tells them apart afterwards.
        // The cast holds because a touch listener receives touch events.
        auto record = [this](const std::vector<engine::Touch*>& touches, engine::Event* event) {
            for (engine::Touch* touch : touches) {
                records.push_back({static_cast<engine::EventTouch*>(event)->getEventCode(), touch->getPoint().x,
                                   touch->getPoint().y});
            }
        };
        listener->onTouchesBegan = record;
        listener->onTouchesMoved = record;
        listener->onTouchesEnded = record;
        // A fixed priority ties the listener to no node, which suits a test without a scene.
        director->getEventDispatcher()->addEventListenerWithPriority(listener, 1);
    }
    void TearDown() override {
        // Must come before the base class ends the director, whose dispatcher is needed here. It
        // also drops the callbacks that refer to this fixture.
        director->getEventDispatcher()->removeEventListener(listener);
        ViewCommandsTest::TearDown();
    }

    engine::EventListenerTouchAllAtOnce* listener = nullptr;
    std::vector<Record> records;
};

TEST_F(TouchCommandTest, TapBeginsAndEndsAtOnePoint) {
    // The argument text repeats the sub-command's word, so a tap has three words: "tap", "10" and
    // "20".
    run("touch", "tap 10 20", "tap");
    EXPECT_TRUE(records.empty()) << "posted, not done at once";
    runPosted();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, engine::EventTouch::EventCode::BEGAN);
    EXPECT_EQ(records[1].code, engine::EventTouch::EventCode::ENDED);
    EXPECT_EQ(records[1].x, 10.0f);
    EXPECT_EQ(records[1].y, 20.0f);
    // A touch that was accepted sends no reply.
    EXPECT_EQ(reply(), "");
}

TEST_F(TouchCommandTest, SwipeMovesStepByStepBetweenItsEnds) {
    run("touch", "swipe 0 0 10 5", "swipe");
    runPosted();
    // Going from (0, 0) to (10, 5), the moves have x from 1 to 9, and the first y is 5 / 10 = 0.5.
    // The two end points are the begin and end events.
    ASSERT_EQ(records.size(), 11u) << "begin, nine moves, end";
    EXPECT_EQ(records.front().code, engine::EventTouch::EventCode::BEGAN);
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_EQ(records[i].code, engine::EventTouch::EventCode::MOVED);
        EXPECT_EQ(records[i].x, static_cast<float>(i));
    }
    EXPECT_FLOAT_EQ(records[1].y, 0.5f);
    EXPECT_EQ(records.back().code, engine::EventTouch::EventCode::ENDED);
    EXPECT_EQ(records.back().x, 10.0f);
    EXPECT_EQ(records.back().y, 5.0f);
}

TEST_F(TouchCommandTest, BadArgumentsAreRefusedAndPostNothing) {
    run("touch", "tap 10", "tap");
    // The double blank counts as an empty word, so this has six words instead of five.
    run("touch", "swipe 0  0 1 1", "swipe");
    runPosted();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(reply(), "touch: invalid arguments.\ntouch: invalid arguments.\n");
}

// Upload: the name up to a blank, then base64 groups of four up to a line
// feed, written into the writable folder.
class UploadCommandTest : public BuiltInCommandsTest {
protected:
    void SetUp() override {
        BuiltInCommandsTest::SetUp();
        // A new instance keeps paths set by earlier tests out of this one. The folder has to be
        // made here because the command does not create a missing one.
        FileUtils::destroyInstance();
        writable = temp.file("writable") + "/";
        std::filesystem::create_directories(writable);
        FileUtils::getInstance()->setWritablePath(writable);
    }
    void TearDown() override {
        BuiltInCommandsTest::TearDown();
        // Runs after the base class has ended the director, and keeps the writable path from
        // reaching the next test.
        FileUtils::destroyInstance();
    }
    std::string upload(const std::string& request) {
        peerWrites(request);
        // The request is written before the handler starts, since both share one thread. Shutting
        // down just the writing side gives the handler an end of data when no line feed comes, and
        // still lets the peer read the reply.
        shutdown(ends[1], SHUT_WR);
        run("upload");
        return reply();
    }
    std::string writable;
};

TEST_F(UploadCommandTest, DecodesWholeGroupsUpToTheLineFeed) {
    // "SGVs" "bG8h" decode to "Hello!"; the group "IQ=" before the line feed
    // is incomplete and is lost, as is everything after the line feed.
    EXPECT_EQ(upload("hello.txt SGVsbG8hIQ=\nSGVs"), "");
    EXPECT_EQ(testing_support::TempDir::read(writable + "hello.txt"), "Hello!");
}

// "SGk=" is a complete group whose padding sign takes one byte off the usual three, leaving "Hi".
// No line feed follows, so the end of the stream closes the data.
TEST_F(UploadCommandTest, PaddedGroupsAndAClosedConnectionEndTheData) {
    EXPECT_EQ(upload("pad.bin SGk="), "");
    EXPECT_EQ(testing_support::TempDir::read(writable + "pad.bin"), "Hi");
}

// Refused are names with a slash, a backslash, a colon, an asterisk or a tab, names that start
// with a dot, and the empty name.
TEST_F(UploadCommandTest, AcceptsOnlyPlainFileNames) {
    const char* refused[] = {
        "a/b.txt SGVs\n", "..\\x SGVs\n", "c:x SGVs\n", ".profile SGVs\n",
        ".. SGVs\n",      " SGVs\n",      "a*b SGVs\n", "tab\tx SGVs\n",
    };
    for (const char* request : refused) {
        // `upload` uses up its connection, so each request needs a new one.
        connect();
        EXPECT_EQ(upload(request), "upload: invalid file name!\n") << request;
    }
    EXPECT_TRUE(std::filesystem::is_empty(writable));
    EXPECT_FALSE(std::filesystem::exists(temp.file("b.txt")));
}

TEST_F(UploadCommandTest, AnUnwritableTargetIsReported) {
    FileUtils::getInstance()->setWritablePath(temp.file("missing") + "/");
    EXPECT_EQ(upload("x.bin SGVs\n"), "can't create file!\n");
}

// `words` counts the leading command word too, so 3 means two numbers. A blank at the end adds no
// word, but a double blank does: "tap  1 2" has four. A refusal leaves the list empty, even when
// just one word is bad.
TEST(TouchCoordinatesTest, NeedExactlyTheWordsAndFloats) {
    using engine::consolecommands::readTouchCoordinates;
    struct Case {
        std::string arguments;
        std::size_t words;
        bool ok;
        std::vector<float> coordinates;
    } cases[] = {
        {"tap 10 20", 3, true, {10.0f, 20.0f}},
        {"tap -1.5 2e1", 3, true, {-1.5f, 20.0f}},
        {"tap 1.123456789 0", 3, true, {static_cast<float>(1.1234567), 0.0f}},
        {"swipe 0 0 10 5", 5, true, {0.0f, 0.0f, 10.0f, 5.0f}},
        {"tap 10", 3, false, {}},
        {"tap 10 20 30", 3, false, {}},
        {"tap  1 2", 3, false, {}},
        {"tap 1x 2", 3, false, {}},
        {"tap 1 2 ", 3, true, {1.0f, 2.0f}},
        {"swipe 0 0 10", 5, false, {}},
        {"", 3, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> coordinates;
        EXPECT_EQ(readTouchCoordinates(c.arguments, c.words, coordinates), c.ok) << c.arguments;
        EXPECT_EQ(coordinates, c.coordinates) << c.arguments;
    }
}

TEST(SwipeMovesTest, StepsOneAlongTheLongerAxisWithGrowingSteps) {
    const auto moves = engine::consolecommands::swipeMoves(0.0f, 0.0f, 10.0f, 5.0f);
    ASSERT_EQ(moves.size(), 9u);
    // The total of 5 is divided by the distance left in x, which shrinks by one per move: the
    // steps are 5 / 10, 5 / 9, 5 / 8 and so on. Repeating the same float operations in the same
    // order allows the exact comparison.
    float dx = 10.0f;
    float y = 0.0f;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        y += 5.0f / dx;
        dx -= 1.0f;
        EXPECT_EQ(moves[i].x, static_cast<float>(i + 1)) << i;
        EXPECT_EQ(moves[i].y, y) << i;
    }
    EXPECT_EQ(moves[0].y, 0.5f);
    EXPECT_EQ(moves[1].y, 0.5f + 5.0f / 9.0f);
}

// The axis with the longer distance sets the count: 4 units give 3 moves, because both end points
// are left out. With no distance in x, x stays at 5; towards (0, -2) the first y step is -2 / 4 =
// -0.5.
TEST(SwipeMovesTest, DirectionsComeFromTheEndPoints) {
    const auto up = engine::consolecommands::swipeMoves(5.0f, 10.0f, 5.0f, 6.0f);
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[0].x, 5.0f);
    EXPECT_EQ(up[0].y, 9.0f);
    EXPECT_EQ(up[2].y, 7.0f);

    const auto left = engine::consolecommands::swipeMoves(4.0f, 0.0f, 0.0f, -2.0f);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].x, 3.0f);
    EXPECT_EQ(left[0].y, -0.5f);
}

// A longer distance of 1 has no whole step strictly between its ends, and equal points have no
// distance to divide by.
TEST(SwipeMovesTest, ClosePointsGiveNoMove) {
    EXPECT_TRUE(engine::consolecommands::swipeMoves(0.0f, 0.0f, 1.0f, 1.0f).empty());
    EXPECT_TRUE(engine::consolecommands::swipeMoves(3.0f, 3.0f, 3.0f, 3.0f).empty());
    EXPECT_TRUE(engine::consolecommands::swipeMoves(0.0f, 0.0f, -0.5f, 1.0f).empty());
}

} // namespace
