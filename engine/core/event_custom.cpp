/*
 * Builds a custom event: the base is tagged CUSTOM and the name moved in.
 */
#include "engine/core/event_custom.h"

namespace engine {

EventCustom::EventCustom(std::string eventName) : Event(Type::CUSTOM), eventName_(std::move(eventName)) {}

} // namespace engine
