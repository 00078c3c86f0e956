#pragma once

#include <cstddef>
#include <cstdint>

// PVRTC version 1 (PowerVR texture compression, 2 and 4 bits a pixel)
// decompression into RGBA8888.

namespace engine {

constexpr std::size_t kPvrtcBlockBytes = 8;

// Blocks across and down: width / 8 (2 bpp) or width / 4 (4 bpp) by
// height / 4, each at least 2.
std::uint32_t pvrtcBlocksWide(std::uint32_t width, bool is2bpp);
std::uint32_t pvrtcBlocksHigh(std::uint32_t height);

// Bytes of PVRTC data for a level of this size.
std::size_t pvrtcEncodedDataSize(std::uint32_t width, std::uint32_t height, bool is2bpp);

// The twiddled data only has a defined layout when both block counts are
// powers of two; other sizes must not be decoded.
bool pvrtcCanDecode(std::uint32_t width, std::uint32_t height, bool is2bpp);

// Position of block (x, y) in the data: the bits of the two coordinates
// interleaved (y in the lower bit of each pair) up to the smaller count, the
// larger coordinate's remaining bits above them.
std::uint32_t pvrtcTwiddleIndex(std::uint32_t x, std::uint32_t y, std::uint32_t blocksWide, std::uint32_t blocksHigh);

// Fill width x height x 4 bytes of RGBA8888 from pvrtcEncodedDataSize bytes.
// The caller checks pvrtcCanDecode and both buffer sizes.
void pvrtcDecompressBlocks(const std::uint8_t* data, bool is2bpp, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* output);
void pvrtcDecompress(const std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint8_t* output,
                     bool is2bpp);

} // namespace engine
