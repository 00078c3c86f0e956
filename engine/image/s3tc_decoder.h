#pragma once

#include <cstddef>
#include <cstdint>

// S3TC (DXT1, DXT3, DXT5) block decoding into RGBA8888, memory order
// R, G, B, A.

namespace engine {

enum class S3tcKind : std::int32_t {
    DXT1 = 1,
    DXT3 = 3,
    DXT5 = 5,
};

// Bytes of one block: 8 for DXT1, 16 for DXT3 and DXT5.
std::size_t s3tcBlockBytes(S3tcKind kind);

// Bytes of a level: one block per 4 x 4 pixels, partial edge blocks included.
std::size_t s3tcEncodedDataSize(std::uint32_t width, std::uint32_t height, S3tcKind kind);

// Decodes one block into a 4 x 4 region of `output`, whose rows are
// `strideInPixels` pixels of 4 bytes.
void s3tcDecodeBlock(const std::uint8_t* block, std::uint8_t* output, std::size_t strideInPixels, S3tcKind kind);

// Decodes s3tcEncodedDataSize(width, height, kind) bytes into width x height
// pixels (rows of `width` pixels). Partial blocks at the right and bottom
// edges are decoded and clipped. The caller guarantees both buffer sizes.
void s3tcDecode(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                S3tcKind kind);

} // namespace engine
