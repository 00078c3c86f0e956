/*
 * Each escape walks its input once, byte by byte, and builds a new string, so text it has inserted
 * is not escaped a second time. The two percent encoders share the set of unreserved characters
 * and differ in what else they let through.
 */
#include "classes/common/text_escape.h"

#include <cctype>
#include <cstdio>

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isHexDigit(char c) {
    // The cast matters because isxdigit is undefined for negative char values, which bytes above
    // 127 can be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isEscapeAt(const std::string& text, std::size_t i) {
    // The length is tested before the two digits are read, so a "%4" that ends the text is no
    // escape.
    return text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

std::string percentByte(unsigned char c) {
    // Room for "%", two digits and the closing zero.
    char escape[4];
    std::snprintf(escape, sizeof(escape), "%%%02X", c);
    return escape;
}

} // namespace

std::string HtmlEscape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string PercentEncode(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        encoded += isUnreserved(c) ? std::string(1, static_cast<char>(c)) : percentByte(c);
    }
    return encoded;
}

std::string EncodeQueryText(const std::string& text) {
    std::string encoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // For "a%20b%" the first "%" stays and the last becomes "%25".
        bool keep = isUnreserved(c) || c == '&' || c == '=' || isEscapeAt(text, i);
        encoded += keep ? std::string(1, static_cast<char>(c)) : percentByte(c);
    }
    return encoded;
}
