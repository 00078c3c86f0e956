/*
 * Builds an event tagged CUSTOM that takes over the name.
 */
#include "engine/core/eventcustom.h"

namespace engine {

EventCustom::EventCustom(std::string eventName) : Event(Type::CUSTOM), eventName_(std::move(eventName)) {}

} // namespace engine
