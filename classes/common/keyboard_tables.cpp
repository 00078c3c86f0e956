/*
 * Translates between key names and engine key codes through two hash maps that mirror each other.
 * Both are filled once, on the first lookup in either direction, from a list of named keys plus
 * the runs of letters and digits, and are only read afterwards.
 */
#include "classes/common/keyboard_tables.h"

#include <array>
#include <unordered_map>

namespace {

struct KeyName {
    std::string_view name;
    std::int32_t code;
};

// Letters run from "a" 124 to "z" 149 and digits from "1" 77 to "9" 85; they
// are added in a loop below rather than spelled out here.
constexpr KeyName kNamedKeys[] = {
    {"pause", 1},     {"scroll", 2},  {"printscreen", 3}, {"escape", 6},    {"backspace", 7}, {"tab", 8},
    {"capslock", 11}, {"shift", 12},  {"ctrl", 14},       {"alt", 16},      {"insert", 20},   {"home", 21},
    {"pageup", 22},   {"delete", 23}, {"end", 24},        {"pagedown", 25}, {"left", 26},     {"right", 27},
    {"up", 28},       {"down", 29},   {"f1", 47},         {"f2", 48},       {"f3", 49},       {"f4", 50},
    {"f5", 51},       {"f6", 52},     {"f7", 53},         {"f8", 54},       {"f9", 55},       {"f10", 56},
    {"f11", 57},      {"f12", 58},    {"space", 59},      {"'", 67},        {",", 72},        {"-", 73},
    {".", 74},        {"/", 75},      {"0", 76},          {";", 87},        {"=", 89},        {"[", 119},
    {"]", 121},       {"`", 123},     {"enter", 164},
};

// Codes in a run follow the position in the string: "c" at index 2 gives 124 + 2 = 126, and "9" at
// index 8 gives 77 + 8 = 85.
constexpr std::int32_t kFirstLetterCode = 124;
constexpr std::int32_t kFirstDigitCode = 77; // "1"; "0" stands apart, before it
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "123456789";

struct KeyTable {
    // Names point into string literals, which live as long as the program.
    std::unordered_map<std::string_view, std::int32_t> codeByName;
    std::unordered_map<std::int32_t, std::string_view> nameByCode;

    // emplace keeps the first entry of a repeated name or code. No name or code repeats today; a
    // new entry that reused one would leave the two maps disagreeing.
    void add(std::string_view name, std::int32_t code) {
        codeByName.emplace(name, code);
        nameByCode.emplace(code, name);
    }

    KeyTable() {
        for (const KeyName& key : kNamedKeys)
            add(key.name, key.code);
        // substr of a string_view makes a view into the same literal, so these one-letter names
        // stay valid without a copy.
        for (std::size_t i = 0; i < kLetters.size(); ++i)
            add(kLetters.substr(i, 1), kFirstLetterCode + static_cast<std::int32_t>(i));
        for (std::size_t i = 0; i < kDigits.size(); ++i)
            add(kDigits.substr(i, 1), kFirstDigitCode + static_cast<std::int32_t>(i));
    }
};

// A function-local static is built once even when several threads make the first call.
const KeyTable& keyTable() {
    static const KeyTable table;
    return table;
}

} // namespace

std::int32_t KeyCodeFromName(std::string_view name) {
    const auto& codes = keyTable().codeByName;
    auto found = codes.find(name);
    // 0 can mean "unknown" because the lowest code in the table is 1; no key may be given code 0.
    return found == codes.end() ? 0 : found->second;
}

std::string KeyNameFromCode(std::int32_t code) {
    const auto& names = keyTable().nameByCode;
    auto found = names.find(code);
    return found == names.end() ? std::string() : std::string(found->second);
}
