// The amount the money windows read from their field: as the C library's
// atol reads it on the original's 32-bit long, with the length limit and
// no negative offers.

#include "classes/client/dialogsystem/workfunctions/trade/menu_offer_money.h"

#include <gtest/gtest.h>

namespace {

TEST(OfferedAmountTest, ReadsTheFieldAsAtolDoes) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> amount;
    } cases[] = {
        {"1500", 1500u},
        {"0", 0u},
        {"", 0u},
        {"abc", 0u},
        {"  42", 42u},
        {"+7", 7u},
        {"12abc", 12u},
        {"-5", std::nullopt},
        {"99999999999", 2147483647u}, // 11 characters, held at the 32-bit limit
        {"2147483648", 2147483647u},
        {"-9999999999", std::nullopt},
        {"123456789012", std::nullopt}, // 12 characters: nothing
        {"           1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OfferedAmount(c.text), c.amount) << '"' << c.text << '"';
    }
}

} // namespace
