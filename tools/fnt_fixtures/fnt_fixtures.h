#pragma once

#include <cstdint>
#include <string>
#include <vector>

// BMFont descriptions written out as the text form and as the binary form
// (version 3, little-endian, field by field), so that tests can check that
// both forms of one font read the same.

namespace fnt_fixtures {

using Bytes = std::vector<std::uint8_t>;

struct Character {
    std::uint32_t id = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::int16_t xAdvance = 0;
};

struct KerningPair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::int16_t amount = 0;
};

struct Font {
    std::string face = "Fixture";
    std::int16_t size = 16;
    // top, right, bottom, left, as both forms order them
    std::uint8_t padding[4] = {0, 0, 0, 0};
    std::uint16_t lineHeight = 20;
    std::uint16_t base = 16;
    std::uint16_t scaleW = 128;
    std::uint16_t scaleH = 128;
    std::string pageFile = "fixture.png";
    std::vector<Character> characters;
    std::vector<KerningPair> kernings;
};

// A font of a grid of cells: the printable ASCII characters from '!' in
// rows of `columns` cells of cellWidth x cellHeight pixels, a space without
// pixels, and the kerning pairs A-V (-2) and T-o (-1).
Font gridFont(int cellWidth, int cellHeight, int columns);

std::string textFnt(const Font& font);
Bytes binaryFnt(const Font& font);

} // namespace fnt_fixtures
