/*
 * Keeps editable text as one string per code point, so that an index counts characters rather than
 * bytes. Text coming in passes through split, which validates it and cuts it up; edits then work
 * on whole elements, and toString joins them again.
 */
#include "engine/core/utf8_string.h"

#include "engine/core/utf8_routines.h"

#include <algorithm>

namespace engine {

Utf8String::Utf8String(const std::string& text) {
    assign(text);
}

std::vector<std::string> Utf8String::split(const std::string& text) {
    std::vector<std::string> chars;
    if (text.empty() || Utf8Length(text.c_str()) == 0) {
        return chars;
    }
    // Validated up to the first NUL, so every sequence there is complete.
    const std::size_t end = std::min(text.size(), text.find('\0'));
    std::size_t position = 0;
    while (position < end) {
        auto lead = static_cast<std::uint8_t>(text[position]);
        // The lead byte alone gives the size: 0xC3 announces one trailing byte, so two bytes are
        // taken and the next lead byte follows directly.
        std::size_t length = static_cast<std::size_t>(Utf8TrailingBytes(lead)) + 1;
        chars.push_back(text.substr(position, length));
        position += length;
    }
    return chars;
}

void Utf8String::assign(const std::string& text) {
    chars_ = split(text);
}

std::string Utf8String::toString(std::int32_t count) const {
    std::string text;
    // A negative count gives an empty text.
    const std::int32_t taken = std::clamp(count, 0, length());
    for (std::int32_t i = 0; i < taken; ++i) {
        text += chars_[static_cast<std::size_t>(i)];
    }
    return text;
}

bool Utf8String::deleteChar(std::int32_t index) {
    if (index < 0 || index >= length()) {
        return false;
    }
    chars_.erase(chars_.begin() + index);
    return true;
}

bool Utf8String::insert(std::int32_t index, const std::string& text) {
    if (index < 0 || index > length()) {
        return false;
    }
    std::vector<std::string> inserted = split(text);
    chars_.insert(chars_.begin() + index, inserted.begin(), inserted.end());
    return true;
}

} // namespace engine
