/*
 * Implements the two touch listeners, one called per touch and one with all touches of an event.
 * Neither gives the base a routine, so onEvent does nothing for them and their public callbacks
 * have to be called directly.
 */
#include "engine/core/event_listener_touch.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return detail::createAutoreleased<EventListenerTouchOneByOne>();
}

bool EventListenerTouchOneByOne::init() {
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, std::string(kListenerId), nullptr);
}

bool EventListenerTouchOneByOne::isAvailable() const {
    // The other three callbacks do not count: without onTouchBegan no touch could be claimed, so
    // they would never be reached.
    return static_cast<bool>(onTouchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    EventListenerTouchOneByOne* copy = create();
    if (copy != nullptr) {
        copy->onTouchBegan = onTouchBegan;
        copy->onTouchMoved = onTouchMoved;
        copy->onTouchEnded = onTouchEnded;
        copy->onTouchCancelled = onTouchCancelled;
        // Copies the pointers, not the touches: original and copy then refer to the same Touch
        // objects.
        copy->claimedTouches_ = claimedTouches_;
        copy->swallowTouches_ = swallowTouches_;
    }
    return copy;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return detail::createAutoreleased<EventListenerTouchAllAtOnce>();
}

bool EventListenerTouchAllAtOnce::init() {
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, std::string(kListenerId), nullptr);
}

bool EventListenerTouchAllAtOnce::isAvailable() const {
    // A listener with only onTouchesEnded set, for instance, is available.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    EventListenerTouchAllAtOnce* copy = create();
    if (copy != nullptr) {
        copy->onTouchesBegan = onTouchesBegan;
        copy->onTouchesMoved = onTouchesMoved;
        copy->onTouchesEnded = onTouchesEnded;
        copy->onTouchesCancelled = onTouchesCancelled;
    }
    return copy;
}

} // namespace engine
