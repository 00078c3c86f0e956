/*
 * Builds a touch event with room reserved for kMaxTouches pointers.
 */
#include "engine/core/event_touch.h"

namespace engine {

EventTouch::EventTouch() : Event(Type::TOUCH) {
    touches_.reserve(kMaxTouches);
}

} // namespace engine
