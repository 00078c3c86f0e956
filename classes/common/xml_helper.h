#pragma once

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// Loading XML files of the game data and reading the attribute shapes the
// game uses. A missing element or attribute, or a text that does not parse,
// reads as 0 or the empty string; a null element counts as missing.

// Room of the RootDir buffer; the text is cut to one byte less.
constexpr std::size_t kXmlRootDirBytes = 512;

// Reads a game file (ReadTextFile: its ".gz" variant first) and parses it
// into `document`; true when it was found, not empty, and parsed without
// error.
bool LoadXmlFile(tinyxml2::XMLDocument& document, const char* fileName);

// The "Value" attribute of the child element `childName`, as "%f" or "%d".
void ReadXmlChildFloat(const tinyxml2::XMLElement* element, float& out, const char* childName);
void ReadXmlChildValue(const tinyxml2::XMLElement* element, std::int32_t& out, const char* childName);
// The "Index" attribute of the child "TargetId", as "%d".
void ReadXmlTargetIndex(const tinyxml2::XMLElement* element, std::int32_t& out);
// The "RootDir" attribute into a buffer of kXmlRootDirBytes, always ended
// with a zero byte.
void ReadXmlRootDir(const tinyxml2::XMLElement* element, char* out);
// An attribute's text, or the "Value" attribute of a child element.
void ReadXmlAttributeString(const tinyxml2::XMLElement* element, std::string& out, const char* attributeName);
void ReadXmlChildString(const tinyxml2::XMLElement* element, std::string& out, const char* childName);
