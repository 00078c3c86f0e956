/*
 * Keeps a table of letter definitions by code point and looks up textures by slot number, while
 * holding a reference on its font from construction to destruction.
 */
#include "engine/text/fontatlas.h"

#include "engine/text/font.h"
#include "engine/text/fontfreetype.h"

namespace engine {

FontAtlas::FontAtlas(Font& font) : font_(&font) {
    font_->retain();
    // Null when the font is of another kind.
    fontFreeType_ = dynamic_cast<FontFreeType*>(font_);
}

FontAtlas::~FontAtlas() {
    font_->release();
}

void FontAtlas::addLetterDefinition(char32_t utf32Char, const FontLetterDefinition& letterDefinition) {
    // A second definition of the same character replaces the first.
    letterDefinitions_[utf32Char] = letterDefinition;
}

bool FontAtlas::getLetterDefinitionForChar(char32_t utf32Char, FontLetterDefinition& letterDefinition) const {
    auto found = letterDefinitions_.find(utf32Char);
    if (found == letterDefinitions_.end()) {
        return false;
    }
    // The definition is copied out even when it is marked invalid, so false can mean either
    // unknown or known but not valid.
    letterDefinition = found->second;
    return letterDefinition.validDefinition;
}

void FontAtlas::scaleFontLetterDefinition(float) {}

bool FontAtlas::prepareLetterDefinitions(const std::u32string&) {
    return false;
}

void FontAtlas::addTexture(Texture2D*, int) {}

Texture2D* FontAtlas::getTexture(int slot) {
    auto found = atlasTextures_.find(slot);
    return found == atlasTextures_.end() ? nullptr : found->second;
}

std::string FontAtlas::getFontName() const {
    return {};
}

void FontAtlas::purgeTexturesAtlas() {}

void FontAtlas::disableAntialiasing() {}

} // namespace engine
