#pragma once

#include "engine/platform/xml_sax_handler.h"

namespace rapidxml {

// Why and where a parse stopped. Kept as a value: the reader reports faults
// through its result, never by throwing.
class parse_error {
public:
    parse_error() = default;
    parse_error(const char* message, char* where) : message_(message), where_(where) {}

    const char* what() const { return message_; }
    char* where() const { return where_; }

private:
    const char* message_ = "";
    char* where_ = nullptr;
};

// One pass over a writable XML text, reporting to a handler as it goes. Names,
// values and texts are terminated in place and references decoded in place,
// so the caller passes a private copy. Reads no byte at or past the given end:
// the end counts as a NUL byte.
class xml_sax_parser {
public:
    static constexpr int kMaxElementDepth = 1024;

    // True when the text was read to its end (or to a NUL byte at top level).
    bool parse(char* text, int length, xml_sax3_handler& handler);
    const parse_error& error() const { return error_; }

private:
    char at(const char* p) const { return p < end_ ? *p : '\0'; }
    char* skipWhitespace(char* p) const;
    bool startsWith(const char* p, const char* literal) const;
    bool fail(const char* message, char* where);

    bool readNode(char*& p, int depth);
    bool skipPast(char*& p, const char* marker);
    bool skipDoctype(char*& p);
    bool skipToClose(char*& p);
    bool readElement(char*& p, int depth);
    bool readAttribute(char*& p);
    bool readContent(char*& p, int depth);
    bool readText(char*& p, char& next);
    bool readClosingTag(char*& p);

    // Decodes references from p up to the stop byte (or NUL) into the same
    // buffer; out is where the decoded text ends.
    bool decode(char*& p, char stop, char*& out);
    bool decodeNumeric(char*& p, char*& out);
    bool decodeNamed(char*& p, char*& out) const;

    char* end_ = nullptr;
    xml_sax3_handler* handler_ = nullptr;
    parse_error error_;
};

} // namespace rapidxml
