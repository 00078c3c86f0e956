// The help page reader, the rule for links the window follows, and the
// loader's history of ten pages, fed with answers directly.

#include "classes/client/dialogsystem/workfunctions/help/help_page.h"
#include "classes/client/dialogsystem/workfunctions/help/help_page_loader.h"
#include "engine/network/http_client.h"

#include <gtest/gtest.h>

namespace {

// The first two tests run tables of inputs through the page reader and the link rules. The history
// tests drive a real HelpPageLoader whose send callback does nothing, so each Load stays pending
// until Answer builds a response and passes it to OnResponse. Answer then sets shownState to
// state, which the loader needs before it accepts the next Load. Those tests check the position
// through currentIndex and the page through CurrentPage.
TEST(HelpPageTest, ReadsPagesAndRefusesOthers) {
    const struct {
        const char* what;
        const char* text;
        bool read;
        const char* content;
        std::size_t questions;
    } cases[] = {
        {"a page",
         "<TarnholdPage><Content Text=\"Hello\"/><Questions><Question Text=\"A\" Link=\"a.xml\"/>"
         "<Question Text=\"B\"/></Questions></TarnholdPage>",
         true, "Hello", 2},
        {"no text, no questions", "<TarnholdPage><Content/><Questions/></TarnholdPage>", true, "", 0},
        {"another root", "<Page><Content Text=\"x\"/><Questions/></Page>", false, "", 0},
        {"no questions", "<TarnholdPage><Content Text=\"x\"/></TarnholdPage>", false, "", 0},
        {"no content", "<TarnholdPage><Questions/></TarnholdPage>", false, "", 0},
        {"not XML", "<TarnholdPage><Content", false, "", 0},
        {"empty", "", false, "", 0},
    };
    // Each case gets a fresh page, so nothing carries over from the case before. The fields are
    // compared only after a successful read; what a refused text leaves in the page is not
    // checked.
    for (const auto& c : cases) {
        HelpPage page;
        EXPECT_EQ(ReadHelpPage(c.text, page), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(page.content, c.content) << c.what;
            EXPECT_EQ(page.questions.size(), c.questions) << c.what;
        }
    }
    // The counts above say nothing of order or links. A question without a Link attribute keeps
    // its place and reads as an empty link.
    HelpPage page;
    ASSERT_TRUE(ReadHelpPage(cases[0].text, page));
    EXPECT_EQ(page.questions[0].link, "a.xml");
    EXPECT_EQ(page.questions[1].text, "B");
    EXPECT_EQ(page.questions[1].link, "");
}

TEST(HelpPageTest, OnlyPagesOfTheHelpFolderAreFollowed) {
    const struct {
        const char* link;
        bool followed;
    } cases[] = {
        {"begin.xml", true},
        {"robots/weapons-2.xml", true},
        {"", false},
        {"https://elsewhere.example/x.xml", false},
        {"//elsewhere.example/x.xml", false},
        {"/etc/passwd", false},
        {"../secret.xml", false},
        {"robots/../../x.xml", false},
        {"file:x.xml", false},
        {"a.xml?x=1", false},
        {"a.xml#top", false},
        {"a b.xml", false},
        {"user@host.xml", false},
        {"a\\b.xml", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFollowableHelpLink(c.link), c.followed) << c.link;
    }
    // One character past the limit, so the length check refuses it.
    EXPECT_FALSE(IsFollowableHelpLink(std::string(kMaxHelpLinkChars + 1, 'a')));
    // A base address needs https and a host, and may not carry a user name.
    EXPECT_TRUE(IsHelpBaseAddress("https://tarnhold.example/faq/"));
    EXPECT_FALSE(IsHelpBaseAddress("http://tarnhold.example/faq/"));
    EXPECT_FALSE(IsHelpBaseAddress("https:///faq/"));
    EXPECT_FALSE(IsHelpBaseAddress("https://user@tarnhold.example/faq/"));
}

// Answers the loader's pending request as the HTTP client would.
class HelpHistoryTest : public ::testing::Test {
public:
    // Needs a load in flight. A failed assertion here returns from Answer only, so the calling
    // test goes on.
    void Answer(const std::string& body, bool succeeded = true) {
        ASSERT_NE(loader.pendingRequest, nullptr);
        loader.pendingRequest->retain();
        auto* response = new engine::network::HttpResponse(loader.pendingRequest);
        response->succeeded = succeeded;
        response->responseData.assign(body.begin(), body.end());
        loader.OnResponse(nullptr, response);
        response->release();
        // Without this the next Load would be refused, as OneLoadAtATimeAndAFailureKeepsTheHistory
        // shows by setting shownState back.
        loader.shownState = loader.state; // the window has shown the outcome
    }
    // The body is also the end of the address, so CurrentPage names the load it came from.
    void LoadAndAnswer(const std::string& body) {
        ASSERT_TRUE(loader.Load("https://help.invalid/faq/" + body));
        Answer(body);
    }

    // Nothing goes out: the test answers.
    HelpPageLoader loader{[](engine::network::HttpRequest*) {}};
};

TEST_F(HelpHistoryTest, TenPagesAndNoMore) {
    for (int i = 0; i < 10; ++i) {
        LoadAndAnswer("page" + std::to_string(i));
    }
    EXPECT_EQ(loader.currentIndex, 9);
    // The eleventh page takes the last slot instead of pushing out the oldest: page9 is
    // overwritten at index 9, so one step back from page10 is page8.
    LoadAndAnswer("page10");
    EXPECT_EQ(loader.currentIndex, 9);
    EXPECT_EQ(loader.CurrentPage(), "page10");
    ASSERT_TRUE(loader.ShowPrevious());
    EXPECT_EQ(loader.CurrentPage(), "page8") << "the ninth page loaded";
}

TEST_F(HelpHistoryTest, ALoadFromAnEarlierPageDropsTheForwardOnes) {
    for (int i = 0; i < 4; ++i) {
        LoadAndAnswer("page" + std::to_string(i));
    }
    // Two steps back lead from index 3 to index 1. The new page goes to index 2 in place of page2,
    // and page3 is dropped with it.
    ASSERT_TRUE(loader.ShowPrevious());
    ASSERT_TRUE(loader.ShowPrevious());
    EXPECT_TRUE(loader.HasNextPage());
    LoadAndAnswer("other");
    EXPECT_EQ(loader.currentIndex, 2);
    EXPECT_EQ(loader.CurrentPage(), "other");
    EXPECT_FALSE(loader.HasNextPage());
}

TEST_F(HelpHistoryTest, OneLoadAtATimeAndAFailureKeepsTheHistory) {
    LoadAndAnswer("first");
    ASSERT_TRUE(loader.Load("https://help.invalid/faq/second"));
    EXPECT_FALSE(loader.Load("https://help.invalid/faq/third")) << "one in flight";
    Answer("", false);
    EXPECT_EQ(loader.state, HelpPageLoader::kFailed);
    EXPECT_EQ(loader.CurrentPage(), "first");
    // The state is now kFailed and differs from shownState, so Load refuses until the window has
    // caught up.
    loader.shownState = HelpPageLoader::kLoading; // not yet displayed
    EXPECT_FALSE(loader.Load("https://help.invalid/faq/third")) << "the outcome is shown first";
}

} // namespace
