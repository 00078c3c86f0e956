/*
 * Builds a TOUCH event, reserving its touch list up front.
 */
#include "engine/core/eventtouch.h"

namespace engine {

EventTouch::EventTouch() : Event(Type::TOUCH) {
    touches_.reserve(kMaxTouches);
}

} // namespace engine
