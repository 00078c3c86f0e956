// The chat history window's text fields, which are engine text fields and
// need a window: the filter, and the limits dialog's fields.

#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/history_chat_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

namespace {

// The view is opened before the base fixture is set up and closed after it is torn down, so the
// dialogs' text fields have a window for their whole life.
class MenuHistoryChatFieldTest : public history_chat_testing::MenuHistoryChatTest {
protected:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "chat history test"));
        MenuHistoryChatTest::SetUp();
    }
    void TearDown() override {
        MenuHistoryChatTest::TearDown();
        testing_support::CloseDesktopView(view);
    }

    // Stays null when SetUp stops before the view is opened; GoogleTest still runs TearDown then.
    engine::GLViewImpl* view = nullptr;
};

TEST_F(MenuHistoryChatFieldTest, OpensOnEveryChannelAndHoldsTheMessagesWhileOpen) {
    AddMessages();
    // Set before the window opens, so the field has to take its text from the stored filter. All
    // three messages contain "one", so the filter hides none of them.
    SetHistoryChatFilter("one");
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    for (std::int32_t channel = 0; channel < 12; ++channel) {
        ASSERT_NE(Channel(channel), nullptr) << channel;
        // An unchecked channel button means the channel is shown: with none checked, messages of
        // every kind are listed below.
        EXPECT_FALSE(Channel(channel)->IsChecked()) << channel;
    }
    EXPECT_TRUE(Button("HistoryChat::View100")->IsChecked());
    EXPECT_EQ(static_cast<DialogTextField*>(Find("HistoryChat::Filter"))->GetText(), "one");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"general one", "private one", "system one"}));
    // The history is kept from trimming only while the window shows it; closing must lift this
    // again and also forget the filter.
    EXPECT_TRUE(history().GetNoTrim());

    dialogs().CloseDialog(kHistoryChatDialog);
    EXPECT_FALSE(history().GetNoTrim());
    EXPECT_EQ(GetHistoryChatFilter(), "");
}

TEST_F(MenuHistoryChatFieldTest, FilterFieldAppliesOnEnterAndClearShowsEverything) {
    AddMessages();
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    auto* field = static_cast<DialogTextField*>(Find("HistoryChat::Filter"));
    // Setting the text alone does not filter; the Enter hook called next passes it on. The "%s"
    // keeps the typed words from being read as a format.
    field->SetTextFormat("%s", "system");
    field->CallHookEvent(DialogHook::TextFieldEnter, 0);
    EXPECT_EQ(GetHistoryChatFilter(), "system");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"system one"}));
    Click(Button("HistoryChat::ClearFilter"));
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(GetHistoryChatFilter(), "");
    EXPECT_EQ(Listed().size(), 3u);

    // A day: the messages of the fixed clock's 5 January 2020.
    field->SetTextFormat("%s", "2020.01.04");
    Click(Button("HistoryChat::Search"));
    EXPECT_TRUE(Listed().empty());
}

TEST_F(MenuHistoryChatFieldTest, LimitFieldsTakeOnlyTheAllowedRangeAndWarnOfDroppedMessages) {
    // 800 messages lie under the default limit of 1000 but above some of the limits typed below,
    // so only those would drop messages.
    for (std::int32_t i = 0; i < 800; ++i) {
        history().Append(3, "m");
    }
    client->startState.store(Client::kStarted); // texts expand their variables
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatSettingsDialog));
    auto* field = static_cast<DialogTextField*>(Find("HistoryChatSettings::Channels::Channel3"));
    DialogItem* warning = Find("HistoryChatSettings::Channels::Channel3::Warning");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(field->GetText(), "1000");
    EXPECT_TRUE(warning->HasFlag(DialogItemFlag::Suspended));

    // Limits from 100 to 100000 are taken, both ends included; anything else puts the stored 1000
    // back. The warning shows only for a limit below the 800 messages held. The order matters:
    // "abc" comes after "500" and hides the warning, yet its text must still hold the 300 checked
    // after the loop.
    const struct {
        const char* typed;
        const char* shown;
        bool warned;
    } cases[] = {
        {"100", "100", true},      {"100000", "100000", false}, {"99", "1000", false},
        {"100001", "1000", false}, {"500", "500", true},        {"abc", "1000", false},
    };
    for (const auto& c : cases) {
        field->SetTextFormat("%s", c.typed);
        field->CallHookEvent(DialogHook::TextFieldEnter, 0);
        EXPECT_EQ(field->GetText(), c.shown) << c.typed;
        EXPECT_EQ(!warning->HasFlag(DialogItemFlag::Suspended), c.warned) << c.typed;
    }
    // The last warning counts 800 - 500.
    EXPECT_NE(warning->AsText()->GetText().find("300"), std::string::npos) << warning->AsText()->GetText();
    EXPECT_EQ(history().GetLimit(3), 1000) << "nothing is stored before Save";

    // The field went back to 1000 after "abc", so 500 is typed again. No Enter follows: Save has
    // to read the field itself.
    field->SetTextFormat("%s", "500");
    Click(Button("HistoryChatSettings::Save"));
    EXPECT_EQ(history().GetLimit(3), 500);
    EXPECT_FALSE(dialogs().IsDialogOpen(kHistoryChatSettingsDialog));
}

TEST_F(MenuHistoryChatFieldTest, GroupFieldsSetTheirColumnsChannels) {
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatSettingsDialog));
    auto* left = static_cast<DialogTextField*>(Find("HistoryChatSettings::Channels::BlockLeft"));
    auto* right = static_cast<DialogTextField*>(Find("HistoryChatSettings::Channels::BlockRight"));
    left->SetTextFormat("%s", "250");
    Click(Button("HistoryChatSettings::Channels::BlockLeftSet"));
    // 99 is below the smallest limit, so the button empties the field and leaves its column's
    // channels at 1000, while the left column's 250 is stored by the same Save.
    right->SetTextFormat("%s", "99");
    Click(Button("HistoryChatSettings::Channels::BlockRightSet"));
    EXPECT_EQ(right->GetText(), "");
    Click(Button("HistoryChatSettings::Save"));
    for (std::int32_t channel : {1, 2, 4, 6, 5, 11}) {
        EXPECT_EQ(history().GetLimit(channel), 250) << channel;
    }
    for (std::int32_t channel : {0, 3, 7, 8, 9, 10}) {
        EXPECT_EQ(history().GetLimit(channel), 1000) << channel;
    }
}

TEST_F(MenuHistoryChatFieldTest, CancelDiscardsTheEdits) {
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatSettingsDialog));
    auto* field = static_cast<DialogTextField*>(Find("HistoryChatSettings::Channels::Channel7"));
    // Typed without Enter, just as in the test where Save does store the value, so only the button
    // pressed makes the difference.
    field->SetTextFormat("%s", "300");
    Click(Button("HistoryChatSettings::Cancel"));
    EXPECT_FALSE(dialogs().IsDialogOpen(kHistoryChatSettingsDialog));
    EXPECT_EQ(history().GetLimit(7), 1000);
}

TEST_F(MenuHistoryChatFieldTest, ControlCCopiesTheSelectedMessageWithItsDateAndTime) {
    AddMessages();
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    DialogItem* root = Find("HistoryChat");
    ASSERT_NE(root, nullptr);
    constexpr std::intptr_t kKeyC = 126;
    // A known text in the clipboard tells "nothing was copied" apart from whatever was there
    // before the test.
    engine::setClipboardText("before");
    // Without a selected row the key is still taken, and copies nothing.
    dialogs().SetKeyDown(DialogKey::RightCtrl, true);
    EXPECT_EQ(dialogs().CallWorker(root->Id, DialogMessage::KeyDown, kKeyC, 0), kWorkHandled);
    EXPECT_EQ(engine::getClipboardText(), "before");
    SelectRowOf("private one");
    dialogs().CallWorker(root->Id, DialogMessage::KeyDown, kKeyC, 0);
    // The dialog system keeps the key as held until told otherwise, so both presses of C above
    // count as Ctrl+C.
    dialogs().SetKeyDown(DialogKey::RightCtrl, false);
    // The message is of the current year (the history's clock): no year.
    EXPECT_EQ(engine::getClipboardText(), "\"01.05 12:00:01 private one\"");
}

// The chat box fills a text item of the sample layouts (here the history
// window's title, made two lines high) with as many of its newest lines as
// fit.
TEST_F(MenuHistoryChatFieldTest, ChatBoxShowsTheNewestLinesThatFitAndAlwaysTheNewest) {
    ASSERT_TRUE(dialogs().OpenDialog(kHistoryChatDialog));
    DialogText* title = Find("HistoryChat::Title")->AsText();
    ASSERT_NE(title, nullptr);
    ChatBox& box = client->GetInterface().chatBox;
    box.AddLine(1, "oldest");
    // This first fill with a single line is only there to measure: the render cache then holds the
    // height of one line.
    box.FillText(title);
    const float lineHeight = title->GetRenderCache().height;
    ASSERT_GT(lineHeight, 0.0f);
    // Room for two and a half lines: two fit, a third does not, and the spare half absorbs the
    // rounding to whole units. The inner border is added twice, for top and bottom.
    title->H = static_cast<std::int32_t>(2.5f * lineHeight) + 2 * title->InnerBorderH;

    box.AddLine(1, "older");
    box.AddLine(1, "newest");
    box.FillText(title);
    // The lines run from older to newer, joined by a backslash and an n as two characters, not by
    // a real line break. "oldest" is the one left out.
    EXPECT_EQ(title->GetText(), "older\\nnewest");

    // A newest line taller than the item alone is still shown.
    box.AddLine(1, "first\\nsecond\\nthird");
    box.FillText(title);
    EXPECT_EQ(title->GetText(), "first\\nsecond\\nthird");
    EXPECT_GT(title->GetRenderCache().height, static_cast<float>(title->H));
}

TEST_F(MenuHistoryChatFieldTest, ChatSearchOpensTheWindowOnItsTextOrListsAgainWithIt) {
    AddMessages();
    SearchHistoryChat(dialogs(), "private");
    ASSERT_TRUE(dialogs().IsDialogOpen(kHistoryChatDialog));
    auto* field = static_cast<DialogTextField*>(Find("HistoryChat::Filter"));
    EXPECT_EQ(field->GetText(), "private");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"private one"}));
    // The window is already open now, so the search must refill the same field and list; the field
    // pointer taken above is used again and relies on the window not being rebuilt.
    SearchHistoryChat(dialogs(), "system");
    EXPECT_EQ(field->GetText(), "system");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"system one"}));
}

} // namespace
