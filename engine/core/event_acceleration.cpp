/*
 * Builds an acceleration event around its own copy of the reading.
 */
#include "engine/core/event_acceleration.h"

namespace engine {

EventAcceleration::EventAcceleration(const Acceleration& acceleration)
    : Event(Type::ACCELERATION), acceleration_(acceleration) {}

} // namespace engine
