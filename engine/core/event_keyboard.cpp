/*
 * Builds a keyboard event whose key and press state stay fixed afterwards.
 */
#include "engine/core/event_keyboard.h"

namespace engine {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), keyCode_(keyCode), isPressed_(isPressed) {}

} // namespace engine
