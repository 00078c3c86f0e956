#pragma once

#include "engine/core/data.h"
#include "engine/platform/font_definition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;

namespace engine {

// Text in a system font (a face name, or a ".ttf" file) drawn into a pixel
// buffer that the texture code turns into a texture. Faces are found through
// fontconfig and drawn with FreeType; the layout (word wrap at the box width,
// alignment, clipping, shrinking the font until the text fits) is ours.
//
// Alignment is one byte: the low four bits are horizontal (1 left, 2 right,
// 3 centre), the high four bits vertical (2 bottom, 3 centre, anything else
// top).
//
// One instance, built on first use; only the main thread may draw text.
class BitmapDC {
public:
    // Anti-aliased coverage of the last drawing, one byte a pixel (0 none,
    // 255 full), rows top to bottom.
    struct Bitmap {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> coverage;
    };

    // The overflow mode that shrinks the font until the text fits its box.
    static constexpr std::int32_t kOverflowShrink = FontDefinition::kOverflowShrink;

    static BitmapDC& getInstance();

    BitmapDC();
    ~BitmapDC();
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;

    // The FreeType library the faces are drawn with (null when FreeType could
    // not start).
    FT_LibraryRec_* getDC() const;
    // The last drawing; null until something has been drawn.
    const Bitmap* getBitmap() const;

    // Makes the face of `fontName` (a family name, or a path ending in ".ttf")
    // at `size` pixels current; size 0 means the default size. False when the
    // face cannot be opened; the default face is then current.
    bool setFont(const std::string& fontName, std::int32_t size);

    // Lays out and draws UTF-8 text. `width` and `height` give the box (0 or
    // less: as large as the text) and receive the size of the drawing. Returns
    // the height of the laid-out text, 0 when nothing was drawn.
    std::int32_t drawText(const char* text, std::int32_t& width, std::int32_t& height, std::uint8_t alignment,
                          const std::string& fontName, std::int32_t fontSize, bool wrap, std::int32_t overflow);

    // Makes the default face current again and forgets the ".ttf" file in use.
    void removeCustomFont();

    // The current face's family name and pixel size, for diagnostics.
    std::string currentFamily() const;
    std::int32_t currentSize() const;

private:
    struct State;

    // Tries the sizes fontSize + 1, fontSize, ... down to 1 and keeps the
    // first at which the text fits the box (a side of 0 or less does not
    // limit).
    void shrinkFontToFit(const std::u32string& text, std::int32_t boxWidth, std::int32_t boxHeight,
                         const std::string& fontName, std::int32_t fontSize, bool wrap);

    std::unique_ptr<State> state_;
};

// The fill colour applied to coverage: every pixel becomes r, g, b and an
// alpha of alpha x coverage / 255 (truncated), not premultiplied. Returns
// width x height x 4 bytes, or an empty result when the sizes do not match.
Data coverageToRgba(const BitmapDC::Bitmap& bitmap, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha);

// Renders UTF-8 text as described by `definition` into an RGBA8888 buffer of
// outWidth x outHeight pixels (rows top to bottom), or an empty result when
// there is nothing to draw. `outPremultiplied` is always set to false.
Data renderTextToBitmap(const char* text, const FontDefinition& definition, std::uint8_t alignment,
                        std::int32_t& outWidth, std::int32_t& outHeight, bool& outPremultiplied);

} // namespace engine
