/*
 * Describes a font laid out in a texture as fixed-size cells, keeping the texture, cell size and
 * first character, while its create calls and createFontAtlas yield null.
 */
#include "engine/text/fontcharmap.h"

namespace engine {

FontCharMap* FontCharMap::create(const std::string&) {
    return nullptr;
}

FontCharMap* FontCharMap::create(const std::string&, int, int, int) {
    return nullptr;
}

FontCharMap* FontCharMap::create(Texture2D*, int, int, int) {
    return nullptr;
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : texture_(texture), mapStartChar_(startCharMap), itemWidth_(itemWidth), itemHeight_(itemHeight) {}

FontAtlas* FontCharMap::createFontAtlas() {
    return nullptr;
}

std::vector<int>* FontCharMap::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                                std::vector<int>*) const {
    // The count is in code points, and the null result makes Label::fetchKernings drop its kerning
    // table.
    outNumLetters = static_cast<int>(text.size());
    return nullptr;
}

} // namespace engine
