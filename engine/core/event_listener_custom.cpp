/*
 * Adapts a callback taking an EventCustom to the base's general routine, with the event name
 * stored as the listener id. clone reads that id back to build a listener for the same name.
 */
#include "engine/core/event_listener_custom.h"

#include "engine/core/event_custom.h"

namespace engine {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    return detail::createAutoreleased<EventListenerCustom>(eventName, std::move(callback));
}

bool EventListenerCustom::init(const std::string& eventName, std::function<void(EventCustom*)> callback) {
    onCustomEvent = std::move(callback);
    auto onEvent = [this](Event* event) {
        if (onCustomEvent) {
            // The cast is unchecked, so this routine must be handed custom events only.
            onCustomEvent(static_cast<EventCustom*>(event));
        }
    };
    return EventListener::init(Type::CUSTOM, eventName, onEvent);
}

bool EventListenerCustom::isAvailable() const {
    // hasOnEvent is false until init has run.
    return hasOnEvent() && onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone() {
    return create(getListenerId(), onCustomEvent);
}

} // namespace engine
