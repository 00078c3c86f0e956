/*
 * Checks strings for use in XML and prints documents so that element text survives being read
 * back. Names are decoded from UTF-8 and tested against code point ranges, while text is scanned
 * bytewise for forbidden characters. Printing sends ordinary text nodes through escapedXmlText by
 * way of a tinyxml2 printer. It runs neither isXmlText nor isXmlName, so a caller has to check its
 * strings beforehand. The functions share no mutable state.
 */
#include "engine/platform/xml_text.h"

#include <tinyxml2.h>

#include <cstdint>
#include <optional>

namespace engine {

namespace {

// Both ends are inclusive.
struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// XML 1.0 (fifth edition) NameStartChar beyond ASCII.
constexpr CodePointRange kNameStartRanges[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D},
    {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};
// The further NameChar ranges beyond ASCII.
constexpr CodePointRange kNameRanges[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

bool inRanges(std::uint32_t code, const CodePointRange* begin, const CodePointRange* end) {
    for (const CodePointRange* range = begin; range != end; ++range) {
        if (code >= range->first && code <= range->last) {
            return true;
        }
    }
    return false;
}

bool isAsciiLetter(std::uint32_t code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// The colon counts as a name character, so a settings key such as "Render:FrameBufferScale"
// passes.
bool isNameStart(std::uint32_t code) {
    return isAsciiLetter(code) || code == ':' || code == '_' ||
           inRanges(code, std::begin(kNameStartRanges), std::end(kNameStartRanges));
}

// Digits, "-" and "." are allowed only after the first character: "x2" is a name, "2x" is not.
bool isNameChar(std::uint32_t code) {
    return isNameStart(code) || (code >= '0' && code <= '9') || code == '-' || code == '.' ||
           inRanges(code, std::begin(kNameRanges), std::end(kNameRanges));
}

// The code point of the UTF-8 sequence at `at`, advancing past it; nothing for
// a malformed, overlong or cut-off sequence.
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    // Needs at < text.size(). On failure the position stays where it was.
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
    // byte or 0xF8 and above gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        return std::nullopt;
    }
    constexpr std::uint32_t kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr std::uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // For C3 A9 the lead leaves 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = lead & kLeadMasks[length];
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, so it is refused as overlong.
    // Surrogates get through here but lie in none of the name ranges.
    if (code < kSmallestOfLength[length] || code > 0x10FFFF) {
        return std::nullopt;
    }
    at += length;
    return code;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Also true for empty text.
bool isBlankOnly(std::string_view text) {
    for (char c : text) {
        if (!isBlank(c)) {
            return false;
        }
    }
    return true;
}

std::string characterReference(char c) {
    return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
}

// Writes element texts through escapedXmlText; everything else as tinyxml2
// prints it.
class EscapingPrinter : public tinyxml2::XMLPrinter {
public:
    bool Visit(const tinyxml2::XMLText& text) override {
        if (text.CData()) {
            return XMLPrinter::Visit(text);
        }
        // An empty text marks the element as holding text (no line break
        // before its closing tag) and closes its start tag.
        PushText("");
        // Written raw, because PushText would escape the "&" of each reference a second time.
        Write(escapedXmlText(text.Value()).c_str());
        return true;
    }
};

} // namespace

// Looks only for characters XML 1.0 forbids. It does not prove the UTF-8 well formed: a sequence
// cut off at the end passes.
bool isXmlText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
        // U+D800..U+DFFF are ED A0..BF xx; U+FFFE and U+FFFF are EF BF BE/BF.
        if (c == 0xED && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            return false;
        }
        // The substr start is at most text.size(), so it yields an empty piece at the end and does
        // not throw. U+FFFD (EF BF BD) passes, as BD is below BE.
        if (c == 0xEF && text.substr(i + 1, 1) == "\xBF" && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
            return false;
        }
    }
    return true;
}

// Byte 0x1B becomes "\x1B". Bytes from 0x80 up are kept, so UTF-8 stays intact. Backslashes are
// not escaped, so the result cannot be turned back reliably.
std::string visibleText(std::string_view text) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string visible;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            visible += "\\x";
            visible += kHexDigits[byte >> 4];
            visible += kHexDigits[byte & 0xF];
        } else {
            visible += c;
        }
    }
    return visible;
}

std::string escapedXmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Parsers may drop text made only of blanks as layout, so each blank becomes a reference: one
    // space gives "&#32;".
    if (!text.empty() && isBlankOnly(text)) {
        for (char c : text) {
            escaped += characterReference(c);
        }
        return escaped;
    }
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        // Escaping this too keeps "]]>" from appearing in text, where XML forbids it.
        case '>':
            escaped += "&gt;";
            break;
        // XML parsers turn a raw carriage return into a line feed; "&#13;" preserves it.
        case '\r':
            escaped += characterReference(c);
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool isXmlName(std::string_view name) {
    std::size_t at = 0;
    for (bool first = true; at < name.size(); first = false) {
        // Advances at by a whole sequence, so first refers to the first character, not the first
        // byte.
        std::optional<std::uint32_t> code = nextCodePoint(name, at);
        if (!code || !(first ? isNameStart(*code) : isNameChar(*code))) {
            return false;
        }
    }
    // An empty name skips the loop and is refused here.
    return !name.empty();
}

std::string printXmlDocument(const tinyxml2::XMLDocument& document) {
    EscapingPrinter printer;
    document.Print(&printer);
    // CStrSize counts the closing NUL, hence the minus one. The text is copied because the buffer
    // belongs to the local printer.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

} // namespace engine
