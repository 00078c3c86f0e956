/*
 * Scans raw header text line by line and keeps a running answer on whether byte ranges are
 * offered. Each line is judged by its name and trimmed value, a later verdict replaces an earlier
 * one, and a status line resets the answer to no. The code works on views into the caller's text
 * and keeps no state between calls.
 */
#include "engine/network/probe_header.h"

#include <cstddef>

namespace engine::network {

namespace {

constexpr std::string_view kAcceptRangesName = "accept-ranges";
constexpr std::string_view kNoRanges = "none";
constexpr std::string_view kStatusLineStart = "HTTP/";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so lowerWord must already be in lower case or it can never match.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    // The carriage return is included because lines are split at "\n" alone: " bytes\r" becomes
    // "bytes".
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The verdict of one line: 1 offers ranges, 0 refuses them, -1 says nothing.
int rangesOfLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !equalsIgnoringCase(line.substr(0, colon), kAcceptRangesName)) {
        return -1;
    }
    const std::string_view value = trimmed(line.substr(colon + 1));
    // "bytes" gives 1, while "none", "None" and an empty value give 0.
    return value.empty() || equalsIgnoringCase(value, kNoRanges) ? 0 : 1;
}

} // namespace

bool headerAcceptsRanges(std::string_view headerText) {
    bool accepts = false;
    while (!headerText.empty()) {
        const std::size_t end = headerText.find('\n');
        const std::string_view line = headerText.substr(0, end);
        // Moves past the line break, so each pass shortens the text and the loop ends even without
        // a final newline.
        headerText = end == std::string_view::npos ? std::string_view{} : headerText.substr(end + 1);
        if (line.substr(0, kStatusLineStart.size()) == kStatusLineStart) {
            accepts = false; // a new response: earlier ones were redirects
            continue;
        }
        const int verdict = rangesOfLine(line);
        // Unrelated headers give -1 and leave the answer as it was.
        if (verdict >= 0) {
            accepts = verdict == 1;
        }
    }
    return accepts;
}

} // namespace engine::network
