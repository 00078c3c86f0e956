#pragma once

#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace engine {

class FontAtlas;

// A source of glyphs that labels lay out: a TrueType font, a bitmap font or a
// character map. Each makes its own atlas of letter definitions and pages.
class Font : public Ref {
public:
    ~Font() override = default;

    // The atlas of this font, or null when it cannot be made.
    virtual FontAtlas* createFontAtlas() = 0;

    // One kerning value (pixels) per letter of the text: element i is the
    // kerning between letter i - 1 and letter i, element 0 is 0. A vector
    // passed in is overwritten and returned; otherwise a new one is made,
    // which the caller owns. Null means the font has no kerning for the text.
    // outNumLetters is the text's length.
    virtual std::vector<int>* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                               std::vector<int>* kernings) const = 0;

    // Height of a line in pixels; 0 for fonts whose atlas sets its own.
    virtual int getFontMaxHeight() const { return 0; }
};

} // namespace engine
