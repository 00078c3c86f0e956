// The login screen without a window: its connect thread, the avatars and
// the hero registration's refusals, on the sample "Login" layout with the
// real client and the scripted fake game server on loopback. (Text fields
// hold no text without a window: typing is tested in the GL program.)

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/login/menu_login.h"
#include "classes/client/game_messages.h"
#include "classes/common/command_buffer.h"
#include "classes/common/game_random.h"
#include "classes/common/keyboard_tables.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using testing_support::FakeGameServer;

// The limit is real time and merely ends a test that hangs. The frame time is what the client is
// told, however long a frame really took: 50 frames make one second for its animations.
constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr auto kPollSlice = std::chrono::milliseconds(5);
constexpr float kFrameSeconds = 0.02f;

FakeGameServer::Message LoginReady() {
    return client_testing::LoginReady("challenge");
}

// Owns the layout, the temporary directory and the server, while client is a plain pointer that
// layout.Start fills and layout.Finish takes back. Tests call RunUntil to move client and dialogs
// forward, since nothing else drives frames here.
class LoginMenuHeadlessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {TARNHOLD_DATA_DIR "/game/"}));
        savedSeed = GameRandom::Shared().GetSeed();
        // The greeting is scripted before the server starts, so that the first connection already
        // receives it. The port is known only after Start, which is why the client's address comes
        // last.
        server.OnConnect({LoginReady()});
        ASSERT_TRUE(server.Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
    }
    void TearDown() override {
        // The pointer stays null if the layout could not start, and then there is nothing to
        // close. Otherwise the dialogs close and the client disconnects while the server is still
        // running, before the client itself is given up.
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->Disconnect();
        }
        server.Stop();
        layout.Finish(client);
        // The generator is shared by the whole process, so its seed is put back for the tests that
        // follow.
        GameRandom::Shared().Seed(savedSeed);
        if (prototypesLoaded) {
            testing_support::UnloadSamplePrototypes();
            SetEntityServices({});
        }
    }

    void LoadPrototypes() {
        SetEntityServices({});
        client->worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        // Reached only when the load succeeded, because a failed assertion leaves the method
        // first. TearDown unloads by this flag, and the avatar test uses it to avoid loading
        // twice.
        prototypesLoaded = true;
    }
    // The condition is tested before the first frame and once more after the loop, so one that
    // comes true in the last frame before the limit still counts.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // With a peer, each turn waits up to 5 ms for a packet. Without one, as while the
            // connection is still being made, there is nothing to wait on, so it just yields the
            // processor to other threads.
            if (net::Peer* peer = client->GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            } else {
                std::this_thread::yield();
            }
            client->Update(kFrameSeconds);
            client->dialogSystem->Update();
        }
        return done();
    }
    DlgWrk::MenuDataLogin::Data& Data() { return client->dialogSystem->GetLoginMenuData().data; }
    void Click(DialogItem* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->AsButton(), nullptr);
        button->AsButton()->Click(false);
    }
    // Gives -2 when the layout has no hero icon, which keeps that apart from the -1 shown for an
    // empty avatar list.
    std::int32_t Avatar() { return Data().IconHero != nullptr ? Data().IconHero->UserData : -2; }

    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    FakeGameServer server;
    Client* client = nullptr;
    std::uint32_t savedSeed = 0;
    bool prototypesLoaded = false;
};

// The sample start menu names console commands: Log in (clicked, or Enter)
// opens the login form in its place, Exit (clicked, or Escape) quits.
TEST_F(LoginMenuHeadlessTest, TheStartMenuLeadsToTheLoginFormOrQuitsByButtonAndKey) {
    int quits = 0;
    // Ahead of the table's own quit, which would end the test's director.
    client->AddConsoleCommand("quit", [&quits] { ++quits; });
    client->RegisterConsoleCommands();
    client->startState.store(Client::kInitialized);
    DialogSystem& dialogs = *client->dialogSystem;
    const struct {
        const char* name;
        const char* button; // null: the key instead
        const char* key;
        bool loginOpens;
    } cases[] = {
        {"Log in clicked", "StartMenu::Buttons::Login", nullptr, true},
        {"Enter", nullptr, "enter", true},
        {"Exit clicked", "StartMenu::Buttons::Exit", nullptr, false},
        {"Escape", nullptr, "escape", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.CloseAllDialogs();
        quits = 0;
        ASSERT_TRUE(dialogs.OpenDialog("StartMenu"));
        if (c.button != nullptr) {
            Click(dialogs.FindItemByPath(c.button));
        } else {
            // The key is pressed and let go again, so that it is not left held down for the next
            // case.
            dialogs.OnKey(KeyCodeFromName(c.key), 1);
            dialogs.OnKey(KeyCodeFromName(c.key), 0);
        }
        // Buttons and keys of the menu only queue their console commands. Without this call no
        // dialog would have changed and no quit been counted.
        cmd_ExecuteQueued();
        EXPECT_EQ(dialogs.IsDialogOpen("Login"), c.loginOpens);
        EXPECT_EQ(dialogs.IsDialogOpen("StartMenu"), !c.loginOpens);
        EXPECT_EQ(quits, c.loginOpens ? 0 : 1);
    }
    // Options opens the options dialog over the start menu.
    dialogs.CloseAllDialogs();
    ASSERT_TRUE(dialogs.OpenDialog("StartMenu"));
    DialogItem* options = dialogs.FindItemByPath("StartMenu::Buttons::Options");
    // Click works on the item directly, so visibility is checked separately to show that a player
    // could reach the button.
    EXPECT_TRUE(options->HasFlag(DialogItemFlag::Visible));
    Click(options);
    cmd_ExecuteQueued();
    EXPECT_TRUE(dialogs.IsDialogOpen("Options"));
    EXPECT_TRUE(dialogs.IsDialogOpen("StartMenu"));
}

TEST_F(LoginMenuHeadlessTest, TheConnectThreadSlidesTheMainPanelInAndClosingJoinsIt) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    // Opening the dialog starts the connect thread, so the state has already left idle before any
    // frame has run.
    EXPECT_NE(Data().connectState.load(), DlgWrk::MenuDataLogin::kConnectIdle);
    ASSERT_TRUE(RunUntil([&] { return Data().mainPanelReady; }));
    EXPECT_EQ(Data().connectState.load(), DlgWrk::MenuDataLogin::kConnectIdle);
    // The account panel opens in later frames than the main panel, hence a second wait; the button
    // states below hold once it is open.
    ASSERT_TRUE(RunUntil([&] { return Data().authorizationPanelOpen; }));
    EXPECT_TRUE(Data().Authorization->AsButton()->IsChecked());
    EXPECT_TRUE(Data().Registration->HasFlag(DialogItemFlag::Enabled));

    // Opened and closed at once, again and again: every close waits for its
    // connect thread, and no result of it arrives after the dialog went.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
        client->dialogSystem->CloseDialog("Login");
        EXPECT_FALSE(Data().connectThread.joinable());
        EXPECT_EQ(Data().connectState.load(), DlgWrk::MenuDataLogin::kConnectIdle);
    }
}

TEST_F(LoginMenuHeadlessTest, RegistrationWaitsForTheServersLeaveAndThenTakesTurnsWithTheAccountPanel) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    ASSERT_TRUE(RunUntil([&] { return Data().authorizationPanelOpen; }));
    Click(Data().Registration);
    DialogText* status = Data().StatusLine->AsText();
    // Without the server's leave the click changes nothing but the status line, and the button
    // must not stay checked.
    EXPECT_NE(status->GetText().find("Log in first"), std::string::npos);
    EXPECT_FALSE(Data().Registration->AsButton()->IsChecked());

    // Allowed (as an account without heroes makes it): the account panel
    // goes first, and the registration panel follows once it has gone.
    Data().registrationAllowed = true;
    Click(Data().Registration);
    // Right after the click the registration panel is merely noted as the next one. The frames run
    // below let the account panel leave and then bring it in.
    EXPECT_EQ(Data().nextPanel, &Data().registrationAnimation);
    ASSERT_TRUE(RunUntil([&] { return Data().registrationPanelOpen; }));
    EXPECT_FALSE(Data().authorizationPanelOpen);
    EXPECT_TRUE(Data().Registration->AsButton()->IsChecked());
    EXPECT_FALSE(Data().Authorization->AsButton()->IsChecked());
}

// An account that had to register its hero enters the world as a new hero;
// one that chose an existing hero does not, whatever the interface held.
TEST_F(LoginMenuHeadlessTest, TheAcceptedHeroEntersAsNewOnlyWhenTheAccountHadToRegisterIt) {
    const struct {
        bool registrationAllowed;
        std::uint8_t newHero;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registrationAllowed);
        ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
        // Preset to the opposite of what is expected, so the test passes only if entering the game
        // writes the flag. For an expected 1 it starts at 0, and the other way round.
        client->GetInterface().newHeroFlag = c.newHero == 0 ? 1 : 0;
        Data().registrationAllowed = c.registrationAllowed;
        // Both flags are set by hand in place of the slide-in and the server's answer, so a single
        // Update is enough to enter the game.
        Data().mainPanelReady = true;
        Data().heroAccepted = true;
        client->dialogSystem->Update();
        EXPECT_TRUE(Data().enteringGame);
        EXPECT_EQ(client->GetInterface().newHeroFlag, c.newHero);
        // Entering also starts the frame statistics over: no minimum from the time in the menu may
        // remain.
        EXPECT_EQ(client->GetFrameStatistics().minimumFps, FrameStatistics::kNoMinimumYet);
        // Lowered again so that the check in the next case shows that case's own entry and not a
        // leftover.
        Data().enteringGame = false;
        client->dialogSystem->CloseDialog("Login");
    }
}

TEST_F(LoginMenuHeadlessTest, NextAndPreviousKeepTheOnlyAvatarAndShowNoneOfAnEmptyList) {
    // The order matters: prototypes stay loaded until TearDown, so the case without an avatar has
    // to come first.
    const struct {
        const char* name;
        bool withPrototypes;
        std::int32_t shown;
    } cases[] = {
        {"no avatar", false, -1},
        // The sample table offers its one hero prototype.
        {"one avatar", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withPrototypes && !prototypesLoaded) {
            LoadPrototypes();
        }
        // Emptied before the opening, so the list holds what this opening finds: nothing in the
        // first case, one hero in the second.
        Data().avatars.clear();
        ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
        EXPECT_EQ(Avatar(), c.shown);
        Click(Data().AvatarNext);
        EXPECT_EQ(Avatar(), c.shown);
        Click(Data().AvatarPrev);
        EXPECT_EQ(Avatar(), c.shown);
        client->dialogSystem->CloseDialog("Login");
    }
}

TEST_F(LoginMenuHeadlessTest, AStatusOf47OrMoreCharactersOpeningWithXmlIsALayout) {
    // A key without a text is its own text.
    const struct {
        const char* name;
        const char* key;
        const char* shown;
    } cases[] = {
        {"46 characters", R"(<?xml version="1.0"?><Item Text="laid out!!"/>)",
         R"(<?xml version="1.0"?><Item Text="laid out!!"/>)"},
        {"47 characters", R"(<?xml version="1.0"?><Item Text="laid out!!!"/>)", "laid out!!!"},
        {"plain text", "a status line", "a status line"},
    };
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginStatusPrint(c.key);
        EXPECT_EQ(Data().StatusLine->AsText()->GetText(), c.shown);
    }
}

TEST_F(LoginMenuHeadlessTest, TheStartAvatarComesAfterOneDiscardedDraw) {
    LoadPrototypes();
    GameRandom::Shared().Seed(77);
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Login"));
    // With a single avatar the index is 0 whatever is drawn, so the draws are counted through the
    // generator's state. Two draws from seed 77 must lead to the same state as the opening: one
    // thrown away, one for the avatar.
    const std::uint32_t after = GameRandom::Shared().GetSeed();
    GameRandom::Shared().Seed(77);
    GameRandom::Shared().NextDraw();
    GameRandom::Shared().NextDraw();
    EXPECT_EQ(after, GameRandom::Shared().GetSeed());
    EXPECT_EQ(Avatar(), 0);
}

} // namespace

namespace {

TEST(LoginFieldTextTest, BlanksGoAndInvalidUtf8GivesNothing) {
    // An invalid sequence empties the whole text; the valid letters before or after it are not
    // kept. Some literals are split because a hex escape swallows the hex digits that follow it:
    // "\xA0b" in one piece would be read as a single escape.
    const struct {
        const char* name;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"spaces and tabs", " pl ay\ter ", "player"},
        {"no-break and ideographic spaces",
         "a\xC2\xA0"
         "b\xE3\x80\x80"
         "c",
         "abc"},
        {"letters beyond ASCII stay, counted in bytes", "\xC3\xBC \xC3\xB6", "\xC3\xBC\xC3\xB6"},
        {"a cut sequence", "player\xC3", ""},
        {"an encoded surrogate", "ab\xED\xA0\x80", ""},
        {"an overlong slash",
         "\xC0\xAF"
         "abc",
         ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripBlanksUtf8(c.typed), c.kept);
    }
    // Two letters of two bytes each remain once the blank is gone, so a length check on this
    // result sees 4, not 2.
    EXPECT_EQ(StripBlanksUtf8("\xC3\xBC \xC3\xB6").size(), 4u);
}

} // namespace
