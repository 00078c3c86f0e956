/*
 * Draws text in the system's DejaVu faces and compares the coverage bytes. Most expected pictures
 * are not stored: a word is drawn without a box, the result is pasted where the alignment should
 * put it, and the two must match byte for byte, so the tests do not depend on how the rasterizer
 * shapes a glyph. BitmapDC is a single shared object whose font and last bitmap persist from call
 * to call, so the draw helper sets the font each time and copies the coverage out. The later tests
 * cover the step from coverage to RGBA.
 */
#include "engine/platform/bitmap_dc.h"

#include "engine/platform/font_definition.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::BitmapDC;

// The system's DejaVu faces (fonts-dejavu-core): the default face and a
// monospaced one that a test loads by path under another file name.
constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The low four bits align horizontally and the high four vertically: 1 is left or top, 2 right or
// bottom, 3 centre. So 0x13 is centred at the top and 0x31 is at the left, halfway down.
constexpr std::uint8_t kLeftTop = 0x11;
constexpr std::uint8_t kCentreCentre = 0x33;
constexpr std::uint8_t kRightBottom = 0x22;
constexpr std::int32_t kSize = 20;

struct Drawing {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t textHeight = 0;
    // One byte per pixel, row after row from the top; stays empty when nothing was drawn.
    std::vector<std::uint8_t> coverage;

    // Does no range check. In a drawing 200 wide, at(3, 2) reads index 2 * 200 + 3 = 403.
    std::uint8_t at(std::int32_t x, std::int32_t y) const { return coverage[static_cast<std::size_t>(y) * width + x]; }
};

// A box side of 0 sets no limit and is replaced by the text's own size. drawText writes the final
// sides back into drawing.width and drawing.height, which is why they are set before the call and
// read after it.
Drawing draw(const char* text, std::int32_t boxWidth, std::int32_t boxHeight, std::uint8_t alignment,
             const std::string& font = "", std::int32_t size = kSize, bool wrap = true, std::int32_t overflow = 0) {
    BitmapDC& dc = BitmapDC::getInstance();
    dc.setFont(font, size);
    Drawing drawing;
    drawing.width = boxWidth;
    drawing.height = boxHeight;
    drawing.textHeight = dc.drawText(text, drawing.width, drawing.height, alignment, font, size, wrap, overflow);
    if (drawing.textHeight != 0 && dc.getBitmap() != nullptr) {
        // Copied, because tests hold several drawings at once while the dc is shared.
        drawing.coverage = dc.getBitmap()->coverage;
    }
    return drawing;
}

bool columnHasInk(const Drawing& drawing, std::int32_t x) {
    for (std::int32_t y = 0; y < drawing.height; ++y) {
        if (drawing.at(x, y) != 0) {
            return true;
        }
    }
    return false;
}

// The tight drawing pasted at (x, y) into an empty box of the given size,
// clipped to the box.
std::vector<std::uint8_t> pasted(const Drawing& tight, std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t x,
                                 std::int32_t y) {
    std::vector<std::uint8_t> box(static_cast<std::size_t>(boxWidth) * boxHeight, 0);
    // Clips at the right and bottom edges only, so x and y must not be negative.
    for (std::int32_t row = 0; row < tight.height && y + row < boxHeight; ++row) {
        for (std::int32_t column = 0; column < tight.width && x + column < boxWidth; ++column) {
            box[static_cast<std::size_t>(y + row) * boxWidth + x + column] = tight.at(column, row);
        }
    }
    return box;
}

// Leaves the dimensions at their default, which means no box. Pure red makes a swapped colour
// channel show up.
engine::FontDefinition redHalfAlpha(const std::string& font, std::int32_t size) {
    engine::FontDefinition definition;
    definition.fontName = font;
    definition.fontSize = size;
    definition.fontFillColor = engine::Color3B{255, 0, 0};
    definition.fontAlpha = 128;
    return definition;
}

TEST(BitmapDC, OneWordInNoBoxGivesABitmapAsLargeAsTheText) {
    const Drawing word = draw("Hello", 0, 0, kLeftTop);
    ASSERT_GT(word.width, 0);
    EXPECT_EQ(word.height, word.textHeight);
    EXPECT_GT(word.height, kSize);     // a line is taller than the em
    EXPECT_LT(word.height, 2 * kSize); // but holds one line only
    EXPECT_LT(word.width, 5 * kSize);  // no room beyond the word
    // The ink reaches to within a few pixels of both ends.
    const std::int32_t bearing = 3;
    bool left = false;
    bool right = false;
    for (std::int32_t x = 0; x < bearing; ++x) {
        left = left || columnHasInk(word, x);
        // Looks at the same number of columns from the right end, counting inwards from width - 1.
        right = right || columnHasInk(word, word.width - 1 - x);
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    // An empty font name selects the default face.
    EXPECT_EQ(BitmapDC::getInstance().currentFamily(), kDefaultFamily);
}

TEST(BitmapDC, AlignsTheTextInItsBox) {
    const Drawing tight = draw("Hello", 0, 0, kLeftTop);
    ASSERT_GT(tight.width, 0);
    // The space left over beside and below the text; centring gives half of it, rounded down.
    const std::int32_t roomX = 200 - tight.width;
    const std::int32_t roomY = 100 - tight.height;
    struct Case {
        std::uint8_t alignment;
        std::int32_t x;
        std::int32_t y;
    };
    // The last case, 0x00, sets neither half and falls back to left and top.
    for (const Case& c :
         {Case{kLeftTop, 0, 0}, Case{kCentreCentre, roomX / 2, roomY / 2}, Case{kRightBottom, roomX, roomY},
          Case{0x13, roomX / 2, 0}, Case{0x31, 0, roomY / 2}, Case{0x00, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "alignment 0x" << std::hex << int{c.alignment});
        const Drawing boxed = draw("Hello", 200, 100, c.alignment);
        ASSERT_EQ(boxed.width, 200);
        ASSERT_EQ(boxed.height, 100);
        // The returned height is that of the text, not of the box.
        EXPECT_EQ(boxed.textHeight, tight.height);
        EXPECT_EQ(boxed.coverage, pasted(tight, 200, 100, c.x, c.y));
    }
}

// Five rows are fewer than the text needs, so centring vertically would start above the box. The
// text starts at row 0 instead and loses its lower rows, while the horizontal centring still
// applies.
TEST(BitmapDC, ClipsATextTallerThanItsBoxAtTheTop) {
    const Drawing tight = draw("Hello", 0, 0, kLeftTop);
    const Drawing clipped = draw("Hello", 200, 5, kCentreCentre);
    ASSERT_EQ(clipped.width, 200);
    ASSERT_EQ(clipped.height, 5);
    EXPECT_EQ(clipped.coverage, pasted(tight, 200, 5, (200 - tight.width) / 2, 0));
}

TEST(BitmapDC, AWidthWithNoHeightTakesTheTextsHeight) {
    const Drawing tight = draw("Hello", 0, 0, kLeftTop);
    // Bottom alignment has no effect here: the box becomes as high as the text, so no room is left
    // above it.
    const Drawing boxed = draw("Hello", 200, 0, kRightBottom);
    EXPECT_EQ(boxed.height, tight.height);
    EXPECT_EQ(boxed.coverage, pasted(tight, 200, tight.height, 200 - tight.width, 0));
}

TEST(BitmapDC, WrapsWordsAtTheBoxWidthAndAlignsEachLine) {
    const Drawing first = draw("Hello", 0, 0, kLeftTop);
    const Drawing second = draw("world", 0, 0, kLeftTop);
    // Wide enough for either word with 10 pixels to spare but too narrow for both, which forces
    // the break at the space.
    const std::int32_t box = std::max(first.width, second.width) + 10;
    const Drawing wrapped = draw("Hello world", box, 0, kCentreCentre);
    EXPECT_EQ(wrapped.textHeight, 2 * first.height);
    std::vector<std::uint8_t> expected = pasted(first, box, wrapped.height, (box - first.width) / 2, 0);
    const std::vector<std::uint8_t> lower = pasted(second, box, wrapped.height, (box - second.width) / 2, first.height);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each word was pasted on its own line of an empty box; taking the larger value merges the
        // two pictures.
        expected[i] = std::max(expected[i], lower[i]);
    }
    EXPECT_EQ(wrapped.coverage, expected);

    // Without wrapping, neither the box width nor, further down, a line feed starts a second line.
    // With wrapping, a line feed breaks the text even when there is no box.
    const Drawing unwrapped = draw("Hello world", box, 0, kCentreCentre, "", kSize, false);
    EXPECT_EQ(unwrapped.textHeight, first.height);
    const Drawing feeds = draw("Hello\nworld", 0, 0, kLeftTop);
    EXPECT_EQ(feeds.textHeight, 2 * first.height);
    const Drawing oneLine = draw("Hello\nworld", 0, 0, kLeftTop, "", kSize, false);
    EXPECT_EQ(oneLine.textHeight, first.height);
}

TEST(BitmapDC, ShrinksTheFontUntilALongTextFitsItsBox) {
    const char* text = "one two three four five six seven";
    BitmapDC& dc = BitmapDC::getInstance();
    const Drawing shrunk = draw(text, 60, 30, kCentreCentre, "", 40, true, BitmapDC::kOverflowShrink);
    ASSERT_EQ(shrunk.width, 60);
    ASSERT_EQ(shrunk.height, 30);
    // Read before the next draw, which sets another font size on the shared dc.
    const std::int32_t fitted = dc.currentSize();
    ASSERT_LT(fitted, 40);
    EXPECT_LE(shrunk.textHeight, 30);
    // One size larger would not have fitted.
    EXPECT_GT(draw(text, 60, 0, kCentreCentre, "", fitted + 1).textHeight, 30);
}

TEST(BitmapDC, ShrinkingStartsOneSizeAboveTheFontSize) {
    BitmapDC& dc = BitmapDC::getInstance();
    // Asked for 20, the search tries 21 first; "Hi" fits 200 by 100 at that size, so 21 stays
    // current.
    draw("Hi", 200, 100, kCentreCentre, "", kSize, true, BitmapDC::kOverflowShrink);
    EXPECT_EQ(dc.currentSize(), kSize + 1);
    // A side of 0 does not limit: only the width is checked here.
    draw("Hi", 200, 0, kCentreCentre, "", kSize, true, BitmapDC::kOverflowShrink);
    EXPECT_EQ(dc.currentSize(), kSize + 1);
    // A text that fits at no size ends at size 1 and is still drawn.
    const Drawing tiny = draw("Hi", 1, 1, kCentreCentre, "", 3, true, BitmapDC::kOverflowShrink);
    EXPECT_EQ(dc.currentSize(), 1);
    EXPECT_EQ(tiny.width, 1);
}

TEST(BitmapDC, FindsFamiliesByNameThroughFontconfig) {
    BitmapDC& dc = BitmapDC::getInstance();
    EXPECT_TRUE(dc.setFont("DejaVu Serif", kSize));
    EXPECT_EQ(dc.currentFamily(), "DejaVu Serif");
    EXPECT_EQ(dc.currentSize(), kSize);
    // Only the part after the last "/" names the family.
    EXPECT_TRUE(dc.setFont("fonts/DejaVu Sans Mono", 12));
    EXPECT_EQ(dc.currentFamily(), "DejaVu Sans Mono");
    EXPECT_EQ(dc.currentSize(), 12);
    // Size 0 is not used as it stands: the dc picks a positive size of its own.
    EXPECT_TRUE(dc.setFont("", 0));
    EXPECT_EQ(dc.currentFamily(), kDefaultFamily);
    EXPECT_GT(dc.currentSize(), 0);
}

class BitmapDCFontFile : public testing_support::TempDirTest {};

// Loads a face from a path, switches to a system family and back, and then removes the file's
// face. Removal leads to the default face, not to the family that was set before the file.
TEST_F(BitmapDCFontFile, LoadsATrueTypeFileByPathAndDropsItForAnotherFont) {
    const std::string mono = testing_support::TempDir::read(kMonoFile);
    ASSERT_FALSE(mono.empty()) << "fonts-dejavu-core is not installed";
    // Named unlike its family, so that only the file can have given the face.
    const std::string path = temp.write("fonts/Private Face.TTF", mono);
    BitmapDC& dc = BitmapDC::getInstance();
    ASSERT_TRUE(dc.setFont(path, kSize));
    EXPECT_EQ(dc.currentFamily(), "DejaVu Sans Mono");
    // Equal widths are the mark of a monospaced face; in the proportional default face four i are
    // narrower than four M.
    EXPECT_EQ(draw("iiii", 0, 0, kLeftTop, path).width, draw("MMMM", 0, 0, kLeftTop, path).width);

    EXPECT_TRUE(dc.setFont("DejaVu Serif", kSize));
    EXPECT_EQ(dc.currentFamily(), "DejaVu Serif");
    ASSERT_TRUE(dc.setFont(path, kSize));
    dc.removeCustomFont();
    EXPECT_EQ(dc.currentFamily(), kDefaultFamily);
}

// setFont reports the failure by returning false, but still leaves a usable state: the default
// face at the requested size. A caller that ignores the result therefore gets text in another face
// rather than none.
TEST_F(BitmapDCFontFile, AMissingOrBrokenFontFileFallsBackToTheDefaultFace) {
    BitmapDC& dc = BitmapDC::getInstance();
    EXPECT_FALSE(dc.setFont(temp.file("missing.ttf"), kSize));
    EXPECT_EQ(dc.currentFamily(), kDefaultFamily);
    EXPECT_EQ(dc.currentSize(), kSize);
    const std::string broken = temp.write("broken.ttf", "not a font at all");
    EXPECT_FALSE(dc.setFont(broken, kSize));
    EXPECT_EQ(dc.currentFamily(), kDefaultFamily);

    // The text is still drawn, in the default face.
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool premultiplied = true;
    const engine::Data rgba =
        engine::renderTextToBitmap("Hello", redHalfAlpha(broken, kSize), kLeftTop, width, height, premultiplied);
    EXPECT_FALSE(rgba.isNull());
    EXPECT_EQ(width, draw("Hello", 0, 0, kLeftTop).width);
}

TEST(RenderTextToBitmap, FillsWithTheColourAndScalesItsAlphaByCoverage) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Starts as true so that the check below proves the call wrote it.
    bool premultiplied = true;
    const engine::Data rgba =
        engine::renderTextToBitmap("MW", redHalfAlpha("", 40), kLeftTop, width, height, premultiplied);
    ASSERT_FALSE(rgba.isNull());
    EXPECT_FALSE(premultiplied);
    ASSERT_EQ(rgba.getSize(), width * height * 4);
    // The bitmap the call rendered is still held by the shared dc; another draw in between would
    // break the comparison.
    const BitmapDC::Bitmap* bitmap = BitmapDC::getInstance().getBitmap();
    ASSERT_NE(bitmap, nullptr);
    int background = 0;
    int solid = 0;
    for (std::int32_t i = 0; i < width * height; ++i) {
        const std::uint8_t* pixel = rgba.getBytes() + i * 4;
        // The colour is the same in every pixel, even a fully transparent one, because it is not
        // multiplied by alpha.
        ASSERT_EQ(pixel[0], 255);
        ASSERT_EQ(pixel[1], 0);
        ASSERT_EQ(pixel[2], 0);
        const std::uint8_t coverage = bitmap->coverage[static_cast<std::size_t>(i)];
        // Only the two ends of the range are checked here; the values between them follow in the
        // next test.
        if (coverage == 0) {
            ASSERT_EQ(pixel[3], 0);
            ++background;
        } else if (coverage == 255) {
            ASSERT_EQ(pixel[3], 128);
            ++solid;
        }
    }
    // Without both kinds of pixel the branches above would have checked nothing.
    EXPECT_GT(background, 0);
    EXPECT_GT(solid, 0);
}

// The result is alpha * coverage / 255, rounded down. For alpha 128, coverage 1 gives 0.50 and so
// 0, 128 gives 64.25 and so 64, and 254 gives 127.50 and so 127. For alpha 1, only full coverage
// leaves anything.
TEST(RenderTextToBitmap, CoverageToRgbaTruncatesAlphaTimesCoverage) {
    BitmapDC::Bitmap bitmap;
    bitmap.width = 5;
    bitmap.height = 1;
    bitmap.coverage = {0, 1, 128, 254, 255};
    struct Case {
        std::uint8_t alpha;
        std::vector<std::uint8_t> expected;
    };
    for (const Case& c : {Case{255, {0, 1, 128, 254, 255}}, Case{128, {0, 0, 64, 127, 128}}, Case{0, {0, 0, 0, 0, 0}},
                          Case{1, {0, 0, 0, 0, 1}}}) {
        SCOPED_TRACE(int{c.alpha});
        const engine::Data rgba = engine::coverageToRgba(bitmap, 10, 20, 30, c.alpha);
        ASSERT_EQ(rgba.getSize(), 20);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(rgba.getBytes()[i * 4], 10);
            EXPECT_EQ(rgba.getBytes()[i * 4 + 1], 20);
            EXPECT_EQ(rgba.getBytes()[i * 4 + 2], 30);
            EXPECT_EQ(rgba.getBytes()[i * 4 + 3], c.expected[i]) << "coverage " << int{bitmap.coverage[i]};
        }
    }
    // Four bytes no longer match 5 by 1 pixels; the mismatch gives null data instead of a read
    // past the end.
    bitmap.coverage.pop_back();
    EXPECT_TRUE(engine::coverageToRgba(bitmap, 1, 2, 3, 4).isNull());
}

TEST(RenderTextToBitmap, GivesNothingForNoTextOrAnImpossibleBox) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        float height;
    };
    // The last box is refused although it has just 1,000,000 pixels.
    for (const Case& c : {Case{"null text", nullptr, 0, 0}, Case{"empty text", "", 0, 0},
                          Case{"box too large", "Hello", 1e9f, 1e9f}, Case{"box too wide", "Hello", 100000, 10}}) {
        SCOPED_TRACE(c.name);
        engine::FontDefinition definition = redHalfAlpha("", kSize);
        definition.dimensions = engine::Size(c.width, c.height);
        // Values that the call must overwrite: even when it gives no data, it sets both sides to 0
        // and premultiplied to false.
        std::int32_t width = -1;
        std::int32_t height = -1;
        bool premultiplied = true;
        const engine::Data rgba =
            engine::renderTextToBitmap(c.text, definition, kLeftTop, width, height, premultiplied);
        EXPECT_TRUE(rgba.isNull());
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_FALSE(premultiplied);
    }
}

TEST(RenderTextToBitmap, TreatsBoxSidesThatAreNoNumberAsNone) {
    engine::FontDefinition definition = redHalfAlpha("", kSize);
    // Converting NaN to an integer is undefined in C++, so such a side has to be caught before the
    // conversion. Both it and the negative side count as no limit, which gives the tight size.
    definition.dimensions = engine::Size(std::numeric_limits<float>::quiet_NaN(), -5.0f);
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool premultiplied = false;
    EXPECT_FALSE(engine::renderTextToBitmap("Hello", definition, kLeftTop, width, height, premultiplied).isNull());
    const Drawing tight = draw("Hello", 0, 0, kLeftTop);
    EXPECT_EQ(width, tight.width);
    EXPECT_EQ(height, tight.height);
}

// Each byte that starts no complete, legal sequence becomes one U+FFFD.
TEST(RenderTextToBitmap, DrawsMalformedUtf8WithReplacementCharacters) {
    // The bytes ff and fe never occur in UTF-8, and e2 82 is a three-byte sequence cut short, so
    // four bytes become four replacement characters. The literal is split before the b, which
    // would otherwise be read as another hex digit of the escape.
    const Drawing malformed = draw("a\xff\xfe"
                                   "b\xe2\x82",
                                   0, 0, kLeftTop);
    const Drawing replaced = draw("a\xef\xbf\xbd\xef\xbf\xbd"
                                  "b\xef\xbf\xbd\xef\xbf\xbd",
                                  0, 0, kLeftTop);
    // Two failed drawings would both be empty and compare equal.
    EXPECT_GT(malformed.width, 0);
    EXPECT_EQ(malformed.coverage, replaced.coverage);
}

} // namespace
