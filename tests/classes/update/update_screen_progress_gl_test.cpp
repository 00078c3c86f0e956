/*
 * Drives the update scene through the later part of an update: asset manager events, the hand-over
 * to the game, the failure menu and the server choice. Tests build events by hand and pass them
 * straight to the scene, so results are there as soon as the call returns. The fixture swaps the
 * scene's ways out, such as the game scene, program starts and settings, for recorders. It must
 * take them back in order, because the hooks point into the fixture and the update mutex depends
 * on a folder it sets.
 */
#include "classes/update/update_screen.h"

#include "classes/common/launcher_state.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/update/update_launch.h"
#include "classes/update/update_screen_version.h"
#include "classes/update/update_state.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/core/autorelease_pool.h"
#include "engine/network/host_pinning.h"
#include "engine/text/label.h"
#include "os/folders.h"
#include "os/named_mutex.h"
#include "os/shell.h"
#include "tests/classes/update/colour_text.h"
#include "tests/classes/update/update_scene_gl_fixture.h"
#include "tests/support/memory_settings.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// No text table is installed in this program: every text is its key, so the
// lines and entries name the keys the scene chose.

namespace {

using Code = engine::extension::EventAssetsManagerEx::EventCode;

// Compared as a whole list, so both the texts and their order from top to bottom matter.
const Entries kFailureMenu{"menu_error_launch", "menu_error_reupdate", "menu_network", "menu_error_setup",
                           "menu_error_close"};

// The game's scene as the hand-over sees it: counts its starts and ends.
struct GameSceneCounts {
    // Goes up in the stub's constructor and down in its destructor, so 0 after a start means the
    // scene was really freed.
    int alive = 0;
    int inits = 0;
};

// Writes its counts through a pointer into the fixture, so they can still be read after the stub
// is gone. The fixture has to outlive every stub.
class StubGameScene : public engine::Scene {
public:
    StubGameScene(bool initWorks, GameSceneCounts* counts) : initWorks_(initWorks), counts_(counts) {
        ++counts_->alive;
    }
    ~StubGameScene() override { --counts_->alive; }
    // Counts the call before the outcome is known, so a start that fails is counted as well.
    bool init() override {
        ++counts_->inits;
        return initWorks_ && engine::Scene::init();
    }

private:
    bool initWorks_;
    GameSceneCounts* counts_;
};

// The scene with its outside world recorded: the game scene it hands over
// to, the program starts, notices, opened pages and the settings store. The
// version check points at a closed local port and no frame is pumped, so no
// download ever answers.
class UpdateProgressTest : public UpdateSceneGlTest {
protected:
    // Replacements go in before a scene exists, since a scene reads its settings and starts its
    // version check as soon as it is initialised.
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The update mutex is system-wide: a folder of its own keeps other
        // test processes that take it from being seen here.
        runtimeFolder.emplace("XDG_RUNTIME_DIR", temp.path());
        // The scene's files go into a subfolder of the temporary folder, which is why tests name
        // the crash marker "writable/.error".
        savedWritable = files->getWritablePath();
        files->setWritablePath(temp.path() + "/writable/");
        SetProgramArguments({"tarnhold"});
        settings.emplace();
        SetUpdateAssetServerBaseUrl("https://127.0.0.1:9");
        // `gameInitWorks` is read when the scene asks for the game, so a test may change it up to
        // the event that causes the hand-over.
        SetGameSceneFactory([this]() -> engine::Scene* {
            auto* game = new StubGameScene(gameInitWorks, &gameScenes);
            lastGame = game;
            return game;
        });
        SetRestartStarterForTesting([this](const std::string& program, const std::vector<std::string>& arguments) {
            starts.emplace_back(program, arguments);
            return startResult;
        });
        SetDesktopNoticeHandler([this](const std::string& title, const std::string& text) {
            desktopNotices.push_back(title + " | " + text);
        });
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }

    // Order matters here. The scene goes first, while its hooks and settings still exist. The
    // mutex is released before the runtime folder is restored, because that folder decides where
    // it is found. The hooks capture this fixture, so they are cleared before it ends.
    void TearDown() override {
        releaseScene();
        // Releases objects that only wait in the autorelease pool, such as a handed-over game
        // scene, while the replacements are still installed.
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        ReleaseOwnUpdateMutex();
        runtimeFolder.reset();
        SetGameSceneFactory(nullptr);
        SetRestartStarterForTesting(nullptr);
        SetDesktopNoticeHandler(nullptr);
        os::setShellOpenHandler(nullptr);
        SetUpdateAssetServerBaseUrl("");
        if (files != nullptr) {
            files->setWritablePath(savedWritable);
        }
        SetProgramArguments({});
        // The director's end deletes the current settings store: ours goes first.
        settings.reset();
        UpdateSceneGlTest::TearDown();
    }

    UpdateScreen* start() { return startScene(800, 600); }

    // Builds the event on the stack without a manager and delivers it at once, so `scene` must be
    // set. The one percent value fills both of the event's progress fields.
    void send(Code code, const std::string& assetId = "", const std::string& message = "", float percent = 0.0f,
              std::int32_t curle = 0, std::int32_t curlm = 0) {
        engine::extension::EventAssetsManagerEx event("test", nullptr, code, percent, percent, assetId, message, curle,
                                                      curlm);
        scene->OnAssetsManagerEvent(&event);
    }

    std::string note() const { return scene->GetNoteLabel()->getString(); }
    std::string status() const { return scene->GetStatusLabel()->getString(); }
    std::string progress() const { return scene->GetProgressLabel()->getString(); }
    std::string server() const { return scene->GetServerLabel()->getString(); }
    Entries menu() const { return scene->GetMenuEntryTexts(); }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (engine::Label* label : scene->GetNotices()) {
            texts.push_back(label->getString());
        }
        return texts;
    }
    // Returns an empty text when there are no notices, which is what the cases without a notice
    // expect. With several, only the newest one's colour is seen.
    std::string lastNoticeColour() const {
        return scene->GetNotices().empty() ? "" : rgba(scene->GetNotices().back()->getTextColor());
    }

    std::string savedWritable;
    std::optional<testing_support::ScopedEnv> runtimeFolder;
    std::optional<testing_support::MemorySettings> settings;
    bool gameInitWorks = true;
    GameSceneCounts gameScenes;
    // The last stub made, held without a reference. Once that scene has been dropped the pointer
    // is stale and must not be followed.
    StubGameScene* lastGame = nullptr;
    int startResult = 4242;
    std::vector<std::pair<std::string, std::vector<std::string>>> starts;
    std::vector<std::string> desktopNotices;
    std::vector<std::string> opened;
};

// --- events -------------------------------------------------------------------

TEST_F(UpdateProgressTest, EventsBecomeLinesNoticesAndMenus) {
    const std::string error = rgba(UpdateScreen::ErrorColor);
    const std::string white = rgba(UpdateScreen::kTextColor);
    struct Case {
        const char* what;
        Code code;
        std::string assetId;
        std::string message;
        float percent;
        std::int32_t curle;
        std::int32_t curlm;
        std::string status;
        std::string progress;
        std::string note;
        std::vector<std::string> notices;
        std::string noticeColour;
        Entries menu;
    };
    const std::string unchecked = "status_unchecked";
    const std::string fail = "status_fail_to_update";
    // A failed update sets the status, repeats the note as a notice and opens the failure menu; a
    // single failed asset leaves only a notice. Unpacking errors add two notices, the message and
    // then the code pair, so 8 and 13 end as "code 8/13". Progress has two decimals, and
    // "@manifest" and "@version" get a name in front: 37.5 becomes "Manifest file: 37.50%".
    const std::vector<Case> cases = {
        {"no local manifest",
         Code::NO_LOCAL_MANIFEST,
         "",
         "",
         0,
         0,
         0,
         fail,
         "",
         "error_no_local_manifest",
         {"error_no_local_manifest"},
         error,
         kFailureMenu},
        {"manifest download failed",
         Code::MANIFEST_DOWNLOAD_FAILED,
         "",
         "",
         0,
         0,
         0,
         fail,
         "",
         "error_download_manifest",
         {"error_download_manifest"},
         error,
         kFailureMenu},
        {"manifest parse failed",
         Code::MANIFEST_PARSE_FAILED,
         "",
         "",
         0,
         0,
         0,
         fail,
         "",
         "error_parse_manifest",
         {"error_parse_manifest"},
         error,
         kFailureMenu},
        {"update failed",
         Code::UPDATE_FAILED,
         "",
         "",
         0,
         0,
         0,
         fail,
         "",
         "update_failed",
         {"update_failed"},
         error,
         kFailureMenu},
        {"unpacking failed with its kind and errno",
         Code::DECOMPRESS_FAILED,
         "setup.zip",
         "Can not create file /d/a.bin",
         0,
         8,
         13,
         fail,
         "",
         "error_decompress code 8/13",
         {"Can not create file /d/a.bin", "error_decompress code 8/13"},
         error,
         kFailureMenu},
        {"manifest progress",
         Code::UPDATE_PROGRESSION,
         "@manifest",
         "",
         37.5f,
         0,
         0,
         unchecked,
         "Manifest file: 37.50%",
         "",
         {},
         "",
         {}},
        {"version progress",
         Code::UPDATE_PROGRESSION,
         "@version",
         "",
         100.0f,
         0,
         0,
         unchecked,
         "Version file: 100.00%",
         "",
         {},
         "",
         {}},
        {"asset progress",
         Code::UPDATE_PROGRESSION,
         "textures/stone.bin",
         "",
         2.25f,
         0,
         0,
         unchecked,
         "2.25%",
         "",
         {},
         "",
         {}},
        {"one asset failed",
         Code::ASSET_FAILED,
         "textures/stone.bin",
         "Download failed",
         0,
         0,
         0,
         unchecked,
         "",
         "",
         {"Download failed: textures/stone.bin"},
         error,
         {}},
        {"one asset updated", Code::ASSET_UPDATED, "textures/stone.bin", "", 0, 0, 0, unchecked, "", "", {}, "", {}},
        {"unpacking starts outside a setup", Code::DECOMPRESS_STARTED, "", "", 0, 0, 0, unchecked, "", "", {}, "", {}},
        {"unpacking ends outside a setup", Code::DECOMPRESS_FINISHED, "", "", 0, 0, 0, unchecked, "", "", {}, "", {}},
        {"applying starts",
         Code::APPLY_STARTED,
         "",
         "",
         0,
         0,
         0,
         "status_copy_files",
         "0.00%",
         "",
         {"status_copy_files"},
         white,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, since notices and menu entries of the last event would
        // otherwise still be there.
        start();
        send(c.code, c.assetId, c.message, c.percent, c.curle, c.curlm);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(progress(), c.progress);
        EXPECT_EQ(note(), c.note);
        EXPECT_EQ(noticeTexts(), c.notices);
        EXPECT_EQ(lastNoticeColour(), c.noticeColour);
        EXPECT_EQ(menu(), c.menu);
    }
}

TEST_F(UpdateProgressTest, ANewVersionTakesTheUpdateMutexOnce) {
    start();
    ASSERT_FALSE(HasOwnUpdateMutex());
    send(Code::NEW_VERSION_FOUND);
    EXPECT_TRUE(HasOwnUpdateMutex());
    EXPECT_TRUE(os::NamedMutex::exists(kUpdateMutexName));
    // A repeated event must not take the mutex a second time: the single release below has to be
    // enough for the name to disappear.
    send(Code::NEW_VERSION_FOUND);
    EXPECT_TRUE(HasOwnUpdateMutex());
    ReleaseOwnUpdateMutex();
    EXPECT_FALSE(os::NamedMutex::exists(kUpdateMutexName));
}

// --- end of an update -----------------------------------------------------------

TEST_F(UpdateProgressTest, AnUpToDateCheckHandsOverToTheGameAndLetsTheMutexGo) {
    start();
    send(Code::NEW_VERSION_FOUND);
    send(Code::ALREADY_UP_TO_DATE);
    ASSERT_NE(lastGame, nullptr);
    EXPECT_EQ(gameScenes.inits, 1);
    // The scene counts as gone from the hand-over on, although the fixture still holds its
    // reference to the object.
    EXPECT_FALSE(UpdateScreenAlive());
    EXPECT_FALSE(HasOwnUpdateMutex());
    EXPECT_FALSE(os::NamedMutex::exists(kUpdateMutexName));
    // Emptying the pool first shows that the director holds the game scene itself; one kept only
    // by the pool would be freed here. The main loop then makes the pending scene the running one.
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), lastGame);
}

TEST_F(UpdateProgressTest, AGameSceneThatDoesNotStartIsDroppedAndNothingIsReplaced) {
    gameInitWorks = false;
    start();
    send(Code::UPDATE_FINISHED);
    EXPECT_EQ(gameScenes.inits, 1);
    // Already 0 without the pool being emptied, so the scene that failed to start is freed during
    // the event. `lastGame` is stale from here on.
    EXPECT_EQ(gameScenes.alive, 0);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), nullptr);
}

// --- failure menu ---------------------------------------------------------------

TEST_F(UpdateProgressTest, FailureMenuActionsCheckAgainOrReinstall) {
    // Both actions end in a new version check and close the menu, but only the reinstall removes
    // the crash marker and clears the note. It leaves the failure status standing, while the
    // re-update resets the status and keeps the note.
    struct Case {
        const char* entry;
        bool crashMarkerLeft;
        std::string status;
        std::string note;
    };
    // Without a manager to retry its failed units, the re-update checks the
    // version again.
    const Case cases[] = {
        {"menu_error_reupdate", true, "status_unchecked", "update_failed"},
        {"menu_error_setup", false, "status_fail_to_update", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        start();
        temp.write("writable/.error", "1");
        send(Code::UPDATE_FAILED);
        // A normal start already records "StartVersionCheck", so the last step alone proves
        // nothing; the list must also have grown after the choice.
        const std::size_t stepsBefore = scene->GetRecordedSteps().size();
        ASSERT_TRUE(scene->ActivateMenuEntry(c.entry));
        const std::vector<std::string>& steps = scene->GetRecordedSteps();
        EXPECT_EQ(steps.back(), "StartVersionCheck");
        EXPECT_GT(steps.size(), stepsBefore);
        EXPECT_EQ(files->fileExists(temp.file("writable/.error")), c.crashMarkerLeft);
        EXPECT_EQ(note(), c.note);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(menu(), Entries{});
    }
}

TEST_F(UpdateProgressTest, FailureMenuLeadsToTheServersAndTheGame) {
    start();
    send(Code::MANIFEST_DOWNLOAD_FAILED);
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_network"));
    EXPECT_EQ(status(), "status_menu_network");
    EXPECT_EQ(menu(), (Entries{"menu_network_origin", "menu_network_reserve"}));

    // The server menu has replaced the failure menu, so a second failure event is needed to bring
    // the launch entry back.
    send(Code::MANIFEST_DOWNLOAD_FAILED);
    ASSERT_TRUE(scene->ActivateMenuEntry("menu_error_launch"));
    ASSERT_NE(lastGame, nullptr);
    EXPECT_FALSE(UpdateScreenAlive());
}

// --- server choice --------------------------------------------------------------

TEST_F(UpdateProgressTest, ServerLineAndMenuFollowTheStoredAddress) {
    const std::string origin = engine::network::originAddress();
    const std::string reserve = engine::network::reserveAddress();
    const std::string cdn = engine::network::cdnAddress();
    struct Case {
        const char* what;
        std::string stored;
        std::string line;            // at the scene's start
        std::string storedAfterOpen; // the menu open, nothing chosen
        Entries entries;
    };
    // The menu leaves out the server in use, and an empty address means the CDN. The CDN's address
    // written out is not taken for that choice: the line shows it as it stands and all three
    // entries are offered, but opening the menu resets the stored value to empty.
    const std::vector<Case> cases = {
        {"empty: the CDN", "", "update_server_cdn", "", {"menu_network_origin", "menu_network_reserve"}},
        {"the origin server", origin, "update_server_origin", origin, {"menu_network_cdn", "menu_network_reserve"}},
        {"the reserve server", reserve, "update_server_reserve", reserve, {"menu_network_cdn", "menu_network_origin"}},
        {"the CDN's own address", cdn, cdn, "", {"menu_network_cdn", "menu_network_origin", "menu_network_reserve"}},
        {"an address by hand",
         "10.0.0.1",
         "10.0.0.1",
         "10.0.0.1",
         {"menu_network_cdn", "menu_network_origin", "menu_network_reserve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored before the start, because the server line is filled in while the scene is laid
        // out.
        settings->setString("Network:AssetsIP", c.stored);
        start();
        EXPECT_EQ(server(), c.line);
        // The start's version check may have reset an old CDN choice already.
        settings->setString("Network:AssetsIP", c.stored);
        // Opening the menu may change the stored address but must not flush the settings; that is
        // left to an actual choice.
        const int flushes = settings->flushCount;
        scene->ShowServerMenu();
        EXPECT_EQ(menu(), c.entries);
        // The fallback "unset" tells a missing key from one that holds an empty text.
        EXPECT_EQ(settings->getString("Network:AssetsIP", "unset"), c.storedAfterOpen);
        EXPECT_EQ(settings->flushCount, flushes);
        EXPECT_EQ(status(), "status_menu_network");
    }
}

TEST_F(UpdateProgressTest, EachServerChoiceIsSavedAndChecksAgain) {
    const std::string origin = engine::network::originAddress();
    const std::string reserve = engine::network::reserveAddress();
    struct Case {
        const char* entry;
        std::string stored;
        std::string line;
    };
    // One scene goes through all three choices, and the server in use has no entry. Each case must
    // therefore differ from the one before: the address by hand offers all three, reserve then
    // leaves the CDN and origin, and the CDN leaves origin and reserve.
    const Case cases[] = {
        {"menu_network_reserve", reserve, "update_server_reserve"},
        {"menu_network_cdn", "", "update_server_cdn"},
        {"menu_network_origin", origin, "update_server_origin"},
    };
    settings->setString("Network:AssetsIP", "10.0.0.1");
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        scene->ShowServerMenu();
        const int flushes = settings->flushCount;
        ASSERT_TRUE(scene->ActivateMenuEntry(c.entry));
        EXPECT_EQ(settings->getString("Network:AssetsIP", "unset"), c.stored);
        // Exactly one flush for each choice: the address is written out at once, and not twice.
        EXPECT_EQ(settings->flushCount, flushes + 1);
        EXPECT_EQ(server(), c.line);
        EXPECT_EQ(scene->GetRecordedSteps().back(), "StartVersionCheck");
        EXPECT_EQ(menu(), Entries{});
        EXPECT_EQ(note(), "");
        EXPECT_EQ(progress(), "");
    }
}

} // namespace
