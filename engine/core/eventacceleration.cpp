/*
 * Builds an event tagged ACCELERATION around the given reading.
 */
#include "engine/core/eventacceleration.h"

namespace engine {

EventAcceleration::EventAcceleration(const Acceleration& acceleration)
    : Event(Type::ACCELERATION), acceleration_(acceleration) {}

} // namespace engine
