/*
 * Tests how the image decoder recognises a file from its first bytes, and how it decodes PNG and
 * JPEG files and unwraps gzip and ENZ around them. Files are generated in memory, decoded into a
 * fresh ImageHolder, and compared byte for byte, or within a tolerance for JPEG. Damaged input
 * must make the decode return false and leave the data pointer null. The file type is kept even
 * when decoding fails, so it tells whether a file was unrecognised or recognised and then refused.
 */
#include "image_test_support.h"

#include <png.h>

namespace {

using namespace image_test;
using image_fixtures::ByteWriter;
using FileType = Image::FileType;

// --- Detection ------------------------------------------------------------------

TEST(ImageDetect, RecognisesFormatsByTheirLeadingBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
        FileType type;
    };
    const Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Several cases sit on a length limit. PNG needs a byte after its 8-byte signature, JPEG needs
    // five bytes in all, and PVR version 3 needs its full 52-byte header, so 4 + 47 bytes are not
    // enough. PKM is also checked for its padding: 8 is a whole block more than the width of 4.
    const std::vector<Case> cases = {
        {"png", ByteWriter().bytes(pngSignature).u8(0).result(), FileType::PNG},
        {"png signature alone", pngSignature, FileType::UNKNOWN},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0}, FileType::JPG},
        {"jpeg of four bytes", {0xFF, 0xD8, 0xFF, 0xE0}, FileType::UNKNOWN},
        {"tiff II", {'I', 'I', 0x2A, 0, 8}, FileType::TIFF},
        {"tiff MM", {'M', 'M', 0, 0x2A, 8}, FileType::TIFF},
        {"webp", ByteWriter().text("RIFF").le32(4).text("WEBPVP8 ").result(), FileType::WEBP},
        {"pvr v2", ByteWriter().zeros(44).text("PVR!").zeros(4).result(), FileType::PVR},
        {"pvr v3", ByteWriter().text("PVR").u8(3).zeros(48).result(), FileType::PVR},
        {"pvr v3 short", ByteWriter().text("PVR").u8(3).zeros(47).result(), FileType::UNKNOWN},
        {"pkm", image_fixtures::pkm(4, 4, 4, 4, {}), FileType::ETC},
        {"pkm bad padding", image_fixtures::pkm(4, 4, 8, 4, {}), FileType::UNKNOWN},
        {"dds", {'D', 'D', 'S'}, FileType::S3TC},
        {"ktx", {0xAB, 'K', 'T', 'X'}, FileType::ATITC},
        {"anything else", {1, 2, 3, 4, 5, 6}, FileType::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), c.bytes.size()), c.type) << c.name;
    }
}

// The type has to be stored before the reader for that format runs, or these failures would report
// UNKNOWN.
TEST(ImageDetect, RecognisedButUndecodedFormatsFailWithTheirType) {
    ImageHolder tiff;
    EXPECT_FALSE(decode(*tiff, {'I', 'I', 0x2A, 0, 8, 0, 0, 0}));
    EXPECT_EQ(tiff->getFileType(), FileType::TIFF);
    ImageHolder webp;
    EXPECT_FALSE(decode(*webp, ByteWriter().text("RIFF").le32(4).text("WEBPVP8 ").result()));
    EXPECT_EQ(webp->getFileType(), FileType::WEBP);
    ImageHolder png;
    EXPECT_FALSE(decode(*png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}));
    EXPECT_EQ(png->getFileType(), FileType::PNG);
    EXPECT_EQ(png->getData(), nullptr);
}

TEST(ImageDetect, RefusesNoBytes) {
    ImageHolder image;
    // Both halves of the check matter: a null pointer with a length, and a valid pointer with a
    // length of zero.
    EXPECT_FALSE(image->initWithImageData(nullptr, 10));
    std::uint8_t byte = 0;
    EXPECT_FALSE(image->initWithImageData(&byte, 0));
}

// --- PNG ------------------------------------------------------------------------

struct PngCase {
    const char* name;
    Bytes file;
    PixelFormat format;
    Bytes pixels;
};

TEST(ImagePng, DecodesEveryColourTypeToItsRenderFormat) {
    using image_fixtures::png;
    // Packed samples start at the high bits: 0xA0 is 1010 and gives 255, 0, 255, 0, while 0x24
    // holds the indices 0, 2, 1. A palette's tRNS list may be short, and entries beyond it are
    // opaque. For grey, tRNS names one transparent value, so 6 gets alpha 0 and 5 gets 255.
    // Samples of 16 bits keep their high byte.
    const std::vector<PngCase> cases = {
        {"grey", png(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}), PixelFormat::I8, {0, 128, 255}},
        {"grey 1-bit", png(4, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), PixelFormat::I8, {255, 0, 255, 0}},
        {"grey+alpha", png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 30, 40}), PixelFormat::AI88, {10, 20, 30, 40}},
        {"rgb", png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), PixelFormat::RGB888, {1, 2, 3, 4, 5, 6}},
        {"rgba",
         png(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
         PixelFormat::RGBA8888,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"palette+tRNS",
         png(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1}, {255, 0, 0, 0, 0, 255}, {128}),
         PixelFormat::RGBA8888,
         {255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255}},
        {"palette 2-bit",
         png(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x24}, {9, 9, 9, 7, 7, 7, 5, 5, 5}),
         PixelFormat::RGB888,
         {9, 9, 9, 5, 5, 5, 7, 7, 7}},
        {"grey+tRNS", png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6}, {}, {0, 6}), PixelFormat::AI88, {5, 255, 6, 0}},
        {"rgb 16-bit",
         png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00}),
         PixelFormat::RGB888,
         {0x12, 0xAB, 0xFF}},
    };
    for (const PngCase& c : cases) {
        // An empty file means that the fixture could not be written, which is reported here
        // instead of as a decoding failure.
        ASSERT_FALSE(c.file.empty()) << c.name;
        ImageHolder image;
        ASSERT_TRUE(decode(*image, c.file)) << c.name;
        EXPECT_EQ(image->getFileType(), FileType::PNG) << c.name;
        EXPECT_EQ(image->getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(pixelsOf(*image), c.pixels) << c.name;
        // Colours come back as stored and are not scaled by alpha: the RGBA pixel 1, 2, 3, 4 stays
        // as it is.
        EXPECT_FALSE(image->hasPremultipliedAlpha()) << c.name;
        EXPECT_EQ(image->getNumberOfMipmaps(), 0) << c.name;
    }
}

TEST(ImagePng, ReportsItsSize) {
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::png(5, 3, PNG_COLOR_TYPE_RGB, 8, countingPixels(5, 3, 3))));
    EXPECT_EQ(image->getWidth(), 5);
    EXPECT_EQ(image->getHeight(), 3);
    // Rows are packed without padding: 5 * 3 * 3 = 45, although 15 bytes per row is not a multiple
    // of 4.
    EXPECT_EQ(image->getDataLen(), 45);
    EXPECT_EQ(pixelsOf(*image), countingPixels(5, 3, 3));
}

TEST(ImagePng, FailsCleanlyOnDamagedFiles) {
    Bytes file = image_fixtures::png(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, countingPixels(4, 4, 4));
    Bytes badCrc = file;
    // The signature and the IHDR chunk fill bytes 0 to 32, and the last four of these are the
    // checksum, so this changes the checksum and not the size fields.
    badCrc[30] ^= 0xFF; // inside the IHDR chunk
    // The first cut falls just after the IHDR chunk. The second removes the 12-byte IEND chunk and
    // one byte of the chunk before it. A million by a million pixels at 4 bytes each would take 4
    // * 10^12 bytes.
    const std::vector<Bytes> damaged = {
        Bytes(file.begin(), file.begin() + 40),
        Bytes(file.begin(), file.end() - 13),
        badCrc,
        // Sizes beyond libpng's limits, or whose pixels would not fit a
        // signed 32-bit length: refused before anything is allocated.
        image_fixtures::pngHeaderOnly(0x00FFFFFF, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8),
        image_fixtures::pngHeaderOnly(1000000, 1000000, PNG_COLOR_TYPE_RGB_ALPHA, 8),
        // A header without pixel data.
        image_fixtures::pngHeaderOnly(4, 4, PNG_COLOR_TYPE_RGB, 8),
    };
    for (const Bytes& bytes : damaged) {
        ImageHolder image;
        EXPECT_FALSE(decode(*image, bytes));
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getDataLen(), 0);
    }
}

// --- JPEG ---------------------------------------------------------------------

TEST(ImageJpeg, GreyDecodesToI8) {
    Bytes grey(16 * 8, 0);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        // The step lies between columns 7 and 8, on the border of the 8 x 8 JPEG blocks. Each
        // block is therefore flat, and the sharp edge adds no ringing to the values checked below.
        grey[i] = (i % 16) < 8 ? 40 : 200;
    }
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::jpeg(16, 8, 1, grey)));
    EXPECT_EQ(image->getFileType(), FileType::JPG);
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::I8);
    EXPECT_EQ(image->getDataLen(), 16 * 8);
    // Lossy: a flat area stays within a few steps of its value.
    EXPECT_NEAR(image->getData()[2 * 16 + 1], 40, 4);
    EXPECT_NEAR(image->getData()[5 * 16 + 14], 200, 4);
}

TEST(ImageJpeg, ColourDecodesToRgb888) {
    Bytes colour;
    for (int i = 0; i < 16 * 16; ++i) {
        // One colour for the whole picture, so reduced chroma resolution cannot mix in a
        // neighbour's colour and a tolerance of 4 is enough.
        colour.insert(colour.end(), {200, 40, 90});
    }
    ImageHolder image;
    ASSERT_TRUE(decode(*image, image_fixtures::jpeg(16, 16, 3, colour)));
    EXPECT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
    EXPECT_EQ(image->getWidth(), 16);
    EXPECT_EQ(image->getDataLen(), 16 * 16 * 3);
    const std::uint8_t* middle = image->getData() + (8 * 16 + 8) * 3;
    EXPECT_NEAR(middle[0], 200, 4);
    EXPECT_NEAR(middle[1], 40, 4);
    EXPECT_NEAR(middle[2], 90, 4);
}

TEST(ImageJpeg, FailsCleanlyOnTruncatedData) {
    Bytes file = image_fixtures::jpeg(16, 16, 3, countingPixels(16, 16, 3));
    // Cut in the header, cut in the scan, and a scan ended early by the end
    // marker: libjpeg would pad the missing rows with grey; the image fails.
    Bytes endedEarly(file.begin(), file.end() - 40);
    endedEarly.insert(endedEarly.end(), {0xFF, 0xD9});
    const std::vector<Bytes> damaged = {Bytes(file.begin(), file.begin() + 20), Bytes(file.begin(), file.end() - 40),
                                        endedEarly};
    for (const Bytes& bytes : damaged) {
        ImageHolder image;
        EXPECT_FALSE(decode(*image, bytes));
        EXPECT_EQ(image->getData(), nullptr);
    }
}

// --- Wrappings --------------------------------------------------------------------

TEST(ImageWrapped, GzipAndEnzUnwrapToTheSamePicture) {
    Bytes png = image_fixtures::png(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, countingPixels(2, 2, 4, 7));
    // Both wrappings must report the type of the file inside, not one of their own.
    for (const Bytes& wrapped : {image_fixtures::gzip(png), image_fixtures::enz(png)}) {
        ImageHolder image;
        ASSERT_TRUE(decode(*image, wrapped));
        EXPECT_EQ(image->getFileType(), FileType::PNG);
        EXPECT_EQ(pixelsOf(*image), countingPixels(2, 2, 4, 7));
    }
}

TEST(ImageWrapped, OnlyOneLayerIsUnwrapped) {
    Bytes png = image_fixtures::png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {9});
    ImageHolder image;
    // After the outer layer is removed, the bytes still begin as gzip. They are not unwrapped a
    // second time, so no picture is found.
    EXPECT_FALSE(decode(*image, image_fixtures::gzip(image_fixtures::gzip(png))));
}

TEST(ImageWrapped, DamagedWrappingsFail) {
    Bytes png = image_fixtures::png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {9});
    Bytes gzip = image_fixtures::gzip(png);
    Bytes enz = image_fixtures::enz(png);
    Bytes encrypted = enz;
    // Changes the signature from "ENZ!" to "ENZp" and leaves the remaining bytes as they were.
    encrypted[3] = 'p';
    // A gzip file ends with 8 bytes of checksum and length, so cutting 12 also removes the end of
    // the compressed stream.
    const std::vector<Bytes> damaged = {
        Bytes(gzip.begin(), gzip.end() - 12),
        Bytes(enz.begin(), enz.end() - 4),
        image_fixtures::enz(png, 3),
        encrypted,
    };
    for (const Bytes& bytes : damaged) {
        ImageHolder image;
        EXPECT_FALSE(decode(*image, bytes));
        EXPECT_EQ(image->getData(), nullptr);
    }
}

TEST(ImageWrapped, AnEnzSignatureUnder16BytesIsNotUnwrapped) {
    // Detection then runs on the bytes themselves, and the TGA reader
    // refuses them.
    ImageHolder image;
    // Four characters and 11 zeros make 15 bytes, one less than the length at which unwrapping
    // starts.
    EXPECT_FALSE(decode(*image, ByteWriter().text("ENZ!").zeros(11).result()));
    EXPECT_EQ(image->getFileType(), FileType::UNKNOWN);
}

} // namespace
