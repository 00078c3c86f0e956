#pragma once

#include "engine/core/geometry.h"
#include "engine/text/font.h"

#include <cstdint>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace engine {

// Which glyphs a TrueType atlas renders when it is made: none (DYNAMIC, each
// on first use), a fixed ASCII set (NEHE, ASCII) or a caller's text (CUSTOM).
enum class GlyphCollection : std::int32_t {
    DYNAMIC = 0,
    NEHE = 1,
    ASCII = 2,
    CUSTOM = 3,
};

// A TrueType font as labels ask for it; copied by value. The atlas cache
// keys atlases by its size, outline and distance-field flag and its path.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    // UTF-8 text of the CUSTOM collection; the caller keeps it alive.
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;

    TTFConfig(const std::string& filePath = "", float size = 12.0f,
              GlyphCollection glyphCollection = GlyphCollection::DYNAMIC, const char* customGlyphCollection = nullptr,
              bool useDistanceField = false, int outline = 0, bool useItalics = false, bool useBold = false,
              bool useUnderline = false, bool useStrikethrough = false)
        : fontFilePath(filePath), fontSize(size), glyphs(glyphCollection), customGlyphs(customGlyphCollection),
          distanceFieldEnabled(useDistanceField), outlineSize(outline), italics(useItalics), bold(useBold),
          underline(useUnderline), strikethrough(useStrikethrough) {}
};

// A TrueType (or other FreeType-readable) font at one size: renders single
// glyphs to 8-bit coverage, optionally with a stroked outline in a second
// byte or as a signed distance field, reports kerning and makes the atlas.
// The bytes of each font file are read once and shared by all its sizes.
//
// Main thread only: the FreeType library, the file cache and the glyph slot
// are shared without locks.
class FontFreeType : public Font {
public:
    // Pixels of distance that a distance-field glyph spreads beyond its edge.
    static constexpr int DistanceMapSpread = 3;
    // Resolution of the character-size request.
    static constexpr unsigned int kDotsPerInch = 72;

    // outline is in points; it is scaled by the content scale factor.
    FontFreeType(bool distanceFieldEnabled = false, float outline = 0.0f);
    ~FontFreeType() override;

    // Opens and sizes the face; false on any failure (file missing or empty,
    // not a font, no usable charmap, size refused).
    bool createFontObject(const std::string& fontName, float fontSize);

    // The glyphs the atlas renders when it is made (ASCII unless set).
    void setGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);
    GlyphCollection getGlyphCollection() const { return usedGlyphs_; }

    FontAtlas* createFontAtlas() override;
    std::vector<int>* getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                       std::vector<int>* kernings) const override;
    int getFontMaxHeight() const override { return lineHeight_; }
    int getFontAscender() const;

    // The glyph of a char code: its pixels (width x height, one byte a pixel,
    // or two with an outline: outline coverage then glyph coverage), its box
    // relative to the pen (x right, y down from the baseline) and its advance
    // in pixels. Null when the glyph has no pixels or cannot be rendered. The
    // pixels stay valid until the next call on this font.
    const std::uint8_t* getGlyphBitmap(std::uint32_t charCode, int& outWidth, int& outHeight, Rect& outRect,
                                       int& xAdvance);

    // A signed distance field of a coverage bitmap, (width + 2 x spread) x
    // (height + 2 x spread) bytes: 128 on the edge, more inside, less outside.
    static std::vector<std::uint8_t> makeDistanceMap(const std::uint8_t* bitmap, int width, int height);

    const std::string& getFontName() const { return fontName_; }
    bool isDistanceFieldEnabled() const { return distanceFieldEnabled_; }
    float getOutlineSize() const { return outlineSize_; }
    // The FreeType encoding tag of the selected charmap (FT_Encoding).
    std::uint32_t getEncoding() const { return encoding_; }

    // Frees every cached font file (the director's purge).
    static void clearFontDataCache();
    // Ends the FreeType library when a font started it (the director's reset);
    // the next font starts it again. Fonts still alive then render nothing
    // (and an outlined one's stroker is lost with the library).
    static void shutdownFreeType();

private:
    bool ownsFreeTypeObjects() const;
    // The face, or null when there is none or its library has been ended.
    FT_FaceRec_* face() const;
    bool loadFontData(const std::string& fontName);
    bool selectCharmap();
    std::uint32_t glyphIndexOf(std::uint32_t charCode) const;
    const std::uint8_t* blendOutline(std::uint32_t charCode, int& outWidth, int& outHeight, Rect& outRect);
    std::vector<std::uint8_t> getGlyphBitmapWithOutline(std::uint32_t charCode, int box[4]);
    std::string glyphCollectionText() const;

    FT_FaceRec_* fontRef_ = nullptr;
    FT_StrokerRec_* stroker_ = nullptr;
    std::uint32_t encoding_;
    std::string fontName_;
    bool distanceFieldEnabled_ = false;
    float outlineSize_ = 0.0f;
    int lineHeight_ = 0;
    FontAtlas* fontAtlas_ = nullptr;
    GlyphCollection usedGlyphs_ = GlyphCollection::ASCII;
    std::string customGlyphs_;
    // The library generation the face and stroker were made in.
    int libraryGeneration_ = 0;
    // Whether this font holds a reference of its file's cache entry.
    bool holdsFontData_ = false;
    // The pixels of the last getGlyphBitmap: the glyph's coverage, and the
    // blended outline image of an outlined font.
    std::vector<std::uint8_t> glyphImage_;
    std::vector<std::uint8_t> outlineImage_;
};

} // namespace engine
