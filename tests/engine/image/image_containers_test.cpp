/*
 * Feeds whole PVR, PKM, DDS and KTX files, built in memory, to the image decoder and checks the
 * pixel format, the mipmap table and the bytes of the levels. Many tests first set a GPU
 * capability through GpuFlags, because that decides whether compressed blocks are kept, decoded in
 * software or refused. The malformed-file tests also check that a failed decode leaves no pixel
 * data behind. The premultiplied setting for PVR version 2 belongs to the process, so tests that
 * depend on it set it before decoding.
 */
#include "image_test_support.h"

namespace {

using namespace image_test;
using image_fixtures::ByteWriter;
using FileType = Image::FileType;

constexpr std::uint32_t kPvrV2Rgba8888 = 0x12;
constexpr std::uint32_t kPvrV2Pvrtc4 = 0x19;
constexpr std::uint32_t kPvrV2Bgra8888 = 0x1A;
constexpr std::uint32_t kPvrV2Rgb565 = 0x13;
constexpr std::uint64_t kPvrV3Pvrtc2Rgba = 1;
constexpr std::uint64_t kPvrV3Etc1 = 6;
constexpr std::uint32_t kPvrV3Premultiplied = 0x02;
constexpr std::uint32_t kGlAtcRgb = 0x8C92;
constexpr std::uint32_t kGlAtcInterpolatedAlpha = 0x87EE;

std::uint64_t rgba8888() {
    return image_fixtures::pvrChannelForm("rgba", 8, 8, 8, 8);
}

Bytes repeat(const Bytes& unit, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// A PVRTC block with opaque colour A (5-bit r, g, 4-bit b) and modulation 0.
Bytes pvrtcBlock(int r, int g, int b4) {
    // Colour A fills the low half of the word and colour B the high half, which holds nothing but
    // its opaque bit. Blue is shifted past bit 0, which is not part of the colour. Red at 31 gives
    // 0x8000FC00.
    std::uint32_t colourA = 0x8000 | (r << 10) | (g << 5) | (b4 << 1);
    return ByteWriter().le32(0).le32(colourA | 0x80000000u).result();
}

// --- PVR version 2 -------------------------------------------------------------

TEST(ImagePvrV2, PointsItsLevelsIntoThePixelData) {
    // 2 x 2 RGBA8888 (16 bytes) then 1 x 1: the walk sizes levels with at
    // least 2 x 2 pixels, and the last level takes what data remains.
    Bytes data = countingPixels(5, 1, 4);
    ImageHolder image;
    // The 20 bytes split into 16 for the first level and 4 for the second. By the 2 x 2 minimum
    // the second would take 16 as well, so this also shows that a last level is accepted when it
    // holds just its real pixels.
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV2(2, 2, kPvrV2Rgba8888, data, 20)));
    EXPECT_EQ(image->getFileType(), FileType::PVR);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image->getWidth(), 2);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(levelBytes(*image, 0), Bytes(data.begin(), data.begin() + 16));
    EXPECT_EQ(levelBytes(*image, 1), Bytes(data.begin() + 16, data.end()));
    // The levels are pointers into the image's own buffer, so they are of use only as long as that
    // buffer lives.
    EXPECT_EQ(image->getMipmaps()[0].address, image->getData());
}

TEST(ImagePvrV2, StopsAtTheHeadersDataLength) {
    Bytes data = countingPixels(8, 1, 4);
    ImageHolder image;
    // The payload has 32 bytes but the header admits 16, so the walk must end after one level and
    // ignore the rest.
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV2(2, 2, kPvrV2Rgba8888, data, 16)));
    EXPECT_EQ(image->getNumberOfMipmaps(), 1);
}

TEST(ImagePvrV2, TakesThePremultipliedSettingOfTheProcess) {
    Bytes file = image_fixtures::pvrV2(1, 1, kPvrV2Rgba8888, Bytes(4, 1), 4);
    for (bool premultiplied : {true, false}) {
        // The setting must be made before the decode. The loop ends with false, which is the value
        // later tests in the same process would find.
        Image::setPvrV2HasPremultipliedAlpha(premultiplied);
        ImageHolder image;
        ASSERT_TRUE(decode(*image, file));
        EXPECT_EQ(image->hasPremultipliedAlpha(), premultiplied);
    }
}

TEST(ImagePvrV2, Bgra8888NeedsTheGpuToTakeIt) {
    Bytes file = image_fixtures::pvrV2(1, 1, kPvrV2Bgra8888, Bytes(4, 1), 4);
    GpuFlags flags;
    flags.bgra8888(false);
    ImageHolder without;
    EXPECT_FALSE(decode(*without, file));
    flags.bgra8888(true);
    ImageHolder with;
    ASSERT_TRUE(decode(*with, file));
    EXPECT_EQ(with->getRenderFormat(), PixelFormat::BGRA8888);
}

TEST(ImagePvrV2, NonPowerOfTwoSizesNeedNpotSupport) {
    // With the minimum of two rows, a 3 x 1 level counts 3 * 2 * 2 = 12 bytes, so the file holds
    // exactly one level and the width of 3 is what the flag decides on.
    Bytes file = image_fixtures::pvrV2(3, 1, kPvrV2Rgb565, Bytes(12, 0), 12);
    GpuFlags flags;
    flags.npot(false);
    ImageHolder without;
    EXPECT_FALSE(decode(*without, file));
    flags.npot(true);
    ImageHolder with;
    EXPECT_TRUE(decode(*with, file));
    EXPECT_EQ(with->getRenderFormat(), PixelFormat::RGB565);
}

TEST(ImagePvrV2, DecodesPvrtcWhenTheGpuCannot) {
    // 8 x 8 at 4 bpp: 2 x 2 blocks, all opaque red; then a 4 x 4 level and
    // a 2 x 2 level, each again 2 x 2 blocks (the minimum).
    Bytes level = repeat(pvrtcBlock(31, 0, 0), 4);
    // One level is 4 blocks of 8 bytes, 32 in all, and three levels make the 96 bytes given in the
    // header.
    Bytes data = repeat(level, 3);
    GpuFlags flags;
    flags.pvrtc(false);
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV2(8, 8, kPvrV2Pvrtc4, data, 96)));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    // The small levels are stored as full 2 x 2 blocks but are decoded to their real size: 64
    // bytes for 4 x 4 and 16 bytes for 2 x 2.
    EXPECT_EQ(image->getMipmaps()[1].len, 4 * 4 * 4);
    EXPECT_EQ(image->getMipmaps()[2].len, 2 * 2 * 4);
    EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
    // After software decoding of a PVR file the data length covers the first level alone. The
    // other levels must be reached through the mipmap table.
    EXPECT_EQ(image->getDataLen(), 8 * 8 * 4);
    EXPECT_EQ(levelBytes(*image, 2), repeat({255, 0, 0, 255}, 4));
}

TEST(ImagePvrV2, PvrtcWithGpuSupportHasNoUploadFormat) {
    GpuFlags flags;
    flags.pvrtc(true);
    ImageHolder image;
    // The payload is complete, 4 blocks for 8 x 8 pixels, so the refusal does not come from
    // missing data.
    EXPECT_FALSE(decode(*image, image_fixtures::pvrV2(8, 8, kPvrV2Pvrtc4, repeat(pvrtcBlock(1, 1, 1), 4), 32)));
}

TEST(ImagePvrV2, RefusesMoreThanSixteenLevels) {
    // 1 x 1 RGBA8888 levels count 16 bytes each (2 x 2 at least).
    ImageHolder sixteen;
    // The level count follows from the data length here: 256 bytes at 16 per level give 16 levels,
    // and one more step of 16 bytes goes over the limit.
    ASSERT_TRUE(decode(*sixteen, image_fixtures::pvrV2(1, 1, kPvrV2Rgba8888, Bytes(16 * 16, 0), 16 * 16)));
    EXPECT_EQ(sixteen->getNumberOfMipmaps(), 16);
    ImageHolder seventeen;
    EXPECT_FALSE(decode(*seventeen, image_fixtures::pvrV2(1, 1, kPvrV2Rgba8888, Bytes(17 * 16, 0), 17 * 16)));
}

TEST(ImagePvrV2, RefusesMalformedFiles) {
    // The 4 x 4 case needs 64 bytes and has 60: a level may fall short of the 2 x 2 minimum but
    // not of its real pixels. The huge case would need 2^62 bytes, which no 32-bit length can
    // hold. The PVRTC case promises 32 bytes in its header and carries 24.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown pixel type", image_fixtures::pvrV2(1, 1, 0x14, Bytes(4, 0), 4)},
        {"no data", image_fixtures::pvrV2(1, 1, kPvrV2Rgba8888, {}, 4)},
        {"data length 0", image_fixtures::pvrV2(1, 1, kPvrV2Rgba8888, Bytes(4, 0), 0)},
        {"level shorter than its pixels", image_fixtures::pvrV2(4, 4, kPvrV2Rgba8888, Bytes(60, 0), 60)},
        {"zero width", image_fixtures::pvrV2(0, 4, kPvrV2Rgba8888, Bytes(64, 0), 64)},
        {"huge size", image_fixtures::pvrV2(1u << 30, 1u << 30, kPvrV2Rgba8888, Bytes(64, 0), 64)},
        {"PVRTC data cut short", image_fixtures::pvrV2(8, 8, kPvrV2Pvrtc4, Bytes(24, 0), 32)},
    };
    GpuFlags flags;
    // With this on, no case can be turned down merely because a side is not a power of two.
    flags.npot(true);
    for (const auto& [name, file] : cases) {
        ImageHolder image;
        EXPECT_FALSE(decode(*image, file)) << name;
        EXPECT_EQ(image->getData(), nullptr) << name;
    }
}

// --- PVR version 3 -------------------------------------------------------------

TEST(ImagePvrV3, ReadsLevelsAfterTheMetadata) {
    Bytes data = countingPixels(5, 1, 4);
    ImageHolder image;
    // The metadata is 7 bytes long, an odd length, and filled with 0xEE. If the reader did not
    // skip it, or rounded the length, the level bytes would be shifted and the comparisons below
    // would fail.
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV3(rgba8888(), 2, 2, 2, 0, Bytes(7, 0xEE), data)));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_FALSE(image->hasPremultipliedAlpha());
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(levelBytes(*image, 0), Bytes(data.begin(), data.begin() + 16));
    EXPECT_EQ(levelBytes(*image, 1), Bytes(data.begin() + 16, data.end()));
}

TEST(ImagePvrV3, PremultipliedFlag) {
    // The process setting is switched off first, so a true result can come only from the flag in
    // the file's own header.
    Image::setPvrV2HasPremultipliedAlpha(false);
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV3(rgba8888(), 1, 1, 1, kPvrV3Premultiplied, {}, Bytes(4, 0))));
    EXPECT_TRUE(image->hasPremultipliedAlpha());
}

TEST(ImagePvrV3, ChannelFormsMapToPixelFormats) {
    struct Case {
        std::uint64_t form;
        int bytesPerPixel;
        PixelFormat format;
    };
    using image_fixtures::pvrChannelForm;
    // The letters give the channel order and the numbers their widths in bits. The two
    // single-channel forms have the same width, so only the letter separates A8 from I8.
    const std::vector<Case> cases = {
        {pvrChannelForm("rgba", 4, 4, 4, 4), 2, PixelFormat::RGBA4444},
        {pvrChannelForm("rgba", 5, 5, 5, 1), 2, PixelFormat::RGB5A1},
        {pvrChannelForm("rgb", 5, 6, 5, 0), 2, PixelFormat::RGB565},
        {pvrChannelForm("rgb", 8, 8, 8, 0), 3, PixelFormat::RGB888},
        {pvrChannelForm("a", 8, 0, 0, 0), 1, PixelFormat::A8},
        {pvrChannelForm("l", 8, 0, 0, 0), 1, PixelFormat::I8},
        {pvrChannelForm("la", 8, 8, 0, 0), 2, PixelFormat::AI88},
    };
    for (const Case& c : cases) {
        ImageHolder image;
        // Each file holds one 2 x 2 level, hence 4 pixels of data: 12 bytes for RGB888 and 4 for
        // A8.
        ASSERT_TRUE(decode(*image, image_fixtures::pvrV3(c.form, 2, 2, 1, 0, {}, Bytes(4 * c.bytesPerPixel, 0))));
        EXPECT_EQ(image->getRenderFormat(), c.format);
    }
    // The 8 bytes are enough for one pixel of four 16-bit channels, so the form itself is what
    // gets refused.
    ImageHolder unknown;
    EXPECT_FALSE(
        decode(*unknown, image_fixtures::pvrV3(pvrChannelForm("rgba", 16, 16, 16, 16), 1, 1, 1, 0, {}, Bytes(8, 0))));
}

TEST(ImagePvrV3, DecodesEtc1ToRgb888) {
    // The 4-bit colours widen to 136, 68 and 34, and the small step of 2 is added to each, which
    // gives 138, 70 and 36.
    Bytes blocks = image_fixtures::etc1SolidBlock(8, 4, 2);
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::pvrV3(kPvrV3Etc1, 4, 4, 1, 0, {}, blocks)));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(image->getDataLen(), 4 * 4 * 3);
    EXPECT_EQ(pixelsOf(*image), repeat({138, 70, 36}, 16));
}

TEST(ImagePvrV3, DecodesPvrtc2WhenTheGpuCannot) {
    GpuFlags flags;
    flags.pvrtc(false);
    ImageHolder image;
    // At 2 bits per pixel a block covers 8 x 4 pixels, so 16 x 8 needs 2 x 2 blocks, or 32 bytes.
    // The same block helper serves because a modulation of 0 picks colour A here too.
    ASSERT_TRUE(
        decode(*image, image_fixtures::pvrV3(kPvrV3Pvrtc2Rgba, 16, 8, 1, 0, {}, repeat(pvrtcBlock(0, 31, 0), 4))));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(pixelsOf(*image), repeat({0, 255, 0, 255}, 16 * 8));
}

TEST(ImagePvrV3, Bgra8888NeedsTheGpuToTakeIt) {
    Bytes file = image_fixtures::pvrV3(image_fixtures::pvrChannelForm("bgra", 8, 8, 8, 8), 1, 1, 1, 0, {}, Bytes(4, 0));
    GpuFlags flags;
    flags.bgra8888(false);
    ImageHolder without;
    EXPECT_FALSE(decode(*without, file));
    flags.bgra8888(true);
    ImageHolder with;
    EXPECT_TRUE(decode(*with, file));
}

TEST(ImagePvrV3, RefusesBadLevelCountsAndLengths) {
    // The 17-level file has 16 bytes for each level, so it does not run out of data. In the third
    // case the first level uses up all 16 bytes and the second has none. ETC1 at 8 x 8 needs 4
    // blocks, or 32 bytes, and gets 31.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"17 levels", image_fixtures::pvrV3(rgba8888(), 1, 1, 17, 0, {}, Bytes(17 * 16, 0))},
        {"0 levels", image_fixtures::pvrV3(rgba8888(), 1, 1, 0, 0, {}, Bytes(4, 0))},
        {"levels past the data", image_fixtures::pvrV3(rgba8888(), 2, 2, 2, 0, {}, Bytes(16, 0))},
        {"metadata past the end",
         ByteWriter().bytes(image_fixtures::pvrV3(rgba8888(), 1, 1, 1, 0, {}, Bytes(4, 0))).result()},
        {"ETC1 cut short", image_fixtures::pvrV3(kPvrV3Etc1, 8, 8, 1, 0, {}, Bytes(31, 0))},
    };
    for (const auto& [name, original] : cases) {
        Bytes file = original;
        if (std::string(name) == "metadata past the end") {
            // The version 3 header is 52 bytes long and ends with the metadata length at offset
            // 48. Just 4 bytes follow it, so a length of 200 points far outside the file.
            file[48] = 200; // metadata length beyond the file
        }
        ImageHolder image;
        EXPECT_FALSE(decode(*image, file)) << name;
        EXPECT_EQ(image->getData(), nullptr) << name;
    }
}

// --- PKM ------------------------------------------------------------------------

TEST(ImagePkm, TenBySixDecodesTo180BytesOfRgb888) {
    // 3 x 2 blocks; each block's colour differs so that edges show.
    Bytes blocks;
    // Blocks are stored row by row, three to a row, so block i lies at column i % 3 and row i / 3.
    for (int i = 0; i < 6; ++i) {
        Bytes block = image_fixtures::etc1SolidBlock(i, 15 - i, 7);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::pkm(10, 6, 12, 8, blocks)));
    EXPECT_EQ(image->getFileType(), FileType::ETC);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
    // The rows are packed to the real width of 10, not the padded 12: 10 * 6 * 3 = 180.
    EXPECT_EQ(image->getDataLen(), 180);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = image->getData() + (y * 10 + x) * 3;
        return Bytes{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(0, 0), (Bytes{2, 255, 121}));
    // Column 9 lies in the third block of the first row, i = 2, with colours 2, 13 and 7. These
    // become 36, 223 and 121. Pixel (9, 5) falls in the last block, i = 5.
    EXPECT_EQ(pixel(9, 0), (Bytes{2 * 17 + 2, 13 * 17 + 2, 121}));
    EXPECT_EQ(pixel(9, 5), (Bytes{5 * 17 + 2, 10 * 17 + 2, 121}));
}

TEST(ImagePkm, RefusesMissingBlocksAndEmptySizes) {
    ImageHolder shortImage;
    // Six blocks take 48 bytes, so this file is one byte short.
    EXPECT_FALSE(decode(*shortImage, image_fixtures::pkm(10, 6, 12, 8, Bytes(47, 0))));
    ImageHolder empty;
    EXPECT_FALSE(decode(*empty, image_fixtures::pkm(0, 4, 0, 4, Bytes(8, 0))));
}

// --- DDS ------------------------------------------------------------------------

TEST(ImageDds, Dxt1WithoutS3tcDecodesEveryLevel) {
    GpuFlags flags;
    flags.s3tc(false);
    // 4 x 4 red, then a 2 x 2 level and a 1 x 1 level, each one block.
    Bytes payload = image_fixtures::dxt1Block(0xF800, 0, 0);
    Bytes green = image_fixtures::dxt1Block(0x07E0, 0, 0);
    Bytes blue = image_fixtures::dxt1Block(0x001F, 0, 0);
    payload.insert(payload.end(), green.begin(), green.end());
    payload.insert(payload.end(), blue.begin(), blue.end());
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::dds("DXT1", 4, 4, 3, payload)));
    EXPECT_EQ(image->getFileType(), FileType::S3TC);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    // Here the data length covers all levels together, 21 pixels of 4 bytes, unlike decoded PVRTC,
    // where it covers the first level.
    EXPECT_EQ(image->getDataLen(), (16 + 4 + 1) * 4);
    EXPECT_EQ(levelBytes(*image, 0), repeat({255, 0, 0, 255}, 16));
    // Levels smaller than a block are decoded too.
    EXPECT_EQ(levelBytes(*image, 1), repeat({0, 255, 0, 255}, 4));
    EXPECT_EQ(levelBytes(*image, 2), (Bytes{0, 0, 255, 255}));
}

TEST(ImageDds, AlphaKindsDecode) {
    GpuFlags flags;
    flags.s3tc(false);
    // Explicit alpha holds 4 bits per pixel, and 3 widens to 3 * 17 = 51. The alpha half of the
    // block comes before the colour half.
    Bytes explicitAlpha =
        ByteWriter().le32(0x33333333).le32(0x33333333).bytes(image_fixtures::dxt1Block(0xFFFF, 0, 0)).result();
    // The two bytes are the alpha end points, followed by 48 bits of indices. Index 0 picks the
    // first end point, so each pixel gets 200.
    Bytes interpolated = ByteWriter().u8(200).u8(100).zeros(6).bytes(image_fixtures::dxt1Block(0, 0, 0)).result();
    ImageHolder dxt3;
    ASSERT_TRUE(decode(*dxt3, image_fixtures::dds("DXT3", 4, 4, 1, explicitAlpha)));
    EXPECT_EQ(pixelsOf(*dxt3), repeat({255, 255, 255, 51}, 16));
    ImageHolder dxt5;
    ASSERT_TRUE(decode(*dxt5, image_fixtures::dds("DXT5", 4, 4, 1, interpolated)));
    EXPECT_EQ(pixelsOf(*dxt5), repeat({0, 0, 0, 200}, 16));
}

TEST(ImageDds, WithS3tcKeepsTheBlocks) {
    GpuFlags flags;
    flags.s3tc(true);
    // Five blocks cover both levels: four for 8 x 8 and one for 4 x 4, which makes 32 + 8 = 40
    // bytes.
    Bytes payload = repeat(image_fixtures::dxt1Block(0xF800, 0, 0), 5);
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::dds("DXT1", 8, 8, 2, payload)));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::S3TC_DXT1);
    EXPECT_EQ(image->getDataLen(), 40);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(image->getMipmaps()[0].len, 32);
    EXPECT_EQ(image->getMipmaps()[1].address, image->getData() + 32);
    EXPECT_EQ(image->getMipmaps()[1].len, 8);
    // DXT3 and DXT5 blocks are 16 bytes, twice the size of DXT1. The code xGxR is taken as DXT5 as
    // well.
    const std::vector<std::pair<const char*, PixelFormat>> fourCCs = {
        {"DXT3", PixelFormat::S3TC_DXT3}, {"DXT5", PixelFormat::S3TC_DXT5}, {"xGxR", PixelFormat::S3TC_DXT5}};
    for (const auto& [fourCC, format] : fourCCs) {
        ImageHolder other;
        ASSERT_TRUE(decode(*other, image_fixtures::dds(fourCC, 4, 4, 1, Bytes(16, 0))));
        EXPECT_EQ(other->getRenderFormat(), format) << fourCC;
    }
}

TEST(ImageDds, CountsOnlyTheLevelsTheSizesAllow) {
    // A 2 x 2 image has levels 2 x 2 and 1 x 1; a count of 5 keeps 2.
    GpuFlags flags;
    flags.s3tc(false);
    ImageHolder image;
    // The payload has two blocks of 8 bytes. If the count of 5 were taken as it stands, the third
    // level would have no data, so it must be cut to 2 before the levels are read.
    ASSERT_TRUE(decode(*image, image_fixtures::dds("DXT1", 2, 2, 5, Bytes(16, 0))));
    EXPECT_EQ(image->getNumberOfMipmaps(), 2);
}

TEST(ImageDds, RefusesMalformedFiles) {
    const Bytes whole = image_fixtures::dds("DXT1", 4, 4, 1, Bytes(8, 0));
    // The second-level case needs 32 + 8 bytes and has the first 32. A width of 65536 halves 16
    // times before it reaches 1, so the sizes allow 17 levels and the count is not cut down.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"header cut short", Bytes(whole.begin(), whole.begin() + 100)},
        {"blocks past the payload", image_fixtures::dds("DXT1", 8, 8, 1, Bytes(31, 0))},
        {"second level past the payload", image_fixtures::dds("DXT1", 8, 8, 2, Bytes(32, 0))},
        {"17 levels", image_fixtures::dds("DXT1", 1u << 16, 1, 17, Bytes(1 << 16, 0))},
        {"zero height", image_fixtures::dds("DXT1", 4, 0, 1, Bytes(8, 0))},
    };
    // Kept blocks and software decoding are separate outcomes, so each malformed file must fail
    // under both settings.
    for (bool s3tc : {false, true}) {
        GpuFlags flags;
        flags.s3tc(s3tc);
        for (const auto& [name, file] : cases) {
            ImageHolder image;
            EXPECT_FALSE(decode(*image, file)) << name;
            EXPECT_EQ(image->getData(), nullptr) << name;
        }
    }
}

// --- KTX ------------------------------------------------------------------------

TEST(ImageKtx, AtcWithoutSupportDecodesToRgba) {
    GpuFlags flags;
    flags.atitc(false);
    // ATC RGB: c0 pure red in RGB555 (0x7C00), every pixel index 0.
    Bytes red = ByteWriter().le16(0x7C00).le16(0).le32(0).result();
    Bytes blue = ByteWriter().le16(0x001F).le16(0).le32(0).result();
    ImageHolder image;
    // The second level is 2 x 2 but still takes a whole 8-byte block, of which 4 pixels are used.
    ASSERT_TRUE(decode(*image, image_fixtures::ktx(kGlAtcRgb, 4, 4, 2, {red, blue}, 8)));
    EXPECT_EQ(image->getFileType(), FileType::ATITC);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(levelBytes(*image, 0), repeat({255, 0, 0, 255}, 16));
    EXPECT_EQ(levelBytes(*image, 1), repeat({0, 4, 255, 255}, 4));
}

TEST(ImageKtx, AtcWithSupportKeepsTheBlocksBetweenSizeFields) {
    GpuFlags flags;
    flags.atitc(true);
    Bytes first = countingPixels(16, 1, 1);
    Bytes second = countingPixels(16, 1, 1, 100);
    ImageHolder image;
    // In KTX each level is preceded by a 32-bit size. If that field were left in the kept data,
    // the second level would start with the size instead of its own first byte.
    ASSERT_TRUE(decode(*image, image_fixtures::ktx(kGlAtcInterpolatedAlpha, 4, 4, 2, {first, second})));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::ATC_INTERPOLATED_ALPHA);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(levelBytes(*image, 0), first);
    EXPECT_EQ(levelBytes(*image, 1), second);
}

TEST(ImageKtx, RefusesMalformedFiles) {
    Bytes block(8, 0);
    // An 8 x 8 ATC RGB level needs 4 blocks, or 32 bytes, and the third case supplies one block of
    // 8.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"other internal format", image_fixtures::ktx(0x9274, 4, 4, 1, {block})},
        {"key/value bytes past the end",
         ByteWriter().bytes(image_fixtures::ktx(kGlAtcRgb, 4, 4, 1, {})).zeros(4).result()},
        {"level past the end", image_fixtures::ktx(kGlAtcRgb, 8, 8, 1, {block})},
        {"17 levels", image_fixtures::ktx(kGlAtcRgb, 1u << 16, 1, 17, {Bytes(1 << 15, 0)})},
        {"header cut short", Bytes(40, 0xAB)},
    };
    for (const auto& [name, original] : cases) {
        Bytes file = original;
        if (std::string(name) == "key/value bytes past the end") {
            // Offset 60 is the last field of the 64-byte KTX header, the length of the key/value
            // data. A length of 255 reaches past the 4 bytes appended above.
            file[60] = 0xFF;
        }
        if (std::string(name) == "header cut short") {
            // Byte 0 is already 0xAB, so these three complete the signature that detection looks
            // for. The 40 bytes then reach the KTX reader, which needs a 64-byte header.
            file[1] = 'K', file[2] = 'T', file[3] = 'X';
        }
        ImageHolder image;
        EXPECT_FALSE(decode(*image, file)) << name;
        EXPECT_EQ(image->getData(), nullptr) << name;
    }
}

} // namespace
