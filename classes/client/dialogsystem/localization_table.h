#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// Every text the game shows, by key: filled from the localisation files and
// the dialogs' own blocks, and by the client for texts it makes at start
// (the names of the bound keys).
class LocalizationTable {
public:
    // The text of `key`, or the key itself when the table has none, so that a
    // missing translation still shows something a tester can search for.
    std::string Find(const std::string& key) const;
    // Inserts the text of `key` or replaces the one it has.
    void Set(std::string_view key, std::string_view text);
    bool Contains(const std::string& key) const { return texts.count(key) != 0; }
    void Clear() { texts.clear(); }

private:
    std::unordered_map<std::string, std::string> texts;
};
