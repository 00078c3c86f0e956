#pragma once

#include "engine/core/value.h"

#include <string>

namespace tinyxml2 {
class XMLDocument;
}

namespace engine {

// Where the in-memory settings store keeps its values between runs.
class DataStoreDelegate {
public:
    // Fills the map with the stored settings; false when there are none.
    virtual bool load(ValueMap& values) = 0;
    // Writes every setting; false when they could not be written.
    virtual bool save(const ValueMap& values) = 0;

protected:
    ~DataStoreDelegate() = default;
};

// The settings as an XML file in the writable folder:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <userDefaultRoot>
//       <FullScreen type="bool">false</FullScreen>
//       <Render:FrameBufferScale type="int">1</Render:FrameBufferScale>
//   </userDefaultRoot>
//
// "type" is "int", "float", "double" (both in the shortest form that reads
// back exactly), "bool" or "str"; without it a value is a string, and an
// element without text holds the empty string. Elements are written sorted by
// the bytes of their keys; a setting whose key is no XML name or whose value
// XML cannot hold is left out with a log line. A named settings file that does
// not exist yet starts from "UserDefault.xml". Saving goes through
// "<name>.tmp", renamed over the file only once it is complete, so a failed
// write keeps the old settings; a ".tmp" left over is removed at the next load.
// A file that does not parse is moved aside to "<name>.bad" (replacing an
// older one) and the store starts empty, so the next save cannot destroy it.
class DataStoreXml : public DataStoreDelegate {
public:
    // The delegate the in-memory store uses unless told otherwise.
    static DataStoreXml* getDefault();

    bool load(ValueMap& values) override;
    bool save(const ValueMap& values) override;
};

// Writes a settings document, indented, into the folder under the name,
// through a temporary file beside it. Refused (with a log line) when the
// folder is empty, that is when there is no writable folder.
bool writeSettingsFile(const tinyxml2::XMLDocument& document, const std::string& folder, const std::string& name);

// Parses the settings file at the path into the document; false when it is
// missing, empty or unreadable. An unreadable one is moved aside to
// "<path>.bad", with a log line, and the document left empty.
bool readSettingsFile(const std::string& path, tinyxml2::XMLDocument* document);

// Removes "<name>.tmp" from the folder, the leftover of an unfinished save.
void removeStaleTemporaryFile(const std::string& folder, const std::string& name);

// True when the key can stand as an element name of the settings file.
bool isSettingsKey(const char* key);

} // namespace engine
