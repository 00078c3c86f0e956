#pragma once

#include "engine/core/vec.h"

namespace engine {

// A width and a height, in points or pixels as the owner says.
struct Size {
    float width = 0.0f;
    float height = 0.0f;

    Size() = default;
    Size(float widthValue, float heightValue) : width(widthValue), height(heightValue) {}

    bool operator==(const Size&) const = default;
};

// An axis-aligned rectangle: its origin (lower-left corner) and its size.
struct Rect {
    Vec2 origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
};

} // namespace engine
