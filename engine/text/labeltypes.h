#pragma once

#include <cstdint>
#include <string>
#include <utility>

// The label enumerations whose values the game stores and compares, and the
// record that selects a TrueType font.
namespace engine {

enum class LabelType : std::int32_t {
    TTF = 0,
    BMFONT = 1,
    CHARMAP = 2,
    // Rendered by the system's text rasteriser into one texture.
    STRING_TEXTURE = 3,
};

enum class LabelEffect : std::int32_t {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

enum class TextHAlignment : std::int32_t {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : std::int32_t {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

// Which glyphs a TrueType atlas is meant for; DYNAMIC renders them as texts
// first need them.
enum class GlyphCollection : std::int32_t {
    DYNAMIC = 0,
    NEHE = 1,
    ASCII = 2,
    CUSTOM = 3,
};

// A TrueType font at one size with its rendering options; copied by value.
struct TTFConfig {
    static constexpr float kDefaultFontSize = 12.0f;

    std::string fontFilePath;
    float fontSize = kDefaultFontSize;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    // UTF-8 text of the glyphs of a CUSTOM collection; not owned.
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;

    TTFConfig() = default;
    TTFConfig(std::string filePath, float size = kDefaultFontSize,
              GlyphCollection glyphCollection = GlyphCollection::DYNAMIC, const char* customGlyphCollection = nullptr,
              bool useDistanceField = false, int outline = 0, bool useItalics = false, bool useBold = false,
              bool useUnderline = false, bool useStrikethrough = false)
        : fontFilePath(std::move(filePath)), fontSize(size), glyphs(glyphCollection),
          customGlyphs(customGlyphCollection), distanceFieldEnabled(useDistanceField), outlineSize(outline),
          italics(useItalics), bold(useBold), underline(useUnderline), strikethrough(useStrikethrough) {}
};

} // namespace engine
