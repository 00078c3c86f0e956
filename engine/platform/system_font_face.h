#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace engine {

// One FreeType face of the system-font rasteriser at one pixel size: line
// metrics, advances and anti-aliased glyph coverage.
class SystemFontFace {
public:
    // Opens face `index` of a font file; null when FreeType cannot read it.
    static std::unique_ptr<SystemFontFace> open(FT_LibraryRec_* library, const std::string& path, std::int32_t index);

    ~SystemFontFace();
    SystemFontFace(const SystemFontFace&) = delete;
    SystemFontFace& operator=(const SystemFontFace&) = delete;

    // The em size in pixels (a character height, as the system font calls
    // it). False when the face has no such size; the previous one then stays.
    bool setPixelSize(std::int32_t pixels);
    std::int32_t getPixelSize() const { return pixelSize_; }
    std::string getFamilyName() const;

    // Whole pixels above and below the baseline; a line is their sum high.
    std::int32_t getAscender() const { return ascender_; }
    std::int32_t getLineHeight() const { return ascender_ + descender_; }

    // Horizontal advance in 1/64 pixel, hinted to whole pixels.
    std::int32_t getAdvance(char32_t c);

    // Adds the glyph's coverage with its pen at (penX in 1/64 pixel,
    // baselineY) into a width x height coverage bitmap (rows top to bottom),
    // keeping the larger value where glyphs overlap; clipped to the bitmap.
    void drawGlyph(char32_t c, std::int64_t penX, std::int32_t baselineY, std::uint8_t* coverage, std::int32_t width,
                   std::int32_t height) const;

private:
    explicit SystemFontFace(FT_FaceRec_* face) : face_(face) {}

    FT_FaceRec_* face_;
    std::int32_t pixelSize_ = 0;
    std::int32_t ascender_ = 0;
    std::int32_t descender_ = 0;
    std::unordered_map<char32_t, std::int32_t> advances_;
};

} // namespace engine
