#include "engine/text/font_freetype.h"

#include "tests/support/temp_dir.h"
#include "tools/ttf_fixtures/ttf_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::FontFreeType;

// The game's own face is not shipped; DejaVu Sans (fonts-dejavu-core) stands in.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 24.0f;

struct FontDeleter {
    void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, FontDeleter>;

FontPtr openFont(float size, bool distanceField = false, float outline = 0.0f) {
    FontPtr font(new FontFreeType(distanceField, outline));
    if (!font->createFontObject(kDejaVuSans, size)) {
        return nullptr;
    }
    return font;
}

struct Glyph {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    engine::Rect rect;
    int advance = 0;
    bool rendered = false;
};

Glyph render(FontFreeType& font, char32_t code, int bytesPerPixel = 1) {
    Glyph glyph;
    const std::uint8_t* pixels = font.getGlyphBitmap(code, glyph.width, glyph.height, glyph.rect, glyph.advance);
    glyph.rendered = pixels != nullptr;
    if (pixels != nullptr) {
        glyph.pixels.assign(pixels, pixels + static_cast<std::size_t>(glyph.width) * glyph.height * bytesPerPixel);
    }
    return glyph;
}

TEST(FontFreeTypeTest, OpensAndSizesTheFace) {
    FontPtr font = openFont(kSize);
    ASSERT_NE(font, nullptr);
    // DejaVu Sans: ascender 0.928 em, descender -0.236 em.
    EXPECT_NEAR(font->getFontMaxHeight(), kSize * 1.164, 2.0);
    EXPECT_NEAR(font->getFontAscender(), kSize * 0.928, 1.5);
    EXPECT_EQ(font->getFontName(), kDejaVuSans);
}

TEST(FontFreeTypeTest, RefusesMissingAndNonFontFiles) {
    testing_support::TempDir temp;
    FontPtr missing(new FontFreeType());
    EXPECT_FALSE(missing->createFontObject(temp.file("none.ttf"), kSize));
    FontPtr empty(new FontFreeType());
    EXPECT_FALSE(empty->createFontObject(temp.write("empty.ttf", ""), kSize));
    FontPtr text(new FontFreeType());
    EXPECT_FALSE(text->createFontObject(temp.write("text.ttf", "not a font at all"), kSize));
    EXPECT_EQ(render(*text, 'A').rendered, false);
    int letters = -1;
    EXPECT_EQ(text->getHorizontalKerningForTextUTF32(U"AV", letters, nullptr), nullptr);
}

TEST(FontFreeTypeTest, TinySizeIsRequestedAsOnePixel) {
    FontPtr font = openFont(0.001f);
    ASSERT_NE(font, nullptr);
    EXPECT_GE(font->getFontMaxHeight(), 1);
    EXPECT_LE(font->getFontMaxHeight(), 2);
}

TEST(FontFreeTypeTest, GlyphBitmapAndMetrics) {
    FontPtr font = openFont(kSize);
    ASSERT_NE(font, nullptr);
    Glyph a = render(*font, 'A');
    ASSERT_TRUE(a.rendered);
    EXPECT_EQ(a.rect.size.width, a.width);
    EXPECT_EQ(a.rect.size.height, a.height);
    EXPECT_NEAR(a.height, kSize * 0.73, 2.0); // cap height
    EXPECT_LT(a.rect.origin.y, 0.0f);         // the box starts above the baseline
    EXPECT_GT(a.advance, a.width / 2);
    EXPECT_EQ(*std::max_element(a.pixels.begin(), a.pixels.end()), 255);
}

TEST(FontFreeTypeTest, SpaceHasAnAdvanceButNoPixels) {
    FontPtr font = openFont(kSize);
    ASSERT_NE(font, nullptr);
    Glyph space = render(*font, ' ');
    EXPECT_FALSE(space.rendered);
    EXPECT_GT(space.advance, 0);
}

TEST(FontFreeTypeTest, CyrillicGlyphsRender) {
    FontPtr font = openFont(kSize);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(render(*font, U'Ж').rendered);
    // A code point the face does not map renders its missing-glyph box.
    Glyph unmapped = render(*font, 0x10FFFD);
    EXPECT_GE(unmapped.advance, 0);
}

TEST(FontFreeTypeTest, OutlinedGlyphHasTwoChannelsAroundTheGlyph) {
    FontPtr plain = openFont(kSize);
    FontPtr outlined = openFont(kSize, false, 2.0f);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    EXPECT_EQ(outlined->getOutlineSize(), 2.0f);
    Glyph glyph = render(*plain, 'H');
    Glyph both = render(*outlined, 'H', 2);
    ASSERT_TRUE(both.rendered);
    // Stroke radius 2 px on every side.
    EXPECT_NEAR(both.width, glyph.width + 4, 1);
    EXPECT_NEAR(both.height, glyph.height + 4, 1);
    EXPECT_EQ(both.rect.size.width, both.width);
    // Byte 1 holds the glyph's own coverage, byte 0 the wider outline: the
    // outline covers every pixel the glyph does, and more.
    int glyphPixels = 0;
    int outlinePixels = 0;
    for (std::size_t i = 0; i < both.pixels.size(); i += 2) {
        outlinePixels += both.pixels[i] > 0;
        glyphPixels += both.pixels[i + 1] > 0;
        if (both.pixels[i + 1] == 255) {
            EXPECT_GT(both.pixels[i], 0) << "pixel " << i / 2;
        }
    }
    int plainPixels =
        static_cast<int>(std::count_if(glyph.pixels.begin(), glyph.pixels.end(), [](auto v) { return v > 0; }));
    EXPECT_EQ(glyphPixels, plainPixels);
    EXPECT_GT(outlinePixels, glyphPixels);
}

TEST(FontFreeTypeTest, KerningOfAPairAndTheContract) {
    FontPtr font = openFont(kSize);
    ASSERT_NE(font, nullptr);
    int letters = -1;
    std::vector<int> reused(10, 42);
    std::vector<int>* kernings = font->getHorizontalKerningForTextUTF32(U"AVxA", letters, &reused);
    EXPECT_EQ(letters, 4);
    if (kernings == nullptr) {
        GTEST_SKIP() << "this DejaVu build has no kerning table FreeType reads";
    }
    EXPECT_EQ(kernings, &reused);
    ASSERT_EQ(reused.size(), 4u);
    EXPECT_EQ(reused[0], 0);
    EXPECT_LT(reused[1], 0); // A-V pulls together
    EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"", letters, &reused), nullptr);
    EXPECT_EQ(letters, 0);
}

// Glyphs of the generated sample font, 'A' a 500 x 700 unit box; at 20 px a
// unit is 0.02 px. '|' is an outline of no width: FreeType gives it a
// bitmap of 14 rows, no columns and no buffer.
TEST(FontFreeTypeTest, GlyphsWithoutPixelsRenderNothingButAdvance) {
    testing_support::TempDir temp;
    const ttf_fixtures::Bytes bytes = ttf_fixtures::trueTypeFile(ttf_fixtures::sampleFont());
    const std::string path = temp.write("sample.ttf", std::string(bytes.begin(), bytes.end()));
    struct Case {
        char32_t code;
        float outline;
        bool rendered;
        int advance;
    };
    const Case cases[] = {
        {U'A', 0.0f, true, 14}, {U' ', 0.0f, false, 6}, {U'|', 0.0f, false, 4},
        {U'A', 1.0f, true, 14}, {U' ', 1.0f, false, 6}, {U'|', 1.0f, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.code) << " outline "
                                        << c.outline);
        FontPtr font(new FontFreeType(false, c.outline));
        ASSERT_TRUE(font->createFontObject(path, 20.0f));
        Glyph glyph = render(*font, c.code, c.outline > 0.0f ? 2 : 1);
        EXPECT_EQ(glyph.rendered, c.rendered);
        EXPECT_EQ(glyph.advance, c.advance);
        if (!c.rendered) {
            EXPECT_EQ(glyph.width, 0);
        }
    }
}

TEST(FontFreeTypeTest, FontsOutliveTheDirectorsResetOfFreeTypeSafely) {
    FontPtr before = openFont(kSize);
    FontPtr outlined = openFont(kSize, false, 2.0f);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(outlined, nullptr);
    FontFreeType::shutdownFreeType();
    FontFreeType::clearFontDataCache();
    // The face and the stroker went with the library: the fonts render
    // nothing, and their destruction frees nothing twice and leaves nothing
    // behind (the leak check at exit sees a stroker the library forgot).
    EXPECT_FALSE(render(*before, 'A').rendered);
    EXPECT_FALSE(render(*outlined, 'A', 2).rendered);
    EXPECT_EQ(before->getFontAscender(), 0);
    before.reset();
    outlined.reset();
    FontPtr after = openFont(kSize);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(render(*after, 'A').rendered);
}

// --- Distance maps ---------------------------------------------------------

constexpr int kSquare = 20;
constexpr int kSpread = FontFreeType::DistanceMapSpread;
constexpr int kMapSide = kSquare + 2 * kSpread;

int at(const std::vector<std::uint8_t>& map, int x, int y) {
    return map[static_cast<std::size_t>(y) * kMapSide + x];
}

TEST(FontDistanceMapTest, SquareMapsEdgeToMiddleAndFallsOffOutside) {
    std::vector<std::uint8_t> square(kSquare * kSquare, 255);
    std::vector<std::uint8_t> map = FontFreeType::makeDistanceMap(square.data(), kSquare, kSquare);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(kMapSide * kMapSide));
    const int mid = kMapSide / 2;
    // Pixel centres half a pixel inside and outside the edge: 128 +- 8.
    EXPECT_NEAR(at(map, kSpread, mid), 136, 2);
    EXPECT_NEAR(at(map, kSpread - 1, mid), 120, 2);
    // 2.5 px outside: 128 - 40; 8 px or more inside: full.
    EXPECT_NEAR(at(map, 0, mid), 88, 2);
    EXPECT_EQ(at(map, mid, mid), 255);
    // The margin's corner is 3 x sqrt(2) - 0.71 px from the square's corner.
    EXPECT_NEAR(at(map, 0, 0), 128 - 16 * 3.54, 2);
    // Symmetric.
    EXPECT_EQ(at(map, 0, mid), at(map, kMapSide - 1, mid));
    EXPECT_EQ(at(map, mid, 0), at(map, mid, kMapSide - 1));
}

TEST(FontDistanceMapTest, EmptyAndFullyOutsideImages) {
    std::vector<std::uint8_t> empty(4 * 4, 0);
    std::vector<std::uint8_t> map = FontFreeType::makeDistanceMap(empty.data(), 4, 4);
    // No edge anywhere: everything is "far outside".
    EXPECT_EQ(*std::max_element(map.begin(), map.end()), 0);
    EXPECT_EQ(FontFreeType::makeDistanceMap(nullptr, 0, 0).size(), static_cast<std::size_t>(4 * kSpread * kSpread));
}

TEST(FontDistanceMapTest, GlyphEdgeSitsNearTheMiddleValue) {
    FontPtr font = openFont(48.0f, true);
    ASSERT_NE(font, nullptr);
    Glyph glyph = render(*font, 'I');
    ASSERT_TRUE(glyph.rendered);
    std::vector<std::uint8_t> map = FontFreeType::makeDistanceMap(glyph.pixels.data(), glyph.width, glyph.height);
    const int width = glyph.width + 2 * kSpread;
    // Along the middle row: rising from outside to the stem's centre, and
    // crossing 128 where the coverage crosses half.
    const int row = (glyph.height / 2 + kSpread) * width;
    int previous = -1;
    for (int x = 0; x <= width / 2; ++x) {
        EXPECT_GE(map[row + x], previous) << x;
        previous = map[row + x];
    }
    for (int x = 0; x < glyph.width; ++x) {
        int coverage = glyph.pixels[static_cast<std::size_t>(glyph.height / 2) * glyph.width + x];
        int distance = map[row + x + kSpread];
        if (coverage > 100 && coverage < 155) {
            EXPECT_NEAR(distance, 128, 16) << x;
        }
    }
}

} // namespace
