#pragma once

// The two small windows of the trade that ask how much to offer: "OfferMoney"
// for money and "OfferMoney1" for regls. OK sends the typed amount with
// request 225 and closes the window; Enter in the field acts as OK and
// Escape as Cancel.

#include <cstdint>
#include <optional>
#include <string>

class DialogItem;

std::int32_t Menu_OfferMoney(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Menu_OfferMoney1(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The amount a typed text offers: read as the C library's atol reads a
// 32-bit long (leading blanks, a sign, digits up to the first other
// character, held at the 32-bit limits); none for a text longer than 11
// characters or a negative number.
std::optional<std::uint32_t> OfferedAmount(const std::string& text);
