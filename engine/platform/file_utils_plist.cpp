#include "engine/platform/dict_maker.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/plist_writer.h"
#include "engine/platform/sax_parser.h"

#include <string>

// The property-list operations of the file utilities: reading through the
// engine's SAX parser into values, writing through the XML library.

namespace engine {

namespace {

// Parses the bytes in place; a fault keeps what was read before it.
void parseInto(DictMaker& maker, char* text, int length) {
    SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(text, length);
}

} // namespace

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) {
    Data data = getDataFromFile(fullPathForFilename(filename));
    DictMaker maker(DictMaker::ResultKind::Map);
    if (!data.isNull()) {
        parseInto(maker, reinterpret_cast<char*>(data.getBytes()), data.getSize());
    }
    return maker.takeMap();
}

// The parser writes into its text, so it gets a private copy.
ValueMap FileUtils::getValueMapFromData(const char* filedata, int filesize) {
    DictMaker maker(DictMaker::ResultKind::Map);
    if (filedata != nullptr && filesize > 0) {
        std::string text(filedata, static_cast<std::size_t>(filesize));
        parseInto(maker, text.data(), filesize);
    }
    return maker.takeMap();
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) {
    Data data = getDataFromFile(fullPathForFilename(filename));
    DictMaker maker(DictMaker::ResultKind::Vector);
    if (!data.isNull()) {
        parseInto(maker, reinterpret_cast<char*>(data.getBytes()), data.getSize());
    }
    return maker.takeVector();
}

bool FileUtils::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

// A text XML cannot hold is not written; the file keeps everything else, and
// the answer is false so that the caller knows not all was saved.
bool FileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) {
    bool complete = true;
    const bool written = writeStringToFile(plistTextOfMap(dict, &complete), fullPath);
    return written && complete;
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) {
    bool complete = true;
    const bool written = writeStringToFile(plistTextOfVector(vecData, &complete), fullPath);
    return written && complete;
}

} // namespace engine
