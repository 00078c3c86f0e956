#include "engine/platform/data_store_xml.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"
#include "engine/platform/xml_text.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr const char* kTypeAttribute = "type";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kUnreadableSuffix = ".bad";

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

// Every digit counts: a float is written in its shortest exact form.
float floatOfText(const char* text) {
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, value).ec == std::errc()) {
        return value;
    }
    return static_cast<float>(atofFull(text));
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
        return Value(floatOfText(text));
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
        // An element without text holds the empty string.
        const char* text = element->GetText();
        if (text == nullptr) {
            text = "";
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

// Numbers in the shortest text that reads back exactly, so a stored value
// reads back as it was stored.
std::string storedText(const Value& value) {
    switch (value.getType()) {
    case Value::Type::FLOAT:
        return roundTripText(value.asFloat());
    case Value::Type::DOUBLE:
        return roundTripText(value.asDouble());
    default:
        return value.asString();
    }
}

} // namespace

DataStoreXml* DataStoreXml::getDefault() {
    static DataStoreXml store;
    return &store;
}

bool DataStoreXml::load(ValueMap& values) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr || files->getWritablePath().empty()) {
        return false;
    }
    std::string path = settingsPathToLoad(files);
    removeStaleTemporaryFile(files->getWritablePath(), UserDefault::getUserDefaultFileName());
    tinyxml2::XMLDocument document;
    if (!readSettingsFile(path, &document)) {
        return false;
    }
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
            log("UserDefault: setting \"%s\" not saved: its key is no XML name", visibleText(entry->first).c_str());
            continue;
        }
        std::string text = storedText(entry->second);
        if (!isXmlText(text)) {
            log("UserDefault: setting \"%s\" not saved: its value holds characters XML cannot hold",
                entry->first.c_str());
            continue;
        }
        tinyxml2::XMLElement* element = document.NewElement(entry->first.c_str());
        element->SetAttribute(kTypeAttribute, typeName);
        element->SetText(text.c_str());
        root->InsertEndChild(element);
    }
    return writeSettingsFile(document, files->getWritablePath(), UserDefault::getUserDefaultFileName());
}

bool writeSettingsFile(const tinyxml2::XMLDocument& document, const std::string& folder, const std::string& name) {
    // Without a writable folder the name alone would land in whatever folder
    // the process runs in.
    if (folder.empty()) {
        log("UserDefault: settings not saved: there is no writable folder");
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    std::string temporaryName = name + kTemporarySuffix;
    if (files == nullptr || !files->writeStringToFile(printXmlDocument(document), folder + temporaryName)) {
        return false;
    }
    return files->renameFile(folder, temporaryName, name);
}

bool readSettingsFile(const std::string& path, tinyxml2::XMLDocument* document) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr || !files->fileExists(path)) {
        return false;
    }
    std::string text = files->getStringFromFile(path);
    if (text.empty()) {
        return false;
    }
    if (document->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS &&
        document->FirstChildElement() != nullptr) {
        return true;
    }
    // tinyxml2 keeps nothing of a document with an error, and the next save
    // would replace the file: keep it aside for the user or a later fix.
    std::string errorText = document->Error() ? document->ErrorStr() : "no root element";
    document->Clear();
    std::string asidePath = path + kUnreadableSuffix;
    std::string fate = files->renameFile(path, asidePath) ? "kept as " + asidePath : "could not be moved aside";
    log("UserDefault: settings file %s is unreadable (%s); %s, starting with no settings", path.c_str(),
        errorText.c_str(), fate.c_str());
    return false;
}

void removeStaleTemporaryFile(const std::string& folder, const std::string& name) {
    FileUtils* files = FileUtils::getInstance();
    std::string temporaryPath = folder + name + kTemporarySuffix;
    // Left by a save that was killed or ran out of disk; the file it was
    // meant to replace is still whole.
    if (files != nullptr && !folder.empty() && files->fileExists(temporaryPath)) {
        files->removeFile(temporaryPath);
        log("UserDefault: removed the unfinished settings file %s", temporaryPath.c_str());
    }
}

bool isSettingsKey(const char* key) {
    return key != nullptr && isXmlName(key);
}

} // namespace engine
