/*
 * Expands a printf-like format by parsing the percent sequences itself and handing snprintf only a
 * specification rebuilt from checked parts. FormatChecked walks the text, ReadSpec splits a
 * sequence, Fits compares it with the next value and Convert prints it. A sequence that does not
 * fit is copied through, and the value stays for the following sequence.
 */
#include "classes/common/checked_format.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kFlagChars = "-+ #0";
constexpr std::string_view kLengthChars = "hlLqjzt";
constexpr std::string_view kIntegerConversions = "diuoxXc";
constexpr std::string_view kRealConversions = "fFeEgGaA";
constexpr char kTextConversion = 's';
// Room for one converted value: the widest field plus the digits of a
// double written in full.
constexpr std::size_t kFieldBufferBytes = 1024;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One "%" sequence as read: its flags, width and precision as written, the
// conversion character and where the sequence ends.
struct Spec {
    // These views point into the format text, so a Spec must not outlive it.
    std::string_view flags;
    std::string_view width;
    std::string_view precision;
    bool hasPrecision = false;
    char conversion = 0;
    // Index just past the sequence, always beyond its "%", which keeps the main loop moving
    // forward.
    std::size_t end = 0;
    bool complete = false;
};

std::size_t SkipWhile(std::string_view text, std::size_t at, bool (*accept)(char)) {
    while (at < text.size() && accept(text[at])) {
        ++at;
    }
    return at;
}

bool IsFlag(char c) {
    return kFlagChars.find(c) != std::string_view::npos;
}

bool IsLength(char c) {
    return kLengthChars.find(c) != std::string_view::npos;
}

// Reads the sequence that starts at `start` (its "%").
Spec ReadSpec(std::string_view format, std::size_t start) {
    // "%-08.3ld" gives flags "-0", width "8", precision "3" and conversion 'd'; a leading zero
    // counts as a flag, not as part of the width.
    Spec spec;
    std::size_t at = start + 1;
    std::size_t next = SkipWhile(format, at, IsFlag);
    spec.flags = format.substr(at, next - at);
    at = next;
    next = SkipWhile(format, at, IsDigit);
    spec.width = format.substr(at, next - at);
    at = next;
    if (at < format.size() && format[at] == '.') {
        // A dot without digits leaves the precision empty but present, which printf reads as zero.
        spec.hasPrecision = true;
        next = SkipWhile(format, at + 1, IsDigit);
        spec.precision = format.substr(at + 1, next - at - 1);
        at = next;
    }
    // Length modifiers are skipped without being stored, so "%lld" is later printed as "%d" and
    // matches the 32-bit value passed.
    at = SkipWhile(format, at, IsLength);
    if (at < format.size()) {
        // Whatever character stands here is taken. In "%*d" it is '*', which fits no kind, so "%*"
        // is copied and the "d" follows as plain text.
        spec.conversion = format[at];
        spec.complete = true;
        ++at;
    }
    spec.end = at;
    return spec;
}

bool Fits(const Spec& spec, const FormatArg& arg) {
    // Three digits cap width and precision at 999, which also keeps the later std::stoul within
    // range.
    if (!spec.complete || spec.width.size() > kMaxFormatFieldDigits || spec.precision.size() > kMaxFormatFieldDigits) {
        return false;
    }
    const char c = spec.conversion;
    switch (arg.GetKind()) {
    case FormatArg::Kind::kInteger:
        return kIntegerConversions.find(c) != std::string_view::npos;
    case FormatArg::Kind::kReal:
        return kRealConversions.find(c) != std::string_view::npos;
    case FormatArg::Kind::kText:
        return c == kTextConversion;
    }
    return false;
}

// The sequence rebuilt from its checked parts, without length modifiers,
// so that the value passed is exactly what the conversion reads.
std::string PlainSpec(const Spec& spec, std::string_view length = {}) {
    std::string out = "%";
    out += spec.flags;
    out += spec.width;
    if (spec.hasPrecision) {
        out += '.';
        out += spec.precision;
    }
    out += length;
    out += spec.conversion;
    return out;
}

std::string Convert(const Spec& spec, const FormatArg& arg) {
    char buffer[kFieldBufferBytes];
    int written = 0;
    switch (arg.GetKind()) {
    case FormatArg::Kind::kInteger:
        if (spec.conversion == 'd' || spec.conversion == 'i' || spec.conversion == 'c') {
            written = std::snprintf(buffer, sizeof buffer, PlainSpec(spec).c_str(), arg.GetInteger());
        } else {
            // The unsigned conversions read the 32-bit pattern.
            written = std::snprintf(buffer, sizeof buffer, PlainSpec(spec).c_str(),
                                    static_cast<unsigned>(static_cast<std::uint32_t>(arg.GetInteger())));
        }
        break;
    case FormatArg::Kind::kReal:
        written = std::snprintf(buffer, sizeof buffer, PlainSpec(spec).c_str(), arg.GetReal());
        break;
    case FormatArg::Kind::kText: {
        // The text is not zero-terminated: its length bounds the precision.
        const std::string_view text = arg.GetText();
        std::size_t shown = text.size();
        if (spec.hasPrecision) {
            // "%.2s" on a four-character text shows 2, "%.9s" shows 4 and "%.s" shows none.
            shown = std::min<std::size_t>(shown, spec.precision.empty() ? 0 : std::stoul(std::string(spec.precision)));
        }
        const std::string textSpec = "%" + std::string(spec.flags) + std::string(spec.width) + ".*s";
        written = std::snprintf(buffer, sizeof buffer, textSpec.c_str(), static_cast<int>(shown), text.data());
        break;
    }
    }
    if (written < 0) {
        return {};
    }
    // snprintf returns the length it wanted, not the length stored: a 2000-character text reports
    // 2000, but the buffer holds 1023 and the terminator.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
}

} // namespace

std::string FormatChecked(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    const FormatArg* next = args.begin();
    std::size_t at = 0;
    while (at < format.size() && out.size() < kMaxFormattedChars) {
        const std::size_t percent = format.find('%', at);
        out += format.substr(at, percent == std::string_view::npos ? std::string_view::npos : percent - at);
        if (percent == std::string_view::npos) {
            break;
        }
        // This must come before ReadSpec, which would take the second "%" as a conversion and have
        // both signs copied.
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            at = percent + 2;
            continue;
        }
        const Spec spec = ReadSpec(format, percent);
        if (next != args.end() && Fits(spec, *next)) {
            out += Convert(spec, *next);
            ++next;
        } else {
            // The value is not used up: "%n %d" with the single value 5 gives "%n 5".
            out += format.substr(percent, spec.end - percent);
        }
        at = spec.end;
    }
    // The loop checks the length only between pieces, so the last piece may overshoot the limit
    // and is cut here.
    if (out.size() > kMaxFormattedChars) {
        out.resize(kMaxFormattedChars);
    }
    return out;
}
