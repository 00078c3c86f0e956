// The help window on its sample layout with the real client, fetching its
// pages over https from nginx (the help folder on the asset host, which the
// test pins to 127.0.0.1 and whose test CA it trusts).

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page_loader.h"
#include "classes/client/dialogsystem/workfunctions/help/menu_help.h"
#include "classes/common/command_buffer.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/network/host_pinning.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetUp puts pages on a local server, points the help address at it and starts the client; opening
// the Help dialog then begins a load. Frame first runs the scheduler, which delivers finished
// requests, and then the dialogs' update, which shows them. Settled repeats this until the
// loader's shownState has caught up with a finished state. The tests then read the items under
// Help, the loader and the server's access log, which tells what was really fetched.
constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr float kFrameSeconds = 0.1f;
// Real time between frames, while the scheduler is told 0.1 s has passed; the wait limit is
// measured in real time.
constexpr auto kFramePause = std::chrono::milliseconds(2);

// The tests choose questions by row, so the order matters: row 0 can be followed, row 1 has no
// link, and row 2 leads off the help folder.
constexpr const char* kBegin = "<TarnholdPage><Content Text=\"Welcome to the help.\"/><Questions>"
                               "<Question Text=\"How do I walk?\" Link=\"walk.xml\"/>"
                               "<Question Text=\"A heading\"/>"
                               "<Question Text=\"Elsewhere\" Link=\"https://elsewhere.example/faq/x.xml\"/>"
                               "</Questions></TarnholdPage>";
// Row 0 leads to a page that arrives but lacks its Questions element, row 1 to a file SetUp never
// writes. The two fail in different ways and show different texts.
constexpr const char* kWalk = "<TarnholdPage><Content Text=\"Click the ground.\"/><Questions>"
                              "<Question Text=\"Broken page\" Link=\"broken.xml\"/>"
                              "<Question Text=\"Missing page\" Link=\"missing.xml\"/>"
                              "</Questions></TarnholdPage>";

class MenuHelpTest : public ::testing::Test {
public:
    // The pages, the trusted CA and the base address have to be in place before a test opens the
    // window, since opening it starts the first load.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        settings.setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
        server.writeFile("faq/begin.xml", kBegin);
        server.writeFile("faq/walk.xml", kWalk);
        server.writeFile("faq/broken.xml", "<TarnholdPage><Content Text=\"no questions\"/></TarnholdPage>");
        SetHelpBaseAddress(server.url("/faq/"));
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {TARNHOLD_DATA_DIR "/game/"}));
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the client may still be null.
    // The CA file and the base address are not members of the fixture and would outlast it, so
    // they are set back here.
    void TearDown() override {
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
        engine::network::setTrustedCaFileForTesting("");
        SetHelpBaseAddress(TARNHOLD_DEFAULT_HELP_BASE_URL);
    }

    // A frame: completions arrive through the scheduler, the window shows
    // them in its update.
    void Frame() {
        // The scheduler goes first so that an answer delivered in this frame is shown by the
        // update of the same frame.
        engine::Director::getInstance()->getScheduler()->update(kFrameSeconds);
        client->dialogSystem->Update();
    }
    // The condition is tested before the first frame, so no frame runs if it already holds. It is
    // tested once more at the end, so a condition met by the last frame counts even past the
    // deadline.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::sleep_for(kFramePause);
        }
        return done();
    }
    // Frames until the window has shown the outcome of its load.
    bool Settled() {
        // Equal states alone are not enough, since they are also equal once the loading text is
        // shown. As no frame runs before the first test, a caller relies on the click having
        // already put the loader into kLoading; otherwise the previous page would count as
        // settled.
        return FramesUntil([] {
            const HelpPageLoader* loader = GetHelpPageLoader();
            return loader != nullptr && loader->state != HelpPageLoader::kLoading &&
                   loader->shownState == loader->state;
        });
    }
    // The helpers below use the result directly, so the Help window has to be open and the name
    // has to be in its layout.
    DialogItem* Child(const char* name) { return client->dialogSystem->FindItemByPath(std::string("Help::") + name); }
    std::string Content() { return Child("Content")->AsText()->GetText(); }
    DialogList& Questions() { return *dynamic_cast<DialogList*>(Child("ContentList")); }
    bool Shown(const char* name) { return Child(name)->HasFlag(DialogItemFlag::Visible); }
    // Rows count from 0 in the order of the page's questions.
    void Choose(std::int32_t row) {
        DialogList& list = Questions();
        list.GetRows()[static_cast<std::size_t>(row)].button->Click(false);
    }
    void Click(const char* name) { Child(name)->AsButton()->Click(false); }
    std::size_t Requested(const std::string& uri) {
        std::size_t count = 0;
        for (const testing_support::AccessEntry& entry : server.accessLog()) {
            count += entry.uri == uri ? 1 : 0;
        }
        return count;
    }

    // Members are destroyed in reverse order, so the server outlives the layout and the settings.
    testing_support::HttpTestServer server;
    testing_support::MemorySettings settings;
    client_testing::SampleLayoutClient layout;
    Client* client = nullptr;
};

TEST_F(MenuHelpTest, ShowsTheFirstPageFollowsAQuestionAndGoesBack) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Help"));
    Frame();
    EXPECT_EQ(Content(), "Подгружаю..");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Content(), "Welcome to the help.");
    EXPECT_FALSE(Shown("PagePrev"));
    EXPECT_FALSE(Shown("PageNext"));
    // A question without a link still takes a row, but a disabled one. The reference is not used
    // after the next choice, which fills the list anew.
    const std::vector<DialogList::Row>& rows = Questions().GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_FALSE(rows[1].enabled) << "a question without a link";
    EXPECT_EQ(rows[1].Data, 0);

    Choose(0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Content(), "Click the ground.");
    EXPECT_TRUE(Shown("PagePrev"));
    EXPECT_EQ(Questions().GetSelected(), -1) << "the choice is released";
    // No frame runs between the click and the check: the page comes out of the loader's history
    // within the click itself.
    Click("PagePrev");
    EXPECT_EQ(Content(), "Welcome to the help.");
    EXPECT_TRUE(Shown("PageNext"));
    Click("PageNext");
    EXPECT_EQ(Content(), "Click the ground.");
    EXPECT_EQ(Requested("/faq/begin.xml"), 1u) << "the history is not fetched again";
}

TEST_F(MenuHelpTest, ALinkOffTheHelpFolderIsNotFollowed) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Help"));
    ASSERT_TRUE(Settled());
    Choose(2);
    Frame();
    // Had the click begun a load, the state would have left kLoaded.
    EXPECT_EQ(GetHelpPageLoader()->state, HelpPageLoader::kLoaded);
    EXPECT_EQ(Content(), "Welcome to the help.");
    EXPECT_EQ(server.accessLog().size(), 1u) << "only begin.xml was asked for";
}

TEST_F(MenuHelpTest, BadAndMissingPages) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Help"));
    ASSERT_TRUE(Settled());
    Choose(0);
    ASSERT_TRUE(Settled());
    // This row 0 is on the walk page and leads to broken.xml; the one before was on the first
    // page.
    Choose(0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Content(), "Неверные данные");
    EXPECT_TRUE(Questions().GetRows().empty());
    // The broken page did arrive, so it took index 2 of the history, and one step back is the walk
    // page at index 1. The missing page then fails to load and leaves the index at 1.
    Click("PagePrev");
    Choose(1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Content(), "Произошла ошибка");
    EXPECT_EQ(GetHelpPageLoader()->currentIndex, 1) << "a failure keeps the history";
}

// A page is the web site's text: a question that reads as a layout is a
// row of text, and nothing of it is built or run.
TEST_F(MenuHelpTest, AQuestionThatIsALayoutIsShownAsText) {
    // The text names an item, a button and two commands, so building or running it would leave
    // traces the checks below can find.
    const std::string layout = "<?xml version=\"1.0\"?><Item Name=\"Page\" Command=\"quit\">"
                               "<Button Name=\"Go\" Command=\"open_url https://elsewhere.example/\"/></Item>";
    // Escaped for use inside an XML attribute, so that the page reader gives back exactly the
    // original text. The layout holds no ampersand, which would need escaping too.
    std::string escaped;
    for (char c : layout) {
        escaped += c == '<'   ? std::string("&lt;")
                   : c == '>' ? std::string("&gt;")
                   : c == '"' ? std::string("&quot;")
                              : std::string(1, c);
    }
    // Replaces the page from SetUp before the window asks for it. The same text stands once with a
    // link and once without, which covers an enabled and a disabled row.
    server.writeFile("faq/begin.xml", "<TarnholdPage><Content Text=\"Layouts\"/><Questions><Question Text=\"" +
                                          escaped + "\" Link=\"walk.xml\"/><Question Text=\"" + escaped +
                                          "\"/></Questions></TarnholdPage>");
    std::vector<std::string> ran;
    ConsoleCommandHandler inert = [] {};
    // Commands still queued from the client's start run now, before the recording lookup is in
    // place, so they don't end up in the list.
    cmd_ExecuteQueued();
    // Notes every command name looked up and answers with a handler that does nothing, so a
    // command that got through would be recorded but have no effect.
    SetConsoleCommandLookup([&](const std::string& name) {
        ran.push_back(name);
        return &inert;
    });
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Help"));
    // The result is kept and asserted only after the client's lookup is back. A fatal assertion
    // here would leave the test with a lookup that refers to its dead local variables.
    const bool settled = Settled();
    // Runs whatever showing the page may have queued while the recording lookup is still
    // installed.
    cmd_ExecuteQueued();
    SetConsoleCommandLookup([this](const std::string& name) { return client->FindConsoleCommand(name); });
    ASSERT_TRUE(settled);
    const std::vector<DialogList::Row>& rows = Questions().GetRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const DialogList::Row& row : rows) {
        std::string shown = row.button->GetText();
        // Wrapped to the row's width.
        for (std::size_t at = shown.find("\\n"); at != std::string::npos; at = shown.find("\\n")) {
            // The break is two characters, a backslash and an n, not a newline. The layout has no
            // backslash of its own, so removing the breaks restores it exactly.
            shown.erase(at, 2);
        }
        EXPECT_EQ(shown, layout);
    }
    EXPECT_EQ(client->dialogSystem->FindItemByPath("Help::Page"), nullptr);
    for (const auto& item : client->dialogSystem->GetItems()) {
        EXPECT_NE(item->GetName(), "Go");
    }
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(ran.empty()) << ran.front();
}

TEST_F(MenuHelpTest, ClosingWhileLoadingDropsTheAnswer) {
    ASSERT_TRUE(client->dialogSystem->OpenDialog("Help"));
    client->dialogSystem->CloseDialog("Help");
    client->dialogSystem->RemoveDeletedItems();
    EXPECT_EQ(GetHelpPageLoader(), nullptr);
    // The answer arrives and reaches nobody.
    ASSERT_TRUE(FramesUntil([&] { return Requested("/faq/begin.xml") == 1; }));
    // The log entry shows that the server was asked, not that the client has the answer. These
    // further frames give the completion a chance to be delivered with the window gone.
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    EXPECT_EQ(GetHelpPageLoader(), nullptr);
}

} // namespace
