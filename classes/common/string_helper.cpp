/*
 * These helpers build, compare, split and check byte strings for the rest of the game. The two
 * printf-style calls share FormatBounded, which does the formatting and the cut, and differ only
 * in whether the result replaces the target or is added to it. The functions keep no state between
 * calls.
 */
#include "classes/common/string_helper.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDigitGroup = 3;

// Plain ASCII ranges leave the locale out of the rule, and the bytes of a multi-byte UTF-8
// character all fail it.
bool isLoginNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

std::string StringFromCString(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::string StringCopy(const std::string& text) {
    return text;
}

void StringAssign(std::string& target, const char* text) {
    if (text == nullptr) {
        target.clear();
        return;
    }
    if (target != text) {
        target.assign(text);
    }
}

const char* StringAssignText(std::string& target, const char* text) {
    StringAssign(target, text);
    return target.c_str();
}

bool StringEquals(const std::string& a, const std::string& b) {
    return a == b;
}

std::string FormatBounded(const char* format, va_list arguments) {
    char buffer[kFormatBufferBytes];
    int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // A negative count means an encoding error, and the result is then empty.
    if (written < 0) {
        return {};
    }
    buffer[kMaxFormattedChars] = '\0';
    return buffer;
}

void StringFormat(std::string& target, const char* format, ...) {
    if (format == nullptr) {
        target.clear();
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    // The text is complete in its own string before the target changes, so an argument may point
    // into the target's old text.
    target = FormatBounded(format, arguments);
    va_end(arguments);
}

void StringAppendFormat(std::string& target, const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    target += FormatBounded(format, arguments);
    va_end(arguments);
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        return pieces;
    }
    std::size_t position = 0;
    // For "a::b" the separator is found at 1, which gives "a" and moves position to 3; the next
    // search finds nothing.
    for (std::size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, position)) {
        pieces.push_back(text.substr(position, found - position));
        position = found + separator.size();
    }
    // A text that ends with the separator leaves position at its size, so no empty last piece is
    // added.
    if (position < text.size()) {
        pieces.push_back(text.substr(position));
    }
    return pieces;
}

std::string IntToGroupedString(std::int32_t value) {
    // The magnitude as unsigned, so that the most negative value has one.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // With 12345 the blank comes at i = 2, where three digits remain; the test i > 0 keeps
        // 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % kDigitGroup == 0) {
            grouped += ' ';
        }
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

bool IsValidLoginName(const char* text) {
    if (text == nullptr) {
        return false;
    }
    std::size_t length = std::strlen(text);
    if (length > kMaxLoginNameChars) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!isLoginNameChar(text[i])) {
            return false;
        }
    }
    return true;
}
