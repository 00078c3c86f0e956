/*
 * Decodes small TGA files built in memory and loads raw pixel buffers, comparing format and bytes
 * with values written out by hand. Whatever origin or packing a file uses, the decoded rows must
 * run from top to bottom with red before blue. The raw tests check how the size is derived, which
 * sizes are refused, and that an image can be filled a second time.
 */
#include "image_test_support.h"

namespace {

using namespace image_test;
using FileType = Image::FileType;

// Bit 5 of the image descriptor: the first stored row is the top one.
constexpr int kTopLeftOrigin = 0x20;

struct TgaCase {
    const char* name;
    Bytes file;
    PixelFormat format;
    Bytes pixels; // top row first
};

// Every case holds a 2 x 2 picture whose top row is (A, B) and bottom row
// (C, D); files with the default origin store the bottom row first.
TEST(ImageTga, EveryTypeAndOriginEndsUpTopRowFirst) {
    using image_fixtures::tga;
    // TGA stores blue first, so pixel A = (1, 2, 3) is written 3, 2, 1.
    const Bytes bgrTop = {3, 2, 1, 6, 5, 4};
    const Bytes bgrBottom = {9, 8, 7, 12, 11, 10};
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The arguments of tga are type, width, height, depth, descriptor and data. In type 10 data a
    // packet byte with the top bit set is a run: 0x81 repeats the next pixel 1 + 1 = 2 times,
    // while 0x01 announces two pixels stored one by one.
    const std::vector<TgaCase> cases = {
        {"type 2, bottom-left", tga(2, 2, 2, 24, 0, join(bgrBottom, bgrTop)), PixelFormat::RGB888, rgb},
        {"type 2, top-left", tga(2, 2, 2, 24, kTopLeftOrigin, join(bgrTop, bgrBottom)), PixelFormat::RGB888, rgb},
        {"type 2, 32-bit",
         tga(2, 1, 2, 32, 0, {30, 20, 10, 40, 70, 60, 50, 80}),
         PixelFormat::RGBA8888,
         {50, 60, 70, 80, 10, 20, 30, 40}},
        {"type 3, bottom-left", tga(3, 2, 2, 8, 0, {3, 4, 1, 2}), PixelFormat::I8, {1, 2, 3, 4}},
        {"type 3, top-left", tga(3, 2, 2, 8, kTopLeftOrigin, {1, 2, 3, 4}), PixelFormat::I8, {1, 2, 3, 4}},
        // Run of the bottom row's first pixel twice, then a raw packet.
        {"type 10, bottom-left",
         tga(10, 2, 2, 24, 0, {0x81, 9, 8, 7, 0x01, 3, 2, 1, 6, 5, 4}),
         PixelFormat::RGB888,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9}},
        {"type 10, top-left",
         tga(10, 2, 2, 24, kTopLeftOrigin, {0x81, 3, 2, 1, 0x01, 9, 8, 7, 12, 11, 10}),
         PixelFormat::RGB888,
         {1, 2, 3, 1, 2, 3, 7, 8, 9, 10, 11, 12}},
    };
    for (const TgaCase& c : cases) {
        ImageHolder image;
        ASSERT_TRUE(decode(*image, c.file)) << c.name;
        EXPECT_EQ(image->getFileType(), FileType::TGA) << c.name;
        EXPECT_EQ(image->getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(pixelsOf(*image), c.pixels) << c.name;
    }
}

TEST(ImageTga, SixteenBitPixelsAreRepackedToRgb5A1) {
    // A1 R5 G5 B5 0x801F (opaque blue) becomes R5 G5 B5 A1 0x003F; 0x7C00
    // (transparent red) becomes 0xF800.
    ImageHolder image;
    // Each pixel is little-endian, so 0x1F, 0x80 is 0x801F. Moving the colour bits up by one and
    // the alpha bit down to bit 0 gives 0x003F, stored as 0x3F, 0x00.
    ASSERT_TRUE(decode(*image, image_fixtures::tga(2, 2, 1, 16, 0, {0x1F, 0x80, 0x00, 0x7C})));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB5A1);
    EXPECT_EQ(pixelsOf(*image), (Bytes{0x3F, 0x00, 0x00, 0xF8}));
}

TEST(ImageTga, RefusesDepthsWithoutARenderFormat) {
    // The last file has a depth that is supported, but its only packet fills two of the four
    // pixels, so it fails for want of data.
    const std::vector<Bytes> files = {
        image_fixtures::tga(3, 1, 1, 16, 0, {0, 0}),           image_fixtures::tga(2, 1, 1, 8, 0, {0}),
        image_fixtures::tga(2, 1, 1, 15, 0, {0, 0}),           image_fixtures::tga(1, 1, 1, 8, 0, {0}),
        image_fixtures::tga(10, 2, 2, 24, 0, {0x81, 1, 2, 3}),
    };
    for (const Bytes& file : files) {
        ImageHolder image;
        EXPECT_FALSE(decode(*image, file));
        EXPECT_EQ(image->getData(), nullptr);
    }
}

// --- Raw data -------------------------------------------------------------------

TEST(ImageRaw, HoldsRgba8888OfTheGivenSize) {
    Bytes pixels = countingPixels(3, 2, 4);
    ImageHolder image;
    // The size is 3 x 2 x 4 = 24 bytes, taken from the dimensions and not from the length
    // argument, here 1. The source buffer must therefore hold that many.
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 1, 3, 2, 8, true));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image->getDataLen(), 24);
    EXPECT_FALSE(image->hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(*image), pixels);

    ImageHolder blank;
    // A null source still gives a buffer of 4 x 4 x 4 = 64 bytes; its contents are not checked.
    ASSERT_TRUE(blank->initWithRawData(nullptr, 0, 4, 4, 8));
    EXPECT_EQ(blank->getDataLen(), 64);
    EXPECT_NE(blank->getData(), nullptr);
}

TEST(ImageRaw, RefusesEmptyAndOversizedPictures) {
    ImageHolder image;
    EXPECT_FALSE(image->initWithRawData(nullptr, 0, 0, 4, 8));
    EXPECT_FALSE(image->initWithRawData(nullptr, 0, 4, -1, 8));
    // 65536 x 65536 x 4 is 2 to the power of 34, which would wrap to 0 in 32 bits, so the size has
    // to be checked in a wider type.
    EXPECT_FALSE(image->initWithRawData(nullptr, 0, 65536, 65536, 8));
    EXPECT_EQ(image->getData(), nullptr);
}

TEST(ImageRaw, ASecondDecodeReplacesTheFirst) {
    ImageHolder image;
    ASSERT_TRUE(image->initWithRawData(nullptr, 0, 4, 4, 8));
    // Goes from 64 bytes of RGBA8888 to a single byte of I8, so a format or length left over from
    // the first picture would show.
    ASSERT_TRUE(decode(*image, image_fixtures::tga(3, 1, 1, 8, 0, {7})));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::I8);
    EXPECT_EQ(pixelsOf(*image), (Bytes{7}));
}

} // namespace
