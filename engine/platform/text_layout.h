#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Line breaking of the system-font rasteriser. Widths are in 1/64 pixel, the
// unit FreeType's advances come in, so that a line's pixel width is its width
// rounded up.
struct TextLine {
    std::size_t begin = 0; // first code point of the line
    std::size_t end = 0;   // one past the last code point drawn
    std::int64_t width = 0;

    std::int32_t pixelWidth() const;
};

// The advance of one code point in 1/64 pixel.
using AdvanceFunction = std::function<std::int32_t(char32_t)>;

struct TextLayoutRules {
    // False: one line whatever the text holds; line feeds are not drawn.
    bool multiLine = true;
    // Break between words so that lines stay within maxWidth pixels; a word
    // wider than that stands alone on its line and is not cut.
    bool wordWrap = false;
    std::int32_t maxWidth = 0;
};

// Line feeds and carriage returns end lines (or, on one line, vanish); they
// have no width and are never drawn.
bool isLineControl(char32_t c);

std::vector<TextLine> breakTextLines(const std::u32string& text, const AdvanceFunction& advance,
                                     const TextLayoutRules& rules);

// The widest line in pixels, 0 for no lines.
std::int32_t widestLine(const std::vector<TextLine>& lines);

} // namespace engine
