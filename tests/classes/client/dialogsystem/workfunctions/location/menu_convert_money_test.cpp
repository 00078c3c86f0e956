// The currency exchange: how the amount text reads, its explanation with
// the world's exchange figure, and request 226 as the server receives it
// from OK and from Enter; what sends nothing; Escape as Cancel.

#include "classes/client/dialogsystem/workfunctions/location/menu_convert_money.h"

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/game_messages.h"
#include "classes/common/command_buffer.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/location_screen_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using location_testing::LocationScreenTest;
using Message = testing_support::FakeGameServer::Message;

TEST(ExchangeAmountTest, ReadsTheLeadingNumberAsAtolDoesAndRefusesNegativeAndOverlongTexts) {
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* text;
        std::optional<std::int32_t> amount;
    } cases[] = {
        {"250", 250},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  \t+17 regls", 17},
        {"-0", 0},
        {"-5", std::nullopt},
        {" -12", std::nullopt},
        {"12345678901", kLargest}, // eleven characters: read, and held at the largest amount
        {"2147483647", kLargest},
        {"2147483648", kLargest},
        {"123456789012", std::nullopt}, // twelve characters
        {"           7", std::nullopt},
        {"4 2", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExchangeAmount(c.text), c.amount) << '"' << c.text << '"';
    }
}

class MenuConvertMoneyTest : public LocationScreenTest {
public:
    static constexpr std::int32_t kField = 4;
    static constexpr std::int32_t kOk = 10;

    DialogItem* OpenWindow() {
        EXPECT_TRUE(dialogs().OpenDialog(kConvertMoneyDialog));
        return Root(kConvertMoneyDialog);
    }
    void Type(DialogItem* root, const std::string& text) {
        DialogItem* item = dialogs().FindItem(root->Id + kField);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->AsTextField(), nullptr);
        item->AsTextField()->SetTextFormat("%s", text.c_str());
    }
    void Notify(DialogItem* root, std::int32_t code, std::int32_t offset) {
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, code, root->Id + offset);
    }
    static Message Exchange(std::int32_t amount) {
        const auto bits = static_cast<std::uint32_t>(amount);
        return {MsgRequestConvertJets, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    }
};

TEST_F(MenuConvertMoneyTest, TheExplanationShowsTheWorldsExchangeFigure) {
    client->worldManager->rules.money1Rate = 125;
    DialogItem* root = OpenWindow();
    ASSERT_NE(root, nullptr);
    const std::string text = TextOf(dialogs().FindItem(root->Id + 3));
    EXPECT_NE(text.find("125"), std::string::npos) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

// OK and Enter send the amount and close the window; a negative or
// overlong amount sends nothing and the window stays.
TEST_F(MenuConvertMoneyTest, OkAndEnterSendTheAmountAndCloseWhileARefusedAmountSendsNothing) {
    const struct {
        const char* name;
        const char* typed;
        std::int32_t code; // the child notice, from the field or OK
        std::int32_t from;
        std::optional<std::int32_t> sent;
    } cases[] = {
        {"OK", "1500", DialogMessage::ButtonClicked, kOk, 1500},
        {"Enter", "70000 regls", DialogMessage::TextFieldEnter, kField, 70000},
        {"no digits", "many", DialogMessage::ButtonClicked, kOk, 0},
        {"large", "99999999999", DialogMessage::ButtonClicked, kOk, std::numeric_limits<std::int32_t>::max()},
        {"negative", "-20", DialogMessage::ButtonClicked, kOk, std::nullopt},
        {"overlong", "000000000001", DialogMessage::TextFieldEnter, kField, std::nullopt},
    };
    std::vector<Message> expected;
    for (const auto& c : cases) {
        DialogItem* root = OpenWindow();
        ASSERT_NE(root, nullptr) << c.name;
        Type(root, c.typed);
        Notify(root, c.code, c.from);
        EXPECT_EQ(Open(kConvertMoneyDialog), !c.sent.has_value()) << c.name;
        if (c.sent) {
            expected.push_back(Exchange(*c.sent));
        }
        dialogs().CloseDialog(kConvertMoneyDialog);
    }
    EXPECT_EQ(RequestsOf(MsgRequestConvertJets), expected);
}

TEST_F(MenuConvertMoneyTest, EscapeInTheFieldIsCancelAndSendsNothing) {
    DialogItem* root = OpenWindow();
    ASSERT_NE(root, nullptr);
    Type(root, "300");
    Notify(root, DialogMessage::TextFieldEscape, kField);
    cmd_ExecuteQueued(); // the Cancel button's command
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(Open(kConvertMoneyDialog));
    EXPECT_TRUE(RequestsOf(MsgRequestConvertJets).empty());
}

// The first frame gives the field the keyboard.
TEST_F(MenuConvertMoneyTest, TheFirstFrameGivesTheAmountFieldTheFocus) {
    DialogItem* root = OpenWindow();
    ASSERT_NE(root, nullptr);
    dialogs().Update();
    EXPECT_EQ(dialogs().GetFocusId(), root->Id + kField);
}

} // namespace
