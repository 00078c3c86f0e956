/*
 * Drives the main screen in a real GL context, from the client's start to the drawn frame, and
 * then runs the client program as a separate process. In the fixture, a factory gives the screen a
 * recording client whose start runs partly on worker threads. Their completions reach the test
 * thread through the scheduler, so tests run it in a loop under a deadline. One shared journal
 * keeps the calls to the client and its dialogs in order, and pixels read back show what was
 * drawn. The process tests judge the program from outside, by its exit status and an error marker
 * file.
 */
#include "classes/main_screen.h"

#include "classes/app_delegate.h"
#include "classes/client/background_render.h"
#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/screenshot.h"
#include "classes/common/client_services.h"
#include "classes/common/command_buffer.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/core/event_mouse.h"
#include "engine/core/scheduler.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/sprite.h"
#include "engine/text/font_freetype.h"
#include "engine/text/label.h"
#include "os/process.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/scoped_env.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/sample_data/sample_data.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The client's start needs a prototype table.
void writeSamplePrototypes(const std::string& path) {
    // A failed assertion here leaves only this helper. The calling test is marked as failed but
    // goes on with its next line.
    ASSERT_TRUE(entity_fixtures::WriteFileBytes(
        path, entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true)));
}

// --- the seam client, recording what the scene asks of it

struct RecordingDialogs : DialogSystem {
    // The journal is shared with the client by reference, so calls to both appear in one sequence.
    // It has to outlive this object.
    explicit RecordingDialogs(std::vector<std::string>& journal) : journal(journal) {}
    void OnMouseButton(std::int32_t button, bool pressed) override {
        journal.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
    }
    void OnMouseMove(std::int32_t x, std::int32_t y) override {
        // The base call keeps the cursor position up to date, which the input test reads at its
        // end. The other handlers only record.
        DialogSystem::OnMouseMove(x, y);
        journal.push_back("move");
    }
    void OnMouseWheel(std::int32_t delta) override { journal.push_back("wheel " + std::to_string(delta)); }
    std::int32_t OnKey(std::int32_t key, std::int32_t state) override {
        // State 1 is written as a press and any other state as a release.
        journal.push_back("key " + std::to_string(key) + (state == 1 ? " down" : " up"));
        return 0;
    }
    std::vector<std::string>& journal;
};

struct RecordingClient : Client {
    explicit RecordingClient(std::vector<std::string>& journal) : journal(journal) {
        // Runs after Client's own constructor, so this replaces the dialogs the client made for
        // itself. What the client had connected to those must be installed again where a test
        // needs it, as the screenshot test does.
        dialogSystem = std::make_unique<RecordingDialogs>(journal);
    }
    void AfterInitAsync() override {
        ++afterInitCalls;
        Client::AfterInitAsync();
    }
    // Update and Draw leave out the base versions. A test that wants the client's real tick calls
    // client->Client::Update by its full name.
    void Update(float) override { journal.push_back("update"); }
    void Draw() override { journal.push_back("draw"); }
    std::vector<std::string>& journal;
    int afterInitCalls = 0;
};

// Enough frames for the workers to read a few small files.
constexpr auto kStartTimeout = std::chrono::seconds(30);

class MainScreenTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function. Without this check
        // the rest would go on with no window and no GL context.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The files the start reads must be in place before startScreen. They go into the
        // fixture's temporary folder, the only search path.
        temp.write("ClientConfig.xml", "<Client/>");
        temp.write("ClientGameSettings.xml", "<GameSettings/>");
        // An interface whose start menu opens.
        temp.write(
            "ui/ui.xml",
            "<Dialogs RootDir=\"ui/\"><GroupDialogs><NameFileInfo Value=\"dialogs.xml\"/></GroupDialogs></Dialogs>");
        temp.write("ui/dialogs.xml",
                   "<DialogsInfo><StartMenu><NameFileDialog Value=\"start_menu.xml\"/></StartMenu></DialogsInfo>");
        temp.write("ui/start_menu.xml", "<StartMenu/>");
        writeSamplePrototypes(temp.file("worlds/EntityPrototypes.bin"));
        writeBytes("textures/dark.png", sample_data::darkTexture());
        const sample_data::Sheet begin = sample_data::beginSheet();
        writeBytes("textures/atlas/begin.png", begin.texturePng);
        temp.write("textures/atlas/begin.plist", begin.plist);
        // Sets director, which is null until then and which the scheduler loop and the drawing
        // helper both use.
        useView(800, 600);
        MapMissingGameFonts();
        // The factory hands the new client to its caller and keeps a plain pointer for the test.
        // Every startScreen replaces that pointer with the client of the new screen.
        SetClientFactory([this] {
            client = new RecordingClient(journal);
            return client;
        });
    }

    void TearDown() override {
        // Null when SetUp stopped early or the test released its screen itself. The screen has to
        // go before the base TearDown destroys the window and its GL context.
        if (screen != nullptr) {
            screen->onExit();
            screen->release();
        }
        // The factory captured this fixture, so it must not stay registered after the fixture is
        // gone.
        SetClientFactory(nullptr);
        // This flag and the minimised state set below outlive a test, and either would change what
        // the next test draws.
        SetTeleportLoading(false);
        AppDelegate::OnWindowIconify(nullptr, 0);
        FrameGlTest::TearDown();
    }

    // The sheet list of the test's game folder, with sheets of the sprite
    // tests' texture.
    void listSheets(const std::string& enable, const std::vector<std::string>& names) {
        // The Root matches the folder the sheets are written to: the name "one" gives
        // atlas/one.png, atlas/one.plist and one Sheet element. With enable "0" the list still
        // names its sheets.
        std::string list = "<SpriteSheets enable=\"" + enable + "\" Root=\"atlas/\">";
        for (const std::string& name : names) {
            writeBytes("atlas/" + name + ".png", sprite_sheet_fixtures::texturePng());
            temp.write("atlas/" + name + ".plist", sprite_sheet_fixtures::format2Sheet(name + ".png"));
            list += "<Sheet File=\"" + name + "\"/>";
        }
        temp.write("textures/atlas/SpriteSheet.xml", list + "</SpriteSheets>");
    }

    // The sheet list must be written first, because init sets off the start that reads it. The
    // screen is created with one reference, which TearDown or the test releases.
    void startScreen() {
        screen = new MainScreen();
        ASSERT_TRUE(screen->init());
        ASSERT_NE(client, nullptr);
    }

    // Waits, without running the scheduler (so the start goes no further),
    // until the worker's Init has filled the client's tables: only then may
    // this thread change them.
    bool waitUntilInitialized() {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        // The start states rise in order, so a client already past kInitialized ends the wait too.
        while (client->GetStartState() < Client::kInitialized) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // Runs the scheduler (which brings worker completions to this thread)
    // until the client has started or time is up.
    bool runUntilStarted() {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (!client->IsStarted()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // A time step of 0 delivers finished work without moving the scheduler's clock. The
            // yield after it leaves the processor to the workers.
            director->getScheduler()->update(0.0f);
            std::this_thread::yield();
        }
        return true;
    }

    void drawScreen() {
        // drawFrame clears to black first, so a black pixel afterwards means the screen drew
        // nothing there.
        drawFrame([this] { screen->draw(director->getRenderer(), engine::Mat4::IDENTITY, 0); });
    }

    std::vector<std::string> journal;
    RecordingClient* client = nullptr;
    MainScreen* screen = nullptr;
};

TEST_F(MainScreenTest, TheClientStartsAfterItsLastSheetWithNoneOneOrTwo) {
    struct Case {
        const char* enable;
        std::vector<std::string> sheets;
    };
    // Sheets switched off, switched on with an empty list, then one and two sheets. In the first
    // two no sheet is loaded whose completion could carry the start on, yet the client must still
    // start.
    for (const Case& c : {Case{"0", {"one"}}, Case{"1", {}}, Case{"1", {"one"}}, Case{"1", {"one", "two"}}}) {
        listSheets(c.enable, c.sheets);
        startScreen();
        ASSERT_TRUE(runUntilStarted()) << c.enable << " with " << c.sheets.size();
        // With two sheets, a start tied to each sheet and not to the last one would count 2 here.
        EXPECT_EQ(client->afterInitCalls, 1);
        for (const SpriteSheetManager::Sheet& sheet : SpriteSheetManager::getInstance()->GetSheets()) {
            EXPECT_TRUE(sheet.loaded) << sheet.plist;
        }
        screen->onExit();
        screen->release();
        // Each round needs a fresh screen, so this one is released here. The null keeps TearDown
        // from releasing it a second time.
        screen = nullptr;
        EXPECT_EQ(GetClient(), nullptr);
    }
}

// Every console command name reaches a handler once the program's own
// start has run, whatever reached the command table first.
TEST_F(MainScreenTest, TheStartedClientAnswersEveryConsoleCommandName) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    const char* names[] = {
        "destroy_game", "delete_all_menu", "delete_menu",    "ddgm",        "command_game",
        "command_chat", "timer_set",       "quit",           "create_menu", "game_clip",
        "save-normal",  "save-layers",     "save-pass",      "save-unity",  "save-from-unity",
        "save-atlas",   "create",          "show_interface", "quest",       "cd_menu",
        "world",        "chat_cmd",        "send_stats",     "addmark",     "open_url",
        "open_url_utm", "config",          "renderer",       "ui",          "game",
    };
    for (const char* name : names) {
        EXPECT_NE(client->FindConsoleCommand(name), nullptr) << name;
    }
    // Names must match exactly: "quit" is known but "Quit" is not. "calc" is a word of the slash
    // commands checked below and has no console command.
    for (const char* unknown : {"", "Quit", "screenshots", "calc"}) {
        EXPECT_EQ(client->FindConsoleCommand(unknown), nullptr) << unknown;
    }
    const auto& slash = client->commandManager.GetCommands();
    for (const char* word : {"exec", "calc", "addmark", "unlockgm", "unlockadmin", "camera", "showrobots", "/", "clear",
                             "cls", "down", "cmd", "link", "\xD1\x8F\xD1\x80\xD0\xBB\xD1\x8B\xD0\xBA"}) {
        EXPECT_EQ(slash.count(word), 1u) << word;
    }
    // The list above holds fourteen words, each found once, so an equal size means the table has
    // no others.
    EXPECT_EQ(slash.size(), 14u);
}

TEST_F(MainScreenTest, InputReachesTheDialogsByStartState) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN);
    down.setMouseButton(engine::EventMouse::MouseButton::BUTTON_RIGHT);
    // No button is set on this event, and its press must reach the dialogs in none of the states.
    engine::EventMouse none(engine::EventMouse::MouseEventType::MOUSE_DOWN);
    engine::EventMouse move(engine::EventMouse::MouseEventType::MOUSE_MOVE);
    // The cursor point counts y from the bottom: 500 in a view 600 high lies 100 below the top,
    // the cursorY expected at the end.
    move.setCursorPoint(100.0f, 500.0f);
    engine::EventMouse wheel(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
    wheel.setScrollOffsets(0.0f, -2.0f);
    struct Case {
        std::int32_t state;
        std::vector<std::string> reached;
    };
    // The wheel gets through as soon as the client is initialized, while buttons, moves and keys
    // wait until it has started.
    for (const Case& c :
         {Case{Client::kConstructed, {}}, Case{Client::kInitialized, {"wheel -2"}},
          Case{Client::kSheetsLoaded, {"wheel -2"}},
          Case{Client::kStarted, {"button 1 down", "button 1 up", "move", "wheel -2", "key 12 down", "key 12 up"}}}) {
        journal.clear();
        // The state is forced on a client that has really started, so one screen can be taken
        // through the stages in turn.
        client->startState.store(c.state);
        screen->OnMouseDown(&down);
        screen->OnMouseDown(&none);
        screen->OnMouseUp(&down);
        screen->OnMouseMove(&move);
        screen->OnMouseScroll(&wheel);
        screen->OnKeyPressed(12);
        screen->OnKeyReleased(12);
        EXPECT_EQ(journal, c.reached) << "state " << c.state;
    }
    // The first move also places the dialogs' cursor, in top-left pixels
    // (truncated after the projection's float round trip, which may land a
    // hair below the whole pixel).
    EXPECT_NEAR(client->dialogSystem->cursorX, 100, 1);
    EXPECT_NEAR(client->dialogSystem->cursorY, 100, 1);
}

TEST_F(MainScreenTest, QueuedCommandsRunBeforeTheClientUpdatesAndAlsoBeforeItStarts) {
    listSheets("0", {});
    startScreen();
    // Registering a command changes the client's tables, which the worker may still be filling
    // until this returns.
    ASSERT_TRUE(waitUntilInitialized());
    for (const char* name : {"first", "second"}) {
        client->RegisterConsoleCommand(name, [this, name] { journal.push_back(std::string("command ") + name); });
    }
    cmd_QueueText("first");
    screen->update(0.016f);
    // No "update" follows the command, because the client has not started: the screen runs the
    // queue but holds back the client's tick.
    EXPECT_EQ(journal, (std::vector<std::string>{"command first"}));
    ASSERT_TRUE(runUntilStarted());
    journal.clear();
    cmd_QueueText("second");
    screen->update(0.016f);
    // The order matters here: the queued command runs first, so the client's tick in the same
    // frame already sees its effect.
    EXPECT_EQ(journal, (std::vector<std::string>{"command second", "update"}));
}

TEST_F(MainScreenTest, AMinimisedWindowDrawsNothingUnlessATeleportLoads) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    // The colour the start background gives at the centre of the 800 by 600 view.
    const frame_testing::Pixel background{40, 56, 88, 255};
    drawScreen();
    EXPECT_EQ(readPixel(400, 300), background);
    EXPECT_EQ(journal, (std::vector<std::string>{"draw"}));

    journal.clear();
    // Minimising stops both the client's Draw and the background, so the journal stays empty and
    // the pixel keeps the cleared black.
    AppDelegate::OnWindowIconify(nullptr, 1);
    drawScreen();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(readPixel(400, 300), (frame_testing::Pixel{0, 0, 0, 255}));

    // A loading teleport outweighs the minimised window: the client and the background are drawn
    // again although the window is still iconified.
    SetTeleportLoading(true);
    drawScreen();
    EXPECT_EQ(journal, (std::vector<std::string>{"draw"}));
    EXPECT_EQ(readPixel(400, 300), background);
}

TEST_F(MainScreenTest, TheBackgroundGoesOnceTheStartedClientsGameScreenIsOpen) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    DialogSystem& dialogs = *client->dialogSystem;
    DialogItem* root = dialogs.GetNewItem(DialogClass::Item);
    // The item needs its id and its registration before gameRootId can refer to it in the cases
    // below.
    root->Id = dialogs.NewItemId(1);
    dialogs.RegisterItem(root, 0, 0, false);
    const frame_testing::Pixel background{40, 56, 88, 255};
    const frame_testing::Pixel cleared{0, 0, 0, 255};
    struct Case {
        const char* name;
        std::int32_t state;
        bool hudRecorded;
        frame_testing::Pixel seen;
    };
    // The background goes only when both conditions hold: the client has started and a game root
    // is recorded. A recorded root with the state at kSheetsLoaded still shows it.
    for (const Case& c : {Case{"no game screen", Client::kStarted, false, background},
                          Case{"in the game", Client::kStarted, true, cleared},
                          Case{"a root before the start", Client::kSheetsLoaded, true, background}}) {
        client->startState.store(c.state);
        dialogs.GetGameMenuData().data.gameRootId = c.hudRecorded ? root->Id : 0;
        drawScreen();
        EXPECT_EQ(readPixel(400, 300), c.seen) << c.name;
    }
    // Back to no game screen before the fixture takes the client down.
    dialogs.GetGameMenuData().data.gameRootId = 0;
}

TEST_F(MainScreenTest, TheOverlayOfTheStatisticsLevelShowsOnItsBackdropUnlessEmptyOrHiddenFromAShot) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    engine::Label* label = screen->GetDebugLabel();
    engine::Sprite* backdrop = screen->GetDarkBackdrop();
    ASSERT_NE(label, nullptr) << "the debug font maps to a system font";
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 7.0f);
    struct Case {
        std::int32_t level;
        std::int32_t screenshot;
        bool ui;
        const char* text; // shown; empty: hidden
    };
    // No frame has been measured and no peer exists.
    for (const Case& c :
         {Case{1, kNoScreenshotRequest, false, "FPS: 0.0"}, Case{2, kNoScreenshotRequest, false, "FPS: 0.0   PING: 0"},
          Case{0, kNoScreenshotRequest, false, ""}, Case{1, kPlainScreenshotRequest, false, ""},
          Case{1, kPlainScreenshotRequest, true, "FPS: 0.0"}}) {
        // Level 1 shows the frame rate, level 2 adds the ping and level 0 shows nothing. A pending
        // screenshot hides the overlay as well, unless the "ui" flag is set. These values must be
        // in place before the tick and the draw below.
        client->GetOptions().overlayMode = c.level;
        client->dialogSystem->screenshotRequest = c.screenshot;
        *client->GetOptions().FindScreenshotFlag("ui") = c.ui ? 1 : 0;
        client->Client::Update(0.0f); // the client's own tick, which builds the overlay
        drawScreen();
        const bool shown = *c.text != '\0';
        EXPECT_EQ(label->isVisible(), shown) << c.level << " " << c.screenshot << " " << c.ui;
        EXPECT_EQ(backdrop->isVisible(), shown) << c.level << " " << c.screenshot << " " << c.ui;
        if (shown) {
            EXPECT_EQ(label->getString(), c.text);
            // Scale times the sprite's own width is its width on screen, which must equal the
            // label's width.
            EXPECT_FLOAT_EQ(backdrop->getScaleX() * backdrop->getContentSize().width, label->getContentSize().width);
            // The backdrop's y lies one label height below the label's: a label at 600 that is 20
            // high puts it at 580.
            EXPECT_FLOAT_EQ(backdrop->getPositionY(), label->getPositionY() - label->getContentSize().height);
        }
    }
}

TEST_F(MainScreenTest, PrintScreenSavesOneShotOfTheFrameAndTheInterfaceComesBackTheNextFrame) {
    listSheets("0", {});
    startScreen();
    ASSERT_TRUE(runUntilStarted());
    const std::string shots = temp.path() + "/shots/";
    ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(shots));
    // The callback refers to the local string shots, so the environment is reset at the end of the
    // test, before that string is gone.
    SetScreenshotEnvironment({nullptr, [&shots] { return shots; }});
    client->GetOptions().overlayMode = 1;
    // No MSAA option and none in the frame: a shot of the frame as drawn.
    client->GetOptions().screenshotFlags.fill(0);
    client->GetOptions().antialiasingLevel = 0;
    // The real tick builds the overlay text, so there is an overlay for the shot to leave out.
    client->Client::Update(0.0f);
    // The recording dialogs came after the client joined its own.
    client->InstallDialogInputServices();
    const std::int32_t key = client->GetOptions().keyCodes[kKeyScreenShot];
    DialogSystem& dialogs = *client->dialogSystem;
    // The qualified call goes past the recording override, which would only write to the journal
    // and never raise a screenshot request.
    dialogs.DialogSystem::OnKey(key, 1);
    dialogs.DialogSystem::OnKey(key, 0);
    ASSERT_EQ(dialogs.screenshotRequest, kPlainScreenshotRequest);

    drawScreen();
    EXPECT_FALSE(screen->GetDebugLabel()->isVisible()) << "the shot's frame leaves the overlay out";
    // Drawing the frame takes up the request, so the next frame is an ordinary one and shows the
    // overlay again.
    EXPECT_EQ(dialogs.screenshotRequest, kNoScreenshotRequest);
    // drawFrame renders a scene without the director's loop, so the event that follows a frame has
    // to be sent by hand.
    director->getEventDispatcher()->dispatchCustomEvent("director_after_draw");
    // The main scene saves in the background: the worker's completion comes
    // back through the scheduler.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (IsScreenshotSaving() && std::chrono::steady_clock::now() < deadline) {
        director->getScheduler()->update(0.0f);
        std::this_thread::yield();
    }
    EXPECT_FALSE(IsScreenshotSaving());
    // A second frame with its own event: the single file counted below proves that the request was
    // not served twice.
    drawScreen();
    director->getEventDispatcher()->dispatchCustomEvent("director_after_draw");
    EXPECT_TRUE(screen->GetDebugLabel()->isVisible());

    std::vector<std::string> files;
    if (DIR* dir = opendir(shots.c_str())) {
        while (dirent* entry = readdir(dir)) {
            // Leaves out the entries for the folder itself and its parent, along with hidden
            // files.
            if (entry->d_name[0] != '.') {
                files.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".png");
    SetScreenshotEnvironment({});
}

// --- the client itself, started in a folder of its own

class ClientProcessTest : public testing_support::TempDirTest {
protected:
    // Runs the client in the folder with its own writable folder; its exit
    // status, or -1.
    int runClient() {
        // The three variables hold for this call only and get their old values back when the
        // function returns, on the early exit too.
        testing_support::ScopedEnv dataHome("XDG_DATA_HOME", temp.file("xdg"));
        testing_support::ScopedEnv home("HOME", temp.path());
        // Its named mutexes are its own: an update mutex another test's
        // installer holds meanwhile would make it end at once.
        testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path());
        char previous[4096];
        // The client looks for its files from the working directory. The run folder exists only
        // once a test has written a file into it, so that must come before this call.
        if (getcwd(previous, sizeof previous) == nullptr || chdir(temp.file("run").c_str()) != 0) {
            return -1;
        }
        // A client that does not end by itself is stopped: the test fails.
        const int status = os::spawnAndWait("/usr/bin/timeout", {"timeout", "120", TARNHOLD_CLIENT});
        // The working directory belongs to the whole test process. Left unchanged, later tests
        // would run inside a temporary folder that is about to be removed.
        EXPECT_EQ(chdir(previous), 0);
        return status;
    }

    bool errorMarkerWritten() const {
        // Only a marker file with some content counts, so an empty one reads as not written.
        return !testing_support::TempDir::read(temp.file("xdg/Tarnhold/.error")).empty();
    }
};

TEST_F(ClientProcessTest, MissingClientConfigEndsWithCode3AndTheMarker) {
    temp.write("run/.skip-update", "");
    temp.write("run/game/textures/atlas/SpriteSheet.xml", "<SpriteSheets enable=\"0\"/>");
    // The process status is 100 more than the code in the test's name: 3 gives 103, and 11 gives
    // 111 in the next test. A client stopped by timeout would return 124, so a hang is not
    // mistaken for either.
    EXPECT_EQ(runClient(), 103);
    EXPECT_TRUE(errorMarkerWritten());
}

TEST_F(ClientProcessTest, ASheetThatFailsToLoadEndsWithCode11AndTheMarker) {
    temp.write("run/.skip-update", "");
    // The configuration, interface and prototype files are in place here, so the start gets past
    // them and the broken sheet is what ends it.
    temp.write("run/game/ClientConfig.xml", "<Client/>");
    temp.write("run/game/ClientGameSettings.xml", "<GameSettings/>");
    temp.write("run/game/ui/ui.xml", "<Dialogs RootDir=\"ui/\"/>");
    writeSamplePrototypes(temp.file("run/game/worlds/EntityPrototypes.bin"));
    temp.write("run/game/textures/atlas/SpriteSheet.xml",
               "<SpriteSheets enable=\"1\" Root=\"textures/atlas/\"><S File=\"broken\"/></SpriteSheets>");
    // A texture that is no picture, and no property list.
    temp.write("run/game/textures/atlas/broken.png", "not a png");
    EXPECT_EQ(runClient(), 111);
    EXPECT_TRUE(errorMarkerWritten());
}

} // namespace
