#pragma once

#include "engine/core/event_listener.h"

#include <functional>
#include <string>

namespace engine {

class EventCustom;

// Listens to the custom events of one name; the name is its listener id.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> callback);
    bool init(const std::string& eventName, std::function<void(EventCustom*)> callback);

    // Not without a callback.
    bool isAvailable() const override;
    EventListenerCustom* clone() override;

    std::function<void(EventCustom*)> onCustomEvent;
};

} // namespace engine
