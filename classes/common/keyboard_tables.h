#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The short lower-case key names that settings, dialog layouts and chat
// commands use, and the engine key codes they stand for. The table is fixed:
// stored settings and layouts depend on every name and code in it.

// The engine key code named by `name`, compared byte for byte (so "Escape"
// is no name); 0 for an unknown or empty name.
std::int32_t KeyCodeFromName(std::string_view name);

// The name of `code`, or an empty text for a code the table does not name
// (the right-hand modifier keys, the key pad and the like).
std::string KeyNameFromCode(std::int32_t code);
