/*
 * Makes a font from a texture cut into a grid of equal cells, one character to a cell. The create
 * overloads form a chain: the plist one reads the image name and cell layout, the file one loads
 * the texture, and the texture one makes the object. createFontAtlas then walks the grid and
 * defines every character at once, so nothing is rendered later.
 */
#include "engine/text/font_char_map.h"

#include "engine/core/log.h"
#include "engine/core/value.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/text/font_atlas.h"

namespace engine {

namespace {

// A missing entry reads as an empty value.
Value entryOf(const ValueMap& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? Value() : found->second;
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const std::size_t slash = fullPath.rfind('/');
    // The image name is taken relative to the plist's folder: "fonts/digits.plist" naming
    // "digits.png" loads "fonts/digits.png".
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const std::string textureFile = folder + entryOf(dictionary, "textureFilename").asString();
    return create(textureFile, entryOf(dictionary, "itemWidth").asInt(), entryOf(dictionary, "itemHeight").asInt(),
                  entryOf(dictionary, "firstChar").asInt());
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(charMapFile);
    // A null texture is turned down by the overload below, so it is not tested here.
    return create(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    if (texture == nullptr) {
        return nullptr;
    }
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    // The caller gets no reference of its own; the atlas made from the font retains it.
    font->autorelease();
    return font;
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : texture_(texture), mapStartChar_(startCharMap), itemWidth_(itemWidth), itemHeight_(itemHeight) {}

FontAtlas* FontCharMap::createFontAtlas() {
    // Cells of no size would divide by zero and cut nothing.
    if (itemWidth_ <= 0 || itemHeight_ <= 0) {
        engine::log("FontCharMap: cells of %d x %d pixels cut no characters", itemWidth_, itemHeight_);
        return nullptr;
    }
    auto* atlas = new FontAtlas(*this);
    const Size pixels = texture_->getContentSizeInPixels();
    // The division is truncated, so partial cells at the right and bottom are ignored: 100 pixels
    // hold 6 columns of 16, and 4 pixels stay unused.
    const int rows = static_cast<int>(pixels.height / itemHeight_);
    const int columns = static_cast<int>(pixels.width / itemWidth_);
    const float scale = Director::getInstance()->getContentScaleFactor();
    atlas->setLineHeight(static_cast<float>(itemHeight_));
    // One definition serves all cells, as only U and V differ. Its textureID stays 0, the page the
    // texture is stored as below.
    FontLetterDefinition def;
    def.width = itemWidth_ / scale;
    def.height = itemHeight_ / scale;
    def.validDefinition = true;
    def.xAdvance = itemWidth_;
    int charCode = mapStartChar_;
    for (int row = 0; row < rows; ++row) {
        // The code runs on across rows: with first character 48 and 10 columns, row 1, column 2 is
        // 48 + 12 = 60.
        for (int column = 0; column < columns; ++column, ++charCode) {
            // Column 3 of 16 pixel cells starts at pixel 48, which is 24 points at a scale factor
            // of 2.
            def.U = itemWidth_ * column / scale;
            def.V = itemHeight_ * row / scale;
            atlas->addLetterDefinition(static_cast<char32_t>(charCode), def);
        }
    }
    atlas->addTexture(texture_, 0);
    return atlas;
}

std::vector<int>* FontCharMap::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                                std::vector<int>*) const {
    // The length is reported even though there is no kerning, and a vector passed in is left
    // unchanged.
    outNumLetters = static_cast<int>(text.size());
    return nullptr;
}

} // namespace engine
