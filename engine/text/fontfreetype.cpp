/*
 * Holds the settings of a FreeType font (distance field, outline, glyph set) and answers requests
 * for font objects, glyphs, kernings and atlases with empty results.
 */
#include "engine/text/fontfreetype.h"

namespace engine {

FontFreeType::FontFreeType(bool distanceFieldEnabled, float outline)
    : encoding_(0), distanceFieldEnabled_(distanceFieldEnabled), outlineSize_(outline) {}

FontFreeType::~FontFreeType() = default;

bool FontFreeType::createFontObject(const std::string&, float) {
    return false;
}

void FontFreeType::setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
    usedGlyphs_ = glyphs;
    // A null pointer is stored as an empty string, so callers may pass null for the custom glyphs.
    customGlyphs_ = customGlyphs != nullptr ? customGlyphs : "";
}

FontAtlas* FontFreeType::createFontAtlas() {
    return nullptr;
}

std::vector<int>* FontFreeType::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                                 std::vector<int>*) const {
    // Counted in code points even though no kerning table is returned.
    outNumLetters = static_cast<int>(text.size());
    return nullptr;
}

int FontFreeType::getFontAscender() const {
    return 0;
}

const std::uint8_t* FontFreeType::getGlyphBitmap(std::uint32_t, int& outWidth, int& outHeight, Rect& outRect,
                                                 int& xAdvance) {
    // The outputs are cleared before the null return, so a caller that reads them without testing
    // the pointer sees zero sizes.
    outWidth = outHeight = xAdvance = 0;
    outRect = Rect();
    return nullptr;
}

std::vector<std::uint8_t> FontFreeType::makeDistanceMap(const std::uint8_t*, int, int) {
    return {};
}

void FontFreeType::clearFontDataCache() {}

void FontFreeType::shutdownFreeType() {}

} // namespace engine
