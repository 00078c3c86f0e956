#pragma once

#include "engine/core/color.h"
#include "engine/core/geometry.h"

#include <cstdint>
#include <string>

namespace engine {

// How a text drawn with a system font looks: the description a label hands
// to the texture, which hands it to the system-font rasteriser. Header-only so
// that the rasteriser in the platform layer can read it without the renderer.
struct FontShadow {
    bool shadowEnabled = false;
    Size shadowOffset;
    float shadowBlur = 0.0f;
    float shadowOpacity = 0.0f;
};

struct FontStroke {
    bool strokeEnabled = false;
    Color3B strokeColor{0, 0, 0};
    std::uint8_t strokeAlpha = 255;
    float strokeSize = 0.0f;
};

struct FontDefinition {
    // Horizontal alignment: 0 left, 1 centre, 2 right.
    static constexpr std::int32_t kHAlignLeft = 0;
    static constexpr std::int32_t kHAlignCenter = 1;
    static constexpr std::int32_t kHAlignRight = 2;
    // Vertical alignment: 0 top, 1 centre, 2 bottom.
    static constexpr std::int32_t kVAlignTop = 0;
    static constexpr std::int32_t kVAlignCenter = 1;
    static constexpr std::int32_t kVAlignBottom = 2;
    // The overflow mode in which the rasteriser shrinks the font until the
    // text fits the box.
    static constexpr std::int32_t kOverflowShrink = 2;

    std::string fontName;
    std::int32_t fontSize = 0;
    std::int32_t alignment = kHAlignCenter;
    std::int32_t vertAlignment = kVAlignTop;
    // Scaled with the sizes; the rasteriser does not read it.
    float lineSpacing = 0.0f;
    // The box the text is laid out in; 0 means as large as the text.
    Size dimensions;
    Color3B fontFillColor{255, 255, 255};
    std::uint8_t fontAlpha = 255;
    FontShadow shadow;
    FontStroke stroke;
    std::int32_t enableWrap = 1;
    std::int32_t overflow = 0;
};

} // namespace engine
