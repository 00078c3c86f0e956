/*
 * Records the cursor and scroll values of a mouse event.
 */
#include "engine/core/event_mouse.h"

namespace engine {

EventMouse::EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), mouseEventType_(mouseEventType) {}

// After (1, 2) and then (5, 6), the start and previous points are (1, 2) and the current one is
// (5, 6).
void EventMouse::setCursorPoint(float x, float y) {
    previousPoint_ = point_;
    point_ = Vec2(x, y);
    cursorX_ = x;
    cursorY_ = y;
    if (!startPointCaptured_) {
        startPoint_ = point_;
        startPointCaptured_ = true;
    }
}

void EventMouse::setScrollOffsets(float x, float y) {
    scrollX_ = x;
    scrollY_ = y;
}

} // namespace engine
