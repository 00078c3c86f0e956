#pragma once

#include "engine/core/ref.h"
#include "engine/image/pixel_format.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Font;
class FontFreeType;
class Texture2D;

// Where one glyph lies in the atlas and how it sits on the line. Sizes and
// positions are in points (pixels / content scale factor) unless noted.
struct FontLetterDefinition {
    float U = 0.0f; // top-left corner of the cell in its page
    float V = 0.0f;
    float width = 0.0f; // size of the cell
    float height = 0.0f;
    float offsetX = 0.0f; // cell corner relative to the pen, x right
    float offsetY = 0.0f; // and y down from the line top
    int textureID = 0;    // page number
    bool validDefinition = false;
    int xAdvance = 0; // pen advance in pixels
    bool rotated = false;
};

// The glyphs of one font at one size: letter definitions and texture pages.
// A TrueType atlas grows on demand, rendering new glyphs into 512 x 512 pages;
// the other fonts fill theirs once when they make the atlas.
//
// Main thread only.
class FontAtlas : public Ref {
public:
    using LetterDefinitionMap = std::unordered_map<char32_t, FontLetterDefinition>;

    static constexpr int kPageWidth = 512;
    static constexpr int kPageHeight = 512;
    // Border around every cell: one pixel on each side.
    static constexpr int kLetterEdgeExtend = 2;
    // Dispatched with the atlas as user data when a TrueType atlas drops its
    // glyphs; labels using it let go of it and lay out again.
    static constexpr const char* CMD_PURGE_FONTATLAS = "__engine_PURGE_FONTATLAS";
    static constexpr const char* CMD_RESET_FONTATLAS = "__engine_RESET_FONTATLAS";

    // Retains the font.
    explicit FontAtlas(Font& font);
    ~FontAtlas() override;

    void addLetterDefinition(char32_t utf32Char, const FontLetterDefinition& letterDefinition);
    // The stored definition's valid flag, false when there is none.
    bool getLetterDefinitionForChar(char32_t utf32Char, FontLetterDefinition& letterDefinition) const;
    // The stored definition when it is valid, else null. The pointer holds
    // while getDefinitionsVersion() is unchanged.
    const FontLetterDefinition* findValidLetterDefinition(char32_t utf32Char) const {
        auto found = letterDefinitions_.find(utf32Char);
        return found != letterDefinitions_.end() && found->second.validDefinition ? &found->second : nullptr;
    }
    // Changes whenever a definition is added, changed or dropped; never the
    // same for two atlases, so that a label can keep pointers to definitions
    // with the atlas and version they came from.
    std::uint64_t getDefinitionsVersion() const { return definitionsVersion_; }
    const LetterDefinitionMap& getLetterDefinitions() const { return letterDefinitions_; }
    // Exchanges the whole set of definitions (labels shrinking a font try
    // scaled definitions and put the originals back).
    void swapLetterDefinitions(LetterDefinitionMap& other) {
        letterDefinitions_.swap(other);
        definitionsChanged();
    }
    // Multiplies width, height, offsets and advance (truncated) of every
    // definition.
    void scaleFontLetterDefinition(float scaleFactor);

    // Renders the glyphs of the text that the atlas lacks. False for fonts
    // other than TrueType and when no glyph was new.
    bool prepareLetterDefinitions(const std::u32string& utf32Text);

    // Pages by page number.
    const std::unordered_map<int, Texture2D*>& getTextures() const { return atlasTextures_; }
    // Retains the texture and stores it as the page.
    void addTexture(Texture2D* texture, int slot);
    // The page's texture, or null.
    Texture2D* getTexture(int slot);

    float getLineHeight() const { return lineHeight_; }
    void setLineHeight(float newHeight) { lineHeight_ = newHeight; }

    // The font file's name without its folder, for TrueType fonts; empty
    // for other fonts.
    std::string getFontName() const;
    const Font* getFont() const { return font_; }

    // TrueType only: forgets every glyph and page, starts a new first page
    // and tells the labels (purge, then reset event).
    void purgeTexturesAtlas();
    // Switches every page, and the pages still to come, to nearest filtering.
    void disableAntialiasing();
    bool isAntialiasEnabled() const { return antialiasEnabled_; }

private:
    void definitionsChanged() { definitionsVersion_ = ++s_lastDefinitionsVersion; }
    void reinit();
    void releaseTextures();
    Texture2D* makePageTexture();
    bool usesDistanceField() const;
    int bytesPerPixel() const;
    PixelFormat pagePixelFormat() const;
    // Code point -> char code of the glyphs the text needs and the atlas lacks.
    void findNewCharacters(const std::u32string& u32Text, std::unordered_map<char32_t, unsigned int>& charCodeMap);
    void conversionU32TOGB2312(const std::u32string& u32Text, std::unordered_map<char32_t, unsigned int>& charCodeMap);
    void renderCharacter(char32_t utf32Char, unsigned int charCode);
    void placeCell(int cellWidth, int cellHeight);
    void startNewPage();
    void copyGlyph(const std::uint8_t* bitmap, int bitmapWidth, int bitmapHeight);
    void copyRows(const std::uint8_t* pixels, int width, int height, int left, int top);
    void uploadRows(int firstRow, int rowCount);

    std::unordered_map<int, Texture2D*> atlasTextures_;
    LetterDefinitionMap letterDefinitions_;
    static inline std::uint64_t s_lastDefinitionsVersion = 0;
    std::uint64_t definitionsVersion_ = ++s_lastDefinitionsVersion;
    float lineHeight_ = 0.0f;
    Font* font_ = nullptr;
    FontFreeType* fontFreeType_ = nullptr;
    int currentPage_ = 0;
    std::vector<std::uint8_t> currentPageData_;
    int currentPageDataSize_ = 0;
    float currentPageOrigX_ = 0.0f;
    float currentPageOrigY_ = 0.0f;
    int letterPadding_ = 0;
    int letterEdgeExtend_ = 0;
    int fontAscender_ = 0;
    bool antialiasEnabled_ = true;
    int currentLineHeight_ = 0;
    // Row of the current page from which the next upload starts.
    int pageStartY_ = 0;
};

} // namespace engine
