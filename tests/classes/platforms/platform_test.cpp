/*
 * Exercises the Linux platform layer: default window size, machine id, system version, file and
 * folder choosers, and the platform singleton with its video memory. No dialog opens, because a
 * handler set through os::setFileChooserHandler answers in its place. Some chooser tests call the
 * Run functions and check the result directly. The others use the Start functions, whose work goes
 * through the worker pool and whose callbacks run in a scheduler update on the test's thread. The
 * handler and the screen size source are process-wide, so the tests that set them also take them
 * away again.
 */
#include "classes/platforms/file_chooser.h"
#include "classes/platforms/platform.h"
#include "classes/platforms/platform_linux.h"

#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "os/file_chooser.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

namespace {

// The first three fields are what the fake screen source reports, `known` being its return value;
// the last two are the window size expected from that.
struct ScreenCase {
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    bool known;
    std::int32_t width;
    std::int32_t height;
};

class DefaultWindowSizeTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    // Removes the source the test installed, so later tests do not measure this case's screen.
    void TearDown() override { SetPrimaryScreenSizeSource(nullptr); }
};

TEST_P(DefaultWindowSizeTest, FollowsThePrimaryScreen) {
    const ScreenCase& c = GetParam();
    SetPrimaryScreenSizeSource([c](std::int32_t& width, std::int32_t& height) {
        width = c.screenWidth;
        height = c.screenHeight;
        return c.known;
    });
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetDefaultWindowSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

// A screen narrower than 1280 is used whole: 1279x1024 stays as it is, while 1280x1024 gives
// 1280x720. The step to 1920x1080 lies somewhere between 1920x1200 and 2560x1440; the table does
// not pin it down.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultWindowSizeTest,
    ::testing::Values(ScreenCase{1024, 768, true, 1024, 768}, ScreenCase{1279, 1024, true, 1279, 1024},
                      ScreenCase{1280, 1024, true, 1280, 720}, ScreenCase{1366, 768, true, 1280, 720},
                      ScreenCase{1920, 1200, true, 1280, 720}, ScreenCase{2560, 1440, true, 1920, 1080},
                      // Nothing to measure: the common size.
                      ScreenCase{0, 0, false, 1280, 720}, ScreenCase{0, 0, true, 1280, 720}));

TEST(MachineIdTest, KeyedDigestInGuidForm) {
    const std::string system = "0123456789abcdef0123456789abcdef";
    std::string id = MachineIdFromSystemId(system);
    // 32 hex digits and four hyphens make the 36 characters that the check on the real machine's
    // id below counts.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << id;
    // The same input must give the same id, so nothing random or time-dependent may enter the
    // digest.
    EXPECT_EQ(MachineIdFromSystemId(system), id);
    EXPECT_NE(MachineIdFromSystemId("fedcba9876543210fedcba9876543210"), id);
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);
    std::string here = GetMachineId();
    // This call reads the real host, so both outcomes are accepted: the fixed text "BAD_UNIQUE" or
    // an id in full form.
    EXPECT_TRUE(here == "BAD_UNIQUE" || here.size() == 36u) << here;
}

TEST(OSVersionTest, LevelAndNameFromOsRelease) {
    const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n";
    EXPECT_EQ(Tarnhold::OSVersionLevelFrom(debian), kOSVersionNewest);
    // PRETTY_NAME wins over NAME, loses its quotes and gets the kernel release appended after a
    // space. For the unsupported level below, the release is left out altogether.
    EXPECT_EQ(Tarnhold::OSVersionNameFrom(kOSVersionNewest, debian, "6.1.0"), "Debian GNU/Linux 12 (bookworm) 6.1.0");
    EXPECT_EQ(Tarnhold::OSVersionLevelFrom(""), kOSVersionUnsupported);
    EXPECT_EQ(Tarnhold::OSVersionNameFrom(kOSVersionUnsupported, "", "6.1.0"), "UnsupportedOS");
}

// Stands in for the desktop's chooser: each request is recorded in `asked` and answered with
// `answer`. A test that leaves `answer` empty plays a player who cancels.
class ChooserTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        os::setFileChooserHandler([this](const os::FileChooserRequest& request) {
            asked.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to go before the fixture does. Dropping the
        // FileUtils instance lets the next test start with a fresh one.
        os::setFileChooserHandler(nullptr);
        engine::FileUtils::destroyInstance();
    }

    std::string answer;
    std::vector<os::FileChooserRequest> asked;
};

using FileRequest = Tarnhold::Platform::GetFileOpenDataIn;

TEST_F(ChooserTest, OpenReadsTheChosenFileWhenAsked) {
    answer = temp.write("setup.zip", "PK-bytes");
    FileRequest request;
    request.title = "Setup archive";
    request.filters = {{"Zip", "*.zip"}};
    // A new request reads the chosen file unless told otherwise.
    EXPECT_TRUE(request.readContents);
    auto result = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Open, request);
    EXPECT_EQ(result.path, answer);
    ASSERT_EQ(result.data.getSize(), 8);
    // The data is raw bytes with no promised terminator, so the string is built with an explicit
    // length of 8, the size of "PK-bytes".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.data.getBytes()), 8), "PK-bytes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, os::FileChooserRequest::Kind::Open);
    EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Zip", "*.zip"}}));
    // The same file is chosen again, but now only its path is wanted: the data must be null rather
    // than merely unused.
    request.readContents = false;
    auto pathOnly = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Open, request);
    EXPECT_EQ(pathOnly.path, answer);
    EXPECT_TRUE(pathOnly.data.isNull());
}

TEST_F(ChooserTest, FiltersReachTheDesktopChooserInDisplayOrder) {
    FileRequest request;
    request.title = "Pick";
    request.filters = {{"Pages", "*.html"}, {"Text", "*.txt"}, {"Images", "*.png;*.tga"}};
    // `answer` is empty, so this chooser counts as cancelled. That does not matter, as the handler
    // stores the request before it answers.
    Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Save, request);
    ASSERT_EQ(asked.size(), 1u);
    std::vector<std::string> filterArguments;
    for (const std::string& argument : os::zenityFileChooserArguments(asked[0])) {
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // other zenity arguments are skipped. In the filters kept, "*.png;*.tga" has become "*.png
        // *.tga".
        if (argument.rfind("--file-filter=", 0) == 0) {
            filterArguments.push_back(argument);
        }
    }
    EXPECT_EQ(filterArguments, (std::vector<std::string>{"--file-filter=Pages | *.html", "--file-filter=Text | *.txt",
                                                         "--file-filter=Images | *.png *.tga"}));
}

// On this system "\" is an ordinary character of a file name, not a
// separator to be turned into "/".
TEST_F(ChooserTest, ABackslashStaysPartOfTheFileName) {
    answer = temp.write("a\\b.txt", "x");
    FileRequest request;
    auto opened = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Open, request);
    EXPECT_EQ(opened.path, answer);
    EXPECT_EQ(opened.data.getSize(), 1);
    answer = temp.file("c\\d.txt");
    EXPECT_EQ(Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Save, request).path, answer);
}

TEST_F(ChooserTest, CancelAndUnresolvablePathsGiveNoData) {
    FileRequest request;
    auto cancelled = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Open, request);
    EXPECT_EQ(cancelled.path, "");
    EXPECT_TRUE(cancelled.data.isNull());
    // Here the chooser does answer, but with a file that was never written, so there is nothing to
    // read. Only the data is checked, not the path.
    answer = temp.file("vanished.zip");
    auto vanished = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Open, request);
    EXPECT_TRUE(vanished.data.isNull());
}

TEST_F(ChooserTest, SaveTakesThePathAsItIs) {
    // A save target need not exist yet, so the answer must come back unchanged instead of being
    // looked up among existing files.
    answer = temp.file("new/shot.png");
    auto result = Tarnhold::RunFileChooser(Tarnhold::ChooserKind::Save, {});
    EXPECT_EQ(result.path, answer);
    EXPECT_EQ(asked.at(0).kind, os::FileChooserRequest::Kind::Save);
}

TEST_F(ChooserTest, FolderEndsWithASlashAndNeedsASupportingSystem) {
    answer = temp.path();
    FolderDialogRequest request;
    request.initialFolder = "/home";
    EXPECT_EQ(Tarnhold::RunFolderChooser(request, true).path, temp.path() + "/");
    EXPECT_EQ(asked.at(0).initialFolder, "/home");
    // Without a supporting system the path is empty and the handler is not even called: `asked`
    // still holds only the first request.
    EXPECT_EQ(Tarnhold::RunFolderChooser(request, false).path, "");
    EXPECT_EQ(asked.size(), 1u);
}

// A chooser handler that holds every chooser open until released.
class HeldChoosers {
public:
    // Runs on a pool worker. The wait gives up the mutex while it sleeps, so waitOpen and release
    // can get in from the test's thread. After the limit it answers anyway, which keeps a failing
    // test from blocking the worker for good.
    std::string choose(const os::FileChooserRequest& request) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++open_;
        changed_.notify_all();
        changed_.wait_for(lock, kWaitLimit, [this] { return released_; });
        return "/chosen/" + request.title;
    }
    bool waitOpen(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // open_ counts the choosers that have ever entered and never goes down, so the exact match
        // works only before a further chooser has entered.
        return changed_.wait_for(lock, kWaitLimit, [&] { return open_ == count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is never cleared: choosers that start after the release pass straight through.
        released_ = true;
        changed_.notify_all();
    }

private:
    static constexpr auto kWaitLimit = std::chrono::seconds(10);
    std::mutex mutex_;
    std::condition_variable changed_;
    int open_ = 0;
    bool released_ = false;
};

// Once a job queued behind the choosers has run, their completions are
// posted; the next scheduler update runs them on this thread.
void finishChoosers() {
    // Shared with the job, so the promise still exists if the job runs after the wait below has
    // given up and this function has returned.
    auto ran = std::make_shared<std::promise<void>>();
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER, [ran] { ran->set_value(); }, [](void*) {}, nullptr);
    // A failed ASSERT leaves only this function; the calling test records the failure and carries
    // on.
    ASSERT_EQ(ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    engine::Director::getInstance()->getScheduler()->update(0.0f);
}

TEST(ChooserBusyTest, OneChooserOfAKindAtATimeUntilItsCompletionRan) {
    HeldChoosers held;
    os::setFileChooserHandler([&held](const os::FileChooserRequest& request) { return held.choose(request); });
    std::vector<std::string> answers;
    FileRequest open;
    open.title = "open";
    open.callback = [&answers](const Tarnhold::Platform::GetFileOpenDataOut& out) { answers.push_back(out.path); };
    FileRequest save = open;
    save.title = "save";
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, open));
    // Refused before the test knows whether a worker has picked up the first one, so the kind must
    // be marked busy by the start call itself.
    EXPECT_FALSE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, open));
    ASSERT_TRUE(held.waitOpen(1));
    held.release();
    // A save chooser is a kind of its own.
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Save, save));
    finishChoosers();
    // The open chooser's path is what the engine's lookup makes of it.
    std::string opened = engine::FileUtils::getInstance()->fullPathForFilename("/chosen/open");
    // The completions run in the order in which the choosers were started, so the open answer
    // comes first.
    EXPECT_EQ(answers, (std::vector<std::string>{opened, "/chosen/save"}));
    // The open chooser's completion has run, so its kind is free again. The earlier release still
    // holds, and this chooser is answered at once.
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, open));
    finishChoosers();
    os::setFileChooserHandler(nullptr);
    engine::WorkerTaskPool::destroyInstance();
}

// The callbacks run on the main thread, and the kind stays busy until the
// callback has returned: one that opens another chooser of its kind at once
// is refused, while another kind is free.
TEST(ChooserBusyTest, ACallbackCannotOpenAnotherOfItsKind) {
    os::setFileChooserHandler([](const os::FileChooserRequest& request) { return "/chosen/" + request.title; });
    const std::thread::id mainThread = std::this_thread::get_id();
    // Each flag starts as the opposite of what is expected, so a callback that never runs fails
    // the checks instead of passing them.
    struct Seen {
        bool onMainThread = false;
        bool reopened = true;
        bool otherKind = false;
        int calls = 0;
    } seen;
    FileRequest open;
    open.title = "open";
    open.readContents = false;
    // The lambda copies `open` before the callback is assigned to it. The copy's own callback is
    // therefore empty, the request does not contain itself, and `again` gets a callback of its own
    // below.
    open.callback = [&seen, mainThread, open](const Tarnhold::Platform::GetFileOpenDataOut&) {
        ++seen.calls;
        seen.onMainThread = std::this_thread::get_id() == mainThread;
        FileRequest again = open;
        again.callback = [&seen](const Tarnhold::Platform::GetFileOpenDataOut&) { ++seen.calls; };
        seen.reopened = Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, again);
        seen.otherKind = Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Save, again);
    };
    ASSERT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, open));
    // Runs the first callback, which queues the save chooser from inside the scheduler update.
    // That one needs the second finishChoosers further down for its own completion.
    finishChoosers();
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_FALSE(seen.reopened);
    EXPECT_TRUE(seen.otherKind);
    finishChoosers();
    // The first callback and the save chooser's; the refused one never ran.
    EXPECT_EQ(seen.calls, 2);
    // Both kinds are free again.
    open.callback = nullptr;
    // The two starts need no finishChoosers between them because they are of different kinds. A
    // request without a callback is accepted as well.
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, open));
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Save, open));
    finishChoosers();
    os::setFileChooserHandler(nullptr);
    engine::WorkerTaskPool::destroyInstance();
}

// A chooser whose task the pool drops before it ran frees its kind, so the
// player can open it again.
TEST(ChooserBusyTest, DroppedChooserTasksFreeTheirKinds) {
    // Held by shared pointers because a promise cannot be copied, while the queued job captures
    // its state by copy and may outlive this scope.
    auto release = std::make_shared<std::promise<void>>();
    auto started = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    engine::WorkerTaskPool* pool = engine::WorkerTaskPool::getInstance();
    // Keeps the worker of kind 4 occupied so the choosers wait in its queue.
    pool->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER,
        [started, released] {
            started->set_value();
            released.wait_for(std::chrono::seconds(10));
        },
        [](void*) {}, nullptr);
    // The blocking job must be running before the choosers are queued. Were it still in the queue,
    // clearTasks would drop it too and nothing would hold the worker.
    ASSERT_EQ(started->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    int calls = 0;
    FileRequest request;
    request.callback = [&calls](const Tarnhold::Platform::GetFileOpenDataOut&) { ++calls; };
    FolderDialogRequest folder;
    folder.completion = [&calls](const Tarnhold::Platform::GetFolderOpenDataOut&) { ++calls; };
    ASSERT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, request));
    ASSERT_TRUE(Tarnhold::StartFolderChooser(folder, true));
    // A chooser that only waits in the queue already makes its kind busy.
    EXPECT_FALSE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, request));
    EXPECT_FALSE(Tarnhold::StartFolderChooser(folder, true));
    // Drops the two waiting choosers while the worker is still held. Releasing the worker first
    // would let it start them before they could be cleared.
    pool->clearTasks(engine::WorkerTaskPool::TaskKind::OTHER);
    release->set_value();
    os::setFileChooserHandler([](const os::FileChooserRequest&) { return std::string(); });
    EXPECT_TRUE(Tarnhold::StartFileChooser(Tarnhold::ChooserKind::Open, request));
    EXPECT_TRUE(Tarnhold::StartFolderChooser(folder, true));
    finishChoosers();
    // Both calls come from the second pair. The dropped choosers free their kinds without running
    // their callbacks, while the second pair is called back even though the empty answer means
    // cancelled.
    EXPECT_EQ(calls, 2);
    os::setFileChooserHandler(nullptr);
    engine::WorkerTaskPool::destroyInstance();
}

TEST(PlatformTest, SingletonAndTheBaseAnswers) {
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    EXPECT_EQ(Tarnhold::Platform::getInstance(), platform);
    EXPECT_EQ(platform->getPlatformName(), "Linux");
    EXPECT_EQ(platform->getFlags(), 0x9u); // desktop and Linux
    // Starts at -1 so that the 0 below proves the call wrote a value.
    std::int32_t memory = -1;
    platform->getVideoMemory(memory);
    EXPECT_EQ(memory, 0); // no GL context in this test
    Tarnhold::Platform::destroyInstance();
}

// A driver that names GL_NVX_gpu_memory_info and reports 2 GiB.
class NvxDriver : public engine::GLDriverInfo {
public:
    // Any other string is null and any other integer is 0, so whatever reads this driver has to
    // cope with a driver that tells it nothing more.
    const char* getString(std::uint32_t name) const override {
        return name == kExtensions ? "GL_ARB_multisample GL_NVX_gpu_memory_info" : nullptr;
    }
    std::int32_t getInteger(std::uint32_t name) const override { return name == kNvxTotal ? kTwoGibInKilobytes : 0; }

    static constexpr std::uint32_t kExtensions = 0x1F03;
    static constexpr std::uint32_t kNvxTotal = 0x9048;
    // 2 * 1024 * 1024 is 2097152 kilobytes, which is 2 GiB and well within a signed 32-bit value.
    static constexpr std::int32_t kTwoGibInKilobytes = 2 * 1024 * 1024;
};

TEST(PlatformTest, VideoMemoryIsWhatTheConfigurationRead) {
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    // The driver is a temporary that is gone after this statement, so the figure read later has to
    // come from the configuration.
    engine::Configuration::getInstance()->collectGpuInfo(NvxDriver());
    std::int32_t memory = -1;
    platform->getVideoMemory(memory);
    EXPECT_EQ(memory, NvxDriver::kTwoGibInKilobytes);
    // With the configuration destroyed the answer falls back to 0, which shows that the platform
    // object keeps no copy of the earlier figure.
    engine::Configuration::destroyInstance();
    platform->getVideoMemory(memory);
    EXPECT_EQ(memory, 0);
    Tarnhold::Platform::destroyInstance();
}

} // namespace
