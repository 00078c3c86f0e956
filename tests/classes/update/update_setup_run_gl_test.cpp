/*
 * Runs the update screen through whole setups and updates in a GL window, against a local HTTP
 * server, and checks the menus, labels, installed files and calls to the outside that result. The
 * fixture publishes a pack on the server and turns the restart, desktop notice, shell and game
 * scene hooks into recorders. A test starts the scene, activates menu entries by their text and
 * pumps frames until a condition holds. The hooks, settings and paths are shared by the whole
 * process, so they are set before the scene starts and undone after it is released.
 */
#include "classes/common/file_helper.h"
#include "classes/common/launcher_state.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/update/update_launch.h"
#include "classes/update/update_screen.h"
#include "classes/update/update_screen_version.h"
#include "classes/update/update_state.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/core/autorelease_pool.h"
#include "engine/core/scheduler.h"
#include "engine/network/host_pinning.h"
#include "engine/text/label.h"
#include "os/folders.h"
#include "os/named_mutex.h"
#include "os/shell.h"
#include "tests/classes/update/update_scene_gl_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"
#include "tests/support/scoped_env.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A first setup from start to the launch menu against nginx serving the
// asset server: the version check, the pack choice, the setup manifest, the
// download and the second manager that finds the data current. No text table
// is installed: every text is its key.

namespace {

using asset_fixtures::AssetFixture;

const AssetFixture kConfig{.key = "ClientConfig.xml", .content = "<ClientConfig/>\n"};
// The subfolder matters: packGets() counts only what lies below textures/, so this file shows up
// there and the config file does not.
const AssetFixture kStone{.key = "textures/stone.bin", .content = std::string(5000, 's')};

// Takes the place of the game's own scene. The counter belongs to the fixture, so a test can read
// it whatever has become of the scene, and it must outlive every stub.
class GameStub : public engine::Scene {
public:
    explicit GameStub(int* inits) : inits_(inits) {}
    bool init() override {
        ++*inits_;
        return engine::Scene::init();
    }

private:
    int* inits_;
};

class UpdateSetupRunTest : public UpdateSceneGlTest {
protected:
    // Each frame advances the scheduler and the scene by this step, however long the frame took in
    // real time.
    static constexpr float kFrameSeconds = 0.1f;

    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or a failed assertion in the base returns only from the base's method, so it has
        // to be checked here before files and temp are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A whole setup downloads and unpacks several files.
        waitLimit = std::chrono::seconds(60);
        // The update mutex is system-wide: a folder of its own keeps other
        // test processes that take it from being seen here.
        runtimeFolder.emplace("XDG_RUNTIME_DIR", temp.path());
        // Taken before the next line replaces it, so that TearDown() can put it back.
        savedWritable = files->getWritablePath();
        files->setWritablePath(temp.path() + "/writable/");
        useDataFolder();
        SetProgramArguments({"tarnhold"});
        // Started before its address and CA file are read below and before publishSetup() writes
        // its address into the manifest.
        ASSERT_TRUE(server.start());
        settings.emplace();
        settings->setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
        SetUpdateAssetServerBaseUrl(server.url(""));
        SetGameSceneFactory([this]() -> engine::Scene* { return new GameStub(&gameInits); });
        // Records the restart instead of starting a process. The returned startResult decides what
        // the screen sees: with -1 the launch menu stays.
        SetRestartStarterForTesting([this](const std::string& program, const std::vector<std::string>& arguments) {
            starts.emplace_back(program, arguments);
            return startResult;
        });
        SetDesktopNoticeHandler([this](const std::string& title, const std::string& text) {
            desktopNotices.push_back(title + " | " + text);
        });
        // Answers true, as if the target had been opened, and only records it.
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        publishSetup();
    }

    // The scene goes first and the pool is cleared next, while the hooks, the settings and the
    // server that they may still use are in place.
    void TearDown() override {
        releaseScene();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        ReleaseOwnUpdateMutex();
        // Only after the mutex is given back, because this variable decides which folder the mutex
        // is looked for in.
        runtimeFolder.reset();
        // The hooks hold lambdas that capture this fixture. Left in place, they would point to a
        // destroyed object when the next test runs.
        SetGameSceneFactory(nullptr);
        SetRestartStarterForTesting(nullptr);
        SetDesktopNoticeHandler(nullptr);
        os::setShellOpenHandler(nullptr);
        SetUpdateAssetServerBaseUrl("");
        engine::network::setTrustedCaFileForTesting("");
        // TearDown() also runs after a skipped or failed SetUp(), when there may be no file
        // utilities yet.
        if (files != nullptr) {
            files->setWritablePath(savedWritable);
        }
        ForgetAppDataPath();
        SetProgramArguments({});
        // The director's end deletes the current settings store: ours goes first.
        settings.reset();
        UpdateSceneGlTest::TearDown();
    }

    // The data folder is the resource root, where the game looks first.
    void useDataFolder() {
        // The launch menu test calls this once more for each of its cases, so the path set before
        // is dropped first.
        ForgetAppDataPath();
        ASSERT_TRUE(SetAppDataPath(temp.file("writable/game") + "/"));
    }

    // The server's version file names this build; the "dxt" pack's setup
    // folder holds its manifest and files.
    void publishSetup() {
        // 4.0.10 equals the built-in version, and an equal version does not count as newer. The
        // run therefore goes on to the pack choice.
        server.writeFile("version.xml", "<Version><Win32 v1=\"4\" v2=\"0\" v3=\"10\"/></Version>");
        asset_fixtures::ManifestFixture manifest;
        // A setup pack's manifest is marked "setup": newer than the
        // "pre-setup" start, and the mark of a first setup once installed.
        manifest.version = "setup";
        manifest.packageUrl = server.url("/dxt-setup/");
        manifest.remoteManifestUrl = server.url("/dxt-setup/project.manifest");
        manifest.assets = {kConfig, kStone};
        server.writeFile("dxt-setup/project.manifest", asset_fixtures::manifestText(manifest));
        // Each file goes where the manifest's package address and its key lead, for example
        // /dxt-setup/textures/stone.bin.
        for (const AssetFixture& asset : manifest.assets) {
            server.writeFile("dxt-setup/" + asset.key, asset.content);
        }
    }

    // One frame: the downloads' deliveries, the scene's own step, then the
    // autorelease pool's clear, as the director runs them.
    void frame() override {
        engine::Director::getInstance()->getScheduler()->update(kFrameSeconds);
        scene->update(kFrameSeconds);
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    // From the scene's start to the launch menu, choosing the "dxt" pack.
    void runFreshSetup() {
        startScene(kWindowWidth, kWindowHeight);
        choosePack();
        // Compares the whole menu, so neither the pack choice nor the failure menu can pass for
        // it. If the wait runs out, the status and the note tell where the setup stopped.
        ASSERT_TRUE(pumpUntil([this] { return scene->GetMenuEntryTexts() == kLaunchMenu; }))
            << scene->GetStatusLabel()->getString() << " / " << scene->GetNoteLabel()->getString();
    }

    // The pack entry is not there from the start, so it is waited for before it is activated. A
    // failed assertion leaves only this helper, so callers look at HasFatalFailure() afterwards.
    void choosePack() {
        const std::string pack = "menu_option_select_assets_dxt";
        ASSERT_TRUE(pumpUntil([this, &pack] {
            const Entries entries = scene->GetMenuEntryTexts();
            return std::find(entries.begin(), entries.end(), pack) != entries.end();
        })) << scene->GetStatusLabel()->getString();
        ASSERT_TRUE(scene->ActivateMenuEntry(pack.c_str()));
    }

    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (engine::Label* label : scene->GetNotices()) {
            texts.push_back(label->getString());
        }
        return texts;
    }

    // The files fetched from the pack's folder, in the order they ended.
    std::vector<std::string> packGets() const {
        std::vector<std::string> uris;
        for (const testing_support::AccessEntry& entry : server.accessLog()) {
            // rfind() with position 0 is a test for the prefix. The manifest, ClientConfig.xml and
            // a request answered with 404 are all left out, so with this pack the list can name
            // nothing but stone.bin.
            if (entry.method == "GET" && entry.status == 200 && entry.uri.rfind("/dxt-setup/textures/", 0) == 0) {
                uris.push_back(entry.uri);
            }
        }
        return uris;
    }

    std::string dataFile(const std::string& name) const { return temp.file("writable/game/" + name); }

    std::string savedWritable;
    std::optional<testing_support::ScopedEnv> runtimeFolder;
    testing_support::HttpTestServer server;
    // Optional so that a test can swap in an empty store and TearDown() can delete it at the right
    // moment.
    std::optional<testing_support::MemorySettings> settings;
    // Counts the init() calls of game scenes, not their construction, so it rises only when a
    // scene is really set up.
    int gameInits = 0;
    int startResult = 4242;
    std::vector<std::pair<std::string, std::vector<std::string>>> starts;
    std::vector<std::string> desktopNotices;
    std::vector<std::string> opened;
};

TEST_F(UpdateSetupRunTest, AFirstSetupInstallsTheDataAndEndsInTheLaunchMenu) {
    runFreshSetup();
    // A failed assertion inside runFreshSetup() does not end this test, and the checks below need
    // a finished setup.
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(testing_support::TempDir::read(dataFile("ClientConfig.xml")), kConfig.content);
    EXPECT_EQ(testing_support::TempDir::read(dataFile("textures/stone.bin")), kStone.content);
    EXPECT_EQ(scene->GetStatusLabel()->getString(), "status_full_setup_complete");
    EXPECT_EQ(scene->GetProgressLabel()->getString(), "");
    // One entry in the list, so the notice was raised exactly once. The handler joins title and
    // text with a bar.
    EXPECT_EQ(desktopNotices, Entries{"notification_title | notification_message_setup_complete"});
    ASSERT_EQ(opened.size(), 1u);
    // The value after the mark changes from run to run, so only its presence is checked.
    EXPECT_NE(opened[0].find("?time="), std::string::npos);
    // The update held the mutex from the new version on.
    EXPECT_TRUE(HasOwnUpdateMutex());
    EXPECT_TRUE(UpdateScreenAlive());

    // The second manager's "up to date" state ends the full setup without a
    // notice of its own; the download ran under the setup's text.
    int frames = 0;
    // The condition fails on calls 1 to 3 and holds on the fourth, which gives the screen a few
    // more frames in which a late state could still change the texts.
    ASSERT_TRUE(pumpUntil([&frames] { return ++frames > 3; }));
    EXPECT_FALSE(scene->IsFullSetupDone());
    EXPECT_EQ(scene->GetStatusLabel()->getString(), "status_full_setup_complete");
    const std::vector<std::string> notices = noticeTexts();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "status_setup"), notices.end());
    EXPECT_EQ(std::find(notices.begin(), notices.end(), "status_updating"), notices.end());
    EXPECT_EQ(std::find(notices.begin(), notices.end(), "status_up_to_date"), notices.end());
    EXPECT_EQ(scene->GetMenuEntryTexts(), kLaunchMenu);
}

// Every case runs a complete first setup and then activates one entry. The cases share one
// fixture, so the loop itself clears away what the case before left.
TEST_F(UpdateSetupRunTest, TheLaunchMenuRestartsLaunchesOrSavesTheSettingsAndEnds) {
    struct Case {
        const char* entry;
        int startResult;
        bool restarted;
        bool handedOver;
        bool settingsSaved;
        bool menuStays;
    };
    // The first two rows differ only in the start result: a failed restart keeps the menu so that
    // the user can choose again. The third row enters the game in this process, and the last one
    // saves and closes.
    const Case cases[] = {
        {"menu_setup_launch", -1, true, false, false, true},
        {"menu_setup_launch", 4242, true, false, false, false},
        {"menu_setup_launch_in_window", 4242, false, true, false, false},
        {"menu_setup_launch_close", 4242, false, false, true, false},
    };
    const std::string program = os::executableFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " start result " + std::to_string(c.startResult));
        releaseScene();
        if (view != nullptr) {
            view->release();
            view = nullptr;
        }
        // Without this the data installed by the case before would be found, and the run would be
        // an update instead of a first setup with a pack choice.
        std::filesystem::remove_all(temp.file("writable"));
        useDataFolder();
        // Replaces the store with an empty one, so the values saved by an earlier case are gone
        // and the server address has to be set again.
        settings.emplace();
        settings->setString("Network:AssetsIP", "127.0.0.1");
        starts.clear();
        gameInits = 0;
        startResult = c.startResult;
        runFreshSetup();
        if (HasFatalFailure()) {
            return;
        }
        // The setup itself may flush the settings, so the check below looks for growth from here
        // and not for a fixed count.
        const int flushesBefore = settings->flushCount;
        ASSERT_TRUE(scene->ActivateMenuEntry(c.entry));
        if (c.restarted) {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].first, program);
            // The argument list begins with the program itself, followed by the switch.
            EXPECT_EQ(starts[0].second, (Entries{program, "-afterSetup"}));
        } else {
            EXPECT_TRUE(starts.empty());
        }
        EXPECT_EQ(gameInits, c.handedOver ? 1 : 0);
        // Each default is the opposite of the value that saving writes. With nothing saved the
        // reads give false and true; after saving they give true and false.
        EXPECT_EQ(settings->getBool("FullScreen", false), c.settingsSaved);
        EXPECT_EQ(settings->getBool("DisableVSync", true), !c.settingsSaved);
        EXPECT_EQ(settings->flushCount > flushesBefore, c.settingsSaved);
        if (c.menuStays) {
            EXPECT_EQ(scene->GetMenuEntryTexts(), kLaunchMenu);
        }
        // Whatever follows, this process no longer keeps others from starting.
        EXPECT_EQ(HasOwnUpdateMutex(), c.entry == std::string("menu_setup_launch_close"));
    }
}

TEST_F(UpdateSetupRunTest, AFailedSetupOffersNoLaunchAndARetryFetchesOnlyTheFailedFile) {
    // Removed after the manifest was published, so the manifest still names the file but the
    // server cannot deliver it.
    std::filesystem::remove(server.documentRoot() + "/dxt-setup/textures/stone.bin");
    startScene(kWindowWidth, kWindowHeight);
    choosePack();
    if (HasFatalFailure()) {
        return;
    }
    const Entries failureMenu{"menu_error_reupdate", "menu_network", "menu_error_setup", "menu_error_close"};
    ASSERT_TRUE(pumpUntil([this, &failureMenu] { return scene->GetMenuEntryTexts() == failureMenu; }))
        << scene->GetStatusLabel()->getString();
    EXPECT_EQ(scene->GetStatusLabel()->getString(), "status_fail_to_update");
    EXPECT_EQ(scene->GetNoteLabel()->getString(), "update_failed");
    const std::vector<std::string> notices = noticeTexts();
    EXPECT_NE(std::find_if(notices.begin(), notices.end(),
                           [](const std::string& text) {
                               // The suffix is 20 characters long. Asking for more than 20 keeps
                               // the subtraction from wrapping around and demands some text before
                               // the colon.
                               return text.size() > 20 && text.substr(text.size() - 20) == ": textures/stone.bin";
                           }),
              notices.end());
    EXPECT_TRUE(packGets().empty());

    server.writeFile("dxt-setup/" + kStone.key, kStone.content);
    // Holds the length of the whole access log, not a number of config requests. Entries from this
    // index on belong to the retry.
    const std::size_t configGets = server.accessLog().size();
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_error_reupdate"));
    // Checked without pumping a frame: activating the entry itself already resets the status and
    // the note.
    EXPECT_EQ(scene->GetStatusLabel()->getString(), "status_setup");
    EXPECT_EQ(scene->GetNoteLabel()->getString(), "");
    ASSERT_TRUE(pumpUntil([this] { return scene->GetMenuEntryTexts() == kLaunchMenu; }))
        << scene->GetStatusLabel()->getString() << " / " << scene->GetNoteLabel()->getString();
    EXPECT_EQ(packGets(), Entries{"/dxt-setup/textures/stone.bin"});
    const std::vector<testing_support::AccessEntry> log = server.accessLog();
    for (std::size_t at = configGets; at < log.size(); ++at) {
        // The config file arrived in the failed run, so the retry must not ask for it again.
        EXPECT_NE(log[at].uri, "/dxt-setup/ClientConfig.xml");
    }
    EXPECT_EQ(testing_support::TempDir::read(dataFile("textures/stone.bin")), kStone.content);
}

TEST_F(UpdateSetupRunTest, AnUpdateOfInstalledDataShowsItsStatesAndHandsOverToTheGame) {
    asset_fixtures::ManifestFixture installed;
    installed.version = "3.5.0.0";
    installed.packageUrl = server.url("/live/");
    installed.remoteManifestUrl = server.url("/live/project.manifest");
    installed.assets = {kConfig};
    asset_fixtures::writeFile(dataFile("project.manifest"), asset_fixtures::manifestText(installed));
    asset_fixtures::writeFile(dataFile(kConfig.key), kConfig.content);
    asset_fixtures::ManifestFixture live = installed;
    live.version = "3.6.0.0";
    live.assets = {kConfig, kStone};
    server.writeFile("live/project.manifest", asset_fixtures::manifestText(live));
    // The config file is not put under live/, so an update that tried to fetch the unchanged file
    // would fail.
    server.writeFile("live/" + kStone.key, kStone.content);

    startScene(kWindowWidth, kWindowHeight);
    // No pack is chosen and no menu entry is activated: with installed data the screen goes on to
    // the game by itself.
    ASSERT_TRUE(pumpUntil([this] { return gameInits > 0; })) << scene->GetStatusLabel()->getString();
    EXPECT_EQ(testing_support::TempDir::read(dataFile("textures/stone.bin")), kStone.content);
    const std::vector<std::string> notices = noticeTexts();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "status_updating"), notices.end());
    EXPECT_EQ(std::find(notices.begin(), notices.end(), "status_setup"), notices.end());
    // The desktop notice and the opened page belong to a finished first setup, not to an update.
    EXPECT_TRUE(desktopNotices.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(HasOwnUpdateMutex());
    EXPECT_FALSE(UpdateScreenAlive());
}

TEST_F(UpdateSetupRunTest, UnpackingProgressShowsOnlyAfterItsPeriodAndANothingTotalAsZero) {
    startScene(kWindowWidth, kWindowHeight);
    choosePack();
    ASSERT_TRUE(pumpUntil([this] { return scene->GetAssetsManager() != nullptr; }));
    // Built by hand with zero for both numbers. A share worked out from a total of zero must still
    // read 0.00% on the label.
    engine::extension::EventAssetsManagerEx started(
        "test", nullptr, engine::extension::EventAssetsManagerEx::EventCode::DECOMPRESS_STARTED, 0.0f, 0.0f);
    scene->OnAssetsManagerEvent(&started);
    engine::Label* progress = scene->GetProgressLabel();
    EXPECT_EQ(progress->getString(), "0.00%");
    EXPECT_EQ(scene->GetStatusLabel()->getString(), "status_setup_decompress");
    // A tick past the period empties the accumulators of the frames before.
    scene->UpdateProgressTimers(0.31f);
    // A marker text: as long as it stands, the timer has not rewritten the label.
    progress->setString("unchanged");
    scene->UpdateProgressTimers(0.2f);
    EXPECT_EQ(progress->getString(), "unchanged");
    // 0.2 and 0.11 add up to 0.31 seconds, which is past the period, while 0.2 alone was not.
    scene->UpdateProgressTimers(0.11f);
    EXPECT_EQ(progress->getString(), "0.00%");
}

} // namespace
