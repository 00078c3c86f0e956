#pragma once

#include "engine/core/event_acceleration.h"
#include "engine/core/event_listener.h"

#include <functional>
#include <string_view>

namespace engine {

// Accelerometer readings. Available even without a callback; such a listener
// ignores what it receives.
class EventListenerAcceleration : public EventListener {
public:
    static constexpr std::string_view kListenerId = "__engine_acceleration";

    static EventListenerAcceleration* create(std::function<void(Acceleration*, Event*)> callback);
    bool init(std::function<void(Acceleration*, Event*)> callback);

    bool isAvailable() const override;
    EventListenerAcceleration* clone() override;

    std::function<void(Acceleration*, Event*)> onAcceleration;
};

} // namespace engine
