#pragma once

#include "engine/core/event.h"

#include <string>

namespace engine {

// A named notification; the name selects the listeners.
class EventCustom : public Event {
public:
    explicit EventCustom(std::string eventName);

    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }
    const std::string& getEventName() const { return eventName_; }

private:
    void* userData_ = nullptr;
    std::string eventName_;
};

} // namespace engine
