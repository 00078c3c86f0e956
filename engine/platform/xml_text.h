#pragma once

#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
}

namespace engine {

// What the engine's XML writers (settings files, property lists) may put into
// a file so that the next read, by us or by another tool, gives back the same
// text.

// False when XML 1.0 cannot hold the text at all, not even as character
// references: a C0 control other than tab, line feed and carriage return, or
// U+FFFE, U+FFFF or a UTF-16 surrogate written as UTF-8. Writers refuse such a
// value rather than write a file that readers reject.
bool isXmlText(std::string_view text);

// The text for a log line: every C0 control and DEL shown as "\xNN".
std::string visibleText(std::string_view text);

// The text as element content: "&", "<" and ">" as named references, a
// carriage return as "&#13;" (a reader turns a raw one into a line feed), and a
// text of blanks only wholly as character references (readers that drop
// blank-only content keep those).
std::string escapedXmlText(std::string_view text);

// True when the text is an XML 1.0 element name: UTF-8 of a name-start
// character followed by name characters (letters of most scripts, digits,
// "_", ":", "-", "."; not U+00A0 or U+00D7).
bool isXmlName(std::string_view name);

// The document as text, one node a line with four spaces of indentation a
// level, every element text written as escapedXmlText gives it.
std::string printXmlDocument(const tinyxml2::XMLDocument& document);

} // namespace engine
