#pragma once

#include "engine/core/ref.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace engine {

class Event;
class Node;

// Base of the listeners that the event dispatcher files by listener id and
// calls with events. The dispatcher sets the node, the fixed priority and the
// registered flag when the listener is added; the owner may set enabled and
// paused. A listener receives events only while enabled, not paused and
// registered.
class EventListener : public Ref {
public:
    enum class Type : std::int32_t {
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        CUSTOM = 8,
    };

    // Whether the listener is complete enough to be added.
    virtual bool isAvailable() const = 0;
    // A new, unregistered, autoreleased listener of the same kind with copies
    // of the callbacks; null when it cannot be made.
    virtual EventListener* clone() = 0;

    // The routine the dispatcher calls for ordinary events; the touch kinds
    // leave it empty and are called per touch instead.
    void onEvent(Event* event) const;
    bool hasOnEvent() const { return static_cast<bool>(onEvent_); }

    Type getType() const { return type_; }
    const std::string& getListenerId() const { return listenerId_; }

    bool isRegistered() const { return registered_; }
    void setRegistered(bool registered) { registered_ = registered; }
    // 0 for a listener ordered by its node; below 0 before the scene graph,
    // above 0 after it.
    std::int32_t getFixedPriority() const { return fixedPriority_; }
    void setFixedPriority(std::int32_t priority) { fixedPriority_ = priority; }
    Node* getNode() const { return node_; }
    void setNode(Node* node) { node_ = node; }
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

protected:
    EventListener() = default;
    bool init(Type type, std::string listenerId, std::function<void(Event*)> onEvent);

private:
    std::function<void(Event*)> onEvent_;
    Type type_ = Type::CUSTOM;
    std::string listenerId_;
    bool registered_ = false;
    std::int32_t fixedPriority_ = 0;
    Node* node_ = nullptr;
    bool paused_ = false;
    bool enabled_ = true;
};

namespace detail {
// The listeners' create: construct, initialise, autorelease; null when
// allocation or initialisation fails.
template <typename Listener, typename... Args>
Listener* createAutoreleased(Args&&... args) {
    auto* listener = new (std::nothrow) Listener();
    if (listener == nullptr) {
        return nullptr;
    }
    if (!listener->init(std::forward<Args>(args)...)) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}
} // namespace detail

} // namespace engine
