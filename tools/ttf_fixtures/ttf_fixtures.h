#pragma once

#include <cstdint>
#include <vector>

// Small TrueType fonts built from a description of straight-edged glyphs, so
// that font tests and the font fuzzer's seeds need no font file of their own
// and can hold glyphs no shipped font has (an outline of no width).

namespace ttf_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Font units, y up from the baseline.
struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// Each contour is a closed run of on-curve points.
struct Glyph {
    char32_t code = 0;
    std::uint16_t advance = 0;
    std::vector<std::vector<Point>> contours;
};

struct Font {
    std::uint16_t unitsPerEm = 1000;
    std::int16_t ascender = 800;
    std::int16_t descender = -200;
    // Glyph 0, the missing glyph, is added empty before these.
    std::vector<Glyph> glyphs;
};

// 'A' a filled box, ' ' without an outline, and '|' a vertical outline of
// no width on the pen's line, which renders to a bitmap of zero columns.
Font sampleFont();

// The font as a TrueType file: head, hhea, maxp, cmap (format 12), hmtx,
// loca and glyf, big-endian as the format has it.
Bytes trueTypeFile(const Font& font);

} // namespace ttf_fixtures
