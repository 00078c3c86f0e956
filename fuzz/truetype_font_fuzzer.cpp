// Feeds arbitrary bytes to the TrueType font as a font file: the first byte
// picks the pixel size, the second the outline width (0 for none, up to 3
// points), the rest is the file. A few glyphs are rendered (those of the
// generated seed font and some it lacks) and the kerning of a text asked
// for; a glyph's pixels must lie within the size it reports.

#include "engine/text/font_freetype.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kParameterBytes = 2;
constexpr int kMaxPixelSize = 64;
constexpr int kOutlineChoices = 4;
// The seed font's glyphs (a box, a space, an outline of no width), then
// codes it does not map, of one, two and three UTF-8 bytes.
constexpr char32_t kGlyphs[] = {U'A', U' ', U'|', U'V', U'\u00E9', U'\u0416', U'\u20AC'};

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The font reads its file by name: one file per process, rewritten per input.
const std::string& fontPath() {
    static const std::string path = "/tmp/tarnhold-truetype-fuzz-" + std::to_string(getpid()) + ".ttf";
    return path;
}

bool writeFontFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(fontPath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void renderGlyphs(engine::FontFreeType& font) {
    const int bytesPerPixel = font.getOutlineSize() > 0.0f ? 2 : 1;
    for (char32_t code : kGlyphs) {
        int width = 0;
        int height = 0;
        int advance = 0;
        engine::Rect rect;
        const std::uint8_t* pixels = font.getGlyphBitmap(code, width, height, rect, advance);
        if (pixels == nullptr) {
            continue;
        }
        require(width > 0 && height > 0);
        // Touch the last byte the glyph claims: ASan reports a short image.
        volatile std::uint8_t last = pixels[static_cast<std::size_t>(width) * height * bytesPerPixel - 1];
        (void)last;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kParameterBytes || !writeFontFile(data + kParameterBytes, size - kParameterBytes)) {
        return 0;
    }
    const float pixelSize = static_cast<float>(1 + data[0] % kMaxPixelSize);
    const float outline = static_cast<float>(data[1] % kOutlineChoices);
    auto* font = new engine::FontFreeType(false, outline);
    if (font->createFontObject(fontPath(), pixelSize)) {
        renderGlyphs(*font);
        int letters = 0;
        delete font->getHorizontalKerningForTextUTF32(U"AVATo|A", letters, nullptr);
    }
    font->release();
    return 0;
}
