#pragma once

#include <cstddef>
#include <cstdint>

// ATC (AMD compressed texture) block decoding into 4-byte pixels in memory
// order B, G, R, A; the image code exchanges red and blue afterwards.

namespace engine {

enum class AtitcKind : std::int32_t {
    RGB = 1,
    EXPLICIT_ALPHA = 3,
    INTERPOLATED_ALPHA = 5,
};

// Bytes of one block: 8 for ATC RGB, 16 with either alpha.
std::size_t atitcBlockBytes(AtitcKind kind);

// Bytes of a level: one block per 4 x 4 pixels, partial edge blocks included.
std::size_t atitcEncodedDataSize(std::uint32_t width, std::uint32_t height, AtitcKind kind);

// Decodes one block into a 4 x 4 region of `output`, whose rows are
// `strideInPixels` pixels of 4 bytes.
void atitcDecodeBlock(const std::uint8_t* block, std::uint8_t* output, std::size_t strideInPixels, AtitcKind kind);

// Decodes atitcEncodedDataSize(width, height, kind) bytes into width x height
// pixels (rows of `width` pixels). Partial blocks at the right and bottom
// edges are decoded and clipped. The caller guarantees both buffer sizes.
void atitcDecode(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                 AtitcKind kind);

} // namespace engine
