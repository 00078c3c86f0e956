/*
 * Checks when a user notice is shown and which address the setup help page is opened with. The
 * fixture swaps the notice, window and shell hooks for ones that record into its own fields, and
 * moves the launcher's paths into a temporary folder, so no real notice or browser is involved.
 * Each test sets up the conditions, makes the call and reads the records. The hooks are global and
 * capture the fixture, so they have to be removed before it is destroyed.
 */
#include "classes/platforms/desktop_notice.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "os/named_mutex.h"
#include "os/shell.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class DesktopNoticeTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        SetDesktopNoticeHandler(
            [this](const std::string& title, const std::string& text) { notices.emplace_back(title, text); });
        NotifyWindow window;
        window.hasView = [] { return true; };
        window.requestAttention = [this] { ++attentionRequests; };
        SetNotifyWindow(window);
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        // Read before the next line replaces the paths, otherwise there would be nothing to
        // restore in the teardown.
        savedWritable = GetLauncherPaths().writableFolder;
        SetLauncherPaths(temp.path());
    }
    void TearDown() override {
        SetDesktopNoticeHandler(nullptr);
        SetNotifyWindow({});
        os::setShellOpenHandler(nullptr);
        SetLauncherPaths(savedWritable);
    }

    std::vector<std::pair<std::string, std::string>> notices;
    int attentionRequests = 0;
    std::vector<std::string> opened;
    std::string savedWritable;
};

TEST_F(DesktopNoticeTest, ANoticeOfATitleAlreadyShowingIsSkipped) {
    NotifyUser("Tarnhold test notice", "ready");
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::string>>{{"Tarnhold test notice", "ready"}}));

    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    // Holding the mutex named after the title makes that title count as already showing. It has to
    // live through both calls below; the second, with another title, shows that the block applies
    // to one title and not to all notices.
    auto showing = os::NamedMutex::create(NotifyUserMutexName("Tarnhold test notice"), &status);
    ASSERT_NE(showing, nullptr);
    NotifyUser("Tarnhold test notice", "again");
    NotifyUser("Tarnhold other notice", "shown");
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.back().first, "Tarnhold other notice");
    EXPECT_EQ(attentionRequests, 2) << "the window flashes once a shown notice";
}

TEST_F(DesktopNoticeTest, NothingShowsWithoutAWindowOrTextOrWhileTheGameIsInFront) {
    struct Case {
        const char* what;
        bool view;
        bool client;
        bool front;
        bool minimised;
        const char* text;
        bool shown;
    };
    // Being in front suppresses a notice only when a client exists and the window is not
    // minimised. The second row has all three conditions and shows nothing; the third changes only
    // the minimised state and the fourth only the client, and each then shows one.
    const Case cases[] = {
        {"no window", false, true, false, false, "t", false},
        {"in front with a client", true, true, true, false, "t", false},
        {"in front but minimised", true, true, true, true, "t", true},
        {"in front before the client exists", true, false, true, false, "t", true},
        {"behind another window", true, true, false, false, "t", true},
        {"an empty text", true, true, false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        attentionRequests = 0;
        NotifyWindow window;
        window.hasView = [&c] { return c.view; };
        window.isInFront = [&c] { return c.front; };
        window.isMinimised = [&c] { return c.minimised; };
        window.requestAttention = [this] { ++attentionRequests; };
        SetNotifyWindow(window);
        SetNotifyClientPresence([&c] { return c.client; });
        NotifyUser("Tarnhold gated notice", c.text);
        EXPECT_EQ(notices.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(attentionRequests, c.shown ? 1 : 0);
    }
    // The fixture's teardown does not reset this hook, and it refers to a row local to this test,
    // so it is cleared here. The window hooks still answer with the last row, which has a view and
    // is not in front, so only the empty title can hold back the next notice.
    SetNotifyClientPresence(nullptr);
    NotifyUser("", "a text without a title");
    EXPECT_TRUE(notices.empty());
}

TEST_F(DesktopNoticeTest, ThePageCarriesTheSecondsAndTheSetupDataAsQueryText) {
    const std::string page = GetSetupText(kWebPageDataSetupHelp);
    struct Case {
        const char* what;
        const char* setupData; // null: no file
        float seconds;
        std::string address;
    };
    // Seconds are written with two decimals, so 61.004 becomes 61.00, and the ampersand after them
    // stays even when no data follows. In the last row # becomes %23, the newline %0A and % itself
    // %25, while the question mark is kept.
    const Case cases[] = {
        {"no setup data", nullptr, 2.5f, page + "?time=2.50&"},
        {"plain data", "ref42", 61.004f, page + "?time=61.00&ref42"},
        // The tag's own parameters stay parameters, as on the other pages;
        // what would end the address or start a fragment does not.
        {"tag parameters", "lang=en&site=a b", 1.0f, page + "?time=1.00&lang=en&site=a%20b"},
        {"data that would leave the query", "a#e\n?x%zz", 0.0f, page + "?time=0.00&a%23e%0A%3Fx%25zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the file left by the previous row. The result is ignored because on the first row
        // there may be nothing to remove.
        std::remove(GetLauncherPaths().setupDataFile.c_str());
        if (c.setupData != nullptr) {
            temp.write("bin/.setup-data", c.setupData);
        }
        opened.clear();
        OpenDataSetupPage(c.seconds);
        // Comparing the whole list also proves that the page was opened exactly once.
        EXPECT_EQ(opened, std::vector<std::string>{c.address});
    }
}

} // namespace
