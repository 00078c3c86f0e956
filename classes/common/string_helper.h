#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// String helpers of the whole game. Strings are byte strings holding UTF-8.

// Room of the formatting buffer; results are cut to one byte less.
constexpr std::size_t kFormatBufferBytes = 2048;
constexpr std::size_t kMaxFormattedChars = kFormatBufferBytes - 1;

// Longest player name, in characters.
constexpr std::size_t kMaxLoginNameChars = 12;

// A new string; null gives the empty string.
std::string StringFromCString(const char* text);
std::string StringCopy(const std::string& text);

// Null empties the target; a text equal to the current one leaves the target
// untouched (no reallocation); otherwise the target takes the text.
void StringAssign(std::string& target, const char* text);
// StringAssign, then the target's text.
const char* StringAssignText(std::string& target, const char* text);

bool StringEquals(const std::string& a, const std::string& b);

// printf-style into the target, cut at kMaxFormattedChars characters without
// a report; a null format empties the target.
void StringFormat(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same appended; a null format changes nothing.
void StringAppendFormat(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted text itself, with the same cut.
std::string FormatBounded(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// The pieces of `text` between occurrences of `separator` (which must not be
// empty): "a::b" gives a and b, "a::::b" a, an empty piece and b, "a::" only
// a, "::a" an empty piece and a, and the empty text no piece.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);

// Decimal text with a blank before every group of three digits: 12345 gives
// "12 345", -123456 gives "-123 456".
std::string IntToGroupedString(std::int32_t value);

// The player-name rule: at most 12 characters, each a digit, a Latin letter
// or "_"; the empty text is valid, null is not.
bool IsValidLoginName(const char* text);
