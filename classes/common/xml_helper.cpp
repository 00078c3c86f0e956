/*
 * Game files are read whole through ReadTextFile and parsed from memory. The readers then go
 * through two small lookups, one for an attribute and one for a child's "Value", which pass null
 * along for whatever is missing; the conversions at the end turn that null into 0 or an empty
 * string. Outputs are therefore written on each call, and a caller's earlier value does not
 * survive as a default.
 */
#include "classes/common/xml_helper.h"

#include "classes/common/file_helper.h"

#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

namespace {

constexpr const char* kValueAttribute = "Value";

const char* attributeText(const tinyxml2::XMLElement* element, const char* name) {
    return element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
}

const char* childValueText(const tinyxml2::XMLElement* element, const char* childName) {
    const tinyxml2::XMLElement* child = element != nullptr ? element->FirstChildElement(childName) : nullptr;
    return attributeText(child, kValueAttribute);
}

std::int32_t parsedInt(const char* text) {
    int value = 0;
    // sscanf stops at the first character that does not fit, so "12abc" reads as 12, while "abc"
    // converts nothing and gives 0.
    return text != nullptr && std::sscanf(text, "%d", &value) == 1 ? value : 0;
}

float parsedFloat(const char* text) {
    float value = 0.0f;
    return text != nullptr && std::sscanf(text, "%f", &value) == 1 ? value : 0.0f;
}

void assignText(std::string& out, const char* text) {
    if (text != nullptr) {
        out = text;
    } else {
        out.clear();
    }
}

} // namespace

bool LoadXmlFile(tinyxml2::XMLDocument& document, const char* fileName) {
    std::string text = ReadTextFile(fileName != nullptr ? fileName : "");
    if (text.empty()) {
        return false;
    }
    // The length is passed along, so the parser does not depend on a closing zero.
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

void ReadXmlChildFloat(const tinyxml2::XMLElement* element, float& out, const char* childName) {
    out = parsedFloat(childValueText(element, childName));
}

void ReadXmlChildValue(const tinyxml2::XMLElement* element, std::int32_t& out, const char* childName) {
    out = parsedInt(childValueText(element, childName));
}

void ReadXmlTargetIndex(const tinyxml2::XMLElement* element, std::int32_t& out) {
    const tinyxml2::XMLElement* target = element != nullptr ? element->FirstChildElement("TargetId") : nullptr;
    out = parsedInt(attributeText(target, "Index"));
}

void ReadXmlRootDir(const tinyxml2::XMLElement* element, char* out) {
    const char* text = attributeText(element, "RootDir");
    // Emptied first, so that a missing attribute leaves a valid empty string.
    out[0] = '\0';
    if (text != nullptr) {
        // strncpy adds no zero when the text fills the space, hence the explicit one in the last
        // byte.
        std::strncpy(out, text, kXmlRootDirBytes - 1);
        out[kXmlRootDirBytes - 1] = '\0';
    }
}

void ReadXmlAttributeString(const tinyxml2::XMLElement* element, std::string& out, const char* attributeName) {
    assignText(out, attributeText(element, attributeName));
}

void ReadXmlChildString(const tinyxml2::XMLElement* element, std::string& out, const char* childName) {
    assignText(out, childValueText(element, childName));
}
