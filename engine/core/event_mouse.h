#pragma once

#include "engine/core/event.h"
#include "engine/core/vec.h"

#include <cstdint>

namespace engine {

// A mouse button, move or scroll, with the cursor in design coordinates (y
// upwards).
class EventMouse : public Event {
public:
    enum class MouseEventType : std::int32_t {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };
    enum class MouseButton : std::int32_t {
        BUTTON_UNSET = -1,
        BUTTON_LEFT = 0,
        BUTTON_RIGHT = 1,
        BUTTON_MIDDLE = 2,
    };

    explicit EventMouse(MouseEventType mouseEventType);

    // The first point given becomes the start point; each point given moves
    // the current one into the previous point.
    void setCursorPoint(float x, float y);
    void setScrollOffsets(float x, float y);
    void setMouseButton(MouseButton button) { button_ = button; }

    MouseEventType getMouseEventType() const { return mouseEventType_; }
    MouseButton getMouseButton() const { return button_; }
    float getCursorX() const { return cursorX_; }
    float getCursorY() const { return cursorY_; }
    float getScrollX() const { return scrollX_; }
    float getScrollY() const { return scrollY_; }
    const Vec2& getPoint() const { return point_; }
    const Vec2& getPreviousPoint() const { return previousPoint_; }
    const Vec2& getStartPoint() const { return startPoint_; }

private:
    MouseEventType mouseEventType_;
    MouseButton button_ = MouseButton::BUTTON_UNSET;
    float cursorX_ = 0.0f;
    float cursorY_ = 0.0f;
    float scrollX_ = 0.0f;
    float scrollY_ = 0.0f;
    bool startPointCaptured_ = false;
    Vec2 startPoint_;
    Vec2 point_;
    Vec2 previousPoint_;
};

} // namespace engine
