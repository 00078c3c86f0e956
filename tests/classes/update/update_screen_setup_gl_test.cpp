/*
 * Runs the update scene from its start to the data check and on into resuming, choosing an asset
 * pack, unpacking a setup archive, moving the data folder and wiping it. The fixture serves the
 * program's own version number, so the version check passes and the local manifest decides what
 * follows. A menu choice takes effect in two steps: it sets a request at once, and a later frame
 * creates the assets manager, which is why tests call frame() before they look at the manager or
 * the written manifest. The data path, program arguments, file chooser and GPU information live
 * outside the scene, so they have to be put back after use.
 */
#include "classes/common/data_folder.h"
#include "classes/common/file_helper.h"
#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/update/game_data_setup.h"
#include "classes/update/update_screen.h"
#include "classes/update/update_screen_version.h"
#include "classes/update/update_state.h"
#include "engine/assets/assets_manager_ex.h"
#include "engine/core/scheduler.h"
#include "engine/network/host_pinning.h"
#include "engine/platform/configuration.h"
#include "engine/text/label.h"
#include "os/file_chooser.h"
#include "tests/classes/update/update_scene_gl_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// No text table is installed in this program: every text is its key.

namespace {

// Compared whole with the scene's menu, so the order of the entries counts as well as their
// presence.
const Entries kResumeMenu{"menu_resume_resume", "menu_resume_reset", "menu_resume_close"};

// A GL driver that reports a texture limit and a renderer name.
class StubDriver : public engine::GLDriverInfo {
public:
    // Taken by value and moved, so the stub owns the renderer text and a caller may pass a
    // literal.
    StubDriver(std::int32_t maxTextureSize, std::string renderer)
        : maxTextureSize_(maxTextureSize), renderer_(std::move(renderer)) {}
    // The pointer leads into renderer_ and is good only while the stub lives. Passing a temporary
    // stub to collectGpuInfo works because the temporary lasts until that full statement ends.
    const char* getString(std::uint32_t name) const override { return name == kRenderer ? renderer_.c_str() : nullptr; }
    std::int32_t getInteger(std::uint32_t name) const override { return name == kMaxTextureSize ? maxTextureSize_ : 0; }

private:
    // These are the values OpenGL itself gives GL_RENDERER and GL_MAX_TEXTURE_SIZE, spelled out so
    // that the stub needs no GL header. Other names get a null string or 0.
    static constexpr std::uint32_t kRenderer = 0x1F01;
    static constexpr std::uint32_t kMaxTextureSize = 0x0D33;
    std::int32_t maxTextureSize_;
    std::string renderer_;
};

// The scene against nginx serving a version file of this very program, so
// that its start runs on to the data check; the data folder is the default
// one below a writable folder of the test's own.
class UpdateSetupTest : public UpdateSceneGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base call ends that function but not this one, so it has
        // to be asked for here before the folders and the server are touched.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        savedWritable = files->getWritablePath();
        writable = temp.path() + "/writable/";
        // The writable folder has to change before the data path is forgotten and asked for again:
        // the path is then worked out anew and lands below the test's folder, as the assertion
        // checks.
        files->setWritablePath(writable);
        ForgetAppDataPath();
        dataFolder = GetAppDataPath();
        ASSERT_EQ(dataFolder, writable + "game/");
        SetProgramArguments({"tarnhold"});
        ASSERT_TRUE(server.start());
        // 4.0.10 is the version this program counts as its own. A higher number would bring up the
        // update offer and the start would stop before the data check.
        server.writeFile("version.xml", R"(<Version><Win32 v1="4" v2="0" v3="10"/></Version>)");
        settings.emplace();
        settings->setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
        // Comes after the server's start, and before any test starts a scene, since the scene's
        // requests are built on this address.
        SetUpdateAssetServerBaseUrl(server.url(""));
    }

    // The scene goes first, while the settings, the server address and the folders it was started
    // with are still in place. Then the process-wide values are put back, so that the next test
    // doesn't inherit them.
    void TearDown() override {
        releaseScene();
        // Tests install handlers that capture their own locals by reference. Dropping the handler
        // here also covers a test that an ASSERT left early.
        os::setFileChooserHandler(nullptr);
        SetUpdateAssetServerBaseUrl("");
        SetSetupManifestText("");
        engine::network::setTrustedCaFileForTesting("");
        ForgetAppDataPath();
        // Guards against a base set-up that ended before there was a file helper; there is then no
        // former path to restore either.
        if (files != nullptr) {
            files->setWritablePath(savedWritable);
        }
        SetProgramArguments({});
        // Has to come before the base teardown, because the director's end deletes the current
        // settings store and this one belongs to the fixture.
        settings.reset();
        UpdateSceneGlTest::TearDown();
    }

    UpdateScreen* start() { return startScene(kWindowWidth, kWindowHeight); }

    // Starts the scene and runs it to the end of its data check.
    UpdateScreen* startToDataCheck() {
        start();
        // EXPECT and not ASSERT, because a fatal assertion can't stand in a function that returns
        // a value. If the wait fails, the caller goes on with the scene as it is and its own
        // checks fail too.
        EXPECT_TRUE(pumpUntil([this] { return recorded("StartDataCheck"); }));
        return scene;
    }

    // The scene is not the director's running scene, so its own step is
    // called after the scheduler's.
    void frame() override {
        // The scheduler's step runs first, so a result it hands to the scene is seen by the
        // scene's update in the same frame. The scene may be null, since a frame can be run
        // without one.
        UpdateSceneGlTest::frame();
        if (scene != nullptr) {
            scene->update(0.1f);
        }
    }

    // Matches the whole step text. A step that carries details after its name, such as
    // ShowFailureMenu with its status, needs recordedStartingWith instead.
    bool recorded(const std::string& step) const {
        const std::vector<std::string>& steps = scene->GetRecordedSteps();
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }
    bool recordedStartingWith(const std::string& start) const {
        const std::vector<std::string>& steps = scene->GetRecordedSteps();
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test that doesn't search the rest of the step.
        return std::any_of(steps.begin(), steps.end(),
                           [&start](const std::string& step) { return step.rfind(start, 0) == 0; });
    }
    // Copies the texts in the scene's own order, so tests may compare the first, the last or the
    // whole list.
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (engine::Label* label : scene->GetNotices()) {
            texts.push_back(label->getString());
        }
        return texts;
    }
    bool hasNotice(const std::string& text) const {
        const std::vector<std::string> texts = noticeTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::string status() const { return scene->GetStatusLabel()->getString(); }
    std::string progress() const { return scene->GetProgressLabel()->getString(); }

    // Manifests made here differ in the version alone, so in a table of cases nothing but the
    // version can account for a different outcome.
    std::string localManifest(const std::string& version) const {
        asset_fixtures::ManifestFixture manifest;
        manifest.version = version;
        manifest.packageUrl = server.url("/pack/");
        manifest.remoteManifestUrl = server.url("/pack/project.manifest");
        return asset_fixtures::manifestText(manifest);
    }

    // The pack menu's entries for a driver, with the setup archive and data
    // folder entries where the system offers its choosers.
    Entries packMenu(const Entries& packs) const {
        // The order is that of the menu: packs, choosers, close. With packs {"dxt"} on a system
        // without choosers it gives menu_option_select_assets_dxt and
        // menu_option_select_assets_close.
        Entries entries;
        for (const std::string& pack : packs) {
            entries.push_back("menu_option_select_assets_" + pack);
        }
        // One system version decides about both choosers, so the two entries come and go together.
        if (Tarnhold::Platform::getInstance()->getOSVersion() >= kOSVersionFolderChooser) {
            entries.push_back("menu_option_win32_select_zipfile");
            entries.push_back("menu_option_win32_select_data_path");
        }
        entries.push_back("menu_option_select_assets_close");
        return entries;
    }

    // Optional so that the store can be made in SetUp and destroyed in the middle of TearDown. A
    // plain member would live until the fixture itself is destroyed, which is after the director's
    // end.
    std::optional<testing_support::MemorySettings> settings;
    testing_support::HttpTestServer server;
    std::string savedWritable;
    // Both this and dataFolder end in a slash, and tests append file names to them directly.
    std::string writable;
    std::string dataFolder;
};

// --- data check -------------------------------------------------------------

TEST_F(UpdateSetupTest, TheLocalManifestDecidesBetweenUpdateResumeAndPackChoice) {
    // Update means the local data is good and is brought up to date, Resume offers to go on with
    // an interrupted setup, and Packs starts from nothing with the choice of a pack.
    enum class Outcome { Update, Resume, Packs };
    struct Case {
        const char* what;
        std::optional<std::string> manifest; // none: no file
        bool kept;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"no manifest", std::nullopt, false, Outcome::Packs},
        {"3.2.6.9", localManifest("3.2.6.9"), false, Outcome::Packs},
        {"3.2.7.0", localManifest("3.2.7.0"), true, Outcome::Update},
        {"3.10.0.0", localManifest("3.10.0.0"), true, Outcome::Update},
        {"4", localManifest("4"), true, Outcome::Update},
        {"beta", localManifest("beta"), true, Outcome::Update},
        {"empty", localManifest(""), true, Outcome::Update},
        {".9", localManifest(".9"), false, Outcome::Packs},
        {"an unfinished setup", localManifest("setup"), false, Outcome::Packs},
        {"pre-setup", localManifest("pre-setup"), true, Outcome::Resume},
        {"not JSON", std::string("{ version: 4"), false, Outcome::Packs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dataFolder + "project.manifest";
        // A manifest that the case before was allowed to keep would otherwise decide this one.
        // Removing a file that isn't there does no harm.
        std::remove(path.c_str());
        if (c.manifest) {
            ASSERT_TRUE(asset_fixtures::writeFile(path, *c.manifest));
        }
        startToDataCheck();
        // A refused manifest is deleted by the data check and not merely ignored, so the next
        // start finds no trace of it.
        EXPECT_EQ(files->fileExists(path), c.kept);
        switch (c.outcome) {
        case Outcome::Update:
            EXPECT_TRUE(scene->IsAssetUpdateRequested());
            EXPECT_FALSE(scene->IsFreshSetup());
            break;
        case Outcome::Resume:
            EXPECT_EQ(scene->GetMenuEntryTexts(), kResumeMenu);
            EXPECT_EQ(status(), "status_resume_setup");
            EXPECT_EQ(progress(), "status_resume_setup_line_2");
            EXPECT_FALSE(scene->IsAssetUpdateRequested());
            break;
        case Outcome::Packs:
            EXPECT_EQ(status(), "status_option_select_assets");
            EXPECT_EQ(progress(), "status_option_select_assets_line_2");
            EXPECT_TRUE(scene->IsFreshSetup());
            EXPECT_FALSE(scene->IsAssetUpdateRequested());
            break;
        }
    }
}

TEST_F(UpdateSetupTest, ResumingStartsAFreshSetupAndResettingChecksAgain) {
    const std::string path = dataFolder + "project.manifest";
    const std::string manifest = localManifest("pre-setup");
    ASSERT_TRUE(asset_fixtures::writeFile(path, manifest));
    startToDataCheck();
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_resume_resume"));
    EXPECT_TRUE(scene->IsAssetUpdateRequested());
    // The request is already set, but the manager is made in the scene's own step, so one frame
    // has to pass before it can be found.
    frame();
    ASSERT_NE(scene->GetAssetsManager(), nullptr);
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_TRUE(scene->IsFreshSetup());
    // The interrupted setup's manifest goes on, it is not written anew.
    EXPECT_EQ(asset_fixtures::readFile(path), manifest);

    // The manifest on disk still says pre-setup, so the new scene offers the resume menu again and
    // the reset entry can be tried.
    startToDataCheck();
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_resume_reset"));
    EXPECT_FALSE(files->fileExists(path));
    EXPECT_EQ(status(), "status_unchecked");
    // One check comes from the scene's start and one from the reset. The steps belong to this
    // scene, so those of the scene before aren't counted.
    EXPECT_EQ(std::count(scene->GetRecordedSteps().begin(), scene->GetRecordedSteps().end(), "StartVersionCheck"), 2);
}

// --- asset packs --------------------------------------------------------------

TEST_F(UpdateSetupTest, OffersThePacksTheDriverCanTakeAndStartsAFreshSetupFromTheChoice) {
    engine::Configuration* configuration = engine::Configuration::getInstance();
    struct Case {
        std::int32_t maxTextureSize;
        const char* renderer;
        Entries packs;
    };
    // The 4096 pack is offered at a limit of 8192, but not at 4096 itself or below. The other two
    // packs are offered at each of the three limits.
    const std::vector<Case> cases = {
        {8192, "llvmpipe (LLVM 15.0.6, 256 bits)", {"dxt-4096", "dxt", "dxt-scale4"}},
        {4096, "Mesa Intel(R) UHD Graphics 620", {"dxt", "dxt-scale4"}},
        {2048, "llvmpipe", {"dxt", "dxt-scale4"}},
    };
    startToDataCheck();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        // The configuration takes in the stub's values first and the capabilities are reset after
        // that, so the menu built next rests on this case's driver and not on the one before.
        configuration->collectGpuInfo(StubDriver(c.maxTextureSize, c.renderer));
        GetGLCapabilities().resetForTest();
        scene->ShowAssetPackMenu();
        EXPECT_EQ(scene->GetMenuEntryTexts(), packMenu(c.packs));
    }
    // Reads the real driver again. The configuration is one object for the whole program, so the
    // stub's values would otherwise reach later tests.
    configuration->collectGpuInfo();
    GetGLCapabilities().resetForTest();

    // Whatever the old data folder held goes with a fresh setup.
    asset_fixtures::writeFile(dataFolder + "stale.bin", "old");
    // This folder lies beside the data folder and not in it, so emptying the data folder alone
    // would leave it behind.
    asset_fixtures::writeFile(writable + "game_temp/part.bin", "old");
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_option_select_assets_dxt"));
    EXPECT_EQ(scene->GetMenu(), nullptr);
    EXPECT_TRUE(scene->IsAssetUpdateRequested());
    // The choice prepares the manifest text at once; the file itself is looked for after the next
    // frame.
    EXPECT_EQ(SetupManifestText(), MakeSetupManifest(server.url(""), "dxt"));
    frame();
    ASSERT_NE(scene->GetAssetsManager(), nullptr);
    // The text is spelled out in full, so the layout of the file is checked apart from
    // MakeSetupManifest. Its version is "pre-setup", the one the data check answers with the
    // resume menu, so a setup broken off here can be taken up at the next start.
    EXPECT_EQ(asset_fixtures::readFile(dataFolder + "project.manifest"),
              "{\n\t\"packageUrl\": \"" + server.url("") + "/dxt-setup/\",\n\t\"remoteManifestUrl\": \"" +
                  server.url("") +
                  "/dxt-setup/project.manifest\",\n\t\"version\": \"pre-setup\",\n\t\"engineVersion\": "
                  "\"3.15\",\n\n\t\"assets\": {},\n\t\n\t\"searchPaths\": []\n}\n");
    EXPECT_FALSE(files->fileExists(dataFolder + "stale.bin"));
    EXPECT_FALSE(files->fileExists(writable + "game_temp/part.bin"));
    // The wipe takes the old folder with its contents, so the marker found here shows that the
    // folder was made again and marked as the program's own.
    EXPECT_TRUE(files->fileExists(dataFolder + kDataFolderMarkerFile));
    EXPECT_EQ(scene->GetAssetsManager()->getStoragePath(), dataFolder);
}

// --- setup archive ------------------------------------------------------------

TEST_F(UpdateSetupTest, ASetupArchiveIsUnpackedIntoTheDataFolderAndUpdatedFrom) {
    const std::string archive = temp.file("downloads/setup.zip");
    std::vector<asset_fixtures::ZipEntry> entries = asset_fixtures::setupEntries();
    // The archive carries its manifest under the .temp name. It becomes project.manifest in the
    // course of the unpacking, and the checks below want the new name present and the old one
    // gone.
    entries.push_back({"project.manifest.temp", localManifest("3.3.0.0")});
    ASSERT_TRUE(asset_fixtures::writeZip(archive, entries));
    std::vector<os::FileChooserRequest> asked;
    // Stands in for the system's dialog and answers with the archive's path. The path is copied
    // into the handler, while the requests go to the test's own list.
    os::setFileChooserHandler([&asked, archive](const os::FileChooserRequest& request) {
        asked.push_back(request);
        return archive;
    });
    startToDataCheck();
    scene->OpenSetupArchiveDialog();
    EXPECT_NE(scene->GetMenu(), nullptr); // the menu stays while the chooser is open
    // Unpacking is not finished when the dialog call returns, so frames are run until the scene
    // reports the end.
    ASSERT_TRUE(pumpUntil([this] { return scene->IsFullSetupDone(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "title_dialog_win32_select_zipfile");
    EXPECT_EQ(asked[0].filters,
              (std::vector<std::pair<std::string, std::string>>{{"file_mask_dialog_win32_select_zipfile", "*.zip"}}));
    // The manager that follows may already have had its say.
    const Entries notices = noticeTexts();
    // Has to be fatal: the next check builds a range up to begin() + 2, which needs at least two
    // notices.
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(Entries(notices.begin(), notices.begin() + 2),
              (Entries{"status_setup_decompress", "status_setup_decompress_end"}));
    EXPECT_EQ(asset_fixtures::readFile(dataFolder + "game/ClientConfig.xml"), "<ClientConfig/>\n");
    EXPECT_EQ(asset_fixtures::readFile(dataFolder + "project.manifest"), localManifest("3.3.0.0"));
    EXPECT_FALSE(files->fileExists(dataFolder + "project.manifest.temp"));
    // The archive is the user's own file and stays where it was after unpacking.
    EXPECT_TRUE(files->fileExists(archive));
    EXPECT_TRUE(scene->IsAssetUpdateRequested());
    frame();
    ASSERT_NE(scene->GetAssetsManager(), nullptr);
    // The unpacked manifest is the local one now: no fresh setup wipes it.
    EXPECT_EQ(asset_fixtures::readFile(dataFolder + "game/ui/ui.xml"), "<ui/>\n");
}

TEST_F(UpdateSetupTest, RefusedAndFailingArchivesLeaveTheDataFolderAlone) {
    const std::string packageManifest = localManifest("3.3.0.0");
    struct Case {
        const char* what;
        std::vector<asset_fixtures::ZipEntry> entries;
        // Tells whether the archive's manifest passes the first check. If not, a notice appears
        // and the pack menu stays; if so, unpacking starts and fails at the second entry.
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"no manifest", {{"game/a.txt", "a"}}, false},
        {"an empty packageUrl", {{"project.manifest.temp", R"({"packageUrl": ""})"}}, false},
        {"a numeric packageUrl", {{"project.manifest.temp", R"({"packageUrl": 1})"}}, false},
        {"an entry upwards", {{"project.manifest.temp", packageManifest}, {"../escape.txt", "x"}}, true},
        {"an absolute entry", {{"project.manifest.temp", packageManifest}, {temp.file("abs.txt"), "x"}}, true},
    };
    std::string archive;
    // Captures the path by reference, so one handler serves the whole loop and returns whichever
    // archive the current case has just written.
    os::setFileChooserHandler([&archive](const os::FileChooserRequest&) { return archive; });
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archive = temp.file("archive" + std::to_string(index++) + ".zip");
        ASSERT_TRUE(asset_fixtures::writeZip(archive, c.entries));
        startToDataCheck();
        // A refused archive must not move the scene on, so the number of steps has to be the same
        // afterwards.
        const std::size_t stepsBefore = scene->GetRecordedSteps().size();
        scene->OpenSetupArchiveDialog();
        if (!c.accepted) {
            ASSERT_TRUE(pumpUntil([this] { return !scene->GetNotices().empty(); }));
            EXPECT_EQ(noticeTexts(), Entries{"error_dialog_win32_select_zipfile"});
            EXPECT_EQ(
                scene->GetMenuEntryTexts(),
                packMenu(ChooseAssetPacks(engine::Configuration::getInstance()->maxTextureSize, gl_GetRenderer())));
            EXPECT_EQ(scene->GetRecordedSteps().size(), stepsBefore);
            continue;
        }
        ASSERT_TRUE(pumpUntil([this] { return recordedStartingWith("ShowFailureMenu"); }));
        // Entry 0 is the manifest, which is in order; entry 1 is the one that can't be unpacked
        // and has to be named in the notice.
        EXPECT_TRUE(hasNotice("Can not extract file " + c.entries[1].name));
        EXPECT_TRUE(recordedStartingWith("ShowFailureMenu status_fail_to_update: error_decompress code 7/0"));
        EXPECT_EQ(scene->GetMenuEntryTexts(), (Entries{"menu_version_recheck", "menu_network", "menu_version_close"}));
        EXPECT_FALSE(scene->IsFullSetupDone());
        // From writable/game/, the entry ../escape.txt would land in writable/escape.txt, so that
        // is the place to look for it.
        EXPECT_FALSE(files->fileExists(writable + "escape.txt"));
        EXPECT_FALSE(files->fileExists(temp.file("abs.txt")));
    }
}

// --- data folder --------------------------------------------------------------

TEST_F(UpdateSetupTest, ChoosingADataFolderMovesTheSetupThere) {
    startToDataCheck();
    asset_fixtures::writeFile(dataFolder + "old.bin", "old");
    scene->OnDataFolderChosen("");
    EXPECT_EQ(progress(), "status_option_select_assets_line_2_default_path_data");
    EXPECT_EQ(GetAppDataPath(), dataFolder);

    const std::string games = temp.file("games") + "/";
    // The program adds a folder of its own below the chosen one: picking games/ gives
    // games/app_name/. A later wipe then takes that folder and not whatever else lies in games/.
    const std::string chosen = games + "app_name/";
    scene->OnDataFolderChosen(games);
    EXPECT_EQ(GetAppDataPath(), chosen);
    EXPECT_EQ(progress(), ShortenFolderLine(chosen));
    EXPECT_TRUE(files->fileExists(chosen + kDataFolderMarkerFile));
    // The former data folder is removed and not left beside the new one; old.bin was put there so
    // that it isn't empty.
    EXPECT_FALSE(files->directoryExists(dataFolder));
    // The choice is kept in this file in the writable folder, from which the path can be read
    // again after it was forgotten.
    EXPECT_EQ(asset_fixtures::readFile(writable + ".app-data-path"), chosen);

    // The next setup fills the folder chosen.
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_option_select_assets_dxt"));
    frame();
    ASSERT_NE(scene->GetAssetsManager(), nullptr);
    EXPECT_EQ(scene->GetAssetsManager()->getStoragePath(), chosen);
    EXPECT_EQ(asset_fixtures::readFile(chosen + "project.manifest"), MakeSetupManifest(server.url(""), "dxt"));

    // The writable folder itself means the default folder.
    scene->OnDataFolderChosen(writable);
    // No app_name/ is added in this case: the result is writable/game/, the same path the fixture
    // began with.
    EXPECT_EQ(GetAppDataPath(), dataFolder);
    EXPECT_EQ(progress(), "status_option_select_assets_line_2_default_path_data");
}

TEST_F(UpdateSetupTest, TheWipeTakesAMarkedFolderButNeverTheHomeFolder) {
    const char* savedHome = std::getenv("HOME");
    // Copied into a string of its own, since the pointer from getenv may no longer be good once
    // setenv has changed the variable.
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    // A made-up home keeps the wipe away from the real one of whoever runs the tests.
    const std::string fakeHome = temp.file("home") + "/";
    ::setenv("HOME", fakeHome.c_str(), 1);
    asset_fixtures::writeFile(fakeHome + "letters.txt", "keep");
    asset_fixtures::writeFile(fakeHome + "project.manifest", "{}");
    // The path is planted in the file by hand, and forgetting the known one makes the next call
    // read it from there.
    asset_fixtures::writeFile(writable + ".app-data-path", fakeHome);
    ForgetAppDataPath();
    ASSERT_EQ(GetAppDataPath(), fakeHome);
    start();
    scene->WipeGameData(true);
    EXPECT_EQ(asset_fixtures::readFile(fakeHome + "letters.txt"), "keep");
    // The manager's own files go even where the folder stays.
    EXPECT_FALSE(files->fileExists(fakeHome + "project.manifest"));

    const std::string marked = temp.file("games/app_name") + "/";
    // The contrast to the home folder: here the wipe takes the folder as a whole, data.bin with
    // it, and also the .error file in the writable folder.
    ASSERT_TRUE(SetAppDataPath(marked));
    asset_fixtures::writeFile(marked + "data.bin", "x");
    asset_fixtures::writeFile(writable + ".error", "3");
    scene->WipeGameData(true);
    EXPECT_FALSE(files->directoryExists(marked));
    EXPECT_FALSE(files->fileExists(writable + ".error"));
    // HOME may have been unset before. It is then unset again, since an empty value is not the
    // same as none.
    if (home) {
        ::setenv("HOME", home->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

} // namespace
