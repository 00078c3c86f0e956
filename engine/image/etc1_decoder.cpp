/*
 * Checks PKM headers and decodes ETC1 blocks into RGB888 rows. etc1DecodeImage walks the blocks
 * left to right and top to bottom, decodes each one into a 4 x 4 scratch and copies out only the
 * part inside the image. A block's high word gives two base colours, two modifier tables and the
 * split of the block; its low word gives each pixel's modifier.
 */
#include "engine/image/etc1_decoder.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr std::uint32_t kBlockSide = 4;
constexpr std::uint16_t kPkmFormatEtc1Rgb = 0;
// Exclusive bound: the padding may be 0 to 3 pixels.
constexpr std::uint32_t kMaxPadding = 4;

// Each table row: the small and the large modifier.
constexpr int kModifierTable[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// 3-bit two's-complement delta of the differential mode.
constexpr int kDeltaTable[8] = {0, 1, 2, 3, -4, -3, -2, -1};

std::uint16_t readBigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign bit of an int.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// Repeats the four bits in both halves of the byte: 0xA becomes 0xAA (170) and 15 becomes 255.
int expand4(int value) {
    return value * 17;
}

// The top bits fill the low end, so the full range is reached: 16 becomes 128 | 4 = 132 and 31
// becomes 255.
int expand5(int value) {
    return (value << 3) | (value >> 2);
}

std::uint8_t clampChannel(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Signed ints, because a base colour plus its modifier may leave 0..255 until clampChannel brings
// it back.
struct Rgb {
    int r;
    int g;
    int b;
};

// The two base colours of a block, from its high word.
void baseColours(std::uint32_t high, Rgb& first, Rgb& second) {
    const bool differential = (high & 0x2) != 0;
    if (!differential) {
        // Each of the three upper bytes holds one channel of both colours, the first in its high
        // four bits: a red byte of 0xA3 gives 170 and 51.
        first = {expand4((high >> 28) & 0xF), expand4((high >> 20) & 0xF), expand4((high >> 12) & 0xF)};
        second = {expand4((high >> 24) & 0xF), expand4((high >> 16) & 0xF), expand4((high >> 8) & 0xF)};
        return;
    }
    // Here each byte holds a five-bit base and a three-bit delta. A red byte of 0x87 is base 16
    // with delta code 7 (-1), so the second red is 15. The delta applies before the expansion,
    // which then gives 132 and 123.
    int r = (high >> 27) & 0x1F;
    int g = (high >> 19) & 0x1F;
    int b = (high >> 11) & 0x1F;
    // A sum outside 0..31 is undefined in ETC1; wrapping keeps it in range.
    int r2 = (r + kDeltaTable[(high >> 24) & 0x7]) & 0x1F;
    int g2 = (g + kDeltaTable[(high >> 16) & 0x7]) & 0x1F;
    int b2 = (b + kDeltaTable[(high >> 8) & 0x7]) & 0x1F;
    first = {expand5(r), expand5(g), expand5(b)};
    second = {expand5(r2), expand5(g2), expand5(b2)};
}

// Decodes one 8-byte block into a 4 x 4 RGB scratch, row-major.
void decodeBlock(const std::uint8_t* block, std::uint8_t* scratch) {
    const std::uint32_t high = readBigEndian32(block);
    const std::uint32_t low = readBigEndian32(block + 4);
    Rgb colours[2];
    baseColours(high, colours[0], colours[1]);
    const int tables[2] = {static_cast<int>((high >> 5) & 0x7), static_cast<int>((high >> 2) & 0x7)};
    const bool flip = (high & 0x1) != 0;
    for (std::uint32_t x = 0; x < kBlockSide; ++x) {
        for (std::uint32_t y = 0; y < kBlockSide; ++y) {
            // Pixel indices run down the columns.
            std::uint32_t bit = x * kBlockSide + y;
            // The upper 16 bits hold the signs and the lower 16 the sizes. The pixel at x 1, y 2
            // has bit 6, so it reads bits 22 and 6; with table 0 the indices 0 to 3 mean +2, +8,
            // -2 and -8.
            int index = static_cast<int>((((low >> (bit + 16)) & 1) << 1) | ((low >> bit) & 1));
            // With the flip bit the halves lie one above the other, without it side by side.
            int half = flip ? (y >= 2) : (x >= 2);
            int modifier = kModifierTable[tables[half]][index & 1];
            if (index & 2) {
                modifier = -modifier;
            }
            std::uint8_t* out = scratch + (y * kBlockSide + x) * 3;
            out[0] = clampChannel(colours[half].r + modifier);
            out[1] = clampChannel(colours[half].g + modifier);
            out[2] = clampChannel(colours[half].b + modifier);
        }
    }
}

} // namespace

bool pkmIsValidHeader(const std::uint8_t* header) {
    // All 16 header bytes must be readable; the length is for the caller to check first.
    if (std::memcmp(header, "PKM ", 4) != 0 || std::memcmp(header + 4, "10", 2) != 0) {
        return false;
    }
    std::uint16_t format = readBigEndian16(header + 6);
    std::uint32_t paddedWidth = readBigEndian16(header + 8);
    std::uint32_t paddedHeight = readBigEndian16(header + 10);
    std::uint32_t width = readBigEndian16(header + 12);
    std::uint32_t height = readBigEndian16(header + 14);
    // A width of 13 padded to 16 passes with 3 extra pixels; a width of 12 padded to 16 does not.
    return format == kPkmFormatEtc1Rgb && paddedWidth >= width && paddedWidth - width < kMaxPadding &&
           paddedHeight >= height && paddedHeight - height < kMaxPadding;
}

std::size_t etc1EncodedDataSize(std::uint32_t width, std::uint32_t height) {
    // Rounds up to whole blocks: 5 x 3 pixels take 2 x 1 blocks, 16 bytes. A zero side gives 0.
    std::size_t blocksWide = (std::size_t{width} + kBlockSide - 1) / kBlockSide;
    std::size_t blocksHigh = (std::size_t{height} + kBlockSide - 1) / kBlockSide;
    return blocksWide * blocksHigh * kEtc1BlockBytes;
}

void etc1DecodeImage(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                     std::size_t stride) {
    std::uint8_t scratch[kBlockSide * kBlockSide * 3];
    for (std::uint32_t blockY = 0; blockY < height; blockY += kBlockSide) {
        for (std::uint32_t blockX = 0; blockX < width; blockX += kBlockSide) {
            decodeBlock(blocks, scratch);
            blocks += kEtc1BlockBytes;
            // An image 6 pixels wide takes 4 columns from its first block and 2 from its second;
            // the rest stays in the scratch.
            std::uint32_t columns = std::min(kBlockSide, width - blockX);
            std::uint32_t rows = std::min(kBlockSide, height - blockY);
            for (std::uint32_t y = 0; y < rows; ++y) {
                std::memcpy(output + (blockY + y) * stride + blockX * 3, scratch + y * kBlockSide * 3, columns * 3);
            }
        }
    }
}

} // namespace engine
