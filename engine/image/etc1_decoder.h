#pragma once

#include <cstddef>
#include <cstdint>

// ETC1 (the OpenGL ES ETC1 RGB8 format) and its PKM container header.

namespace engine {

constexpr std::size_t kPkmHeaderBytes = 16;
constexpr std::size_t kEtc1BlockBytes = 8;

// Tests the 16 bytes of a PKM header: "PKM ", version "10", format 0 (ETC1
// RGB without mipmaps), padded sizes at most 3 pixels above the real ones.
bool pkmIsValidHeader(const std::uint8_t* header);

// Bytes of ETC1 data for an image: one 8-byte block per 4 x 4 pixels, the
// partial blocks at the right and bottom edges included.
std::size_t etc1EncodedDataSize(std::uint32_t width, std::uint32_t height);

// Decodes etc1EncodedDataSize(width, height) bytes of blocks into RGB888
// pixels, rows of `stride` bytes. Block pixels outside the image are not
// written. The caller guarantees the sizes of both buffers.
void etc1DecodeImage(const std::uint8_t* blocks, std::uint8_t* output, std::uint32_t width, std::uint32_t height,
                     std::size_t stride);

} // namespace engine
