#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Formatting of texts that are not the program's own (localised texts,
// server texts) with values the program supplies. A conversion is honoured
// only when it fits the kind of the next value the caller gave; every other
// "%" sequence ("%n", "%p", "*" widths, a conversion with no value left or
// of another kind) is copied as it stands and takes no value. "%%" gives
// "%". The result holds at most kMaxFormattedChars characters.

constexpr std::size_t kMaxFormattedChars = 2047;
// Widths and precisions of more digits than this are not honoured.
constexpr std::size_t kMaxFormatFieldDigits = 3;

// One value for a checked format: a whole number (d i u o x X c), a real
// number (f F e E g G a A) or a text (s).
class FormatArg {
public:
    enum class Kind : std::uint8_t { kInteger, kReal, kText };

    FormatArg(std::int32_t value) : kind_(Kind::kInteger), integer_(value) {}
    FormatArg(double value) : kind_(Kind::kReal), real_(value) {}
    FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
    FormatArg(const char* text) : kind_(Kind::kText), text_(text != nullptr ? text : "") {}

    Kind GetKind() const { return kind_; }
    std::int32_t GetInteger() const { return integer_; }
    double GetReal() const { return real_; }
    std::string_view GetText() const { return text_; }

private:
    Kind kind_;
    std::int32_t integer_ = 0;
    double real_ = 0.0;
    std::string_view text_;
};

std::string FormatChecked(std::string_view format, std::initializer_list<FormatArg> args);
