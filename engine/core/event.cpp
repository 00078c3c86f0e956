/*
 * Builds an event with its type, fixed from then on.
 */
#include "engine/core/event.h"

namespace engine {

Event::Event(Type type) : type_(type) {}

} // namespace engine
