#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tinyxml2 {
class XMLNode;
} // namespace tinyxml2

// Every text the game shows, by key: filled from the localisation files and
// the dialogs' own blocks, and by the client for texts it makes at start
// (the names of the bound keys).
class LocalizationTable {
public:
    // Platform bits of a mobile platform (WinRT mobile, Android, iOS).
    static constexpr std::uint32_t kMobilePlatforms = 0x1C0;
    static constexpr const char* kMobileSuffix = "_mobile";

    // The text of `key`, or the key itself when the table has none, so that a
    // missing translation still shows something a tester can search for. On
    // a mobile platform a text of key + "_mobile" stands in for the key's.
    std::string Find(const std::string& key) const;
    // Adds the "Localization" block that is a direct child of `node` (a
    // document or an element): its texts replace those of the same keys,
    // other texts stay. A "Text" lacking "Key" or "Value" is skipped.
    void Load(const tinyxml2::XMLNode& node);
    // Inserts the text of `key` or replaces the one it has.
    void Set(std::string_view key, std::string_view text);
    bool Contains(const std::string& key) const { return texts.count(key) != 0; }
    void Clear() { texts.clear(); }
    // The running platform's bits (Tarnhold::Platform's flags).
    void SetPlatformFlags(std::uint32_t flags) { platformFlags = flags; }

private:
    std::unordered_map<std::string, std::string> texts;
    std::uint32_t platformFlags = 0;
};
