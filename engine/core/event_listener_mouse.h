#pragma once

#include "engine/core/event_listener.h"

#include <functional>
#include <string_view>

namespace engine {

class EventMouse;

// Mouse buttons, moves and scrolls; an unset callback ignores its events.
class EventListenerMouse : public EventListener {
public:
    static constexpr std::string_view kListenerId = "__engine_mouse";

    static EventListenerMouse* create();
    bool init();

    bool isAvailable() const override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;
};

} // namespace engine
