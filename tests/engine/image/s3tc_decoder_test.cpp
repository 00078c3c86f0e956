/*
 * Checks the S3TC decoder against colours and alphas worked out by hand. Helpers build the 8-byte
 * colour and alpha blocks, join them with alpha in front, and split the decoded bytes into RGBA
 * pixels. A parameterised test runs the four-colour palette through DXT1, DXT3 and DXT5. The
 * single tests cover the three-colour mode of DXT1, both ways of storing alpha, the order of the
 * pixel indices, and pictures whose sides are not multiples of four.
 */
#include "engine/image/s3tc_decoder.h"
#include "tests/engine/image/image_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using image_test::colourBlock;
using Pixel = std::array<int, 4>;

// A DXT5 alpha block with every pixel's 3-bit index set to `index`, except
// `pixel` which gets `pixelIndex`.
Bytes interpolatedAlphaBlock(std::uint8_t a0, std::uint8_t a1, std::uint64_t index, int pixel = -1,
                             std::uint64_t pixelIndex = 0) {
    // Sixteen 3-bit indices fill 48 bits, which are collected in one integer and then written as
    // six bytes, lowest first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        // The default pixel of -1 matches no position, so every pixel gets the common index.
        // Indices must stay below 8 or they spill into the next pixel's bits.
        bits |= (i == pixel ? pixelIndex : index) << (3 * i);
    }
    Bytes block = {a0, a1};
    for (int i = 0; i < 6; ++i) {
        block.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return block;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Pixel> decode(const Bytes& blocks, std::uint32_t width, std::uint32_t height, engine::S3tcKind kind) {
    // The 0xCD filling makes a pixel the decoder skipped come out as 205 in all channels, not as a
    // plausible black.
    Bytes out(std::size_t{width} * height * 4, 0xCD);
    engine::s3tcDecode(blocks.data(), out.data(), width, height, kind);
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        pixels.push_back({out[i], out[i + 1], out[i + 2], out[i + 3]});
    }
    return pixels;
}

// A colour a third of the way from `near` to `far`, from their 8-bit values.
Pixel third(const Pixel& near, const Pixel& far) {
    // The near colour counts twice and the division rounds down: white towards black gives 510 / 3
    // = 170, black towards white 255 / 3 = 85.
    return {(2 * near[0] + far[0]) / 3, (2 * near[1] + far[1]) / 3, (2 * near[2] + far[2]) / 3, 255};
}

// Opaque alpha blocks in front of the colour block of DXT3 and DXT5.
Bytes withOpaqueAlpha(const Bytes& colour, engine::S3tcKind kind) {
    if (kind == engine::S3tcKind::DXT1) {
        return colour;
    }
    // DXT3 stores 4 bits of alpha a pixel, so all ones is opaque. For DXT5, index 0 picks the
    // first end point, 255.
    Bytes alpha = kind == engine::S3tcKind::DXT3 ? Bytes(8, 0xFF) : interpolatedAlphaBlock(255, 255, 0);
    return concat(alpha, colour);
}

// RGB565 end points whose 8-bit values are written out: the top bits repeat
// below, so that white is 255 and the grey 0x8410 (16, 32, 16) is 132, 130, 132.
struct EndpointPair {
    const char* name;
    std::uint16_t c0;
    Pixel rgb0;
    std::uint16_t c1;
    Pixel rgb1;
};

// GoogleTest finds this by argument-dependent lookup and prints the pair's name in place of its
// raw bytes.
void PrintTo(const EndpointPair& pair, std::ostream* out) {
    *out << pair.name;
}

constexpr Pixel kWhite = {255, 255, 255, 255};
constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kGrey = {132, 130, 132, 255};

class S3tcFourColourTest : public ::testing::TestWithParam<std::tuple<EndpointPair, engine::S3tcKind>> {};

TEST_P(S3tcFourColourTest, GivesBothEndPointsAndTheirThirds) {
    const auto& [pair, kind] = GetParam();
    // Ordered by index: 0 and 1 are the end points, 2 lies nearer to c0 and 3 nearer to c1.
    const Pixel palette[4] = {pair.rgb0, pair.rgb1, third(pair.rgb0, pair.rgb1), third(pair.rgb1, pair.rgb0)};
    for (std::uint32_t index = 0; index < 4; ++index) {
        auto pixels = decode(withOpaqueAlpha(colourBlock(pair.c0, pair.c1, index), kind), 4, 4, kind);
        for (const Pixel& pixel : pixels) {
            ASSERT_EQ(pixel, palette[index]) << pair.name << " index " << index;
        }
    }
}

// In each pair c0 is greater than c1. DXT1 needs that order for its four colours; otherwise index
// 2 would be the average and index 3 transparent. Four pairs and three kinds make twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Table, S3tcFourColourTest,
    ::testing::Combine(::testing::Values(EndpointPair{"WhiteBlack", 0xFFFF, kWhite, 0x0000, kBlack},
                                         EndpointPair{"GreyBlack", 0x8410, kGrey, 0x0000, kBlack},
                                         EndpointPair{"WhiteGrey", 0xFFFF, kWhite, 0x8410, kGrey},
                                         EndpointPair{"RedBlue", 0xF800, {255, 0, 0, 255}, 0x001F, {0, 0, 255, 255}}),
                       ::testing::Values(engine::S3tcKind::DXT1, engine::S3tcKind::DXT3, engine::S3tcKind::DXT5)),
    [](const auto& info) {
        // Test names must be unique and free of punctuation, so the kind is added as its enum
        // number.
        return std::string(std::get<0>(info.param).name) + "Dxt" +
               std::to_string(static_cast<int>(std::get<1>(info.param)));
    });

TEST(S3tcDecoder, Dxt1ThreeColourMode) {
    struct Case {
        std::uint16_t c0;
        std::uint16_t c1;
        std::uint32_t index;
        Pixel expected;
    };
    // Here c0 is never greater than c1, which selects the three-colour mode. In the third case (0
    // + 255) >> 1 = 127.
    const std::vector<Case> cases = {
        {0xFFFF, 0xFFFF, 3, {0, 0, 0, 0}},         // transparent black
        {0xFFFF, 0xFFFF, 2, kWhite},               // the average of white and white
        {0x0000, 0xFFFF, 2, {127, 127, 127, 255}}, // (c0 + c1) >> 1
        {0x0000, 0xF81F, 1, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        auto pixels = decode(colourBlock(c.c0, c.c1, c.index), 4, 4, engine::S3tcKind::DXT1);
        for (const Pixel& pixel : pixels) {
            ASSERT_EQ(pixel, c.expected) << std::hex << c.c0 << " " << c.c1 << " index " << c.index;
        }
    }
}

TEST(S3tcDecoder, Dxt3UsesFourBitAlphasAndFourColours) {
    // Alphas 0, 1, ..., 15 for pixels 0 to 15; c0 <= c1 still means four colours.
    Bytes alpha = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // The low nibble comes first: 0x10 holds alpha 0 for pixel 0 and alpha 1 for pixel 1.
    auto pixels = decode(concat(alpha, colourBlock(0x0000, 0xFFFF, 3)), 4, 4, engine::S3tcKind::DXT3);
    for (int i = 0; i < 16; ++i) {
        // A 4-bit alpha is widened by 17, so 15 becomes 255. Index 3 is two thirds of white, 170.
        EXPECT_EQ(pixels[i], (Pixel{170, 170, 170, i * 17})) << i;
    }
}

TEST(S3tcDecoder, Dxt5AlphaVectors) {
    struct Case {
        std::uint8_t a0;
        std::uint8_t a1;
        std::uint64_t index;
        int alpha;
    };
    // With a0 > a1 there are six steps between the ends: index 2 is (6 * 200 + 100) / 7 = 185 and
    // index 7 is (200 + 6 * 100) / 7 = 114. Otherwise there are four steps, so index 5 is (100 + 4
    // * 200) / 5 = 180, and indices 6 and 7 stand for 0 and 255.
    const std::vector<Case> cases = {
        {100, 100, 7, 255}, {200, 100, 2, 185}, {200, 100, 7, 114}, {100, 200, 5, 180},
        {100, 200, 6, 0},   {10, 20, 0, 10},    {10, 20, 1, 20},
    };
    for (const Case& c : cases) {
        auto pixels = decode(concat(interpolatedAlphaBlock(c.a0, c.a1, c.index), colourBlock(0xFFFF, 0xFFFF, 0)), 4, 4,
                             engine::S3tcKind::DXT5);
        EXPECT_EQ(pixels[0][3], c.alpha) << int(c.a0) << " " << int(c.a1) << " index " << c.index;
        // The last pixel reads the top three bits of the 48-bit field, so both ends of it are
        // covered.
        EXPECT_EQ(pixels[15][3], c.alpha);
    }
}

TEST(S3tcDecoder, Dxt5IndexThatStraddlesABytePicksItsOwnPixel) {
    // Pixel 5's index lies in bits 15 to 17 of the index field.
    Bytes block = concat(interpolatedAlphaBlock(200, 100, 0, 5, 1), colourBlock(0xFFFF, 0xFFFF, 0));
    // Index 1 sets bit 15 alone, the top bit of the second index byte, while the other two bits
    // lie in the third byte. Pixel 5 must give a1 = 100 and its neighbours a0 = 200.
    auto pixels = decode(block, 4, 4, engine::S3tcKind::DXT5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pixels[i][3], i == 5 ? 100 : 200) << i;
    }
}

TEST(S3tcDecoder, PixelIndicesFollowRowMajorOrder) {
    // The indices start at byte 4, two bits a pixel from the lowest up. 0x04 sets bit 2, which
    // belongs to pixel 1, and 0x40 in byte 7 sets bit 30, which belongs to pixel 15.
    Bytes block = colourBlock(0xF800, 0x001F, 0);
    block[4] = 0x04; // pixel 1 -> colour 1
    block[7] = 0x40; // pixel 15 -> colour 1
    auto pixels = decode(block, 4, 4, engine::S3tcKind::DXT1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pixels[i], (i == 1 || i == 15) ? (Pixel{0, 0, 255, 255}) : (Pixel{255, 0, 0, 255})) << i;
    }
}

TEST(S3tcDecoder, DecodesPartialEdgeBlocksClipped) {
    // 2 x 2: one block, clipped; every output byte is written.
    auto small = decode(colourBlock(0xF800, 0x0000, 0), 2, 2, engine::S3tcKind::DXT1);
    for (const Pixel& pixel : small) {
        EXPECT_EQ(pixel, (Pixel{255, 0, 0, 255}));
    }
    // 6 x 5: 2 x 2 blocks, red, green / blue, white, in row-major order.
    Bytes blocks = concat(concat(colourBlock(0xF800, 0, 0), colourBlock(0x07E0, 0, 0)),
                          concat(colourBlock(0x001F, 0, 0), colourBlock(0xFFFF, 0, 0)));
    // Blocks are counted rounded up, so column 5 falls in the second block of its row and row 4 in
    // the second row of blocks.
    auto pixels = decode(blocks, 6, 5, engine::S3tcKind::DXT1);
    ASSERT_EQ(pixels.size(), 30u);
    EXPECT_EQ(pixels[0], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixels[5], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[4 * 6], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixels[4 * 6 + 5], kWhite);
    // Four blocks of 8 bytes for DXT1; even a 2 x 2 picture takes one whole 16-byte block in DXT5.
    EXPECT_EQ(engine::s3tcEncodedDataSize(6, 5, engine::S3tcKind::DXT1), 32u);
    EXPECT_EQ(engine::s3tcEncodedDataSize(2, 2, engine::S3tcKind::DXT5), 16u);
}

} // namespace
