#pragma once

#include <cstdint>

// The dialog system's entry points that the main scene feeds with input,
// and the cursor it keeps. The dialog issues fill them in; until then input
// reaches nothing.
class DialogSystem {
public:
    virtual ~DialogSystem() = default;

    virtual void OnMouseButton(std::int32_t /*button*/, bool /*pressed*/) {}
    virtual void OnMouseMove(std::int32_t x, std::int32_t y) {
        cursorX = x;
        cursorY = y;
    }
    virtual void OnMouseWheel(std::int32_t /*delta*/) {}
    virtual void OnKey(std::int32_t /*keyCode*/, bool /*pressed*/) {}

    // The cursor in view pixels and in interface units.
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    float logicalX = 0.0f;
    float logicalY = 0.0f;
    // The interface scale and offsets (see DialogServices).
    float interfaceScale = 1.0f;
    float interfaceOffsetX = 0.0f;
    float interfaceOffsetY = 0.0f;
};
