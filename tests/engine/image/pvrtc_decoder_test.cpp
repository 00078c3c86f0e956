#include "engine/image/pvrtc_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<int, 4>;

constexpr std::uint16_t kOpaque = 0x8000;

// Opaque colour B (upper half of the colour word) from 5-bit channels.
std::uint16_t opaqueB(int r, int g, int b) {
    return static_cast<std::uint16_t>(kOpaque | (r << 10) | (g << 5) | b);
}

// Opaque colour A (lower half): blue has 4 bits, bit 0 is the mode flag.
std::uint16_t opaqueA(int r, int g, int b4, bool modeFlag = false) {
    return static_cast<std::uint16_t>(kOpaque | (r << 10) | (g << 5) | (b4 << 1) | (modeFlag ? 1 : 0));
}

void putBlock(Bytes& data, std::uint32_t index, std::uint32_t modulation, std::uint16_t a, std::uint16_t b) {
    std::uint32_t colours = a | (std::uint32_t{b} << 16);
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + i] = static_cast<std::uint8_t>(modulation >> (8 * i));
        data[index * 8 + 4 + i] = static_cast<std::uint8_t>(colours >> (8 * i));
    }
}

// Every block alike.
Bytes uniform(std::uint32_t width, std::uint32_t height, bool is2bpp, std::uint32_t modulation, std::uint16_t a,
              std::uint16_t b) {
    Bytes data(engine::pvrtcEncodedDataSize(width, height, is2bpp), 0);
    for (std::uint32_t i = 0; i < data.size() / 8; ++i) {
        putBlock(data, i, modulation, a, b);
    }
    return data;
}

std::vector<Pixel> decode(const Bytes& data, std::uint32_t width, std::uint32_t height, bool is2bpp) {
    Bytes out(std::size_t{width} * height * 4, 0xCD);
    engine::pvrtcDecompress(data.data(), width, height, out.data(), is2bpp);
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        pixels.push_back({out[i], out[i + 1], out[i + 2], out[i + 3]});
    }
    return pixels;
}

TEST(PvrtcDecoder, TwiddlesBlocksInMortonOrder) {
    struct Case {
        std::uint32_t x, y, wide, high, index;
    };
    const std::vector<Case> cases = {
        {0, 0, 2, 2, 0},  {0, 1, 2, 2, 1}, {1, 0, 2, 2, 2}, {1, 1, 2, 2, 3}, {2, 1, 4, 4, 9},
        {3, 3, 4, 4, 15}, {2, 0, 4, 2, 4}, {3, 1, 4, 2, 7}, {0, 3, 2, 4, 5}, {1, 2, 2, 4, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::pvrtcTwiddleIndex(c.x, c.y, c.wide, c.high), c.index) << c.x << "," << c.y;
    }
}

TEST(PvrtcDecoder, SizesRaiseBlockCountsToTwo) {
    EXPECT_EQ(engine::pvrtcEncodedDataSize(1, 1, false), 2u * 2u * 8u);
    EXPECT_EQ(engine::pvrtcEncodedDataSize(16, 8, true), 2u * 2u * 8u);
    EXPECT_EQ(engine::pvrtcEncodedDataSize(32, 16, false), 8u * 4u * 8u);
    EXPECT_TRUE(engine::pvrtcCanDecode(32, 16, false));
    EXPECT_TRUE(engine::pvrtcCanDecode(3, 3, false));
    EXPECT_FALSE(engine::pvrtcCanDecode(12, 16, false));
    EXPECT_FALSE(engine::pvrtcCanDecode(16, 24, true));
}

TEST(PvrtcDecoder, ModulationMixesColoursAAndB) {
    const std::uint16_t red = opaqueA(31, 0, 0);
    const std::uint16_t blue = opaqueB(0, 0, 31);
    struct Case {
        std::uint32_t modulation;
        Pixel expected;
    };
    // 4 bpp, every pixel the same 2-bit value: 0, 3/8, 5/8 or all of B.
    const std::vector<Case> cases = {
        {0x00000000, {255, 0, 0, 255}},
        {0x55555555, {159, 0, 96, 255}},
        {0xAAAAAAAA, {96, 0, 159, 255}},
        {0xFFFFFFFF, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        for (const Pixel& pixel : decode(uniform(8, 8, false, c.modulation, red, blue), 8, 8, false)) {
            ASSERT_EQ(pixel, c.expected) << std::hex << c.modulation;
        }
    }
}

TEST(PvrtcDecoder, PunchThroughModeMakesValueTwoTransparent) {
    const std::uint16_t red = opaqueA(31, 0, 0, true);
    const std::uint16_t blue = opaqueB(0, 0, 31);
    auto half = decode(uniform(8, 8, false, 0x55555555, red, blue), 8, 8, false);
    EXPECT_EQ(half[0], (Pixel{128, 0, 128, 255}));
    auto punched = decode(uniform(8, 8, false, 0xAAAAAAAA, red, blue), 8, 8, false);
    EXPECT_EQ(punched[0], (Pixel{128, 0, 128, 0}));
}

TEST(PvrtcDecoder, TwoBitsPerPixelDirectMode) {
    const std::uint16_t green = opaqueA(0, 31, 0);
    const std::uint16_t white = opaqueB(31, 31, 31);
    // One bit a pixel: pixel 0 of each block takes B, the rest A.
    auto pixels = decode(uniform(16, 8, true, 0x00000001, green, white), 16, 8, true);
    EXPECT_EQ(pixels[0], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixels[1], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[8], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixels[4 * 16], (Pixel{255, 255, 255, 255}));
}

TEST(PvrtcDecoder, TwoBitsPerPixelInterpolatedModeFillsTheCheckerboard) {
    const std::uint16_t black = opaqueA(0, 0, 0, true);
    const std::uint16_t white = opaqueB(31, 31, 31);
    // Every stored value 3 (all of B): the filled pixels average to B too.
    auto full = decode(uniform(16, 8, true, 0xFFFFFFFF, black, white), 16, 8, true);
    for (const Pixel& pixel : full) {
        ASSERT_EQ(pixel, (Pixel{255, 255, 255, 255}));
    }
    // Horizontal filling (bit 0 set, bit 20 clear): pixel 0 stores 1 (3/8 of
    // B), the other stored values are 0. Pixel 1 averages its left and right
    // neighbours (3 and 0 eighths), pixel 3 two zeros.
    auto horizontal = decode(uniform(16, 8, true, 0x00000001, black, white), 16, 8, true);
    EXPECT_EQ(horizontal[0], (Pixel{96, 96, 96, 255}));
    EXPECT_EQ(horizontal[1], (Pixel{64, 64, 64, 255}));
    EXPECT_EQ(horizontal[3], (Pixel{0, 0, 0, 255}));
    // Pixel (0, 1) fills vertically from (0, 0) and (0, 2) when bit 20 is set.
    auto vertical = decode(uniform(16, 8, true, 0x00100001, black, white), 16, 8, true);
    EXPECT_EQ(vertical[16], (Pixel{64, 64, 64, 255}));
    EXPECT_EQ(vertical[1], (Pixel{0, 0, 0, 255}));
}

TEST(PvrtcDecoder, BlockCentresTakeTheirOwnColour) {
    // 8 x 8 at 4 bpp: 2 x 2 blocks of four different colours, modulation 0.
    Bytes data(engine::pvrtcEncodedDataSize(8, 8, false), 0);
    const std::uint16_t colours[4] = {opaqueA(31, 0, 0), opaqueA(0, 31, 0), opaqueA(0, 0, 15), opaqueA(31, 31, 15)};
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) {
            putBlock(data, engine::pvrtcTwiddleIndex(x, y, 2, 2), 0, colours[y * 2 + x], opaqueB(0, 0, 0));
        }
    }
    auto pixels = decode(data, 8, 8, false);
    EXPECT_EQ(pixels[2 * 8 + 2], (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixels[2 * 8 + 6], (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixels[6 * 8 + 2], (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixels[6 * 8 + 6], (Pixel{255, 255, 255, 255}));
    // Half-way between the red and the green centre, wrapping included.
    EXPECT_EQ(pixels[2 * 8 + 4], (Pixel{128, 128, 0, 255}));
    EXPECT_EQ(pixels[2 * 8 + 0], (Pixel{128, 128, 0, 255}));
}

TEST(PvrtcDecoder, TranslucentColoursCarryThreeBitAlpha) {
    // Colour A translucent: alpha 7 (of 7), red 15, green 0, blue 0.
    const std::uint16_t translucent = static_cast<std::uint16_t>((7 << 12) | (15 << 8));
    auto pixels = decode(uniform(4, 4, false, 0, translucent, opaqueB(0, 0, 0)), 4, 4, false);
    EXPECT_EQ(pixels[0], (Pixel{255, 0, 0, 238}));
}

TEST(PvrtcDecoder, DecodesImagesSmallerThanTheGrid) {
    auto pixels = decode(uniform(1, 1, true, 0, opaqueA(31, 31, 15), opaqueB(0, 0, 0)), 1, 1, true);
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0], (Pixel{255, 255, 255, 255}));
}

} // namespace
