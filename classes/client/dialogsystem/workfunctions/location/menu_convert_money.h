#pragma once

// The currency exchange of the location screen (dialog "ConvertMoney1"):
// it explains the exchange with the world's exchange figure and sends the
// amount typed, a whole number of 0 or more, with request 226, which closes
// the window. Enter in the amount field is OK, Escape is Cancel.

#include <cstdint>
#include <optional>
#include <string>

class DialogItem;

inline constexpr const char* kConvertMoneyDialog = "ConvertMoney1";

std::int32_t Menu_ConvertMoney1(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The amount of the exchange field's text: read as C's atol reads (leading
// blanks, a sign, the digits up to the first other character; no digits give
// 0); none for a text of more than 11 characters or a negative number.
std::optional<std::int32_t> ExchangeAmount(const std::string& text);
