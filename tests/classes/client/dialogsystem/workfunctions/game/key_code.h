#pragma once

// A key as the key bindings and the options hold it: the engine's key code
// as a number.

#include "engine/core/event_keyboard.h"

#include <cstdint>

namespace key_testing {

using Key = engine::EventKeyboard::KeyCode;

constexpr std::int32_t Code(Key key) {
    return static_cast<std::int32_t>(key);
}

} // namespace key_testing
