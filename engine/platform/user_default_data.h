#pragma once

#include "engine/core/value.h"
#include "engine/platform/user_default.h"

namespace engine {

class DataStoreDelegate;

// The in-memory settings store, installed once at process start. It loads
// every setting through its delegate on first use and writes them back on
// flush (and when it is destroyed, so nothing set since the last flush is
// lost). A read costs one hash lookup and no file access.
//
// Getters store their default for an absent key, and a key read as another
// type is converted and keeps the new type.
class UserDefaultData : public UserDefault {
public:
    // Makes a new in-memory store current (destroying the previous store),
    // unless the installed one already is. The XML file delegate is used
    // when no other was set.
    static void install();
    static void setDataStoreDelegate(DataStoreDelegate* delegate);

    bool getBool(const char* key, bool defaultValue) override;
    int32_t getInteger(const char* key, int32_t defaultValue) override;
    float getFloat(const char* key, float defaultValue) override;
    double getDouble(const char* key, double defaultValue) override;
    std::string getString(const char* key, const std::string& defaultValue) override;
    Data getData(const char* key, const Data& defaultValue) override;
    void setBool(const char* key, bool value) override;
    void setInteger(const char* key, int32_t value) override;
    void setFloat(const char* key, float value) override;
    void setDouble(const char* key, double value) override;
    void setString(const char* key, const std::string& value) override;
    void setData(const char* key, const Data& value) override;
    void flush() override;
    void deleteValue(const char* key) override;
    ~UserDefaultData() override;

private:
    UserDefaultData() = default;

    // Loads once; a missing or unreadable file is not tried again.
    void ensureLoaded();
    void save();
    // The stored value of the key in the getter's type, the default when
    // absent.
    const Value& typedValue(const char* key, Value::Type type, Value defaultValue);
    void store(const char* key, Value value);

    ValueMap values;
    bool loaded = false;
};

} // namespace engine
