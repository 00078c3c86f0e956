/*
 * Checks the parts of Texture2D that need no GL context: pixel conversion, the unpack alignment
 * rule, the format table and the state a texture records about itself. The first two are driven by
 * tables of cases, where each row is a test named after its first field. Conversion cases go
 * through convert(), which turns the raw output pointer into an owned vector and notes whether the
 * source buffer came back. The remaining tests build textures that never receive a GL name.
 */
#include "engine/renderer/texture_2d.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using engine::Texture2D;
using Format = Texture2D::PixelFormat;

// The converted bytes, freed here when the conversion made a new buffer.
struct Converted {
    Format reached = Format::NONE;
    std::vector<std::uint8_t> bytes;
    // True when the conversion handed back the input pointer itself, meaning that nothing was
    // allocated.
    bool sameBuffer = false;
};

// Takes the input by value, because both the pointer comparison and the copy below need a buffer
// that lives until the end of the call.
Converted convert(std::vector<std::uint8_t> input, Format source, Format wanted) {
    std::uint8_t* out = nullptr;
    std::int32_t outLength = -1;
    Converted result;
    result.reached = Texture2D::convertPixels(input.data(), static_cast<std::int32_t>(input.size()), source, wanted,
                                              &out, &outLength);
    result.sameBuffer = out == input.data();
    // The bytes are copied out first, since the output buffer is gone after this function either
    // way: freed below, or destroyed with the input vector.
    result.bytes.assign(out, out + outLength);
    // A returned source buffer belongs to the vector, so freeing it here would release it twice.
    if (!result.sameBuffer) {
        std::free(out);
    }
    return result;
}

// The low byte comes first: the bytes 0xCF, 0xCC give 0xCCCF.
std::uint16_t shortAt(const std::vector<std::uint8_t>& bytes, std::size_t pixel) {
    return static_cast<std::uint16_t>(bytes[pixel * 2] | bytes[pixel * 2 + 1] << 8);
}

struct SixteenBitCase {
    const char* name;
    Format source;
    std::vector<std::uint8_t> pixel;
    Format wanted;
    std::uint16_t expected;
};

class ConvertToSixteenBits : public testing::TestWithParam<SixteenBitCase> {};

// Channels are cut to their top bits and packed with red highest. Grey 200 is 11001000 in binary,
// so RGB565 takes 11001, 110010, 11001 and gives 0xCE59. The alpha of RGB5A1 is the top bit of the
// source alpha, so 0x7F becomes 0 and 0x80 becomes 1. AI88 keeps grey in the low byte and alpha in
// the high one: grey 141 with alpha 7 is 0x078D.
TEST_P(ConvertToSixteenBits, PacksChannelsLittleEndian) {
    const SixteenBitCase& c = GetParam();
    const Converted result = convert(c.pixel, c.source, c.wanted);
    EXPECT_EQ(result.reached, c.wanted);
    // Stops the test here if the length is wrong, because shortAt reads both bytes without a check
    // of its own.
    ASSERT_EQ(result.bytes.size(), 2u);
    EXPECT_EQ(shortAt(result.bytes, 0), c.expected) << std::hex << shortAt(result.bytes, 0);
}

// Grey 200 spreads to every colour channel; opaque sources get full alpha.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToSixteenBits,
    testing::Values(
        SixteenBitCase{"I8ToRgba4444", Format::I8, {200}, Format::RGBA4444, 0xCCCF},
        SixteenBitCase{"I8ToRgb565", Format::I8, {200}, Format::RGB565, 0xCE59},
        SixteenBitCase{"I8ToRgb5a1", Format::I8, {200}, Format::RGB5A1, 0xCE73},
        SixteenBitCase{"Ai88ToRgba4444", Format::AI88, {200, 0x70}, Format::RGBA4444, 0xCCC7},
        SixteenBitCase{"Ai88ToRgb5a1TranslucentIsClear", Format::AI88, {200, 0x7F}, Format::RGB5A1, 0xCE72},
        SixteenBitCase{"Rgb888ToRgb565", Format::RGB888, {0xFF, 0x80, 0x08}, Format::RGB565, 0xFC01},
        SixteenBitCase{"Rgba8888ToRgba4444", Format::RGBA8888, {0x12, 0x34, 0x56, 0x78}, Format::RGBA4444, 0x1357},
        SixteenBitCase{"Rgba8888ToRgb5a1", Format::RGBA8888, {0xFF, 0x00, 0xFF, 0x80}, Format::RGB5A1, 0xF83F},
        SixteenBitCase{"Rgba8888ToAi88", Format::RGBA8888, {100, 150, 200, 7}, Format::AI88, 0x078D}),
    [](const testing::TestParamInfo<SixteenBitCase>& info) { return info.param.name; });

struct ByteCase {
    const char* name;
    Format source;
    std::vector<std::uint8_t> input;
    Format wanted;
    std::vector<std::uint8_t> expected;
};

class ConvertToBytes : public testing::TestWithParam<ByteCase> {};

// The grey of (100, 150, 200) is (29900 + 88050 + 22800 + 500) / 1000 = 141 after integer
// division. Conversion to A8 takes the alpha where the source has one and this grey for RGB888.
TEST_P(ConvertToBytes, GivesTheTablesPixelsAndLength) {
    const ByteCase& c = GetParam();
    const Converted result = convert(c.input, c.source, c.wanted);
    EXPECT_EQ(result.reached, c.wanted);
    // A new buffer is expected even where the output is shorter than the input, so no conversion
    // in the table works in place.
    EXPECT_FALSE(result.sameBuffer);
    // Comparing whole vectors checks the length too: five RGB888 bytes hold one full pixel and
    // must give four bytes, not eight.
    EXPECT_EQ(result.bytes, c.expected);
}

// Grey is (299 R + 587 G + 114 B + 500) / 1000; for (100, 150, 200) it is 141.
// A trailing partial pixel is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertToBytes,
    testing::Values(
        ByteCase{
            "Rgb888ToRgba8888", Format::RGB888, {1, 2, 3, 4, 5, 6}, Format::RGBA8888, {1, 2, 3, 255, 4, 5, 6, 255}},
        ByteCase{
            "Rgb888ToRgba8888DropsPartialPixel", Format::RGB888, {1, 2, 3, 4, 5}, Format::RGBA8888, {1, 2, 3, 255}},
        ByteCase{"I8ToRgba8888", Format::I8, {7, 9}, Format::RGBA8888, {7, 7, 7, 255, 9, 9, 9, 255}},
        ByteCase{"I8ToAi88", Format::I8, {7}, Format::AI88, {7, 255}},
        ByteCase{"Ai88ToRgb888", Format::AI88, {7, 1, 9, 2}, Format::RGB888, {7, 7, 7, 9, 9, 9}},
        ByteCase{"Ai88ToA8", Format::AI88, {7, 1, 9, 2}, Format::A8, {1, 2}},
        ByteCase{"Ai88ToI8", Format::AI88, {7, 1, 9, 2}, Format::I8, {7, 9}},
        ByteCase{"Rgb888ToA8TakesGrey", Format::RGB888, {100, 150, 200}, Format::A8, {141}},
        ByteCase{"Rgb888ToAi88", Format::RGB888, {100, 150, 200}, Format::AI88, {141, 255}},
        ByteCase{"Rgba8888ToRgb888", Format::RGBA8888, {1, 2, 3, 4, 5, 6, 7, 8}, Format::RGB888, {1, 2, 3, 5, 6, 7}},
        ByteCase{"Rgba8888ToA8TakesAlpha", Format::RGBA8888, {100, 150, 200, 9}, Format::A8, {9}},
        ByteCase{"Rgba8888ToI8", Format::RGBA8888, {100, 150, 200, 9}, Format::I8, {141}}),
    [](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

struct UnchangedCase {
    const char* name;
    Format source;
    Format wanted;
};

class ConvertLeavesDataAlone : public testing::TestWithParam<UnchangedCase> {};

// When there is no rule for a pair, the caller gets its own pointer and source format back instead
// of an error. Callers must therefore look at the returned format and must not free the buffer
// blindly.
TEST_P(ConvertLeavesDataAlone, ReturnsTheSourceBufferAndFormat) {
    const UnchangedCase& c = GetParam();
    // Eight bytes are not a whole number of RGB888 pixels, so an unchanged length also shows that
    // no partial pixel was dropped.
    const Converted result = convert({1, 2, 3, 4, 5, 6, 7, 8}, c.source, c.wanted);
    EXPECT_EQ(result.reached, c.source);
    EXPECT_TRUE(result.sameBuffer);
    EXPECT_EQ(result.bytes.size(), 8u);
}

// Rules belong to a pair of formats: I8 converts to RGBA8888 in the table above, yet has no rule
// for A8.
INSTANTIATE_TEST_SUITE_P(Table, ConvertLeavesDataAlone,
                         testing::Values(UnchangedCase{"WantedAuto", Format::RGBA8888, Format::AUTO},
                                         UnchangedCase{"WantedSame", Format::RGB888, Format::RGB888},
                                         UnchangedCase{"SourceWithoutRules", Format::RGB565, Format::RGBA8888},
                                         UnchangedCase{"WantedBgraHasNoRule", Format::RGB888, Format::BGRA8888},
                                         UnchangedCase{"I8HasNoA8Rule", Format::I8, Format::A8},
                                         UnchangedCase{"CompressedWanted", Format::RGBA8888, Format::S3TC_DXT1}),
                         [](const testing::TestParamInfo<UnchangedCase>& info) { return info.param.name; });

struct AlignmentCase {
    const char* name;
    Format format;
    std::int32_t width;
    std::int32_t levels;
    std::int32_t expected;
};

class UnpackAlignment : public testing::TestWithParam<AlignmentCase> {};

// The row length is width times bytes per pixel, and the answer is the largest of 1, 2, 4 and 8
// that divides it. RGB565 at width 3 has rows of 6 bytes, which gives 2.
TEST_P(UnpackAlignment, IsTheLargestThatDividesTheRow) {
    const AlignmentCase& c = GetParam();
    EXPECT_EQ(Texture2D::unpackAlignmentFor(Texture2D::getPixelFormatInfo(c.format), c.width, c.levels), c.expected);
}

// The same 32-byte row gives 8 for a single level but 1 for two, since one setting has to serve
// the narrower levels as well. Compressed data has no plain pixel rows and also gets 1.
INSTANTIATE_TEST_SUITE_P(Table, UnpackAlignment,
                         testing::Values(AlignmentCase{"Rgb888Row9", Format::RGB888, 3, 1, 1},
                                         AlignmentCase{"Rgb888Row12", Format::RGB888, 4, 1, 4},
                                         AlignmentCase{"Rgba8888Row32", Format::RGBA8888, 8, 1, 8},
                                         AlignmentCase{"Rgb565Row6", Format::RGB565, 3, 1, 2},
                                         AlignmentCase{"A8Row5", Format::A8, 5, 1, 1},
                                         AlignmentCase{"SeveralLevels", Format::RGBA8888, 8, 2, 1},
                                         AlignmentCase{"Compressed", Format::S3TC_DXT5, 16, 1, 1}),
                         [](const testing::TestParamInfo<AlignmentCase>& info) { return info.param.name; });

TEST(Texture2DFormats, AliasTheSharedTable) {
    // Comparing addresses shows that both functions return the same table and not equal copies.
    EXPECT_EQ(&Texture2D::pixelFormatTable(), &engine::pixelFormatTable());
    EXPECT_EQ(Texture2D::pixelFormatTable().size(), 15u);
    EXPECT_EQ(Texture2D::getPixelFormatInfo(Format::RGBA4444).bitsPerPixel, 16);
    // Formats without a row are a caller's error, answered without a crash.
    EXPECT_EQ(Texture2D::getPixelFormatInfo(Format::ETC).bitsPerPixel, 0);
}

TEST(Texture2DState, DescribesAndRecordsWithoutGl) {
    Texture2D texture;
    EXPECT_EQ(texture.description(), "<Texture2D | Name = 0 | Dimensions = 0 x 0 | Coordinates = (0.00, 0.00)>");
    // No GL name: nothing is updated and no GL function runs.
    const std::uint8_t pixel[4] = {};
    EXPECT_FALSE(texture.updateWithData(pixel, 0, 0, 1, 1));

    // Two variables are used only for their distinct addresses, which stand for frames as map
    // keys. Nothing may read through these pointers, as no SpriteFrame exists there.
    const int frameA = 0;
    const int frameB = 0;
    const auto* first = reinterpret_cast<const engine::SpriteFrame*>(&frameA);
    const auto* second = reinterpret_cast<const engine::SpriteFrame*>(&frameB);
    EXPECT_EQ(texture.getNinePatchInfo(), nullptr);
    // A null frame stores the insets for the texture as a whole, in capInsetSize. The other calls
    // store them per frame in the map.
    texture.addNinePatchInsets(nullptr, engine::Rect(1, 2, 3, 4));
    texture.addNinePatchInsets(first, engine::Rect(5, 6, 7, 8));
    texture.addNinePatchInsets(second, engine::Rect(9, 9, 9, 9));
    // A second call for the same frame replaces its entry: the map stays at two entries and the x
    // origin becomes 4 instead of 5.
    texture.addNinePatchInsets(first, engine::Rect(4, 3, 2, 1));
    const Texture2D::NinePatchInfo* info = texture.getNinePatchInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->capInsetSize.size.height, 4.0f);
    ASSERT_EQ(info->capInsetMap.size(), 2u);
    EXPECT_EQ(info->capInsetMap.at(first).origin.x, 4.0f);
}

TEST(Texture2DState, AlphaTextureIsRetainedAndMakesAlphaPremultiplied) {
    Texture2D texture;
    // A new object starts with one reference, held by the test. Attaching adds the texture's own,
    // which makes two.
    auto* alpha = new Texture2D();
    texture.attachAlphaTexture(nullptr);
    EXPECT_FALSE(texture.hasPremultipliedAlpha());
    texture.attachAlphaTexture(alpha);
    EXPECT_EQ(alpha->getReferenceCount(), 2);
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    auto* replacement = new Texture2D();
    // Attaching another alpha texture gives up the reference to the former one, so its count falls
    // back to 1.
    texture.attachAlphaTexture(replacement);
    EXPECT_EQ(alpha->getReferenceCount(), 1);
    EXPECT_EQ(texture.getAlphaTexture(), replacement);
    // These drop the test's own references. The texture still holds the replacement until it is
    // destroyed at the end of the scope.
    alpha->release();
    replacement->release();
}

} // namespace
