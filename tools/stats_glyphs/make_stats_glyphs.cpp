// Renders the director's statistics glyph image and writes it as the C++
// source that embeds its PNG bytes (and, when asked, as a PNG file to look at):
//
//     make_stats_glyphs <font.ttf> <stats_glyph_image.cpp> [<image.png>]
//
// The engine's build runs it with DejaVuSansMono-Bold.ttf (Debian's
// fonts-dejavu-core) for its frame/stats_glyph_image.cpp. The image is one row of
// cells, one per character from the first character on, each glyph white with
// its coverage as alpha, centred horizontally on a common baseline.

#include "engine/frame/stats_glyph_image.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

namespace glyphs = engine::stats_glyphs;
using image_fixtures::Bytes;

// Pixel height of the em square and the baseline's row within a cell: digits
// come out about 15 pixels tall, centred in the 32-pixel cell.
constexpr int kPixelsPerEm = 20;
constexpr int kBaselineRow = 23;
constexpr int kBytesPerPixel = 4;

struct Canvas {
    Bytes pixels = Bytes(static_cast<std::size_t>(glyphs::kImageWidth) * glyphs::kImageHeight * kBytesPerPixel, 0);

    void cover(int x, int y, std::uint8_t coverage) {
        if (x < 0 || y < 0 || x >= glyphs::kImageWidth || y >= glyphs::kImageHeight) {
            return;
        }
        std::size_t at = (static_cast<std::size_t>(y) * glyphs::kImageWidth + x) * kBytesPerPixel;
        std::uint8_t alpha = std::max(pixels[at + 3], coverage);
        pixels[at] = pixels[at + 1] = pixels[at + 2] = 255;
        pixels[at + 3] = alpha;
    }
};

// Draws the rendered glyph into its cell, clipped to the cell.
void drawGlyph(Canvas& canvas, const FT_GlyphSlot slot, int cell) {
    const FT_Bitmap& bitmap = slot->bitmap;
    int advance = static_cast<int>(slot->advance.x >> 6);
    int originX = cell * glyphs::kCellWidth + (glyphs::kCellWidth - advance) / 2 + slot->bitmap_left;
    int originY = kBaselineRow - slot->bitmap_top;
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
        for (unsigned int column = 0; column < bitmap.width; ++column) {
            int x = originX + static_cast<int>(column);
            if (x < cell * glyphs::kCellWidth || x >= (cell + 1) * glyphs::kCellWidth) {
                continue;
            }
            int y = originY + static_cast<int>(row);
            if (y >= glyphs::kCellHeight) {
                continue;
            }
            canvas.cover(x, y, bitmap.buffer[row * bitmap.pitch + column]);
        }
    }
}

bool renderGlyphs(const char* fontPath, Canvas& canvas) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    bool done = FT_New_Face(library, fontPath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm) == 0;
    for (int cell = 0; done && cell < glyphs::kCellCount; ++cell) {
        FT_ULong character = static_cast<unsigned char>(glyphs::kFirstCharacter) + static_cast<FT_ULong>(cell);
        // Characters past '~' have no picture: their cells stay empty.
        if (character > '~') {
            continue;
        }
        if (FT_Load_Char(face, character, FT_LOAD_RENDER) != 0) {
            done = false;
            break;
        }
        drawGlyph(canvas, face->glyph, cell);
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return done;
}

const image_fixtures::EmbeddedPicture kEmbedding = {"tools/stats_glyphs (make_stats_glyphs)",
                                                    "The statistics glyph image as PNG bytes.",
                                                    "engine/frame/stats_glyph_image.h",
                                                    "engine::stats_glyphs",
                                                    "kPng",
                                                    "kPngBytes"};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: make_stats_glyphs <font.ttf> <stats_glyph_image.cpp> [<image.png>]\n", stderr);
        return 2;
    }
    Canvas canvas;
    if (!renderGlyphs(argv[1], canvas)) {
        std::fprintf(stderr, "make_stats_glyphs: cannot render the glyphs of %s\n", argv[1]);
        return 1;
    }
    Bytes png =
        image_fixtures::png(glyphs::kImageWidth, glyphs::kImageHeight, PNG_COLOR_TYPE_RGB_ALPHA, 8, canvas.pixels);
    std::string source = image_fixtures::embeddingSource(png, kEmbedding);
    if (png.empty() || !image_fixtures::writeFile(argv[2], source.data(), source.size())) {
        std::fprintf(stderr, "make_stats_glyphs: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4 && !image_fixtures::writeFile(argv[3], png.data(), png.size())) {
        std::fprintf(stderr, "make_stats_glyphs: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
