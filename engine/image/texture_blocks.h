#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// What the 4 x 4 block formats S3TC (DXT1, DXT3, DXT5) and ATC share: the two
// 8-byte alpha blocks, and the walk over a grid of blocks.

namespace engine {

constexpr int kBlockPixels = 16;
constexpr std::uint32_t kBlockSide = 4;
constexpr std::size_t kBlockOutputBytesPerPixel = 4;

// Bytes of a level: one block per 4 x 4 pixels, partial edge blocks included.
std::size_t blockGridDataSize(std::uint32_t width, std::uint32_t height, std::size_t blockBytes);

// Decodes one block into a 4 x 4 region of 4-byte pixels whose rows are
// `strideInPixels` pixels apart.
using BlockDecoder = std::function<void(const std::uint8_t* block, std::uint8_t* output, std::size_t strideInPixels)>;

// Walks the blocks in row-major order and writes width x height pixels of 4
// bytes (rows of `width` pixels); partial blocks at the right and bottom edges
// are decoded and clipped.
void decodeBlockGrid(const std::uint8_t* blocks, std::size_t blockBytes, std::uint8_t* output, std::uint32_t width,
                     std::uint32_t height, const BlockDecoder& decodeBlock);

// One decoded colour, channels 0..255.
struct BlockColour {
    int r;
    int g;
    int b;
    int a;
};

std::uint32_t readBlockWord16(const std::uint8_t* bytes);
std::uint32_t readBlockWord32(const std::uint8_t* bytes);

// 5- and 6-bit channels to 8 bits: the top bits repeated below, so that the
// largest value gives 255 and 0 gives 0.
int expandFiveBits(std::uint32_t value);
int expandSixBits(std::uint32_t value);

// RGB565 to 8 bits a channel. Opaque.
BlockColour expandRgb565(std::uint32_t value);

// (2 x near + far) / 3 per channel, truncating as the interpolated alphas
// do: the colour a third of the way from near to far. Opaque.
BlockColour blendThird(const BlockColour& near, const BlockColour& far);

// Alphas of one block: 16 of them, pixel 0 first, rows of 4.

// 4-bit alphas, pixel 0 in the lowest bits, each scaled by 17.
void decodeExplicitAlphaBlock(const std::uint8_t* block, std::uint8_t* alphas);

// Two end points and 3-bit indices into the 8 values between them.
void decodeInterpolatedAlphaBlock(const std::uint8_t* block, std::uint8_t* alphas);

} // namespace engine
