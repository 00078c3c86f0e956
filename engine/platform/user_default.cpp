/*
 * Keeps settings as child elements of an XML file's root, one element per key with the value as
 * its text. Nothing is cached: a read parses the file, and a write parses it, changes one element
 * and writes the document back. The typed getters go through readText and the typed setters
 * through setString to storeText, so values are converted to and from text at this edge. One
 * current store is shared through a static pointer, which getInstance fills on first use.
 */
#include "engine/platform/user_default.h"

#include "engine/core/base64.h"
#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/platform/data_store_xml.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/xml_text.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Returns a reference to the pointer, so callers can replace the current store by assigning to the
// call.
UserDefault*& currentUserDefault() {
    static UserDefault* store = nullptr;
    return store;
}

std::string& userDefaultFileName() {
    static std::string name = UserDefault::kDefaultFileName;
    return name;
}

// A new settings file: the declaration and an empty root.
bool createSettingsFile(const std::string& folder) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    document.InsertEndChild(document.NewElement(UserDefault::kRootName));
    return writeSettingsFile(document, folder, UserDefault::kDefaultFileName);
}

// The settings file parsed, with a root element even when the file has none.
// An unreadable file is moved aside, so that the next write cannot replace it.
tinyxml2::XMLElement* loadDocument(const std::string& path, tinyxml2::XMLDocument* document) {
    readSettingsFile(path, document);
    tinyxml2::XMLElement* root = document->FirstChildElement();
    if (root == nullptr) {
        // A declaration has to come first in XML, so it is added only when the document holds
        // nothing at all, not behind a comment, for example.
        if (document->NoChildren()) {
            document->InsertEndChild(document->NewDeclaration());
        }
        root = document->NewElement(UserDefault::kRootName);
        document->InsertEndChild(root);
    }
    return root;
}

tinyxml2::XMLElement* findElement(tinyxml2::XMLElement* root, const char* key) {
    for (tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        // Only direct children of the root are searched, and with duplicate names the first one
        // wins.
        if (std::strcmp(element->Name(), key) == 0) {
            return element;
        }
    }
    return nullptr;
}

} // namespace

// --- The current store ---------------------------------------------------------

UserDefault* UserDefault::getInstance() {
    if (currentUserDefault() != nullptr) {
        return currentUserDefault();
    }
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return nullptr;
    }
    std::string folder = files->getWritablePath();
    // On failure no store is remembered, so a later call tries again from the start.
    if (folder.empty()) {
        log("UserDefault: no settings store: there is no writable folder");
        return nullptr;
    }
    removeStaleTemporaryFile(folder, kDefaultFileName);
    // The file name is appended as it is, so the folder has to end with a separator. An existing
    // file is kept; a new one is made only when there is none.
    if (!files->fileExists(folder + kDefaultFileName) && !createSettingsFile(folder)) {
        return nullptr;
    }
    auto* store = new UserDefault();
    store->folder = folder;
    currentUserDefault() = store;
    return store;
}

void UserDefault::destroyInstance() {
    UserDefault* store = currentUserDefault();
    // The pointer is cleared before the delete, so a lookup made during destruction does not find
    // the dying store.
    currentUserDefault() = nullptr;
    delete store;
}

void UserDefault::setCurrent(UserDefault* store) {
    // The store that was current is not deleted and stays with whoever holds it. The new one must
    // come from `new`, as destroyInstance deletes whatever is current.
    currentUserDefault() = store;
}

UserDefault* UserDefault::current() {
    return currentUserDefault();
}

void UserDefault::setUserDefaultFileName(const std::string& name) {
    userDefaultFileName() = name;
}

const std::string& UserDefault::getUserDefaultFileName() {
    return userDefaultFileName();
}

UserDefault::~UserDefault() = default;

Data UserDefault::decodeData(const std::string& text) {
    uint8_t* bytes = nullptr;
    int32_t length = base64Decode(text.c_str(), static_cast<int32_t>(text.size()), &bytes);
    Data data;
    // The buffer is freed here only when it is not handed to `data`. Text that decodes to nothing
    // gives an empty Data.
    if (bytes != nullptr && length > 0) {
        data.fastSet(bytes, length);
    } else {
        std::free(bytes);
    }
    return data;
}

std::string UserDefault::encodeData(const Data& value) {
    char* text = nullptr;
    int32_t length = base64Encode(value.getBytes(), value.getSize(), &text);
    // The length is used only when there is a text; the string takes a copy, so the encoder's
    // buffer can be freed next.
    std::string encoded = text == nullptr ? std::string() : std::string(text, static_cast<size_t>(length));
    std::free(text);
    return encoded;
}

// --- The file-backed store -------------------------------------------------------

std::string UserDefault::readText(const char* key, bool* found) {
    *found = false;
    // A null key counts as not found, so the getters answer with their default.
    if (key == nullptr) {
        return {};
    }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = findElement(loadDocument(folder + kDefaultFileName, &document), key);
    if (element == nullptr) {
        return {};
    }
    // An element without text holds the empty string.
    *found = true;
    const char* text = element->GetText();
    // The text lives in the local document, so it is copied out before that is destroyed.
    return text == nullptr ? std::string() : std::string(text);
}

void UserDefault::storeText(const char* key, const std::string& text) {
    // A key that is no element name, or a value XML cannot hold, would leave
    // a file no store can read.
    if (!isSettingsKey(key)) {
        log("UserDefault: setting \"%s\" not saved: its key is no XML name",
            key == nullptr ? "" : visibleText(key).c_str());
        return;
    }
    if (!isXmlText(text)) {
        log("UserDefault: setting \"%s\" not saved: its value holds characters XML cannot hold", key);
        return;
    }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = loadDocument(folder + kDefaultFileName, &document);
    tinyxml2::XMLElement* element = findElement(root, key);
    if (element == nullptr) {
        element = document.NewElement(key);
        root->InsertEndChild(element);
    }
    // The old content goes first, so the new text replaces it instead of standing beside it. An
    // empty value leaves the element without children, which readText reports as found and empty.
    element->DeleteChildren();
    if (!text.empty()) {
        element->InsertEndChild(document.NewText(text.c_str()));
    }
    // The whole document is written back, which carries the other settings along unchanged.
    writeSettingsFile(document, folder, kDefaultFileName);
}

bool UserDefault::getBool(const char* key, bool defaultValue) {
    bool found = false;
    std::string text = readText(key, &found);
    // Only the exact text "true" counts as true. Any other stored text, such as "1", gives false
    // and not the default.
    return found ? text == "true" : defaultValue;
}

int32_t UserDefault::getInteger(const char* key, int32_t defaultValue) {
    bool found = false;
    std::string text = readText(key, &found);
    // The default stands in for a missing key only: atoi turns a stored "abc" into 0 and "12px"
    // into 12.
    return found ? static_cast<int32_t>(std::atoi(text.c_str())) : defaultValue;
}

float UserDefault::getFloat(const char* key, float defaultValue) {
    // Going through double loses nothing, as each float value has an exact double.
    return static_cast<float>(getDouble(key, static_cast<double>(defaultValue)));
}

double UserDefault::getDouble(const char* key, double defaultValue) {
    bool found = false;
    std::string text = readText(key, &found);
    return found ? atofFull(text.c_str()) : defaultValue;
}

std::string UserDefault::getString(const char* key, const std::string& defaultValue) {
    bool found = false;
    std::string text = readText(key, &found);
    return found ? text : defaultValue;
}

Data UserDefault::getData(const char* key, const Data& defaultValue) {
    bool found = false;
    std::string text = readText(key, &found);
    // Stored text that cannot be decoded gives an empty Data, not the default.
    return found ? decodeData(text) : defaultValue;
}

void UserDefault::setBool(const char* key, bool value) {
    setString(key, value ? "true" : "false");
}

void UserDefault::setInteger(const char* key, int32_t value) {
    setString(key, formatString("%d", value));
}

void UserDefault::setFloat(const char* key, float value) {
    setDouble(key, static_cast<double>(value));
}

void UserDefault::setDouble(const char* key, double value) {
    // The shortest exact form: fixed decimals would lose small values and digits.
    setString(key, roundTripText(value));
}

void UserDefault::setString(const char* key, const std::string& value) {
    storeText(key, value);
}

void UserDefault::setData(const char* key, const Data& value) {
    setString(key, encodeData(value));
}

// Nothing is ever pending, since storeText and deleteValue write the file before they return.
void UserDefault::flush() {}

void UserDefault::deleteValue(const char* key) {
    // findElement compares names with strcmp, which must not be given a null key.
    if (key == nullptr) {
        return;
    }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = loadDocument(folder + kDefaultFileName, &document);
    tinyxml2::XMLElement* element = findElement(root, key);
    // The file is rewritten only when the key was there. Of duplicate elements only the first is
    // removed, so a later read would find the next one.
    if (element != nullptr) {
        root->DeleteChild(element);
        writeSettingsFile(document, folder, kDefaultFileName);
    }
    flush();
}

} // namespace engine
