/*
 * Declares the keyboard listener, whose two public callbacks are filled in after create and read
 * when an event arrives.
 */
#pragma once

#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener.h"

#include <functional>
#include <string_view>

namespace engine {

// Key presses and releases; an unset callback is skipped.
class EventListenerKeyboard : public EventListener {
public:
    static constexpr std::string_view kListenerId = "__engine_keyboard";

    static EventListenerKeyboard* create();
    bool init();

    // True once at least one of the two callbacks is set.
    bool isAvailable() const override;
    // Copies the callbacks as they are at the time of the call.
    EventListenerKeyboard* clone() override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;
};

} // namespace engine
