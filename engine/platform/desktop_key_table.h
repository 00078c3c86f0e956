#pragma once

#include "engine/core/event_keyboard.h"

#include <span>

namespace engine {

// One row of the desktop key table: a GLFW key number and the engine key code
// it becomes.
struct DesktopKeyRow {
    int glfwKey;
    EventKeyboard::KeyCode keyCode;
};

// The desktop window's key table, in the order the view loads it into its map
// (a later row for the same key overwrites an earlier one: the menu key ends
// as no key). Key-pad digits, point and equals share the codes of their
// main-keyboard twins; F13 to F25 give no key.
std::span<const DesktopKeyRow> desktopKeyTable();

} // namespace engine
