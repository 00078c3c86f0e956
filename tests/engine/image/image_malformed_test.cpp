/*
 * Feeds damaged copies of well-formed image files to the decoder and checks that a failed decode
 * leaves the image empty. One list of samples drives the three tests. The first proves that the
 * undamaged samples decode, because the other two would show little about files refused at the
 * outset. Those two cut the samples short or overwrite random bytes, and pass the result to a
 * helper that decodes it with the GPU capabilities off and then on.
 */
#include "image_test_support.h"

#include <png.h>

#include <random>

namespace {

using namespace image_test;

// One well-formed sample of every container and wrapping.
std::vector<Bytes> samples() {
    using namespace image_fixtures;
    Bytes rgba = countingPixels(8, 8, 4);
    Bytes png8 = png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
    Bytes etc1;
    for (int i = 0; i < 4; ++i) {
        Bytes block = etc1SolidBlock(i, 2 * i, 3 * i);
        etc1.insert(etc1.end(), block.begin(), block.end());
    }
    // A DXT5 block is 16 bytes: two alpha end points, six bytes of alpha indices (here 2 + 4),
    // then the 8-byte colour block.
    Bytes dxt5 =
        ByteWriter().u8(200).u8(100).le16(0x1234).le32(0x89ABCDEF).bytes(dxt1Block(0xF800, 0x07E0, 1)).result();
    return {
        png8,
        png(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1}, {255, 0, 0, 0, 0, 255}, {128}),
        jpeg(8, 8, 3, countingPixels(8, 8, 3)),
        jpeg(8, 8, 1, countingPixels(8, 8, 1)),
        pvrV2(8, 8, 0x12, rgba, static_cast<std::uint32_t>(rgba.size())),
        pvrV2(8, 8, 0x19, Bytes(64, 0x5A), 64),
        pvrV3(pvrChannelForm("rgba", 8, 8, 8, 8), 8, 8, 1, 2, Bytes(12, 1), rgba),
        pvrV3(6, 8, 8, 1, 0, {}, etc1),
        pvrV3(1, 16, 8, 1, 0, {}, Bytes(32, 0xA5)),
        pkm(8, 8, 8, 8, etc1),
        dds("DXT1", 8, 8, 2, Bytes(40, 0x3C)),
        dds("DXT5", 4, 4, 1, dxt5),
        ktx(0x8C93, 4, 4, 1, {dxt5}),
        ktx(0x87EE, 8, 8, 2, {Bytes(64, 0x77), dxt5}),
        tga(10, 4, 4, 32, 0x20, {0x8F, 1, 2, 3, 4}),
        tga(2, 2, 2, 24, 0, countingPixels(2, 2, 3)),
        gzip(png8),
        enz(png8),
    };
}

void decodeEveryConfiguration(const Bytes& bytes) {
    for (bool gpu : {false, true}) {
        GpuFlags flags;
        flags.pvrtc(gpu).s3tc(gpu).atitc(gpu).bgra8888(gpu).npot(gpu);
        ImageHolder image;
        // Damage can still leave a valid picture, so success is accepted without checks; only a
        // failure has a required state.
        if (!decode(*image, bytes)) {
            EXPECT_EQ(image->getData(), nullptr);
            EXPECT_EQ(image->getNumberOfMipmaps(), 0);
        }
    }
}

TEST(ImageMalformed, SamplesDecode) {
    for (const Bytes& sample : samples()) {
        ImageHolder image;
        EXPECT_TRUE(decode(*image, sample)) << "sample of " << sample.size() << " bytes";
    }
}

// Every cut of every sample either decodes or fails cleanly; the sanitizers
// catch any read outside the buffers.
TEST(ImageMalformed, EveryTruncationFailsCleanly) {
    for (const Bytes& sample : samples()) {
        for (std::size_t length = 1; length < sample.size(); ++length) {
            decodeEveryConfiguration(Bytes(sample.begin(), sample.begin() + length));
        }
    }
}

TEST(ImageMalformed, CorruptedBytesFailCleanly) {
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(20240601);
    for (const Bytes& sample : samples()) {
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = sample;
            int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            }
            decodeEveryConfiguration(damaged);
        }
    }
}

} // namespace
