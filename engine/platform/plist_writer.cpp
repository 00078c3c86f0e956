#include "engine/platform/plist_writer.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/platform/xml_text.h"

#include <tinyxml2.h>

namespace engine {

namespace {

constexpr const char* kDeclaration = "xml version=\"1.0\" encoding=\"UTF-8\"";
constexpr const char* kDocumentType = "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

tinyxml2::XMLElement* elementForValue(tinyxml2::XMLDocument& doc, const Value& value);

tinyxml2::XMLElement* textElement(tinyxml2::XMLDocument& doc, const char* name, const std::string& text) {
    tinyxml2::XMLElement* element = doc.NewElement(name);
    element->SetText(text.c_str());
    return element;
}

// A real as the shortest text that reads back exactly: fixed decimals would
// turn 1.5e-300 into 0.
std::string realText(const Value& value) {
    return value.getType() == Value::Type::FLOAT ? roundTripText(value.asFloat()) : roundTripText(value.asDouble());
}

tinyxml2::XMLElement* elementForMap(tinyxml2::XMLDocument& doc, const ValueMap& map) {
    tinyxml2::XMLElement* dict = doc.NewElement("dict");
    for (const auto& [key, value] : map) {
        if (!isXmlText(key)) {
            log("Property list: entry with key \"%s\" left out: the key holds characters XML cannot hold",
                visibleText(key).c_str());
            continue;
        }
        if (tinyxml2::XMLElement* element = elementForValue(doc, value)) {
            dict->InsertEndChild(textElement(doc, "key", key));
            dict->InsertEndChild(element);
        }
    }
    return dict;
}

tinyxml2::XMLElement* elementForVector(tinyxml2::XMLDocument& doc, const ValueVector& vector) {
    tinyxml2::XMLElement* array = doc.NewElement("array");
    for (const Value& item : vector) {
        if (tinyxml2::XMLElement* element = elementForValue(doc, item)) {
            array->InsertEndChild(element);
        }
    }
    return array;
}

// Null for the kinds that have no element.
tinyxml2::XMLElement* elementForValue(tinyxml2::XMLDocument& doc, const Value& value) {
    switch (value.getType()) {
    case Value::Type::MAP:
        return elementForMap(doc, value.asValueMap());
    case Value::Type::VECTOR:
        return elementForVector(doc, value.asValueVector());
    case Value::Type::STRING:
        if (!isXmlText(value.asString())) {
            log("Property list: string \"%s\" left out: it holds characters XML cannot hold",
                visibleText(value.asString()).c_str());
            return nullptr;
        }
        return textElement(doc, "string", value.asString());
    case Value::Type::INTEGER:
        return textElement(doc, "integer", value.asString());
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return textElement(doc, "real", realText(value));
    case Value::Type::BOOLEAN:
        return doc.NewElement(value.asString().c_str());
    default:
        return nullptr;
    }
}

std::string printPlist(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* root) {
    doc.InsertEndChild(doc.NewDeclaration(kDeclaration));
    doc.InsertEndChild(doc.NewUnknown(kDocumentType));
    tinyxml2::XMLElement* plist = doc.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    doc.InsertEndChild(plist);
    plist->InsertEndChild(root);
    return printXmlDocument(doc);
}

} // namespace

std::string plistTextOfMap(const ValueMap& map) {
    tinyxml2::XMLDocument doc;
    return printPlist(doc, elementForMap(doc, map));
}

std::string plistTextOfVector(const ValueVector& vector) {
    tinyxml2::XMLDocument doc;
    return printPlist(doc, elementForVector(doc, vector));
}

} // namespace engine
