#include "engine/platform/xml_sax_reader.h"

#include <array>
#include <cstdint>
#include <cstring>

// Sections: character classes; document and nodes; elements and attributes;
// content and text; references.

namespace rapidxml {

namespace {

// --- Character classes -----------------------------------------------------

using ByteTable = std::array<bool, 256>;

constexpr bool isBlank(unsigned c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr ByteTable makeTable(const char* excluded, bool excludeBlanks) {
    ByteTable table{};
    for (unsigned c = 1; c < 256; ++c) {
        table[c] = !(excludeBlanks && isBlank(c));
    }
    for (const char* e = excluded; *e != '\0'; ++e) {
        table[static_cast<unsigned char>(*e)] = false;
    }
    return table;
}

constexpr ByteTable kWhitespace = [] {
    ByteTable table{};
    for (unsigned c = 0; c < 256; ++c) {
        table[c] = isBlank(c);
    }
    return table;
}();
constexpr ByteTable kElementNameChar = makeTable("/>?", true);
constexpr ByteTable kAttributeNameChar = makeTable("!/<=>?", true);

constexpr unsigned kNoDigit = 0xFF;
constexpr std::array<unsigned char, 256> kDigitValue = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        table[c] = kNoDigit;
    }
    for (unsigned c = 0; c < 10; ++c) {
        table['0' + c] = static_cast<unsigned char>(c);
    }
    for (unsigned c = 0; c < 6; ++c) {
        table['a' + c] = static_cast<unsigned char>(10 + c);
        table['A' + c] = static_cast<unsigned char>(10 + c);
    }
    return table;
}();

bool in(const ByteTable& table, char c) {
    return table[static_cast<unsigned char>(c)];
}
unsigned digitValue(char c) {
    return kDigitValue[static_cast<unsigned char>(c)];
}

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Writes a code point of at most U+10FFFF as UTF-8.
void writeUtf8(std::uint32_t code, char*& out) {
    auto put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

struct NamedReference {
    const char* body; // the text between "&" and ";", the ";" included
    char value;
};
constexpr NamedReference kNamedReferences[] = {
    {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'},
};

constexpr const char* kExpectedQuote = "expected ' or \"";
constexpr const char* kUnexpectedEnd = "unexpected end of data";

} // namespace

// --- Document and nodes ----------------------------------------------------

bool xml_sax_parser::parse(char* text, int length, xml_sax3_handler& handler) {
    error_ = parse_error();
    if (length <= 0) {
        return true;
    }
    end_ = text + length;
    handler_ = &handler;
    char* p = text;
    if (startsWith(p, "\xEF\xBB\xBF")) {
        p += 3;
    }
    for (;;) {
        p = skipWhitespace(p);
        if (at(p) == '\0') {
            return true;
        }
        if (at(p) != '<') {
            return fail("expected <", p);
        }
        ++p;
        if (!readNode(p, 0)) {
            return false;
        }
    }
}

char* xml_sax_parser::skipWhitespace(char* p) const {
    while (in(kWhitespace, at(p))) {
        ++p;
    }
    return p;
}

bool xml_sax_parser::startsWith(const char* p, const char* literal) const {
    for (; *literal != '\0'; ++p, ++literal) {
        if (at(p) != *literal) {
            return false;
        }
    }
    return true;
}

bool xml_sax_parser::fail(const char* message, char* where) {
    error_ = parse_error(message, where);
    return false;
}

// p stands after "<". Declarations, processing instructions, comments,
// character-data sections and document types are skipped unreported.
bool xml_sax_parser::readNode(char*& p, int depth) {
    if (at(p) == '?') {
        ++p;
        return skipPast(p, "?>");
    }
    if (startsWith(p, "!--")) {
        p += 3;
        return skipPast(p, "-->");
    }
    if (startsWith(p, "![CDATA[")) {
        p += 8;
        return skipPast(p, "]]>");
    }
    if (startsWith(p, "!DOCTYPE") && in(kWhitespace, at(p + 8))) {
        p += 9;
        return skipDoctype(p);
    }
    if (at(p) == '!') {
        ++p;
        return skipToClose(p);
    }
    return readElement(p, depth);
}

bool xml_sax_parser::skipPast(char*& p, const char* marker) {
    while (!startsWith(p, marker)) {
        if (at(p) == '\0') {
            return fail(kUnexpectedEnd, p);
        }
        ++p;
    }
    p += std::strlen(marker);
    return true;
}

bool xml_sax_parser::skipDoctype(char*& p) {
    int bracketDepth = 0;
    for (;; ++p) {
        const char c = at(p);
        if (c == '\0') {
            return fail(kUnexpectedEnd, p);
        }
        if (c == '[') {
            ++bracketDepth;
        } else if (c == ']' && bracketDepth > 0) {
            --bracketDepth;
        } else if (c == '>' && bracketDepth == 0) {
            ++p;
            return true;
        }
    }
}

bool xml_sax_parser::skipToClose(char*& p) {
    return skipPast(p, ">");
}

// --- Elements and attributes -------------------------------------------------

bool xml_sax_parser::readElement(char*& p, int depth) {
    if (depth >= kMaxElementDepth) {
        return fail("element nesting too deep", p);
    }
    char* name = p;
    while (in(kElementNameChar, at(p))) {
        ++p;
    }
    if (p == name) {
        return fail("expected element name", p);
    }
    // A name cut off by the end of the data has no byte after it to
    // terminate it in place; the element cannot close anyway.
    if (p >= end_) {
        return fail("expected >", p);
    }
    char* nameEnd = p;
    handler_->on_element_start(name, static_cast<std::size_t>(nameEnd - name));
    p = skipWhitespace(p);
    while (in(kAttributeNameChar, at(p))) {
        if (!readAttribute(p)) {
            return false;
        }
    }
    handler_->on_attributes_end();
    if (at(p) == '>') {
        ++p;
        if (!readContent(p, depth)) {
            return false;
        }
    } else if (at(p) == '/' && at(p + 1) == '>') {
        p += 2;
    } else {
        return fail("expected >", at(p) == '/' ? p + 1 : p);
    }
    *nameEnd = '\0';
    handler_->on_element_end(name, static_cast<std::size_t>(nameEnd - name));
    return true;
}

bool xml_sax_parser::readAttribute(char*& p) {
    char* name = p;
    while (in(kAttributeNameChar, at(p))) {
        ++p;
    }
    char* nameEnd = p;
    p = skipWhitespace(p);
    if (at(p) != '=') {
        return fail("expected =", p);
    }
    *nameEnd = '\0';
    p = skipWhitespace(p + 1);
    const char quote = at(p);
    if (quote != '"' && quote != '\'') {
        return fail(kExpectedQuote, p);
    }
    char* value = ++p;
    char* valueEnd = nullptr;
    if (!decode(p, quote, valueEnd)) {
        return false;
    }
    if (at(p) != quote) {
        return fail(kExpectedQuote, p);
    }
    *valueEnd = '\0';
    ++p;
    handler_->on_attribute(name, static_cast<std::size_t>(nameEnd - name), value,
                           static_cast<std::size_t>(valueEnd - value));
    p = skipWhitespace(p);
    return true;
}

// --- Content and text --------------------------------------------------------

// p stands after the element's ">". Closing tags are not matched against the
// opening name. Blanks between tags are layout, but blanks that are an
// element's whole content are its text: a string of one space is not empty.
bool xml_sax_parser::readContent(char*& p, int depth) {
    for (bool first = true;; first = false) {
        char* mark = p;
        p = skipWhitespace(p);
        char next = at(p);
        const bool wholeContent = first && p != mark && next == '<' && at(p + 1) == '/';
        if ((next != '\0' && next != '<') || wholeContent) {
            p = mark;
            if (!readText(p, next)) {
                return false;
            }
        }
        if (next == '\0') {
            return fail(kUnexpectedEnd, p);
        }
        if (at(p + 1) == '/') {
            p += 2;
            return readClosingTag(p);
        }
        ++p;
        if (!readNode(p, depth + 1)) {
            return false;
        }
    }
}

// A text keeps its leading and trailing blanks; it ends at "<" or NUL. Its
// terminator may land on that "<", so the byte is handed back in next.
bool xml_sax_parser::readText(char*& p, char& next) {
    char* text = p;
    char* textEnd = nullptr;
    if (!decode(p, '<', textEnd)) {
        return false;
    }
    next = at(p);
    // A text that runs into the end of the data keeps its length but cannot
    // be terminated; the parse fails right after it.
    if (textEnd < end_) {
        *textEnd = '\0';
    }
    handler_->on_text(text, static_cast<std::size_t>(textEnd - text));
    return true;
}

bool xml_sax_parser::readClosingTag(char*& p) {
    while (in(kElementNameChar, at(p))) {
        ++p;
    }
    p = skipWhitespace(p);
    if (at(p) != '>') {
        return fail("expected >", p);
    }
    ++p;
    return true;
}

// --- References --------------------------------------------------------------

bool xml_sax_parser::decode(char*& p, char stop, char*& out) {
    out = p;
    for (;;) {
        const char c = at(p);
        if (c == '\0' || c == stop) {
            return true;
        }
        if (c == '&' && at(p + 1) == '#') {
            if (!decodeNumeric(p, out)) {
                return false;
            }
        } else if (c == '&' && decodeNamed(p, out)) {
            continue;
        } else {
            *out++ = *p++;
        }
    }
}

// "&#" decimal digits ";" or "&#x" hexadecimal digits ";". The value stops
// growing once it is out of range, so a long run of digits cannot wrap
// around into a valid code point.
bool xml_sax_parser::decodeNumeric(char*& p, char*& out) {
    char* q = p + 2;
    unsigned base = 10;
    if (at(q) == 'x') {
        base = 16;
        ++q;
    }
    std::uint32_t code = 0;
    for (unsigned digit = digitValue(at(q)); digit < base; digit = digitValue(at(++q))) {
        if (code <= kMaxCodePoint) {
            code = code * base + digit;
        }
    }
    if (code > kMaxCodePoint) {
        return fail("invalid numeric character entity", q);
    }
    if (at(q) != ';') {
        return fail("expected ;", q);
    }
    writeUtf8(code, out);
    p = q + 1;
    return true;
}

bool xml_sax_parser::decodeNamed(char*& p, char*& out) const {
    for (const NamedReference& reference : kNamedReferences) {
        if (startsWith(p + 1, reference.body)) {
            *out++ = reference.value;
            p += 1 + std::strlen(reference.body);
            return true;
        }
    }
    return false;
}

} // namespace rapidxml
