/*
 * Wraps a typed accelerometer callback in the general event routine that the base class stores.
 * Cloning goes through create, so the copy's routine is bound to the copy and not to the original.
 */
#include "engine/core/event_listener_acceleration.h"

namespace engine {

EventListenerAcceleration* EventListenerAcceleration::create(std::function<void(Acceleration*, Event*)> callback) {
    return detail::createAutoreleased<EventListenerAcceleration>(std::move(callback));
}

bool EventListenerAcceleration::init(std::function<void(Acceleration*, Event*)> callback) {
    onAcceleration = std::move(callback);
    // Captures this, not the callback, so a later change to onAcceleration takes effect at the
    // next event.
    auto onEvent = [this](Event* event) {
        if (onAcceleration && event->getType() == Event::Type::ACCELERATION) {
            onAcceleration(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
        }
    };
    return EventListener::init(Type::ACCELERATION, std::string(kListenerId), onEvent);
}

bool EventListenerAcceleration::isAvailable() const {
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone() {
    return create(onAcceleration);
}

} // namespace engine
