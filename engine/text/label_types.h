#pragma once

#include <cstdint>

// The label enumerations whose values the game stores and compares.
namespace engine {

enum class LabelType : std::int32_t {
    TTF = 0,
    BMFONT = 1,
    CHARMAP = 2,
    // Rendered by the system's text rasteriser into one texture.
    STRING_TEXTURE = 3,
};

enum class LabelEffect : std::int32_t {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

enum class TextHAlignment : std::int32_t {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : std::int32_t {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

} // namespace engine
