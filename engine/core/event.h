#pragma once

#include "engine/core/ref.h"

#include <cstdint>

namespace engine {

class Node;

// An event handed synchronously to listeners by the event dispatcher. A
// receiver may stop it; nothing clears the stop again, so an event object that
// is dispatched again stays stopped.
class Event : public Ref {
public:
    // The kind decides which listener id the dispatcher serves.
    enum class Type : std::int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type);

    Type getType() const { return type_; }
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The node of the listener being called now; set by the dispatcher.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* target) { currentTarget_ = target; }

private:
    Type type_;
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

} // namespace engine
