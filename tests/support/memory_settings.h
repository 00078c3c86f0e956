/*
 * Keeps settings as text in a map and installs itself as the current settings store from
 * construction to destruction. Setters turn a value into a string under its key, and getters look
 * the key up and parse that string, or hand back the caller's default when the key is absent.
 * Because the types share one map, a key must be read with the type it was written with.
 */
#pragma once

#include "engine/platform/user_default.h"

#include <map>
#include <string>

namespace testing_support {

// A settings store in memory, current while the object lives: tests set the
// settings the code under test reads, and nothing touches the user's file.
class MemorySettings : public engine::UserDefault {
public:
    // Remembers the store it replaces, so nested objects must go away in reverse order for the
    // right one to return.
    MemorySettings() : previous_(current()) { setCurrent(this); }
    ~MemorySettings() override { setCurrent(previous_); }
    MemorySettings(const MemorySettings&) = delete;
    MemorySettings& operator=(const MemorySettings&) = delete;

    // Just the exact text "true" counts as true; a stored "1" reads as false.
    bool getBool(const char* key, bool defaultValue) override {
        auto found = values_.find(key);
        return found == values_.end() ? defaultValue : found->second == "true";
    }
    int32_t getInteger(const char* key, int32_t defaultValue) override {
        auto found = values_.find(key);
        // std::stoi throws on text that does not start with a number, such as the "true" left by
        // setBool.
        return found == values_.end() ? defaultValue : std::stoi(found->second);
    }
    float getFloat(const char* key, float defaultValue) override {
        auto found = values_.find(key);
        return found == values_.end() ? defaultValue : std::stof(found->second);
    }
    double getDouble(const char* key, double defaultValue) override {
        auto found = values_.find(key);
        return found == values_.end() ? defaultValue : std::stod(found->second);
    }
    std::string getString(const char* key, const std::string& defaultValue) override {
        auto found = values_.find(key);
        return found == values_.end() ? defaultValue : found->second;
    }
    void setBool(const char* key, bool value) override { values_[key] = value ? "true" : "false"; }
    void setInteger(const char* key, int32_t value) override { values_[key] = std::to_string(value); }
    // std::to_string keeps six decimals, so 0.1234567f is read back as 0.123457.
    void setFloat(const char* key, float value) override { values_[key] = std::to_string(value); }
    void setDouble(const char* key, double value) override { values_[key] = std::to_string(value); }
    void setString(const char* key, const std::string& value) override { values_[key] = value; }
    void flush() override { ++flushCount; }
    void deleteValue(const char* key) override { values_.erase(key); }

    int flushCount = 0;

private:
    engine::UserDefault* previous_;
    std::map<std::string, std::string> values_;
};

} // namespace testing_support
