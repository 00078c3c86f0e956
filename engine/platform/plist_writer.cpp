/*
 * Turns a map or vector of values into property-list text in two steps: PlistBuilder makes the
 * element tree, then printPlist wraps it in the declaration, the document type and the plist
 * element and prints the document. The container methods pass their children to elementForValue,
 * which calls them back for nested containers. The tinyxml2 document owns the nodes, so it must
 * outlive both building and printing. One flag in the builder collects losses from every depth.
 */
#include "engine/platform/plist_writer.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/platform/xml_text.h"

#include <tinyxml2.h>

namespace engine {

namespace {

// Both texts come without their delimiters, because tinyxml2 prints the marks around a declaration
// and an unknown node itself.
constexpr const char* kDeclaration = "xml version=\"1.0\" encoding=\"UTF-8\"";
constexpr const char* kDocumentType = "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

// The new element belongs to the document but is not part of the tree until the caller inserts it.
tinyxml2::XMLElement* textElement(tinyxml2::XMLDocument& doc, const char* name, const std::string& text) {
    tinyxml2::XMLElement* element = doc.NewElement(name);
    element->SetText(text.c_str());
    return element;
}

// A real as the shortest text that reads back exactly: fixed decimals would
// turn 1.5e-300 into 0.
std::string realText(const Value& value) {
    // Floats keep their own branch: 0.1f widened to double would need 0.10000000149011612 to read
    // back, while as a float 0.1 is enough.
    return value.getType() == Value::Type::FLOAT ? roundTripText(value.asFloat()) : roundTripText(value.asDouble());
}

// The element tree of one document; remembers whether a text XML cannot hold
// had to be left out or blanked.
class PlistBuilder {
public:
    explicit PlistBuilder(tinyxml2::XMLDocument& doc) : doc_(doc) {}

    bool complete() const { return complete_; }

    tinyxml2::XMLElement* elementForMap(const ValueMap& map) {
        tinyxml2::XMLElement* dict = doc_.NewElement("dict");
        for (const auto& [key, value] : map) {
            if (!isXmlText(key)) {
                log("Property list: entry with key \"%s\" left out: the key holds characters XML cannot hold",
                    visibleText(key).c_str());
                complete_ = false;
                continue;
            }
            if (isUnwritableString(value)) {
                log("Property list: entry \"%s\" left out: its string \"%s\" holds characters XML cannot hold",
                    visibleText(key).c_str(), visibleText(value.asString()).c_str());
                complete_ = false;
                continue;
            }
            // The value's element is made before the key is written, so a kind without one leaves
            // no stray key behind. Key and value are siblings in the dict, paired only by the
            // order of these two inserts.
            if (tinyxml2::XMLElement* element = elementForValue(value)) {
                dict->InsertEndChild(textElement(doc_, "key", key));
                dict->InsertEndChild(element);
            }
        }
        return dict;
    }

    // An item whose string XML cannot hold is written as an empty string, so
    // that every later item keeps its index.
    tinyxml2::XMLElement* elementForVector(const ValueVector& vector) {
        tinyxml2::XMLElement* array = doc_.NewElement("array");
        for (const Value& item : vector) {
            if (isUnwritableString(item)) {
                log("Property list: string \"%s\" written empty: it holds characters XML cannot hold",
                    visibleText(item.asString()).c_str());
                complete_ = false;
                array->InsertEndChild(textElement(doc_, "string", ""));
            } else if (tinyxml2::XMLElement* element = elementForValue(item)) {
                // Kinds without an element are skipped here and later items move up: null, 5, 7 is
                // written as 5, 7.
                array->InsertEndChild(element);
            }
        }
        return array;
    }

private:
    static bool isUnwritableString(const Value& value) {
        return value.getType() == Value::Type::STRING && !isXmlText(value.asString());
    }

    // Null for the kinds that have no element.
    tinyxml2::XMLElement* elementForValue(const Value& value) {
        switch (value.getType()) {
        case Value::Type::MAP:
            return elementForMap(value.asValueMap());
        case Value::Type::VECTOR:
            return elementForVector(value.asValueVector());
        case Value::Type::STRING:
            return textElement(doc_, "string", value.asString());
        case Value::Type::INTEGER:
            return textElement(doc_, "integer", value.asString());
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            return textElement(doc_, "real", realText(value));
        case Value::Type::BOOLEAN:
            // A boolean is an empty element named after its value, so this relies on asString
            // giving the element name itself.
            return doc_.NewElement(value.asString().c_str());
        default:
            return nullptr;
        }
    }

    tinyxml2::XMLDocument& doc_;
    // Goes from true to false and never back; a value dropped because its kind has no element
    // leaves it true.
    bool complete_ = true;
};

std::string printPlist(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* root) {
    // Insertion order is output order, and XML requires the declaration to come before everything
    // else.
    doc.InsertEndChild(doc.NewDeclaration(kDeclaration));
    doc.InsertEndChild(doc.NewUnknown(kDocumentType));
    tinyxml2::XMLElement* plist = doc.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    doc.InsertEndChild(plist);
    plist->InsertEndChild(root);
    return printXmlDocument(doc);
}

} // namespace

std::string plistTextOfMap(const ValueMap& map, bool* complete) {
    tinyxml2::XMLDocument doc;
    PlistBuilder builder(doc);
    // Build first, then read the flag: losses are recorded during the walk.
    tinyxml2::XMLElement* root = builder.elementForMap(map);
    if (complete != nullptr) {
        *complete = builder.complete();
    }
    return printPlist(doc, root);
}

std::string plistTextOfVector(const ValueVector& vector, bool* complete) {
    tinyxml2::XMLDocument doc;
    PlistBuilder builder(doc);
    tinyxml2::XMLElement* root = builder.elementForVector(vector);
    if (complete != nullptr) {
        *complete = builder.complete();
    }
    return printPlist(doc, root);
}

} // namespace engine
