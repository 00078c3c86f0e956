#include "engine/image/atitc_decoder.h"
#include "tests/engine/image/image_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using image_test::colourBlock;
using Pixel = std::array<int, 4>; // B, G, R, A as the decoder writes them

Pixel firstPixel(const Bytes& blocks, engine::AtitcKind kind, std::uint32_t width = 4, std::uint32_t height = 4) {
    Bytes out(std::size_t{width} * height * 4, 0xCD);
    engine::atitcDecode(blocks.data(), out.data(), width, height, kind);
    return {out[0], out[1], out[2], out[3]};
}

TEST(AtitcDecoder, ColourVectorsInBgraOrder) {
    struct Case {
        std::uint16_t c0;
        std::uint16_t c1;
        std::uint32_t index;
        Pixel expected;
    };
    // Five-bit channels repeat their top bits below: 0x1F gives 255. c0 =
    // 0x7C00 is pure red in RGB555; 0x03E0 pure green, whose six bits from
    // bit 4 are 111110 and give 251; 0x001F pure blue, whose top bit lands in
    // green's lowest bit (bit 4): 000001 gives 4. 0x7FFF is white.
    const std::vector<Case> cases = {
        {0x7C00, 0x0000, 0, {0, 0, 255, 255}},
        {0x03E0, 0x0000, 0, {0, 251, 0, 255}},
        {0x001F, 0x0000, 0, {255, 4, 0, 255}},
        {0x7FFF, 0x0000, 0, {255, 255, 255, 255}},
        {0x0000, 0xF800, 3, {0, 0, 255, 255}},          // c1 is RGB565
        {0x0000, 0xFFFF, 3, {255, 255, 255, 255}},      // c1 white
        {0x7FFF, 0x0000, 1, {170, 170, 170, 255}},      // (2 c0 + c1) / 3 of white and black
        {0x7FFF, 0x0000, 2, {85, 85, 85, 255}},         // (c0 + 2 c1) / 3
        {0x7FFF, 0xFFFF, 1, {255, 255, 255, 255}},      // white between whites stays white
        {0xFC00, 0x0000, 0, {0, 0, 0, 0}},              // method 1: transparent black
        {0xFC00, 0x0000, 2, {0, 0, 255, 255}},          // method 1: c0
        {0xFC00, 0xF800, 1, {0, 0, 255 - 63, 255}},     // method 1: c0 - c1 / 4
        {0x8000 | 0x03E0, 0xF800, 1, {0, 251, 0, 255}}, // below zero stays zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstPixel(colourBlock(c.c0, c.c1, c.index), engine::AtitcKind::RGB), c.expected)
            << std::hex << c.c0 << " " << c.c1 << " index " << c.index;
    }
}

TEST(AtitcDecoder, AlphaKindsTakeTheirAlphaBlock) {
    Bytes explicitAlpha = {0x0A, 0, 0, 0, 0, 0, 0, 0};
    Bytes colour = colourBlock(0x7C00, 0, 0);
    Bytes block = explicitAlpha;
    block.insert(block.end(), colour.begin(), colour.end());
    EXPECT_EQ(firstPixel(block, engine::AtitcKind::EXPLICIT_ALPHA), (Pixel{0, 0, 255, 170}));

    Bytes interpolated = {200, 100, 2, 0, 0, 0, 0, 0}; // pixel 0 index 2
    block = interpolated;
    block.insert(block.end(), colour.begin(), colour.end());
    EXPECT_EQ(firstPixel(block, engine::AtitcKind::INTERPOLATED_ALPHA), (Pixel{0, 0, 255, 185}));
}

TEST(AtitcDecoder, DecodesLevelsSmallerThanABlock) {
    EXPECT_EQ(firstPixel(colourBlock(0x7C00, 0, 0), engine::AtitcKind::RGB, 1, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(engine::atitcEncodedDataSize(5, 1, engine::AtitcKind::EXPLICIT_ALPHA), 32u);
}

} // namespace
