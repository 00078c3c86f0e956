#pragma once

#include "engine/core/event.h"

namespace engine {

// A reading of a device's accelerometer. Nothing on the desktop produces one;
// the type exists so that an acceleration listener has something to receive.
struct Acceleration {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acceleration);

    Acceleration* getAcceleration() { return &acceleration_; }

private:
    Acceleration acceleration_;
};

} // namespace engine
