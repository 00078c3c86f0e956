// The two money windows of the trade on their sample layouts, in a window
// (their amount field is a text field of the engine's): the field's focus,
// Enter, Escape and Tab, and what OK sends, read back at the fake server.

#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/trade/trade_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

namespace {

using trade_testing::Message;

// The children by their offset from the root's id.
constexpr std::int32_t kAmountField = 4;
// The offset is added to the root's id, which works for both money windows, so their layouts must
// number OK, Cancel and the amount field alike.
constexpr std::int32_t kOk = 10;
constexpr std::int32_t kCancel = 11;

// Runs the trade fixture inside a real desktop view. The view is opened before the client is set
// up and closed after the client is torn down, so it outlasts whatever the base fixture holds.
class OfferMoneyTest : public trade_testing::TradeTest {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "offer money test"));
        TradeTest::SetUp();
    }
    void TearDown() override {
        TradeTest::TearDown();
        testing_support::CloseDesktopView(view);
    }
    // Runs one frame before returning, so that what the window does on its first frame, such as
    // focusing its field, has already happened when a test looks.
    DialogItem* Open(const char* dialog) {
        EXPECT_TRUE(dialogs().OpenDialog(dialog));
        DialogItem* root = Root(dialog);
        Frame();
        return root;
    }
    // Replaces the field's text directly, with no key events, so nothing is submitted until Ok or
    // Notify follows.
    void Type(DialogItem* root, const char* text) {
        dialogs().FindItem(root->Id + kAmountField)->AsTextField()->SetTextFormat("%s", text);
    }
    // Hands the root's worker the notification with the field's id as its sender, in place of a
    // real key press.
    void Notify(DialogItem* root, std::int32_t code) {
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, code, root->Id + kAmountField);
    }
    void Ok(DialogItem* root) { dialogs().FindItem(root->Id + kOk)->AsButton()->Click(false); }

    engine::GLViewImpl* view = nullptr;
};

TEST_F(OfferMoneyTest, OkSendsTheAmountOfItsCurrency) {
    DialogItem* money = Open("OfferMoney");
    EXPECT_EQ(dialogs().GetFocusId(), money->Id + kAmountField) << "the field has the focus from the first frame";
    Type(money, "123456789012");
    Ok(money);
    EXPECT_TRUE(dialogs().IsDialogOpen("OfferMoney")) << "twelve characters are too many: nothing happens";
    Type(money, "1500");
    Ok(money);
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("OfferMoney"));

    DialogItem* regls = Open("OfferMoney1");
    Type(regls, "-3");
    Notify(regls, DialogMessage::TextFieldEnter);
    EXPECT_TRUE(dialogs().IsDialogOpen("OfferMoney1")) << "a negative amount is no offer";
    Type(regls, "25");
    Notify(regls, DialogMessage::TextFieldEnter);
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("OfferMoney1")) << "Enter is OK";
    // The exact list also proves that the twelve-character text and the -3 sent nothing. The flag
    // tells the windows apart: false from OfferMoney, true from OfferMoney1.
    EXPECT_EQ(Requests(), (std::vector<Message>{MoneyOffer(1500, false), MoneyOffer(25, true)}));
}

TEST_F(OfferMoneyTest, EscapeCancelsAndTabKeepsTheField) {
    DialogItem* money = Open("OfferMoney");
    Type(money, "700");
    // Focus is taken away first, so the next check shows that Tab brought it back and not that it
    // had never moved.
    dialogs().SetFocus(0);
    Notify(money, DialogMessage::TextFieldTab);
    EXPECT_EQ(dialogs().GetFocusId(), money->Id + kAmountField);
    bool cancelled = false;
    // The hook records the click itself, so the test checks that Escape goes through the Cancel
    // button.
    dialogs().FindItem(money->Id + kCancel)->SetHookEventFunc(DialogHook::ButtonClick, [&](DialogItem*, std::int32_t) {
        cancelled = true;
    });
    Notify(money, DialogMessage::TextFieldEscape);
    EXPECT_TRUE(cancelled) << "Escape clicks Cancel, whose command closes the window";
    EXPECT_TRUE(Requests().empty()) << "Cancel sends nothing";
}

} // namespace
