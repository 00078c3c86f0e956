/*
 * Routes a keyboard event to the press or the release callback. create takes no callbacks: the
 * owner sets them on the returned listener, and the stored routine looks them up through this at
 * each event.
 */
#include "engine/core/event_listener_keyboard.h"

namespace engine {

EventListenerKeyboard* EventListenerKeyboard::create() {
    return detail::createAutoreleased<EventListenerKeyboard>();
}

bool EventListenerKeyboard::init() {
    auto onEvent = [this](Event* event) {
        auto* keyboard = static_cast<EventKeyboard*>(event);
        // Both choices are lvalues of one type, so this binds to the member without copying it.
        const auto& callback = keyboard->isPressed() ? onKeyPressed : onKeyReleased;
        if (callback) {
            callback(keyboard->getKeyCode(), event);
        }
    };
    return EventListener::init(Type::KEYBOARD, std::string(kListenerId), onEvent);
}

bool EventListenerKeyboard::isAvailable() const {
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* copy = create();
    if (copy != nullptr) {
        copy->onKeyPressed = onKeyPressed;
        copy->onKeyReleased = onKeyReleased;
    }
    return copy;
}

} // namespace engine
