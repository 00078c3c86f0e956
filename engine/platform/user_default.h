#pragma once

#include "engine/core/data.h"

#include <cstdint>
#include <string>

namespace engine {

// The typed key-value settings store of the whole program. Keys are a group,
// a colon and a name ("Render:FrameBufferScale"), so each is a valid XML
// element name.
//
// This class is also the file-backed store, used only while no in-memory
// store (UserDefaultData) is installed: it reads, parses and rewrites
// "UserDefault.xml" in the writable folder on every call. Not thread-safe:
// one thread at a time.
class UserDefault {
public:
    static constexpr const char* kDefaultFileName = "UserDefault.xml";
    static constexpr const char* kRootName = "userDefaultRoot";

    // The current store. Without one, builds the file-backed store on
    // "UserDefault.xml", creating the file when missing; null when it cannot.
    static UserDefault* getInstance();
    // Destroys the current store; the next getInstance builds the file-backed
    // one.
    static void destroyInstance();

    // Name of the settings file inside the writable folder that the
    // in-memory store loads and saves; "UserDefault.xml" unless the launcher
    // names another before the store is first used.
    static void setUserDefaultFileName(const std::string& name);
    static const std::string& getUserDefaultFileName();

    virtual bool getBool(const char* key, bool defaultValue);
    virtual int32_t getInteger(const char* key, int32_t defaultValue);
    virtual float getFloat(const char* key, float defaultValue);
    virtual double getDouble(const char* key, double defaultValue);
    virtual std::string getString(const char* key, const std::string& defaultValue);
    virtual Data getData(const char* key, const Data& defaultValue);
    virtual void setBool(const char* key, bool value);
    virtual void setInteger(const char* key, int32_t value);
    virtual void setFloat(const char* key, float value);
    virtual void setDouble(const char* key, double value);
    virtual void setString(const char* key, const std::string& value);
    virtual void setData(const char* key, const Data& value);
    // Writes the settings out; the outcome is not reported.
    virtual void flush();
    virtual void deleteValue(const char* key);
    virtual ~UserDefault();

protected:
    UserDefault() = default;

    // Binary settings are kept as their base64 text; text that does not
    // decode gives empty data.
    static std::string encodeData(const Data& value);
    static Data decodeData(const std::string& text);

    // Replaces the current store without destroying the old one.
    static void setCurrent(UserDefault* store);
    static UserDefault* current();

private:
    // The element text of a key in the file, or null (and found false).
    std::string readText(const char* key, bool* found);
    void storeText(const char* key, const std::string& text);

    // The settings file of the file-backed store, in the writable folder.
    std::string folder;
};

} // namespace engine
