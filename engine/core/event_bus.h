#pragma once

#include <cstdint>
#include <string>

namespace engine {

class Event;
class EventListener;

// What the layers below the scene graph (the window's input, the renderer's
// caches) need of the event dispatcher: deliver an event, and file or drop a
// fixed-priority listener of their own. The dispatcher itself ranks scene-graph
// nodes and so stands above them; the director hands out this side of it.
class EventBus {
public:
    virtual void dispatchEvent(Event* event) = 0;
    virtual void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr) = 0;
    virtual void addEventListenerWithPriority(EventListener* listener, std::int32_t fixedPriority) = 0;
    virtual void removeEventListener(EventListener* listener) = 0;

protected:
    ~EventBus() = default;
};

} // namespace engine
