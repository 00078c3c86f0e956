/*
 * Checks the ETC1 decoder against small blocks built by hand, so that each expected byte can be
 * worked out on paper. Header and size tests call the decoder's helpers directly. The pixel tests
 * pass 8-byte blocks through etc1DecodeImage, mostly by way of decodeOne, and read the tightly or
 * loosely packed RGB rows back with pixelAt. No state is shared, so the tests can run in any
 * order.
 */
#include "engine/image/etc1_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Yields 16 bytes: four of magic, two of version, then five 16-bit fields with the high byte
// first, so a width of 10 becomes 0x00 0x0A. The strings must hold at least four and two
// characters, because that many are read whatever their length.
Bytes pkmHeader(const char* magic, const char* version, int format, int paddedWidth, int paddedHeight, int width,
                int height) {
    Bytes header(magic, magic + 4);
    header.insert(header.end(), version, version + 2);
    for (int value : {format, paddedWidth, paddedHeight, width, height}) {
        header.push_back(static_cast<std::uint8_t>(value >> 8));
        header.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return header;
}

TEST(Etc1Decoder, ChecksPkmHeaders) {
    struct Case {
        Bytes header;
        bool valid;
    };
    // The padded size may equal the real size or exceed it by less than a block. For a width of
    // 10, both 10 and 12 pass, while 14 is a whole block too many and 8 is too small.
    const std::vector<Case> cases = {
        {pkmHeader("PKM ", "10", 0, 12, 8, 10, 6), true},  {pkmHeader("PKM ", "10", 0, 10, 6, 10, 6), true},
        {pkmHeader("PKM ", "10", 0, 14, 8, 10, 6), false}, {pkmHeader("PKM ", "10", 0, 12, 10, 10, 6), false},
        {pkmHeader("PKM ", "10", 0, 8, 8, 10, 6), false},  {pkmHeader("PKM ", "10", 1, 12, 8, 10, 6), false},
        {pkmHeader("PKM ", "20", 0, 12, 8, 10, 6), false}, {pkmHeader("PKMX", "10", 0, 12, 8, 10, 6), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(engine::pkmIsValidHeader(cases[i].header.data()), cases[i].valid) << "case " << i;
    }
}

TEST(Etc1Decoder, CountsPartialBlocks) {
    EXPECT_EQ(engine::etc1EncodedDataSize(10, 6), 3u * 2u * 8u);
    EXPECT_EQ(engine::etc1EncodedDataSize(4, 4), 8u);
    EXPECT_EQ(engine::etc1EncodedDataSize(1, 1), 8u);
}

using Rgb = std::array<int, 3>;

// The stride is in bytes, not pixels, so rows with slack at the end can be read too.
Rgb pixelAt(const Bytes& out, std::size_t stride, int x, int y) {
    const std::uint8_t* p = out.data() + y * stride + x * 3;
    return {p[0], p[1], p[2]};
}

Bytes decodeOne(const Bytes& block) {
    Bytes out(4 * 4 * 3, 0);
    engine::etc1DecodeImage(block.data(), out.data(), 4, 4, 4 * 3);
    return out;
}

TEST(Etc1Decoder, IndividualModeSplitsColumnsWithoutFlip) {
    // Colours (8, 4, 2) and (1, 15, 0) in 4 bits, tables 0 and 7, no flip,
    // every pixel index 0 (+small).
    Bytes block = {0x81, 0x4F, 0x20, (0 << 5) | (7 << 2), 0, 0, 0, 0};
    // The high nibble colours columns 0 and 1, the low nibble columns 2 and 3. A nibble widens by
    // a factor of 17, so 8 gives 136, and table 0 then adds its small step of 2.
    Bytes out = decodeOne(block);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(pixelAt(out, 12, 0, y), (Rgb{136 + 2, 68 + 2, 34 + 2}));
        EXPECT_EQ(pixelAt(out, 12, 1, y), (Rgb{138, 70, 36}));
        EXPECT_EQ(pixelAt(out, 12, 2, y), (Rgb{17 + 47, 255, 0 + 47}));
        EXPECT_EQ(pixelAt(out, 12, 3, y), (Rgb{64, 255, 47}));
    }
}

TEST(Etc1Decoder, DifferentialModeWithFlipSplitsRows) {
    // Base (10, 20, 31) in 5 bits with deltas (-4, +3, 0); table 1 both;
    // flip set. 10 -> 82, 20 -> 165, 31 -> 255; 6 -> 49, 23 -> 189.
    std::uint8_t red = (10 << 3) | 4;   // delta -4
    std::uint8_t green = (20 << 3) | 3; // delta +3
    std::uint8_t blue = (31 << 3) | 0;
    // Both halves use table 1, whose steps are 5 and 17. Bit 0x2 selects differential mode and bit
    // 0x1 the flip, which puts rows 0 and 1 in the first half.
    std::uint8_t control = (1 << 5) | (1 << 2) | 0x2 | 0x1;
    // Pixel indices: pixel (x=1, y=0) is index 4: MSB set -> -small; pixel
    // (x=0, y=3) is index 3: both bits -> -large; the rest +small.
    std::uint16_t msb = (1 << 4) | (1 << 3);
    // Indices run down the columns as 4 * x + y. Pixel (1, 0) has only its MSB set and loses 5;
    // pixel (0, 3) has both bits set and loses 17.
    std::uint16_t lsb = (1 << 3);
    Bytes block = {red,
                   green,
                   blue,
                   control,
                   static_cast<std::uint8_t>(msb >> 8),
                   static_cast<std::uint8_t>(msb),
                   static_cast<std::uint8_t>(lsb >> 8),
                   static_cast<std::uint8_t>(lsb)};
    Bytes out = decodeOne(block);
    EXPECT_EQ(pixelAt(out, 12, 0, 0), (Rgb{82 + 5, 165 + 5, 255}));
    EXPECT_EQ(pixelAt(out, 12, 1, 0), (Rgb{82 - 5, 165 - 5, 255 - 5}));
    EXPECT_EQ(pixelAt(out, 12, 3, 1), (Rgb{87, 170, 255}));
    EXPECT_EQ(pixelAt(out, 12, 0, 2), (Rgb{49 + 5, 189 + 5, 255}));
    EXPECT_EQ(pixelAt(out, 12, 0, 3), (Rgb{49 - 17, 189 - 17, 255 - 17}));
}

TEST(Etc1Decoder, ClampsChannels) {
    // Individual colours (0, 0, 0) and (15, 15, 15), table 7, indices -large
    // on the left and +large on the right.
    Bytes block = {0x0F, 0x0F, 0x0F, (7 << 5) | (7 << 2), 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes out = decodeOne(block);
    EXPECT_EQ(pixelAt(out, 12, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(out, 12, 3, 3), (Rgb{255 - 183, 255 - 183, 255 - 183}));
    // Only the LSBs are set, which selects +large: 255 + 183 must stop at 255 instead of wrapping
    // round.
    Bytes bright = {0xF0, 0xF0, 0xF0, (7 << 5), 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(pixelAt(decodeOne(bright), 12, 0, 0), (Rgb{255, 255, 255}));
}

TEST(Etc1Decoder, WritesOnlyInsideTheImage) {
    // A 5 x 5 image needs 2 x 2 blocks; the rows have 3 bytes of slack that
    // must stay untouched.
    const std::size_t stride = 5 * 3 + 3;
    Bytes blocks(engine::etc1EncodedDataSize(5, 5), 0);
    for (std::size_t i = 0; i < blocks.size(); i += 8) {
        blocks[i] = 0x88; // grey 136 both halves
        blocks[i + 1] = 0x88;
        blocks[i + 2] = 0x88;
    }
    // The buffer ends with the last row, so the blocks on the right and bottom edges may
    // contribute just their first column or row.
    Bytes out(stride * 5, 0xAB);
    engine::etc1DecodeImage(blocks.data(), out.data(), 5, 5, stride);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(pixelAt(out, stride, x, y), (Rgb{138, 138, 138}));
        }
        for (std::size_t i = 15; i < stride; ++i) {
            EXPECT_EQ(out[y * stride + i], 0xAB);
        }
    }
}

} // namespace
