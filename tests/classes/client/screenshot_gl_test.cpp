/*
 * The tests drive TakeScreenshot and CaptureNextFrame over a picture of known colours, then read
 * the saved files back and compare their names and pixels. A test sets the request in the dialog
 * system and calls TakeScreenshot; a deferred read then happens when endFrame sends the after-draw
 * event. Work given to a worker completes only through the scheduler, so such tests call
 * waitForWorkers before they look at the folder. The clock is fixed, so two shots of the same
 * size, options and suffix get the same file name.
 */
#include "classes/client/screenshot.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/command_buffer.h"
#include "engine/core/scheduler.h"
#include "engine/image/image.h"
#include "engine/scene/event_dispatcher.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using frame_testing::Pixel;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;

// The size is part of every expected name ("64x48"), so a change here has to be made in those
// strings too.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Limits waitForWorkers, so that a save that never completes fails the test instead of hanging it.
constexpr auto kSaveTimeout = std::chrono::seconds(30);
// The top band of the test picture, in rows.
constexpr int kTopRows = 8;

// 5 March 2024, 14:00:00.
std::tm fixedTime() {
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 is March. The file names show
    // this time as "2024.03.05 14-00-00".
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    return time;
}

// A 64 x 48 window drawn as a known picture: red on the left, blue on the
// right, a green band along the top; a client whose dialogs hold the request;
// the shots go into a folder of the test.
class ScreenshotGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be checked here before the view and files are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kWidth, kHeight);
        folder = temp.path() + "/shots/";
        ASSERT_TRUE(files->createDirectory(folder));
        // The folder callback captures this fixture, which is why TearDown replaces the
        // environment before the fixture goes away.
        SetScreenshotEnvironment({fixedTime, [this] { return folder; }});
        SetClientFactory([] { return new Client(); });
        client = CreateClient();
        ASSERT_NE(client, nullptr);
        client->GetOptions().screenshotFlags.fill(0);
        client->GetOptions().debugScreenshot = false;
        drawPicture();
    }

    // Runs after a skipped or failed set-up too, hence the null check on the client. Outstanding
    // saves are waited for while the client and the director still exist, because their
    // completions arrive through the director's scheduler.
    void TearDown() override {
        ResetScreenshots();
        waitForWorkers();
        if (client != nullptr) {
            ShutdownClient();
        }
        SetClientFactory({});
        SetScreenshotEnvironment({});
        FrameGlTest::TearDown();
    }

    void drawPicture() {
        glViewport(0, 0, kWidth, kHeight);
        // glClear obeys the scissor rectangle, so with the test enabled each fill colours only its
        // own part of the window.
        glEnable(GL_SCISSOR_TEST);
        fill(0, 0, kWidth / 2, kHeight, kRed);
        fill(kWidth / 2, 0, kWidth / 2, kHeight, kBlue);
        // GL counts rows from the bottom, so the top band starts at y = 48 - 8 = 40. It is drawn
        // last because it covers the upper ends of the red and blue halves.
        fill(0, kHeight - kTopRows, kWidth, kTopRows, kGreen);
        glDisable(GL_SCISSOR_TEST);
    }

    static void fill(int x, int y, int w, int h, const Pixel& colour) {
        glScissor(x, y, w, h);
        glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void request(std::int32_t kind) { client->dialogSystem->screenshotRequest = kind; }
    // The result is dereferenced directly, so the name must be one that FindScreenshotFlag knows.
    void setOption(const char* name) { *client->GetOptions().FindScreenshotFlag(name) = 1; }

    // What the director does once a frame has been drawn.
    void endFrame() { director->getEventDispatcher()->dispatchCustomEvent("director_after_draw"); }

    // One frame of the main scene's shot step.
    void mainSceneFrame(bool background = false) {
        // The last argument, true, puts the read off until the event that endFrame sends. The
        // world view test passes false and finds its files without ending a frame.
        TakeScreenshot("", background, true);
        endFrame();
    }

    // Runs the scheduler, which brings the workers' completions here, until
    // no save or conversion is outstanding.
    bool waitForWorkers() {
        const auto deadline = std::chrono::steady_clock::now() + kSaveTimeout;
        while (IsScreenshotSaving() || GetPendingScreenshotConversions() > 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // TearDown also comes here after a skipped set-up, so the director is checked before
            // use.
            if (director != nullptr) {
                director->getScheduler()->update(0.0f);
            }
            std::this_thread::yield();
        }
        return true;
    }

    // Names starting with a dot are left out, which drops the "." and ".." entries. A folder that
    // cannot be opened gives an empty set, and the set makes comparisons independent of the order
    // readdir returns.
    std::set<std::string> shots() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] != '.') {
                    names.insert(entry->d_name);
                }
            }
            closedir(dir);
        }
        return names;
    }

    // The saved picture, or a null image.
    engine::Image* load(const std::string& name) {
        // The autorelease pool takes over the image, so callers don't release it, and a failed
        // load needs no clean-up of its own.
        auto* image = new engine::Image();
        image->autorelease();
        return image->initWithImageFileFullPath(folder + name) ? image : nullptr;
    }

    // Takes the rows as packed without padding, top row first, and any format other than RGBA8888
    // as three bytes per pixel. In a 64 pixel wide RGB image, (2, 1) starts at byte (1 * 64 + 2) *
    // 3 = 198. Alpha reads as 255 where the image has none.
    static Pixel pixelAt(const engine::Image& image, int x, int yFromTop) {
        const int bytes = image.getRenderFormat() == engine::PixelFormat::RGBA8888 ? 4 : 3;
        const std::uint8_t* p = image.getData() + (yFromTop * image.getWidth() + x) * bytes;
        return Pixel{p[0], p[1], p[2], static_cast<std::uint8_t>(bytes == 4 ? p[3] : 255)};
    }

    // The picture as drawn: green on top, red and blue below it.
    void expectPicture(const engine::Image* image, int tolerance = 0) {
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getWidth(), kWidth);
        ASSERT_EQ(image->getHeight(), kHeight);
        // The points tell a flipped picture from a correct one: upside down, (2, 1) would be red
        // and (61, 47) green. They also keep at least two pixels away from a colour edge, where
        // JPEG blurs most.
        const struct {
            int x;
            int y;
            Pixel colour;
        } samples[] = {{2, 1, kGreen},
                       {60, kTopRows - 2, kGreen},
                       {2, kTopRows + 2, kRed},
                       {kWidth - 3, kHeight - 1, kBlue},
                       {kWidth / 2 - 3, kHeight - 5, kRed}};
        for (const auto& sample : samples) {
            const Pixel seen = pixelAt(*image, sample.x, sample.y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(seen[c], sample.colour[c], tolerance) << sample.x << "," << sample.y << " channel " << c;
            }
        }
    }

    std::string folder;
    Client* client = nullptr;
};

TEST_F(ScreenshotGlTest, AShotOfTheNextFrameSavesItTopRowFirstAndClearsTheRequest) {
    setOption("msaa4");
    request(kPlainScreenshotRequest);
    TakeScreenshot("", false, true);
    EXPECT_EQ(client->dialogSystem->screenshotRequest, kNoScreenshotRequest) << "the interface comes back";
    EXPECT_TRUE(IsScreenshotCapturePending());
    EXPECT_TRUE(shots().empty()) << "read only once the frame is drawn";
    // A second request before the frame ends adds no capture.
    request(kPlainScreenshotRequest);
    TakeScreenshot("", false, true);
    endFrame();
    endFrame();
    EXPECT_FALSE(IsScreenshotCapturePending());
    EXPECT_EQ(shots(), (std::set<std::string>{"2024.03.05 14-00-00 64x48 msaa x4.png"}));
    EXPECT_TRUE(GetLastScreenshotSaveResult());
    expectPicture(load("2024.03.05 14-00-00 64x48 msaa x4.png"));
}

TEST_F(ScreenshotGlTest, TheNameFollowsTheOptionsAndTheFormatItsExtension) {
    struct Case {
        std::vector<const char*> options;
        const char* suffix;
        const char* file;
        int tolerance; // JPEG is lossy
    };
    // With msaa16 and msaa2 both set the name says x16, and with tga and png both set the file is
    // a TGA. The msaa and black parts follow the size after a space, the caller's suffix after an
    // underscore.
    const Case cases[] = {
        {{}, "", "2024.03.05 14-00-00 64x48.png", 0},
        {{"msaa16", "msaa2", "black"}, "", "2024.03.05 14-00-00 64x48 msaa x16 black.png", 0},
        {{"msaa8", "jpg"}, "", "2024.03.05 14-00-00 64x48 msaa x8.jpg", 24},
        {{"tga", "png"}, "terrain", "2024.03.05 14-00-00 64x48_terrain.tga", 0},
        {{"layers"}, "full_frame", "2024.03.05 14-00-00 64x48_full_frame.png", 0},
    };
    for (const Case& c : cases) {
        client->GetOptions().screenshotFlags.fill(0);
        for (const char* option : c.options) {
            setOption(option);
        }
        request(kPlainScreenshotRequest);
        TakeScreenshot(c.suffix, false, true);
        endFrame();
        ASSERT_EQ(shots().count(c.file), 1U) << c.file;
        expectPicture(load(c.file), c.tolerance);
        // A file left behind could pass for a later shot of the same name: the layers shot after
        // the loop is called exactly like the first case's.
        ASSERT_EQ(std::remove((folder + c.file).c_str()), 0);
    }
    // "layers" keeps the alpha channel.
    client->GetOptions().screenshotFlags.fill(0);
    setOption("layers");
    request(kPlainScreenshotRequest);
    TakeScreenshot("", false, true);
    endFrame();
    const engine::Image* layered = load("2024.03.05 14-00-00 64x48.png");
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->getRenderFormat(), engine::PixelFormat::RGBA8888);
}

TEST_F(ScreenshotGlTest, ATgaBecomesAPngInTheBackground) {
    setOption("tgaToPng");
    request(kPlainScreenshotRequest);
    mainSceneFrame(true);
    // A small TGA is written at once, whatever the caller asked.
    EXPECT_FALSE(IsScreenshotSaving());
    ASSERT_TRUE(waitForWorkers());
    // Only the PNG is left, so the TGA it was made from is gone once the conversion has ended.
    EXPECT_EQ(shots(), (std::set<std::string>{"2024.03.05 14-00-00 64x48.png"}));
    expectPicture(load("2024.03.05 14-00-00 64x48.png"));
}

TEST_F(ScreenshotGlTest, APngInTheBackgroundIsSavedByAWorker) {
    request(kPlainScreenshotRequest);
    mainSceneFrame(true);
    EXPECT_TRUE(IsScreenshotSaving());
    // A shot while the last one is being saved waits.
    request(kPlainScreenshotRequest);
    TakeScreenshot("", true, false);
    EXPECT_FALSE(IsScreenshotCapturePending());
    ASSERT_TRUE(waitForWorkers());
    EXPECT_TRUE(GetLastScreenshotSaveResult());
    expectPicture(load("2024.03.05 14-00-00 64x48.png"));
}

TEST_F(ScreenshotGlTest, CaptureRefusesWhileSavingAndWithoutAPicture) {
    std::vector<std::pair<bool, std::string>> results;
    auto record = [&results](bool saved, const std::string& path) { results.emplace_back(saved, path); };
    CaptureNextFrame(record, folder + "first.png", true, true);
    CaptureNextFrame(record, folder + "second.png", true, true);
    ASSERT_TRUE(waitForWorkers());
    ASSERT_EQ(results.size(), 2U);
    // The refusal is reported inside the second call, while the first save reports only when
    // waitForWorkers runs the scheduler. That is why second.png comes first in the results.
    EXPECT_EQ(results[0], std::make_pair(false, folder + "second.png")) << "refused while the first saves";
    EXPECT_EQ(results[1], std::make_pair(true, folder + "first.png"));

    results.clear();
    // A window without area leaves nothing to read. The callback then runs within the call, with
    // false and an empty path, so no wait is needed before the check.
    view->setFrameSize(0.0f, 0.0f);
    CaptureNextFrame(record, folder + "empty.png", true, false);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0], std::make_pair(false, std::string()));
    EXPECT_EQ(shots(), (std::set<std::string>{"first.png"}));
}

TEST_F(ScreenshotGlTest, ADebugShotIsASeriesOfEightWithTheirChannelCommands) {
    std::vector<std::string> commands;
    client->RegisterConsoleCommand("renderer", [&commands] { commands.push_back(cmd_Args()); });
    client->startState.store(Client::kInitialized);
    client->GetOptions().debugScreenshot = true;
    request(kPlainScreenshotRequest);
    // Each pass is one frame, and the series ends by clearing the request. The limit of 20 turns a
    // series that never ends into a failed check.
    for (int frame = 0; frame < 20 && client->dialogSystem->screenshotRequest != kNoScreenshotRequest; ++frame) {
        mainSceneFrame();
    }
    EXPECT_EQ(client->dialogSystem->screenshotRequest, kNoScreenshotRequest);
    EXPECT_EQ(GetScreenshotSeriesStep(), 0);
    EXPECT_FALSE(client->GetOptions().debugScreenshot);
    const std::string stamp = "2024.03.05 14-00-00 64x48_";
    EXPECT_EQ(shots(), (std::set<std::string>{stamp + "all.png", stamp + "texture.png", stamp + "diffuse.png",
                                              stamp + "specular.png", stamp + "shadow;.png", stamp + "normal.png",
                                              stamp + "normalMap.png", stamp + "emission.png"}));
    // The "all" shot has no command of its own. The next seven commands match the seven other
    // shots, with "shader shadowall" for "shadow;" and "shader normalm" for "normalMap", and
    // "shader standart" closes the series without a shot.
    EXPECT_EQ(commands,
              (std::vector<std::string>{"shader texture", "shader diffuse", "shader specular", "shader shadowall",
                                        "shader normal", "shader normalm", "shader emission", "shader standart"}));
}

TEST_F(ScreenshotGlTest, TheWorldViewsShotsAreReadAtOnceAndTheSeriesMovesOnAfterThem) {
    request(kOwnRenderScreenshotRequest);
    client->GetOptions().debugScreenshot = true;
    TakeScreenshot("terrain", false, false);
    TakeScreenshot("full_frame", false, false);
    EXPECT_FALSE(IsScreenshotCapturePending());
    EXPECT_EQ(shots(), (std::set<std::string>{"2024.03.05 14-00-00 64x48_all_terrain.png",
                                              "2024.03.05 14-00-00 64x48_all_full_frame.png"}));
    // Both files above carry "all", so taking a shot doesn't advance this kind of series. This
    // call does, and the request stays set for the shots still to come.
    RunScreenshotSeriesStep();
    EXPECT_EQ(GetScreenshotSeriesStep(), 2);
    EXPECT_EQ(client->dialogSystem->screenshotRequest, kOwnRenderScreenshotRequest);
}

} // namespace
