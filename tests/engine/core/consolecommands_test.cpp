/*
 * Drives the console's built-in commands without a network: handlers are called directly on the
 * test's thread with one end of a socket pair, and the replies are read from the other end. Some
 * commands answer or act within the call, while others post their work to the director, so a test
 * must run a frame before it looks at the effect. Reading the reply closes the console's end,
 * which limits a connection to one reply() unless connect() makes a new one. The last tests check
 * the helpers that parse touch coordinates and compute the points of a swipe.
 */
#include "engine/core/configuration.h"
#include "engine/core/console.h"
#include "engine/core/consolecommands.h"
#include "engine/core/director.h"
#include "engine/platform/file_utils.h"

#include "tests/support/fake_glview.h"
#include "tests/support/temp_dir.h"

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
        // Ends still open from an earlier connection are closed first, or their descriptors would
        // leak when the pair is overwritten.
        closeEnd(0);
        closeEnd(1);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    }
    void TearDown() override {
        console->release();
        closeEnd(0);
        closeEnd(1);
        // Asks whether a director exists, because getInstance() would create one just to end it.
        // One more frame runs after end() so that the director can act on it before the next test.
        if (Director::getInstanceIfExists() != nullptr) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop();
        }
    }
    // Marking the end with -1 makes repeated calls harmless: reply() and TearDown both close end
    // 0, and a second close could hit a descriptor that has since been reused.
    void closeEnd(int i) {
        if (ends[i] >= 0) {
            close(ends[i]);
            ends[i] = -1;
        }
    }

    // Calls the handler of a command, or of one of its sub-commands.
    void run(const std::string& name, const std::string& arguments = "", const char* subCommand = nullptr) {
        // Skips the console's own splitting of a command line, so the caller chooses the
        // sub-command and the argument text independently, even in combinations that do not match.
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
        // Without this close the read loop would wait forever for more bytes. With it, read
        // returns 0 once the pending replies are drained. Nothing reads before this point, so
        // replies must fit into the socket's buffer.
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
        // The handler runs later on this same thread, so the request has to fit into the socket's
        // buffer in one write.
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // One frame of the director: the posted functions run.
    void runPosted() { Director::getInstance()->mainLoop(); }

    Console* console = nullptr;
    // Index 0 goes to the handlers and index 1 stays with the test; -1 marks an end that is
    // closed.
    int ends[2] = {-1, -1};
};

TEST_F(BuiltInCommandsTest, HelpListsEveryCommandWithHelpPaddedToThreeTabStops) {
    run("help");
    const std::string text = reply();
    const std::string header = "\nAvailable commands:\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    // A set leaves the order of the lines out of the comparison.
    std::set<std::string> lines;
    std::istringstream rest(text.substr(header.size()));
    for (std::string line; std::getline(rest, line);) {
        lines.insert(line);
    }
    EXPECT_EQ(text.back(), '\n');
    // A name gets 3 - length / 8 tabs, rounding the division down, so that the descriptions line
    // up: "exit" has 4 letters and gets three, "director" has 8 and gets two.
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
        "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]",
        "\tversion\t\t\tprint version string ",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(BuiltInCommandsTest, HelpPadsLongNamesWithFewerTabs) {
    // 16 letters leave 3 - 2 = 1 tab and 24 leave none, so the description follows the name
    // directly. The handlers can be null because help does not call them, and a command with an
    // empty help text is left out.
    console->addCommand(Console::Command("abcdefghijklmnop", "sixteen", nullptr));
    console->addCommand(Console::Command("abcdefghijklmnopqrstuvwx", "twenty-four", nullptr));
    console->addCommand(Console::Command("quiet", "", nullptr));
    run("help");
    const std::string text = reply();
    EXPECT_NE(text.find("\n\tabcdefghijklmnop\tsixteen\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tabcdefghijklmnopqrstuvwxtwenty-four\n"), std::string::npos);
    EXPECT_EQ(text.find("quiet"), std::string::npos);
}

TEST_F(BuiltInCommandsTest, PlainRepliesOfTheAtOnceCommands) {
    run("allocator");
    run("version");
    run("debugmsg");
    // The three replies arrive in call order and no frame was run, so these handlers answer within
    // the call.
    EXPECT_EQ(reply(), "allocator diagnostics not available. ENGINE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                       "engineConfig\n"
                       "engine-1.4.0\n"
                       "Debug message is: off\n");
}

TEST_F(BuiltInCommandsTest, DebugMessagesGoOnOnlyForExactlyOn) {
    struct Case {
        const char* subCommand;
        std::string arguments;
        bool forwarding;
    } cases[] = {
        {"on", "on", true}, {"on", "on more", false}, {"off", "on", true}, {"on", "", false}, {"off", "off", false},
    };
    for (const Case& c : cases) {
        // Starts from the opposite setting, so a handler that changed nothing would fail. The
        // second and third cases show that the argument text decides, not the chosen sub-command:
        // "on more" switches off, and "on" switches on even through "off".
        console->setForwardDebugMessages(!c.forwarding);
        run("debugmsg", c.arguments, c.subCommand);
        EXPECT_EQ(console->isForwardingDebugMessages(), c.forwarding) << c.subCommand << " '" << c.arguments << "'";
    }
}

TEST_F(BuiltInCommandsTest, ExitClosesTheConnection) {
    const int closedEnd = ends[0];
    run("exit");
    // The handler has closed this descriptor itself. Forgetting the number keeps TearDown from
    // closing it a second time.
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
    // "on please" is not exactly "on", so it switches the display off.
    run("fps", "on please", "off");
    runPosted();
    EXPECT_FALSE(director->isDisplayStats());
    // No frame follows this call, yet its reply is expected below: the bare command reports at
    // once, while the switches wait for a frame.
    run("fps");
    EXPECT_EQ(reply(), "FPS is: on\nFPS is: off\n");
}

TEST_F(BuiltInCommandsTest, ProjectionIsReportedAndSwitchedInTheNextFrame) {
    Director* director = Director::getInstance();
    testing_support::FakeGLView* view = testing_support::FakeGLView::create(1024, 768);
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
    // A value outside the named projections must be reported as "unknown".
    director->setProjection(static_cast<Director::Projection>(3));
    run("projection");
    EXPECT_EQ(reply(), "Current projection: 2d\nCurrent projection: 3d\nCurrent projection: custom\n"
                       "Current projection: unknown\n");
    // The director is ended here and not left to TearDown, so that it is done with the view before
    // the test releases it.
    director->end();
    director->mainLoop();
    view->release();
}

TEST_F(BuiltInCommandsTest, DirectorPausesInTheNextFrameAndResumesAtOnce) {
    Director* director = Director::getInstance();
    run("director", "", "pause");
    EXPECT_FALSE(director->isPaused());
    runPosted();
    EXPECT_TRUE(director->isPaused());
    // While paused, the director slows down to an interval of 0.25, that is four frames a second.
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    // No frame runs between this call and the check, so resuming has to work within the call.
    run("director", "", "resume");
    EXPECT_FALSE(director->isPaused());
}

TEST_F(BuiltInCommandsTest, ConfigRepliesTheInfoTextAndThePrompt) {
    Director::getInstance();
    run("config");
    runPosted();
    // Compared with infoText() and not with a fixed text, since the configuration can differ
    // between machines.
    EXPECT_EQ(reply(), engine::Configuration::getInstance()->infoText() + "> ");
}

TEST_F(BuiltInCommandsTest, FileUtilsListsPathsAndTheCacheThenFlushes) {
    // Starts from a new instance, so search paths and cached entries from earlier tests cannot
    // show up in the listing.
    FileUtils::destroyInstance();
    FileUtils* files = FileUtils::getInstance();
    const std::string root = temp.file("root") + "/";
    temp.write("root/ui/a.xml", "x");
    files->setDefaultResourceRootPath(root);
    files->setSearchPaths({"ui"});
    files->setWritablePath(temp.file("w") + "/");
    // This lookup also puts the one entry into the cache that the first listing has to show.
    ASSERT_EQ(files->fullPathForFilename("a.xml"), root + "ui/a.xml");
    Director::getInstance();
    run("fileutils");
    // The first listing gets its frame before the flush, so it still shows the cached entry; the
    // second one must have none.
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

// Upload: the name up to a blank, then base64 groups of four up to a line
// feed, written into the writable folder.
class UploadCommandTest : public BuiltInCommandsTest {
protected:
    // The writable folder has to exist before an upload. The new FileUtils instance drops any
    // paths set by an earlier test.
    void SetUp() override {
        BuiltInCommandsTest::SetUp();
        FileUtils::destroyInstance();
        writable = temp.file("writable") + "/";
        std::filesystem::create_directories(writable);
        FileUtils::getInstance()->setWritablePath(writable);
    }
    void TearDown() override {
        BuiltInCommandsTest::TearDown();
        FileUtils::destroyInstance();
    }
    // The whole request is sent and the writing side shut before the handler runs, so a handler
    // that wants more data sees the end of the stream and does not block this thread. The other
    // direction stays open for the reply. An empty reply means success.
    std::string upload(const std::string& request) {
        peerWrites(request);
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

// There is no line feed here: the closed connection ends the data, and the padded group "SGk="
// gives two bytes.
TEST_F(UploadCommandTest, PaddedGroupsAndAClosedConnectionEndTheData) {
    EXPECT_EQ(upload("pad.bin SGk="), "");
    EXPECT_EQ(testing_support::TempDir::read(writable + "pad.bin"), "Hi");
}

TEST_F(UploadCommandTest, AcceptsOnlyPlainFileNames) {
    const char* refused[] = {
        "a/b.txt SGVs\n", "..\\x SGVs\n", "c:x SGVs\n", ".profile SGVs\n",
        ".. SGVs\n",      " SGVs\n",      "a*b SGVs\n", "tab\tx SGVs\n",
    };
    for (const char* request : refused) {
        // The previous upload closed the console's end, so the next request needs a new pair.
        connect();
        EXPECT_EQ(upload(request), "upload: invalid file name!\n") << request;
    }
    // A refusal must come before any file is created, inside the writable folder or next to it.
    EXPECT_TRUE(std::filesystem::is_empty(writable));
    EXPECT_FALSE(std::filesystem::exists(temp.file("b.txt")));
}

TEST_F(UploadCommandTest, AnUnwritableTargetIsReported) {
    // This folder is never created, so opening the target file fails although its name is fine.
    FileUtils::getInstance()->setWritablePath(temp.file("missing") + "/");
    EXPECT_EQ(upload("x.bin SGVs\n"), "can't create file!\n");
}

TEST(TouchCoordinatesTest, NeedExactlyTheWordsAndFloats) {
    using engine::consolecommands::readTouchCoordinates;
    // The word count includes the command itself, so a tap needs 3 and a swipe 5. A doubled blank
    // makes an empty word and fails, while a single trailing blank does no harm. On failure the
    // coordinates stay empty, even if an earlier word was a valid number. For 1.123456789 the
    // digits after 1.1234567 are dropped, which gives a float one step below the nearest one to
    // the full text.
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
    // Repeats the calculation in float and in the same order, because the points are compared
    // exactly. The y step is the whole height divided by the distance left in x, which shrinks by
    // one per move: 5 / 10 = 0.5, then 5 / 9.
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

TEST(SwipeMovesTest, DirectionsComeFromTheEndPoints) {
    // A vertical swipe of length 4 steps along y through 9, 8 and 7. Both end points are left out,
    // hence 4 - 1 = 3 moves.
    const auto up = engine::consolecommands::swipeMoves(5.0f, 10.0f, 5.0f, 6.0f);
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[0].x, 5.0f);
    EXPECT_EQ(up[0].y, 9.0f);
    EXPECT_EQ(up[2].y, 7.0f);

    const auto left = engine::consolecommands::swipeMoves(4.0f, 0.0f, 0.0f, -2.0f);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].x, 3.0f);
    // The sign comes from the end points: the first step in y is -2 / 4 = -0.5 while x goes down
    // by one.
    EXPECT_EQ(left[0].y, -0.5f);
}

TEST(SwipeMovesTest, ClosePointsGiveNoMove) {
    // The number of moves is the longer distance minus one, so a distance of 1 or less leaves
    // none, including two equal points.
    EXPECT_TRUE(engine::consolecommands::swipeMoves(0.0f, 0.0f, 1.0f, 1.0f).empty());
    EXPECT_TRUE(engine::consolecommands::swipeMoves(3.0f, 3.0f, 3.0f, 3.0f).empty());
    EXPECT_TRUE(engine::consolecommands::swipeMoves(0.0f, 0.0f, -0.5f, 1.0f).empty());
}

} // namespace
