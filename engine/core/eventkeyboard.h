#pragma once

#include "engine/core/event.h"

#include <cstdint>

namespace engine {

// A key press or release.
class EventKeyboard : public Event {
public:
    // The engine's key codes: 0 for no key, 1 to 164 as the window's key table
    // numbers them.
    enum class KeyCode : std::int32_t {
        KEY_NONE = 0,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed);

    KeyCode getKeyCode() const { return keyCode_; }
    bool isPressed() const { return isPressed_; }

private:
    KeyCode keyCode_;
    bool isPressed_;
};

} // namespace engine
