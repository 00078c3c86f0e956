/*
 * Opens a font face through FreeType, measures its characters and draws them into a coverage
 * bitmap owned by the caller. A size has to be set before characters are measured or drawn, since
 * the metrics, advances and bitmaps belong to that size. Measuring and drawing both load into the
 * face's single glyph slot, so each load replaces the glyph before it. Advances are remembered per
 * character until the size changes; bitmaps are rendered again on each draw.
 */
#include "engine/platform/system_font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace engine {

namespace {

constexpr std::int32_t kSubpixels = 64;
constexpr std::int32_t kFullCoverage = 255;
constexpr std::int32_t kBitsPerByte = 8;
// FreeType takes pixel sizes as 16-bit values.
constexpr std::int32_t kMaxPixelSize = 0xFFFF;

// Rounds 1/64 pixels up to whole pixels: 64 gives 127 / 64 = 1, 65 gives 128 / 64 = 2.
std::int32_t ceilToPixels(FT_Pos value) {
    return static_cast<std::int32_t>((value + kSubpixels - 1) / kSubpixels);
}

// The glyph bitmap row `row` counted from the top, whatever the sign of the
// pitch (a negative pitch stores rows bottom up).
const std::uint8_t* bitmapRow(const FT_Bitmap& bitmap, std::int32_t row) {
    const std::uint8_t* top = bitmap.buffer;
    if (bitmap.pitch < 0) {
        // With a negative pitch the top row is the last one in memory. For 3 rows and a pitch of
        // -4 it starts at byte 8, and row 2 comes out at byte 0.
        top += static_cast<std::ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch;
    }
    return top + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
}

std::uint8_t coverageAt(const FT_Bitmap& bitmap, const std::uint8_t* row, std::int32_t column) {
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One-bit bitmaps hold eight pixels a byte, leftmost in the highest bit: column 10 is byte
        // 1, mask 0x80 >> 2 = 0x20.
        const std::uint8_t bits = row[column / kBitsPerByte];
        return (bits & (0x80 >> (column % kBitsPerByte))) != 0 ? kFullCoverage : 0;
    }
    return row[column];
}

void blit(const FT_Bitmap& glyph, std::int32_t left, std::int32_t top, std::uint8_t* coverage, std::int32_t width,
          std::int32_t height) {
    const std::int32_t glyphWidth = static_cast<std::int32_t>(glyph.width);
    const std::int32_t glyphRows = static_cast<std::int32_t>(glyph.rows);
    // The loop bounds do the clipping: with top at -3 the first three glyph rows are skipped, and
    // a glyph wholly outside gives an empty range, so nothing is written.
    const std::int32_t firstRow = std::max(0, -top);
    const std::int32_t lastRow = std::min(glyphRows, height - top);
    const std::int32_t firstColumn = std::max(0, -left);
    const std::int32_t lastColumn = std::min(glyphWidth, width - left);
    for (std::int32_t row = firstRow; row < lastRow; ++row) {
        const std::uint8_t* source = bitmapRow(glyph, row);
        std::uint8_t* target = coverage + static_cast<std::ptrdiff_t>(top + row) * width + left;
        for (std::int32_t column = firstColumn; column < lastColumn; ++column) {
            target[column] = std::max(target[column], coverageAt(glyph, source, column));
        }
    }
}

} // namespace

std::unique_ptr<SystemFontFace> SystemFontFace::open(FT_LibraryRec_* library, const std::string& path,
                                                     std::int32_t index) {
    // The new object owns the face and gives it back in its destructor, so the library has to
    // outlive it.
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), index, &face) != 0) {
        return nullptr;
    }
    return std::unique_ptr<SystemFontFace>(new SystemFontFace(face));
}

SystemFontFace::~SystemFontFace() {
    FT_Done_Face(face_);
}

bool SystemFontFace::setPixelSize(std::int32_t pixels) {
    if (pixels == pixelSize_) {
        return true;
    }
    // The range is checked before the cast, so a negative size cannot turn into a huge unsigned
    // one. A width of 0 tells FreeType to use the height for both.
    if (pixels < 1 || pixels > kMaxPixelSize || FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) {
        return false;
    }
    pixelSize_ = pixels;
    ascender_ = ceilToPixels(face_->size->metrics.ascender);
    // FreeType gives the descender as a negative distance below the baseline; it is negated to be
    // stored as a positive height.
    descender_ = ceilToPixels(-face_->size->metrics.descender);
    // The remembered advances were measured at the previous size.
    advances_.clear();
    return true;
}

std::string SystemFontFace::getFamilyName() const {
    return face_->family_name != nullptr ? face_->family_name : "";
}

std::int32_t SystemFontFace::getAdvance(char32_t c) {
    const auto known = advances_.find(c);
    if (known != advances_.end()) {
        return known->second;
    }
    std::int32_t advance = 0;
    if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0) {
        advance = static_cast<std::int32_t>(face_->glyph->advance.x);
    }
    // A failed load is remembered as 0 too, so it is not tried again at this size.
    advances_.emplace(c, advance);
    return advance;
}

void SystemFontFace::drawGlyph(char32_t c, std::int64_t penX, std::int32_t baselineY, std::uint8_t* coverage,
                               std::int32_t width, std::int32_t height) const {
    if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
        return;
    }
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& glyph = slot->bitmap;
    if (glyph.buffer == nullptr || (glyph.pixel_mode != FT_PIXEL_MODE_GRAY && glyph.pixel_mode != FT_PIXEL_MODE_MONO)) {
        return;
    }
    // The slot's offsets run from the pen to the bitmap's corner, with bitmap_top counted upwards
    // while rows count downwards. A penX of 130 is pixel 2, and a bitmap_left of 1 makes it column
    // 3; baseline 20 with a bitmap_top of 12 starts at row 8.
    const std::int32_t left = static_cast<std::int32_t>(penX / kSubpixels) + slot->bitmap_left;
    const std::int32_t top = baselineY - slot->bitmap_top;
    blit(glyph, left, top, coverage, width, height);
}

} // namespace engine
