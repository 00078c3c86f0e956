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

} // namespace engine
