#pragma once

#include "engine/text/font.h"

#include <string>

namespace engine {

class Texture2D;

// A font cut from one image in a grid of equal cells, one character per cell
// in code order from the first character, left to right, top to bottom.
class FontCharMap : public Font {
public:
    // From a property list naming the image ("textureFilename", relative to
    // the list's folder), "itemWidth", "itemHeight" and "firstChar".
    // Autoreleased; null when the image is missing.
    static FontCharMap* create(const std::string& plistFile);
    // From an image file or a texture; autoreleased, null without the image.
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    ~FontCharMap() override = default;

    FontAtlas* createFontAtlas() override;
    // Char maps have no kerning: always null.
    std::vector<int>* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                       std::vector<int>* kernings) const override;
    int getFontMaxHeight() const override { return 0; }

private:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    Texture2D* texture_ = nullptr;
    int mapStartChar_ = 0;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
};

} // namespace engine
