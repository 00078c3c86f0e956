/*
 * Decodes the three S3TC kinds by building a four-entry palette for each block and looking up a
 * 2-bit index per pixel. DXT1 takes its alpha from the palette, while the other kinds overwrite it
 * from a separate alpha block stored ahead of the colours. Whole images go through the shared
 * block walk, which calls the single-block decoder with a small buffer and clips the edges.
 */
#include "engine/image/s3tc_decoder.h"

#include "engine/image/texture_blocks.h"

namespace engine {

namespace {

constexpr std::size_t kColourBlockBytes = 8;
constexpr std::size_t kAlphaBlockBytes = 8;
constexpr std::size_t kBytesPerPixel = kBlockOutputBytesPerPixel;

void colourPalette(const std::uint8_t* block, bool allowThreeColour, BlockColour* palette) {
    std::uint32_t c0 = readBlockWord16(block);
    std::uint32_t c1 = readBlockWord16(block + 2);
    palette[0] = expandRgb565(c0);
    palette[1] = expandRgb565(c1);
    // The order of the two raw 565 words selects the mode, so they are compared before expansion.
    // Equal words give the three-colour form when it is allowed. End points 255 and 0 blend to 170
    // and 85 here, but to a single 127 below.
    if (!allowThreeColour || c0 > c1) {
        palette[2] = blendThird(palette[0], palette[1]);
        palette[3] = blendThird(palette[1], palette[0]);
        return;
    }
    palette[2] = {(palette[0].r + palette[1].r) >> 1, (palette[0].g + palette[1].g) >> 1,
                  (palette[0].b + palette[1].b) >> 1, 255};
    // Index 3 is transparent black, the only palette entry with alpha 0.
    palette[3] = {0, 0, 0, 0};
}

void decodeColourBlock(const std::uint8_t* block, bool allowThreeColour, BlockColour* pixels) {
    BlockColour palette[4];
    colourPalette(block, allowThreeColour, palette);
    std::uint32_t indices = readBlockWord32(block + 4);
    for (int i = 0; i < kBlockPixels; ++i) {
        // Pixel 5, at x = 1 and y = 1, takes bits 10 and 11.
        pixels[i] = palette[(indices >> (2 * i)) & 0x3];
    }
}

void writePixel(std::uint8_t* out, const BlockColour& colour) {
    out[0] = static_cast<std::uint8_t>(colour.r);
    out[1] = static_cast<std::uint8_t>(colour.g);
    out[2] = static_cast<std::uint8_t>(colour.b);
    out[3] = static_cast<std::uint8_t>(colour.a);
}

} // namespace

std::size_t s3tcBlockBytes(S3tcKind kind) {
    return kind == S3tcKind::DXT1 ? kColourBlockBytes : kAlphaBlockBytes + kColourBlockBytes;
}

std::size_t s3tcEncodedDataSize(std::uint32_t width, std::uint32_t height, S3tcKind kind) {
    return blockGridDataSize(width, height, s3tcBlockBytes(kind));
}

void s3tcDecodeBlock(const std::uint8_t* block, std::uint8_t* output, std::size_t strideInPixels, S3tcKind kind) {
    BlockColour pixels[kBlockPixels];
    if (kind == S3tcKind::DXT1) {
        decodeColourBlock(block, true, pixels);
    } else {
        std::uint8_t alphas[kBlockPixels];
        if (kind == S3tcKind::DXT3) {
            decodeExplicitAlphaBlock(block, alphas);
        } else {
            // Any kind other than DXT1 and DXT3 ends up here.
            decodeInterpolatedAlphaBlock(block, alphas);
        }
        // The three-colour form is switched off, so the order of the end points has no effect on
        // the mode.
        decodeColourBlock(block + kAlphaBlockBytes, false, pixels);
        for (int i = 0; i < kBlockPixels; ++i) {
            pixels[i].a = alphas[i];
        }
    }
    // Writes all 16 pixels without clipping, so the output needs room for four full rows at the
    // given stride.
    for (std::uint32_t y = 0; y < kBlockSide; ++y) {
        for (std::uint32_t x = 0; x < kBlockSide; ++x) {
            writePixel(output + (y * strideInPixels + x) * kBytesPerPixel, pixels[y * kBlockSide + x]);
        }
    }
}

void s3tcDecode(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                S3tcKind kind) {
    decodeBlockGrid(blocks, s3tcBlockBytes(kind), output, width, height,
                    [kind](const std::uint8_t* block, std::uint8_t* out, std::size_t stride) {
                        s3tcDecodeBlock(block, out, stride, kind);
                    });
}

} // namespace engine
