/*
 * Serialises a Font in memory as a BMFont descriptor, in the text form or the binary version 3
 * form, and can make a sample grid font to feed either writer. The binary path builds each block's
 * body first, then wraps it with its id and length, so the small helpers above the block builders
 * fix the byte layout. Nothing is kept between calls.
 */
#include "tools/fnt_fixtures/fnt_fixtures.h"

#include <cstdio>

namespace fnt_fixtures {

namespace {

constexpr std::uint8_t kBinaryVersion = 3;
enum BlockId : std::uint8_t { INFO = 1, COMMON = 2, PAGES = 3, CHARS = 4, KERNING_PAIRS = 5 };

// Writes the low byte first and drops anything above 16 bits: 0x1234 becomes 34 12.
void le16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void le32(Bytes& out, std::uint32_t value) {
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

void text(Bytes& out, const std::string& characters) {
    out.insert(out.end(), characters.begin(), characters.end());
    out.push_back(0);
}

// The length counts the data alone, not the five bytes of id and length before it. A reader uses
// it to find the next block.
void block(Bytes& out, std::uint8_t id, const Bytes& data) {
    out.push_back(id);
    le32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes infoBlock(const Font& font) {
    Bytes data;
    // The cast keeps the low 16 bits, so a size of -16 is stored as F0 FF.
    le16(data, static_cast<std::uint16_t>(font.size));
    data.push_back(0); // bit field: smooth, unicode, italic, bold, fixed height
    data.push_back(0); // character set
    le16(data, 100);   // stretch height
    data.push_back(1); // supersampling level
    for (std::uint8_t side : font.padding) {
        data.push_back(side);
    }
    data.push_back(1); // horizontal spacing
    data.push_back(1); // vertical spacing
    data.push_back(0); // outline
    text(data, font.face);
    return data;
}

Bytes commonBlock(const Font& font) {
    Bytes data;
    le16(data, font.lineHeight);
    le16(data, font.base);
    le16(data, font.scaleW);
    le16(data, font.scaleH);
    // Must stay 1 while binaryFnt writes a single page name and charsBlock puts each character on
    // page 0.
    le16(data, 1); // pages
    data.push_back(0);
    for (int channel = 0; channel < 4; ++channel) {
        data.push_back(0);
    }
    return data;
}

// Each record takes 20 bytes and no count is stored; readers divide the block length by 20, so a
// field of another width would shift all later records.
Bytes charsBlock(const Font& font) {
    Bytes data;
    for (const Character& c : font.characters) {
        le32(data, c.id);
        le16(data, c.x);
        le16(data, c.y);
        le16(data, c.width);
        le16(data, c.height);
        le16(data, static_cast<std::uint16_t>(c.xOffset));
        le16(data, static_cast<std::uint16_t>(c.yOffset));
        le16(data, static_cast<std::uint16_t>(c.xAdvance));
        data.push_back(0);  // page
        data.push_back(15); // channel
    }
    return data;
}

// Ten bytes per pair, counted through the block length as for characters; an amount of -2 is
// stored as FE FF.
Bytes kerningBlock(const Font& font) {
    Bytes data;
    for (const KerningPair& pair : font.kernings) {
        le32(data, pair.first);
        le32(data, pair.second);
        le16(data, static_cast<std::uint16_t>(pair.amount));
    }
    return data;
}

// The result holds at most 511 characters. The values must match the pattern's conversions in type
// and order.
std::string format(const char* pattern, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

} // namespace

// Lays out '!' to '~' row by row; columns must not be zero. With 8 by 10 cells and 16 columns, 'B'
// has index 33 and lands at x 8, y 20.
Font gridFont(int cellWidth, int cellHeight, int columns) {
    Font font;
    font.lineHeight = static_cast<std::uint16_t>(cellHeight + 2);
    font.base = static_cast<std::uint16_t>(cellHeight);
    int index = 0;
    for (std::uint32_t id = '!'; id <= '~'; ++id, ++index) {
        Character c;
        c.id = id;
        c.x = static_cast<std::uint16_t>((index % columns) * cellWidth);
        c.y = static_cast<std::uint16_t>((index / columns) * cellHeight);
        c.width = static_cast<std::uint16_t>(cellWidth);
        c.height = static_cast<std::uint16_t>(cellHeight);
        // Offsets cycle through -1 to 1 and 0 to 3, so neighbouring glyphs differ and negative
        // values occur.
        c.xOffset = static_cast<std::int16_t>(index % 3 - 1);
        c.yOffset = static_cast<std::int16_t>(index % 4);
        c.xAdvance = static_cast<std::int16_t>(cellWidth + 1);
        font.characters.push_back(c);
    }
    // The space comes last, out of id order, and sets only an advance: half a cell, rounded down.
    Character space;
    space.id = ' ';
    space.xAdvance = static_cast<std::int16_t>(cellWidth / 2);
    font.characters.push_back(space);
    font.kernings = {{'A', 'V', -2}, {'T', 'o', -1}};
    return font;
}

std::string textFnt(const Font& font) {
    std::string out;
    out += format("info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                  "padding=%d,%d,%d,%d spacing=1,1\n",
                  font.face.c_str(), font.size, font.padding[0], font.padding[1], font.padding[2], font.padding[3]);
    out += format("common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n", font.lineHeight, font.base,
                  font.scaleW, font.scaleH);
    out += format("page id=0 file=\"%s\"\n", font.pageFile.c_str());
    out += format("chars count=%zu\n", font.characters.size());
    for (const Character& c : font.characters) {
        out += format("char id=%-4u x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d "
                      "page=0  chnl=15\n",
                      c.id, c.x, c.y, c.width, c.height, c.xOffset, c.yOffset, c.xAdvance);
    }
    // Written even when the count is 0, whereas binaryFnt leaves the whole block out.
    out += format("kernings count=%zu\n", font.kernings.size());
    for (const KerningPair& pair : font.kernings) {
        out += format("kerning first=%u  second=%u  amount=%d\n", pair.first, pair.second, pair.amount);
    }
    return out;
}

Bytes binaryFnt(const Font& font) {
    Bytes out = {'B', 'M', 'F', kBinaryVersion};
    block(out, INFO, infoBlock(font));
    block(out, COMMON, commonBlock(font));
    Bytes pages;
    text(pages, font.pageFile);
    block(out, PAGES, pages);
    block(out, CHARS, charsBlock(font));
    if (!font.kernings.empty()) {
        block(out, KERNING_PAIRS, kerningBlock(font));
    }
    return out;
}

} // namespace fnt_fixtures
