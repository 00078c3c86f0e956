/*
 * Formats printf-style text, classifies code points, converts numbers to and from text and reads
 * the performance counter as seconds. Formatting learns the needed length from its first
 * successful pass and runs again when the buffer was too small. Fractions are parsed through one
 * cached C-locale object and printed with std::to_chars, so neither follows the process locale.
 */
#include "engine/core/string_utils.h"

#include "os/clock.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace engine {

namespace {

constexpr std::size_t kFormatFirstChars = 512;
// The formatter fails for reasons that more room does not cure (an argument
// it cannot convert); stop growing here and keep what it wrote.
constexpr std::size_t kFormatGrowthLimitChars = 64 * 1024;
constexpr std::size_t kAtofBufferBytes = 256;
constexpr std::size_t kAtofFractionDigits = 7;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// Formats into `text` (its whole size plus the terminator); returns the
// formatter's result.
int formatInto(std::string& text, const char* format, va_list arguments) {
    // vsnprintf uses up the va_list it is given, and formatStringV may come here several times
    // with the same one, so each attempt works on its own copy.
    va_list copy;
    va_copy(copy, arguments);
    int written = std::vsnprintf(text.data(), text.size() + 1, format, copy);
    va_end(copy);
    return written;
}

// Each attempt starts from a zero-filled buffer, so the first zero marks where the failed
// formatter stopped.
std::string keepWrittenPart(std::string text) {
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The C locale as an object, so that number parsing never follows the
// process's locale (a comma as the decimal point would cut "2.5" to 2).
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string formatStringV(const char* format, va_list arguments) {
    if (format == nullptr) {
        return {};
    }
    std::string text(kFormatFirstChars, '\0');
    int written = formatInto(text, format, arguments);
    while (written < 0) {
        if (text.size() >= kFormatGrowthLimitChars) {
            return keepWrittenPart(std::move(text));
        }
        // Grows by half: 512, 768, 1152 and so on up to 66429, the first size past the limit,
        // which gets the last attempt.
        text.assign(text.size() * 3 / 2, '\0');
        written = formatInto(text, format, arguments);
    }
    // A result of 0 or more is the full length without the terminator, even when the output was
    // cut. For 600 characters the first pass returns 600, more than 512, so the buffer becomes
    // exactly 600 and the text is written again.
    if (static_cast<std::size_t>(written) > text.size()) {
        text.assign(static_cast<std::size_t>(written), '\0');
        written = formatInto(text, format, arguments);
        if (written < 0) {
            return keepWrittenPart(std::move(text));
        }
    }
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string formatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatStringV(format, arguments);
    va_end(arguments);
    return text;
}

bool isUnicodeWhitespace(std::uint32_t codePoint) {
    return (codePoint >= 9 && codePoint <= 13) || codePoint == 32 || codePoint == 133 || codePoint == 160 ||
           codePoint == 5760 || (codePoint >= 8192 && codePoint <= 8202) || codePoint == 8232 || codePoint == 8233 ||
           codePoint == 8239 || codePoint == 8287 || codePoint == 12288;
}

bool isCjkCodePoint(std::uint32_t codePoint) {
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
    };
    static constexpr Range kRanges[] = {
        {0x4E00, 0x9FBF}, {0x2E80, 0x2FDF}, {0x2FF0, 0x30FF}, {0x3100, 0x31BF},   {0xAC00, 0xD7AF},
        {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0x31C0, 0x4DFF}, {0x1F004, 0x1F682},
    };
    for (const Range& range : kRanges) {
        if (codePoint >= range.first && codePoint <= range.last) {
            return true;
        }
    }
    return false;
}

double atofFull(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    return strtod_l(text, nullptr, cLocale());
}

double atofTruncated(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    char buffer[kAtofBufferBytes] = {};
    std::strncpy(buffer, text, kAtofBufferBytes - 1);
    const char* point = std::strchr(buffer, '.');
    if (point != nullptr) {
        // In "3.14159265358" the point is at index 1, so the cut falls at 9 and leaves
        // "3.1415926". For a shorter text the zero lands in the zero-filled rest of the buffer and
        // changes nothing.
        std::size_t cut = static_cast<std::size_t>(point - buffer) + kAtofFractionDigits + 1;
        if (cut < kAtofBufferBytes) {
            buffer[cut] = '\0';
        }
    }
    return atofFull(buffer);
}

namespace {

// Enough for the longest shortest form of a double ("-2.2250738585072014e-308").
constexpr std::size_t kRoundTripTextBytes = 32;

// to_chars chooses digits by the argument's type, so a float must not be widened first: 0.1f gives
// "0.1", but as a double it would give "0.10000000149011612". No terminator is written, hence the
// end taken from result.ptr.
template <typename Number>
std::string shortestText(Number value) {
    char buffer[kRoundTripTextBytes];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string roundTripText(double value) {
    return shortestText(value);
}

std::string roundTripText(float value) {
    return shortestText(value);
}

std::vector<std::int32_t> parseIntList(const std::string& text) {
    std::vector<std::int32_t> values;
    const char* cursor = text.c_str();
    while (true) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(cursor, &end, 10);
        if (end == cursor) {
            break;
        }
        // strtol clamps to long; the list holds 32-bit numbers, clamped alike.
        value = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value);
        values.push_back(static_cast<std::int32_t>(value));
        cursor = end;
    }
    // Keeps the ERANGE of a clamped number from reaching the caller.
    errno = 0;
    return values;
}

double getTimeInSeconds() {
    const std::int64_t counter = os::performanceCounter();
    const std::int64_t frequency = os::kPerformanceFrequency;
    const std::int64_t seconds = counter / frequency;
    // Microseconds past the whole second, with the fraction dropped. At a billion ticks per
    // second, a counter of 2,500,000,700 gives 2 seconds and 500,000 microseconds, so 2.5.
    const auto micros = static_cast<std::int64_t>(static_cast<double>(counter) * kMicrosecondsPerSecond / frequency -
                                                  static_cast<double>(seconds * kMicrosecondsPerSecond));
    return static_cast<double>(seconds) + static_cast<double>(micros) / kMicrosecondsPerSecond;
}

} // namespace engine
