#pragma once

#include <cstdint>

namespace engine {

// An RGB colour of three bytes, 0 to 255 per channel: the colour of a node.
struct Color3B {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static const Color3B WHITE;

    constexpr Color3B() = default;
    constexpr Color3B(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : r(red), g(green), b(blue) {}

    bool operator==(const Color3B&) const = default;
};

inline constexpr Color3B Color3B::WHITE{255, 255, 255};

// A colour of four floats, 0 to 1 per channel: what shaders take. To bytes by
// multiplying by 255 and truncating.
struct Color4F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const Color4F&) const = default;
};

} // namespace engine
