#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One icon of a robot's trafaret: painted tinted through its alpha into the
// composed picture.
struct TrafaretPart {
    std::int32_t prototypeId = 0; // 0: skipped
    std::uint8_t tintR = 0;
    std::uint8_t tintG = 0;
    std::uint8_t tintB = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t turns = 0; // quarter turns
    std::uint8_t count = 1; // 1: the plain icon, else the variant for the count
    bool operator==(const TrafaretPart&) const = default;
};

// The robot's trafaret picture: the icons of its parts painted, tinted
// through their alpha, into one square RGBA picture.
namespace trafaret {

// Edge of the picture in pixels.
inline constexpr std::int32_t kEdge = 256;
inline constexpr std::size_t kPixelBytes = 4;

// An icon as the painter reads it: 32-bit RGBA rows, top row first.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// What the render settings say of the finished picture: the highest alpha
// and the red, green and blue factors (of 255).
struct Correction {
    std::uint8_t maxAlpha = 102;
    std::uint8_t red = 150;
    std::uint8_t green = 150;
    std::uint8_t blue = 150;
};

// A fully transparent picture.
std::vector<std::uint8_t> EmptyPicture();
// The icon's file: the text after "icons/" in the resource name with
// "game/" in front, and "x<count>" after it for a count other than 1.
std::string IconPath(const std::string& resourceName, std::uint8_t count);
// Clamps the part's place (stored back into it) and paints the icon, turned
// by its quarter turns, through its alpha in the part's tint.
void PaintPart(TrafaretPart& part, const Icon& icon, std::vector<std::uint8_t>& picture);
// Caps every alpha and scales every colour by its factor.
void Correct(const Correction& correction, std::vector<std::uint8_t>& picture);

} // namespace trafaret
