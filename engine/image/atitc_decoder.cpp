/*
 * Turns ATC blocks into four-byte pixels, one 4 x 4 block at a time. atitcDecode leaves the walk
 * over the image to decodeBlockGrid, which calls back into atitcDecodeBlock. There a block's two
 * stored colours become a four-entry palette, two-bit indices pick from it, and the alpha kinds
 * then replace the alpha of the picked colours.
 */
#include "engine/image/atitc_decoder.h"

#include "engine/image/texture_blocks.h"

#include <algorithm>

namespace engine {

namespace {

constexpr std::size_t kColourBlockBytes = 8;
constexpr std::size_t kAlphaBlockBytes = 8;
constexpr std::size_t kBytesPerPixel = kBlockOutputBytesPerPixel;
constexpr std::uint32_t kMethodBit = 0x8000;

// The first colour is RGB555 under the method bit. Its green takes six bits
// starting at bit 4 (its five bits and blue's top bit below them), as the
// format's decoders have always done.
BlockColour expandFirst(std::uint32_t value) {
    int red = expandFiveBits((value >> 10) & 0x1F);
    int green = expandSixBits((value >> 4) & 0x3F);
    int blue = expandFiveBits(value & 0x1F);
    return {red, green, blue, 255};
}

// c0 - c1 / 4 per channel; a channel where that would go below 0 stays 0.
BlockColour lessQuarter(const BlockColour& c0, const BlockColour& c1) {
    // The shift rounds the quarter down: 100 and 83 give 100 - 20 = 80, while 20 and 200 would
    // give -30 and stay at 0.
    return {std::max(c0.r - (c1.r >> 2), 0), std::max(c0.g - (c1.g >> 2), 0), std::max(c0.b - (c1.b >> 2), 0), 255};
}

void colourPalette(const std::uint8_t* block, BlockColour* palette) {
    std::uint32_t first = readBlockWord16(block);
    BlockColour c0 = expandFirst(first);
    BlockColour c1 = expandRgb565(readBlockWord16(block + 2));
    if ((first & kMethodBit) == 0) {
        palette[0] = c0;
        palette[1] = blendThird(c0, c1);
        palette[2] = blendThird(c1, c0);
        palette[3] = c1;
        return;
    }
    // With the method bit set, entry 0 is transparent black. The RGB kind writes that zero alpha
    // out as it is; the alpha kinds overwrite it from their alpha block.
    palette[0] = {0, 0, 0, 0};
    palette[1] = lessQuarter(c0, c1);
    palette[2] = c0;
    palette[3] = c1;
}

void decodeColourBlock(const std::uint8_t* block, BlockColour* pixels) {
    BlockColour palette[4];
    colourPalette(block, palette);
    std::uint32_t indices = readBlockWord32(block + 4);
    for (int i = 0; i < kBlockPixels; ++i) {
        // Pixel 0 has the lowest two bits and the pixels run along the rows, so pixel 5 (x 1, y 1)
        // reads bits 10 and 11.
        pixels[i] = palette[(indices >> (2 * i)) & 0x3];
    }
}

void writePixel(std::uint8_t* out, const BlockColour& colour) {
    out[0] = static_cast<std::uint8_t>(colour.b);
    out[1] = static_cast<std::uint8_t>(colour.g);
    out[2] = static_cast<std::uint8_t>(colour.r);
    out[3] = static_cast<std::uint8_t>(colour.a);
}

} // namespace

std::size_t atitcBlockBytes(AtitcKind kind) {
    return kind == AtitcKind::RGB ? kColourBlockBytes : kAlphaBlockBytes + kColourBlockBytes;
}

std::size_t atitcEncodedDataSize(std::uint32_t width, std::uint32_t height, AtitcKind kind) {
    return blockGridDataSize(width, height, atitcBlockBytes(kind));
}

void atitcDecodeBlock(const std::uint8_t* block, std::uint8_t* output, std::size_t strideInPixels, AtitcKind kind) {
    BlockColour pixels[kBlockPixels];
    if (kind == AtitcKind::RGB) {
        decodeColourBlock(block, pixels);
    } else {
        std::uint8_t alphas[kBlockPixels];
        if (kind == AtitcKind::EXPLICIT_ALPHA) {
            decodeExplicitAlphaBlock(block, alphas);
        } else {
            decodeInterpolatedAlphaBlock(block, alphas);
        }
        // The alpha block comes first, so the colours start at byte 8. Alpha is set last because
        // decodeColourBlock fills in all four channels.
        decodeColourBlock(block + kAlphaBlockBytes, pixels);
        for (int i = 0; i < kBlockPixels; ++i) {
            pixels[i].a = alphas[i];
        }
    }
    for (std::uint32_t y = 0; y < kBlockSide; ++y) {
        for (std::uint32_t x = 0; x < kBlockSide; ++x) {
            // All 16 pixels are written, so output needs room for the whole block. With a stride
            // of 8, x 1 and y 2 land at byte (2 * 8 + 1) * 4 = 68.
            writePixel(output + (y * strideInPixels + x) * kBytesPerPixel, pixels[y * kBlockSide + x]);
        }
    }
}

void atitcDecode(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                 AtitcKind kind) {
    decodeBlockGrid(blocks, atitcBlockBytes(kind), output, width, height,
                    [kind](const std::uint8_t* block, std::uint8_t* out, std::size_t stride) {
                        atitcDecodeBlock(block, out, stride, kind);
                    });
}

} // namespace engine
