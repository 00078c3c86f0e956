/*
 * Checks the mapping between key names and engine key codes in both directions. A single list of
 * name and key pairs, built once, drives three of the tests: one looks up each pair both ways, one
 * walks a range of codes and expects no name outside the list, and one looks for each key in the
 * engine's desktop key table. The remaining test uses literal codes and near-miss names, so it
 * also catches a change in the numbers themselves. A key added to the mapping has to be added to
 * this list too, or the range walk and the size check no longer agree with it.
 */
#include "classes/common/keyboard_tables.h"

#include "engine/core/event_keyboard.h"
#include "engine/platform/desktop_key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Key = engine::EventKeyboard::KeyCode;

struct NamedKey {
    const char* name;
    Key key;
};

// Every name the settings and layouts may use, against the engine's own
// enumeration rather than raw numbers.
const std::vector<NamedKey>& allNamedKeys() {
    // The lambda runs on the first call only, and the static vector then lives until the program
    // ends, so the returned reference can be kept by any test.
    static const std::vector<NamedKey> keys = [] {
        std::vector<NamedKey> table = {
            {"pause", Key::KEY_PAUSE},
            {"scroll", Key::KEY_SCROLL_LOCK},
            {"printscreen", Key::KEY_PRINT},
            {"escape", Key::KEY_ESCAPE},
            {"backspace", Key::KEY_BACKSPACE},
            {"tab", Key::KEY_TAB},
            {"capslock", Key::KEY_CAPS_LOCK},
            {"shift", Key::KEY_LEFT_SHIFT},
            {"ctrl", Key::KEY_LEFT_CTRL},
            {"alt", Key::KEY_LEFT_ALT},
            {"insert", Key::KEY_INSERT},
            {"home", Key::KEY_HOME},
            {"pageup", Key::KEY_PG_UP},
            {"delete", Key::KEY_DELETE},
            {"end", Key::KEY_END},
            {"pagedown", Key::KEY_PG_DOWN},
            {"left", Key::KEY_LEFT_ARROW},
            {"right", Key::KEY_RIGHT_ARROW},
            {"up", Key::KEY_UP_ARROW},
            {"down", Key::KEY_DOWN_ARROW},
            {"f1", Key::KEY_F1},
            {"f2", Key::KEY_F2},
            {"f3", Key::KEY_F3},
            {"f4", Key::KEY_F4},
            {"f5", Key::KEY_F5},
            {"f6", Key::KEY_F6},
            {"f7", Key::KEY_F7},
            {"f8", Key::KEY_F8},
            {"f9", Key::KEY_F9},
            {"f10", Key::KEY_F10},
            {"f11", Key::KEY_F11},
            {"f12", Key::KEY_F12},
            {"space", Key::KEY_SPACE},
            {"'", Key::KEY_APOSTROPHE},
            {",", Key::KEY_COMMA},
            {"-", Key::KEY_MINUS},
            {".", Key::KEY_PERIOD},
            {"/", Key::KEY_SLASH},
            {"0", Key::KEY_0},
            {"1", Key::KEY_1},
            {"2", Key::KEY_2},
            {"3", Key::KEY_3},
            {"4", Key::KEY_4},
            {"5", Key::KEY_5},
            {"6", Key::KEY_6},
            {"7", Key::KEY_7},
            {"8", Key::KEY_8},
            {"9", Key::KEY_9},
            {";", Key::KEY_SEMICOLON},
            {"=", Key::KEY_EQUAL},
            {"[", Key::KEY_LEFT_BRACKET},
            {"]", Key::KEY_RIGHT_BRACKET},
            {"`", Key::KEY_GRAVE},
            {"enter", Key::KEY_ENTER},
        };
        static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        const Key letterKeys[] = {Key::KEY_A, Key::KEY_B, Key::KEY_C, Key::KEY_D, Key::KEY_E, Key::KEY_F, Key::KEY_G,
                                  Key::KEY_H, Key::KEY_I, Key::KEY_J, Key::KEY_K, Key::KEY_L, Key::KEY_M, Key::KEY_N,
                                  Key::KEY_O, Key::KEY_P, Key::KEY_Q, Key::KEY_R, Key::KEY_S, Key::KEY_T, Key::KEY_U,
                                  Key::KEY_V, Key::KEY_W, Key::KEY_X, Key::KEY_Y, Key::KEY_Z};
        // Names and keys are paired purely by position, so both arrays must hold 26 entries in the
        // same order; one swapped pair would make the expected values wrong.
        for (int i = 0; i < 26; ++i)
            table.push_back({letters[i], letterKeys[i]});
        return table;
    }();
    return keys;
}

TEST(KeyboardTablesTest, EveryNameGivesItsEngineKeyAndBack) {
    // 54 entries written out in the table plus 26 letters give 80. The size is asserted first, so
    // a dropped row stops the test instead of silently shrinking what the loop covers.
    ASSERT_EQ(allNamedKeys().size(), 80u);
    for (const NamedKey& entry : allNamedKeys()) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(KeyCodeFromName(entry.name), static_cast<std::int32_t>(entry.key));
        // The way back works only while no two names share a key: a second name for the same code
        // could not be returned here.
        EXPECT_EQ(KeyNameFromCode(static_cast<std::int32_t>(entry.key)), entry.name);
    }
}

TEST(KeyboardTablesTest, NamesNothingElse) {
    std::set<std::int32_t> named;
    for (const NamedKey& entry : allNamedKeys())
        named.insert(static_cast<std::int32_t>(entry.key));
    // Starts at -1 so that a negative code is tried as well as 0 and codes up to 300; each of them
    // must give an empty name rather than fail.
    for (std::int32_t code = -1; code <= 300; ++code) {
        if (!named.count(code)) {
            EXPECT_EQ(KeyNameFromCode(code), "") << code;
        }
    }
}

TEST(KeyboardTablesTest, UnknownNamesGiveNoKey) {
    // Zero stands for no key. Matching is exact: "Escape", "A" and "shift " with its trailing
    // blank all miss. The literal codes pin the numbering, with "0" at 76 and "9" nine places
    // later at 85.
    const struct {
        const char* name;
        std::int32_t code;
    } cases[] = {
        {"escape", 6}, {"Escape", 0}, {"ESCAPE", 0}, {"enter", 164}, {"return", 0}, {"", 0},
        {"A", 0},      {"0", 76},     {"9", 85},     {"rshift", 0},  {"shift ", 0}, {"\\", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeFromName(c.name), c.code) << '"' << c.name << '"';
    // Only the left shift has a name. The right one gives an empty string instead of sharing
    // "shift", so a name read back from a code leads to the same code again.
    EXPECT_EQ(KeyNameFromCode(static_cast<std::int32_t>(Key::KEY_RIGHT_SHIFT)), "");
    EXPECT_EQ(KeyNameFromCode(static_cast<std::int32_t>(Key::KEY_LEFT_SHIFT)), "shift");
    // "enter" belongs to KEY_ENTER alone. KEY_RETURN and KEY_KP_ENTER are separate codes and stay
    // nameless.
    EXPECT_EQ(KeyNameFromCode(static_cast<std::int32_t>(Key::KEY_RETURN)), "");
    EXPECT_EQ(KeyNameFromCode(static_cast<std::int32_t>(Key::KEY_KP_ENTER)), "");
}

// A binding is only useful if a real key press can produce its code.
TEST(KeyboardTablesTest, TheDesktopWindowProducesEveryNamedKey) {
    auto rows = engine::desktopKeyTable();
    for (const NamedKey& entry : allNamedKeys()) {
        // One matching row is enough, since only the key code is compared; further rows with the
        // same code would not matter.
        bool produced = std::any_of(rows.begin(), rows.end(),
                                    [&](const engine::DesktopKeyRow& row) { return row.keyCode == entry.key; });
        EXPECT_TRUE(produced) << entry.name;
    }
}

} // namespace
