// The currency exchange: how the amount text reads, its explanation with
// the world's exchange figure and the field's focus (what it sends:
// menu_convert_money_gl_test.cpp, since its field is an engine text field).

#include "classes/client/dialogsystem/workfunctions/location/menu_convert_money.h"

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/location_screen_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using location_testing::LocationScreenTest;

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
        {"  +17 regls", 17},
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

    DialogItem* OpenWindow() {
        EXPECT_TRUE(dialogs().OpenDialog(kConvertMoneyDialog));
        return Root(kConvertMoneyDialog);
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

// The first frame gives the field the keyboard.
TEST_F(MenuConvertMoneyTest, TheFirstFrameGivesTheAmountFieldTheFocus) {
    DialogItem* root = OpenWindow();
    ASSERT_NE(root, nullptr);
    dialogs().Update();
    EXPECT_EQ(dialogs().GetFocusId(), root->Id + kField);
}

} // namespace
