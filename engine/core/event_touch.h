#pragma once

#include "engine/core/event.h"

#include <cstdint>
#include <vector>

namespace engine {

class Touch;

// One phase of one or more touches. The touches belong to their producer.
class EventTouch : public Event {
public:
    enum class EventCode : std::int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };
    // The view's number of touch slots.
    static constexpr std::size_t kMaxTouches = 15;

    EventTouch();

    EventCode getEventCode() const { return eventCode_; }
    void setEventCode(EventCode eventCode) { eventCode_ = eventCode; }
    const std::vector<Touch*>& getTouches() const { return touches_; }
    void setTouches(const std::vector<Touch*>& touches) { touches_ = touches; }

private:
    EventCode eventCode_ = EventCode::BEGAN;
    std::vector<Touch*> touches_;
};

} // namespace engine
