// The currency exchange in a window (its amount field is a text field of
// the engine's): request 226 as the server receives it from OK and from
// Enter, the amounts that send nothing, and Escape as Cancel.

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_convert_money.h"
#include "classes/client/game_messages.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/location_screen_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using location_testing::LocationScreenTest;
using Message = testing_support::FakeGameServer::Message;

class ConvertMoneyWindowTest : public LocationScreenTest {
public:
    static constexpr std::int32_t kField = 4;
    static constexpr std::int32_t kOk = 10;

    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "convert money test"));
        LocationScreenTest::SetUp();
    }
    void TearDown() override {
        LocationScreenTest::TearDown();
        testing_support::CloseDesktopView(view);
    }
    DialogItem* OpenWindow() {
        EXPECT_TRUE(dialogs().OpenDialog(kConvertMoneyDialog));
        return Root(kConvertMoneyDialog);
    }
    void Type(DialogItem* root, const std::string& text) {
        DialogItem* item = dialogs().FindItem(root->Id + kField);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->AsTextField(), nullptr);
        item->AsTextField()->SetTextFormat("%s", text.c_str());
        ASSERT_EQ(item->AsTextField()->GetText(), text);
    }
    void Notify(DialogItem* root, std::int32_t code, std::int32_t offset) {
        dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, code, root->Id + offset);
    }
    // The id, then the amount in the stream's byte order (high byte first).
    static Message Exchange(std::int32_t amount) {
        const auto bits = static_cast<std::uint32_t>(amount);
        return {MsgRequestConvertJets, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    }

    engine::GLViewImpl* view = nullptr;
};

// OK and Enter send the amount and close the window; a negative or
// overlong amount sends nothing and the window stays.
TEST_F(ConvertMoneyWindowTest, OkAndEnterSendTheAmountAndCloseWhileARefusedAmountSendsNothing) {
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
        ASSERT_NO_FATAL_FAILURE(Type(root, c.typed)) << c.name;
        Notify(root, c.code, c.from);
        EXPECT_EQ(Open(kConvertMoneyDialog), !c.sent.has_value()) << c.name;
        if (c.sent) {
            expected.push_back(Exchange(*c.sent));
        }
        dialogs().CloseDialog(kConvertMoneyDialog);
        dialogs().RemoveDeletedItems();
    }
    EXPECT_EQ(RequestsOf(MsgRequestConvertJets), expected);
}

// Escape clicks Cancel, whose command closes the window.
TEST_F(ConvertMoneyWindowTest, EscapeInTheFieldIsCancelAndSendsNothing) {
    DialogItem* root = OpenWindow();
    ASSERT_NE(root, nullptr);
    ASSERT_NO_FATAL_FAILURE(Type(root, "300"));
    std::vector<std::string> ran;
    const ConsoleCommandHandler record = [&ran] { ran.push_back(cmd_Argv(0) + " " + cmd_Argv(1)); };
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    Notify(root, DialogMessage::TextFieldEscape, kField);
    cmd_ExecuteQueued();
    SetConsoleCommandLookup(nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"delete_menu ConvertMoney1"}));
    EXPECT_TRUE(RequestsOf(MsgRequestConvertJets).empty());
}

} // namespace
