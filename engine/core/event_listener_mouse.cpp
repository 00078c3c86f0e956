/*
 * Sorts mouse events by kind and calls the matching callback with the event as an EventMouse. The
 * callbacks are public members set after create; the stored routine reads them through this at
 * each event, so they can be replaced at any time.
 */
#include "engine/core/event_listener_mouse.h"

#include "engine/core/event_mouse.h"

namespace engine {

EventListenerMouse* EventListenerMouse::create() {
    return detail::createAutoreleased<EventListenerMouse>();
}

bool EventListenerMouse::init() {
    auto onEvent = [this](Event* event) {
        auto* mouse = static_cast<EventMouse*>(event);
        // Points at the chosen member, which avoids copying a std::function for every mouse event.
        const std::function<void(EventMouse*)>* callback = nullptr;
        switch (mouse->getMouseEventType()) {
        case EventMouse::MouseEventType::MOUSE_DOWN:
            callback = &onMouseDown;
            break;
        case EventMouse::MouseEventType::MOUSE_UP:
            callback = &onMouseUp;
            break;
        case EventMouse::MouseEventType::MOUSE_MOVE:
            callback = &onMouseMove;
            break;
        case EventMouse::MouseEventType::MOUSE_SCROLL:
            callback = &onMouseScroll;
            break;
        default:
            // MOUSE_NONE ends here; going on would dereference the null callback pointer below.
            return;
        }
        if (*callback) {
            (*callback)(mouse);
        }
    };
    return EventListener::init(Type::MOUSE, std::string(kListenerId), onEvent);
}

bool EventListenerMouse::isAvailable() const {
    // Unlike the keyboard listener, this one may be added before any callback is set.
    return true;
}

EventListenerMouse* EventListenerMouse::clone() {
    EventListenerMouse* copy = create();
    if (copy != nullptr) {
        copy->onMouseDown = onMouseDown;
        copy->onMouseUp = onMouseUp;
        copy->onMouseMove = onMouseMove;
        copy->onMouseScroll = onMouseScroll;
    }
    return copy;
}

} // namespace engine
