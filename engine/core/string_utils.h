#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// printf-style formatting into a string of any length. When the C library's
// formatter keeps failing (an argument it cannot convert), the result is what
// it wrote before the failure.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Unicode character classes used for line breaking.
bool isUnicodeWhitespace(std::uint32_t codePoint);
bool isCjkCodePoint(std::uint32_t codePoint);

// A decimal number read with at most 7 digits after the first point, in the
// C locale whatever the process locale is; 0 for a null text or no number.
double atofTruncated(const char* text);

// The same C-locale decimal parse without the cut: every digit counts.
double atofFull(const char* text);

// The shortest text that reads back as exactly the same number ("0.1",
// "1.5e-300", "inf", "nan"), the same in every locale.
std::string roundTripText(double value);
std::string roundTripText(float value);

// Decimal integers one after another, separated by blanks; the list ends at
// the first place where no integer starts ("1 2 3" gives three, "4,5" one).
std::vector<std::int32_t> parseIntList(const std::string& text);

// Seconds of the performance counter, with microsecond resolution.
double getTimeInSeconds();

} // namespace engine
