// The chat history window on the sample layouts, driven through the real
// dialog system by a client whose interface holds a chat history in a
// folder of the test's own; its text fields are tested in a window
// (menu_history_chat_gl_test.cpp).

#include "tests/classes/client/dialogsystem/workfunctions/game/history_chat_fixture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

using history_chat_testing::MenuHistoryChatTest;

// ---- the channel buttons' selection

TEST(HistoryChannelSelectionTest, ButtonsChooseOneChannelOrAMaskWithoutTheKeptOnes) {
    // The expected channel is a single number only when exactly one button is checked, otherwise
    // -1. Channel 0, the kept messages, sets no bit in the mask: {0, 3} gives channel -1 and mask
    // 8, and {0} alone gives mask 0. With nothing checked the mask is -1, which has each bit set.
    const struct {
        const char* name;
        std::vector<std::size_t> checked;
        std::int32_t channel;
        std::int32_t mask;
    } cases[] = {
        {"none: every channel", {}, -1, -1},
        {"only the kept messages", {0}, 0, 0},
        {"one channel", {4}, 4, 1 << 4},
        {"kept and 3", {0, 3}, -1, 1 << 3},
        {"2, 5 and 11", {2, 5, 11}, -1, (1 << 2) | (1 << 5) | (1 << 11)},
    };
    for (const auto& c : cases) {
        std::array<bool, 12> checked{};
        for (std::size_t channel : c.checked) {
            checked[channel] = true;
        }
        const HistoryChannelSelection selection = SelectHistoryChannels(checked);
        EXPECT_EQ(selection.channel, c.channel) << c.name;
        EXPECT_EQ(selection.mask, c.mask) << c.name;
    }
}

// ---- the window

// What the window's ToolTips item was handed: the item the call was for, the
// message and the notice.
struct HistoryHoverCall {
    DialogItem* item;
    std::uint32_t message;
    std::intptr_t notice;
    // The id of the child the notice came from, taken from the call's second parameter.
    std::intptr_t reporter;
    bool operator==(const HistoryHoverCall&) const = default;
};

// The recorder below is a plain function and can capture nothing, so its calls collect in this
// static list. It outlives a single test and has to be cleared before use.
std::vector<HistoryHoverCall>& historyHoverCalls() {
    static std::vector<HistoryHoverCall> calls;
    return calls;
}

std::int32_t recordHistoryHover(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    historyHoverCalls().push_back({item, message, param1, param2});
    return kWorkHandled;
}

TEST_F(MenuHistoryChatTest, HoverNoticesOfChildrenGoToTheToolTipsItem) {
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    DialogItem* toolTips = Find("HistoryChat::ToolTips");
    DialogItem* root = Find("HistoryChat");
    ASSERT_NE(toolTips, nullptr);
    // Replacing the item's worker after the window has opened records just the calls that reach
    // this item from here on.
    toolTips->Worker = &recordHistoryHover;
    historyHoverCalls().clear();
    const std::int32_t child = Channel(3)->Id;
    const std::intptr_t notices[] = {DialogMessage::MouseEnter, DialogMessage::ButtonClicked,
                                     DialogMessage::MouseLeave};
    for (const std::intptr_t notice : notices) {
        // The notice is sent to the window's root, not to the ToolTips item, so a recorded call
        // proves that the root passed it on. ButtonClicked, sent between the other two, must leave
        // no call behind.
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, notice, child);
    }
    // Vectors compare element by element, so the order counts as well: enter has to arrive before
    // leave, each with the child's id unchanged.
    const std::vector<HistoryHoverCall> expected = {
        {toolTips, DialogMessage::ChildNotify, DialogMessage::MouseEnter, child},
        {toolTips, DialogMessage::ChildNotify, DialogMessage::MouseLeave, child},
    };
    EXPECT_EQ(historyHoverCalls(), expected);
}

TEST_F(MenuHistoryChatTest, ChannelButtonsActAsRadioButtonsUnlessControlIsHeld) {
    AddMessages();
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    Click(Channel(2));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"general one"}));
    Click(Channel(4));
    EXPECT_FALSE(Channel(2)->IsChecked());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"private one"}));

    // The key state lasts until it is set back. It is released right after the click, or the later
    // click on channel 9 would count as a Control click too.
    dialogs().SetKeyDown(DialogKey::LeftCtrl, true);
    Click(Channel(9));
    dialogs().SetKeyDown(DialogKey::LeftCtrl, false);
    EXPECT_TRUE(Channel(4)->IsChecked());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"private one", "system one"}));

    // A click without Control that releases its button releases the others
    // too: every channel is shown.
    Click(Channel(9));
    EXPECT_FALSE(Channel(9)->IsChecked());
    EXPECT_FALSE(Channel(4)->IsChecked());
    // One message each from channels 2, 4 and 9.
    EXPECT_EQ(Listed().size(), 3u);
}

TEST_F(MenuHistoryChatTest, ViewButtonsLimitTheLinesAndAllListsEvery) {
    for (std::int32_t i = 0; i < 150; ++i) {
        history().Append(3, "m" + std::to_string(i));
    }
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    // The window opens limited to 100 lines and keeps the newest: of m0 to m149 the first 50 drop
    // out, so the list starts at m50.
    EXPECT_EQ(Listed().size(), 100u);
    EXPECT_EQ(Listed().front(), "m50");
    Click(Button("HistoryChat::ViewAll"));
    EXPECT_EQ(Listed().size(), 150u);
    EXPECT_FALSE(Button("HistoryChat::View100")->IsChecked());
    EXPECT_TRUE(Button("HistoryChat::ViewAll")->IsChecked());
}

TEST_F(MenuHistoryChatTest, NewMessagesRefreshOnlyAShownChannelWithoutAFilter) {
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    // Storing a message and telling the window about it are separate steps. The history grows each
    // time, while the list changes only if the notice leads to a refresh.
    const auto arrive = [&](std::int32_t channel, const std::string& text) {
        history().Append(channel, text);
        HistoryChatOnNewMessage(channel);
    };
    arrive(2, "shown: nothing checked");
    EXPECT_EQ(Listed().size(), 1u);
    Click(Channel(2));
    arrive(4, "channel 4 is not shown");
    EXPECT_EQ(Listed().size(), 1u);
    arrive(2, "channel 2 is shown");
    // The two messages of channel 2. The one for channel 4 is in the history but stays out of the
    // list.
    EXPECT_EQ(Listed().size(), 2u);
    SetHistoryChatFilter("nothing matches");
    arrive(2, "not listed under a filter");
    // Neither old line contains the filter text, so a list rebuilt with the filter would be empty,
    // and one rebuilt without it would have 3 lines. Still seeing 2 shows that neither setting the
    // filter nor the arrival rebuilt it.
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(MenuHistoryChatTest, KeepCopiesToChannelZeroUnlessItIsShownAndDeleteRemoves) {
    AddMessages();
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    SelectRowOf("private one");
    Click(Button("HistoryChat::SelectedWorks"));
    ASSERT_EQ(history().GetChannel(0).size(), 1u);
    EXPECT_EQ(history().GetChannel(0).front().text, "private one");
    // Keeping copies the message: the original stays in channel 4, and the copy makes four lines
    // out of three.
    EXPECT_EQ(Listed().size(), 4u); // the new kept message is listed

    Click(Channel(0));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"private one"}));
    SelectRowOf("private one");
    Click(Button("HistoryChat::SelectedWorks"));
    // With channel 0 on show the selected row is itself a kept message, so keeping it again must
    // not add a second copy.
    EXPECT_EQ(history().GetChannel(0).size(), 1u);

    SelectRowOf("private one");
    Click(Button("HistoryChat::Delete"));
    EXPECT_TRUE(history().GetChannel(0).empty());
    // Delete removes the message from the channel its row belongs to, here the copy in channel 0;
    // the original is untouched.
    EXPECT_EQ(history().GetChannel(4).size(), 1u);
    EXPECT_TRUE(Listed().empty());

    // Without a selected row the buttons do nothing.
    Click(Button("HistoryChat::Delete"));
    Click(Button("HistoryChat::SelectedWorks"));
    EXPECT_EQ(history().GetChannel(4).size(), 1u);
}

TEST_F(MenuHistoryChatTest, SavedPageShowsAnotherPlayersScriptAsText) {
    history().Append(2, "<script>alert(1)</script> & 'x'");
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    const Tarnhold::Platform::GetFileOpenDataIn request = BuildHistorySaveRequest();
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].mask, "*.html");
    EXPECT_EQ(request.filters[1].mask, "*.txt");
    EXPECT_EQ(request.title, "Save the chat history");
    ASSERT_TRUE(request.callback);

    const std::string page = temp.path() + "/saved.html";
    // The test plays the user's answer by calling the callback itself with the chosen path.
    request.callback({page, {}});
    const std::string html = testing_support::TempDir::read(page);
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    // The searched text stops before the quoted x, so how the page writes the quotation marks is
    // left open.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; "), std::string::npos) << html;

    // Cancelled, or the window closed before the answer: nothing is written.
    const std::string text = temp.path() + "/saved.txt";
    request.callback({"", {}});
    dialogs().CloseDialog(kHistoryChatDialog);
    // The callback can outlive the window it was built for, so it has to cope with being called
    // after the close.
    request.callback({text, {}});
    EXPECT_EQ(testing_support::TempDir::read(text), "");
}

} // namespace
