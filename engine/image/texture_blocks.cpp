/*
 * Holds the block-level arithmetic shared by the 4 x 4 formats: little-endian reads, colour
 * expansion and blending, and the two alpha layouts. The grid walk decodes each block into a
 * scratch buffer and copies out just the part inside the image, so a block decoder can always
 * write a full 4 x 4 square.
 */
#include "engine/image/texture_blocks.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Starts from the last byte, so the first ends up lowest: 0x34, 0x12 gives 0x1234. A count above 8
// would push bytes out of the result.
std::uint64_t readLittleEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void interpolatedAlphaValues(int a0, int a1, std::uint8_t* values) {
    values[0] = static_cast<std::uint8_t>(a0);
    values[1] = static_cast<std::uint8_t>(a1);
    // The order of the end points selects the table. With a0 = 255 and a1 = 0, six steps run from
    // 1530 / 7 = 218 down to 36.
    if (a0 > a1) {
        for (int i = 2; i < 8; ++i) {
            values[i] = static_cast<std::uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
        }
        return;
    }
    // Equal or ascending end points leave four steps and add fixed 0 and 255: from 0 to 255 the
    // steps are 51, 102, 153 and 204.
    for (int i = 2; i < 6; ++i) {
        values[i] = static_cast<std::uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
    }
    values[6] = 0;
    values[7] = 255;
}

int third(int near, int far) {
    return (2 * near + far) / 3;
}

} // namespace

std::uint32_t readBlockWord16(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8);
}

std::uint32_t readBlockWord32(const std::uint8_t* bytes) {
    return readBlockWord16(bytes) | (readBlockWord16(bytes + 2) << 16);
}

// The value must already be masked to 5 bits; 16 gives 128 | 4 = 132.
int expandFiveBits(std::uint32_t value) {
    return static_cast<int>((value << 3) | (value >> 2));
}

int expandSixBits(std::uint32_t value) {
    return static_cast<int>((value << 2) | (value >> 4));
}

BlockColour expandRgb565(std::uint32_t value) {
    return {expandFiveBits((value >> 11) & 0x1F), expandSixBits((value >> 5) & 0x3F), expandFiveBits(value & 0x1F),
            255};
}

BlockColour blendThird(const BlockColour& near, const BlockColour& far) {
    return {third(near.r, far.r), third(near.g, far.g), third(near.b, far.b), 255};
}

std::size_t blockGridDataSize(std::uint32_t width, std::uint32_t height, std::size_t blockBytes) {
    // Widened before the addition so that, where size_t has 64 bits, a width near the 32-bit limit
    // cannot wrap. A side of 5 needs 2 blocks, a side of 0 none.
    std::size_t blocksWide = (std::size_t{width} + kBlockSide - 1) / kBlockSide;
    std::size_t blocksHigh = (std::size_t{height} + kBlockSide - 1) / kBlockSide;
    return blocksWide * blocksHigh * blockBytes;
}

void decodeBlockGrid(const std::uint8_t* blocks, std::size_t blockBytes, std::uint8_t* output, std::uint32_t width,
                     std::uint32_t height, const BlockDecoder& decodeBlock) {
    constexpr std::size_t kPixelBytes = kBlockOutputBytesPerPixel;
    std::uint8_t scratch[kBlockPixels * kPixelBytes];
    for (std::uint32_t blockY = 0; blockY < height; blockY += kBlockSide) {
        for (std::uint32_t blockX = 0; blockX < width; blockX += kBlockSide) {
            decodeBlock(blocks, scratch, kBlockSide);
            blocks += blockBytes;
            // For a width of 6, the second block starts at 4 and contributes 2 columns.
            std::size_t columns = std::min(kBlockSide, width - blockX);
            std::size_t rows = std::min(kBlockSide, height - blockY);
            for (std::size_t y = 0; y < rows; ++y) {
                std::memcpy(output + ((blockY + y) * std::size_t{width} + blockX) * kPixelBytes,
                            scratch + y * kBlockSide * kPixelBytes, columns * kPixelBytes);
            }
        }
    }
}

void decodeExplicitAlphaBlock(const std::uint8_t* block, std::uint8_t* alphas) {
    std::uint64_t bits = readLittleEndian(block, 8);
    for (int i = 0; i < kBlockPixels; ++i) {
        // 17 spreads 0..15 over 0..255 exactly: 15 gives 255 and 8 gives 136.
        alphas[i] = static_cast<std::uint8_t>(((bits >> (4 * i)) & 0xF) * 17);
    }
}

void decodeInterpolatedAlphaBlock(const std::uint8_t* block, std::uint8_t* alphas) {
    std::uint8_t values[8];
    interpolatedAlphaValues(block[0], block[1], values);
    // Read as one 48-bit number because indices cross byte edges: pixel 5 uses bits 15 to 17.
    std::uint64_t indices = readLittleEndian(block + 2, 6);
    for (int i = 0; i < kBlockPixels; ++i) {
        alphas[i] = values[(indices >> (3 * i)) & 0x7];
    }
}

} // namespace engine
