/*
 * Sets up the state common to the listener kinds and passes an event on to the stored routine.
 */
#include "engine/core/event_listener.h"

namespace engine {

bool EventListener::init(Type type, std::string listenerId, std::function<void(Event*)> onEvent) {
    onEvent_ = std::move(onEvent);
    type_ = type;
    listenerId_ = std::move(listenerId);
    registered_ = false;
    paused_ = false;
    enabled_ = true;
    return true;
}

void EventListener::onEvent(Event* event) const {
    // The touch kinds store nullptr here, and calling an empty std::function throws.
    if (onEvent_) {
        onEvent_(event);
    }
}

} // namespace engine
