#include "engine/platform/data_store_xml.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr const char* kTypeAttribute = "type";
constexpr const char* kTemporarySuffix = ".tmp";

struct TypeName {
    Value::Type type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {Value::Type::INTEGER, "int"},  {Value::Type::FLOAT, "float"}, {Value::Type::DOUBLE, "double"},
    {Value::Type::BOOLEAN, "bool"}, {Value::Type::STRING, "str"},
};

const char* typeNameOf(Value::Type type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return nullptr;
}

// The stored text as the value its "type" attribute names; a string when
// the attribute is missing or unknown.
Value typedFromText(const char* text, const char* type) {
    Value value(text);
    if (type == nullptr) {
        return value;
    }
    if (std::strcmp(type, "int") == 0) {
        return Value(value.asInt());
    }
    if (std::strcmp(type, "float") == 0) {
        return Value(value.asFloat());
    }
    if (std::strcmp(type, "double") == 0) {
        return Value(value.asDouble());
    }
    if (std::strcmp(type, "bool") == 0) {
        return Value(value.asBool());
    }
    return value;
}

// The settings file to read: the named one, or the default file while the
// named one does not exist yet.
std::string settingsPathToLoad(FileUtils* files) {
    std::string folder = files->getWritablePath();
    const std::string& name = UserDefault::getUserDefaultFileName();
    std::string path = folder + name;
    if (name != UserDefault::kDefaultFileName && !files->fileExists(path)) {
        path = folder + UserDefault::kDefaultFileName;
    }
    return path;
}

void readElements(const tinyxml2::XMLElement* root, ValueMap& values) {
    for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        const tinyxml2::XMLNode* child = element->FirstChild();
        const char* text = child == nullptr ? nullptr : child->Value();
        if (text == nullptr || text[0] == '\0') {
            continue;
        }
        // The first of two elements with one key wins.
        values.try_emplace(element->Name(), typedFromText(text, element->Attribute(kTypeAttribute)));
    }
}

std::vector<const ValueMap::value_type*> sortedByKey(const ValueMap& values) {
    std::vector<const ValueMap::value_type*> entries;
    entries.reserve(values.size());
    for (const auto& entry : values) {
        entries.push_back(&entry);
    }
    // std::string compares as unsigned bytes: "Zoom" before "audio".
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

std::string printDocument(const tinyxml2::XMLDocument& document) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

bool isNameStart(unsigned char c) {
    return c >= 0x80 || std::isalpha(c) || c == ':' || c == '_';
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || std::isdigit(c) || c == '.' || c == '-';
}

} // namespace

DataStoreXml* DataStoreXml::getDefault() {
    static DataStoreXml store;
    return &store;
}

bool DataStoreXml::load(ValueMap& values) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    std::string path = settingsPathToLoad(files);
    if (!files->fileExists(path)) {
        return false;
    }
    std::string text = files->getStringFromFile(path);
    if (text.empty()) {
        return false;
    }
    // A document with an error delivers what the parser kept, if anything.
    tinyxml2::XMLDocument document;
    document.Parse(text.data(), text.size());
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return false;
    }
    values.clear();
    readElements(root, values);
    return true;
}

bool DataStoreXml::save(const ValueMap& values) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement(UserDefault::kRootName);
    document.InsertEndChild(root);
    for (const auto* entry : sortedByKey(values)) {
        const char* typeName = typeNameOf(entry->second.getType());
        if (typeName == nullptr) {
            continue;
        }
        // One key that is no element name would make the whole file
        // unreadable, and every setting would be lost on the next load.
        if (!isSettingsKey(entry->first.c_str())) {
            log("UserDefault: setting \"%s\" not saved: its key is no XML name", entry->first.c_str());
            continue;
        }
        tinyxml2::XMLElement* element = document.NewElement(entry->first.c_str());
        element->SetAttribute(kTypeAttribute, typeName);
        element->SetText(entry->second.asString().c_str());
        root->InsertEndChild(element);
    }
    return writeSettingsFile(document, files->getWritablePath(), UserDefault::getUserDefaultFileName());
}

bool writeSettingsFile(const tinyxml2::XMLDocument& document, const std::string& folder, const std::string& name) {
    FileUtils* files = FileUtils::getInstance();
    std::string temporaryName = name + kTemporarySuffix;
    if (files == nullptr || !files->writeStringToFile(printDocument(document), folder + temporaryName)) {
        return false;
    }
    return files->renameFile(folder, temporaryName, name);
}

bool isSettingsKey(const char* key) {
    if (key == nullptr || !isNameStart(static_cast<unsigned char>(key[0]))) {
        return false;
    }
    for (const char* c = key + 1; *c != '\0'; ++c) {
        if (!isNameChar(static_cast<unsigned char>(*c))) {
            return false;
        }
    }
    return true;
}

} // namespace engine
