#pragma once

#include <cstdint>

namespace engine {

// Output room at the start of inflating; it doubles while the stream needs more.
constexpr std::int32_t kInflateFirstBytes = 256 * 1024;
// Inflated results are sized in signed 32-bit numbers; the doubling stops here.
constexpr std::int32_t kInflateMaxBytes = 1 << 30;

// Inflates a zlib or gzip stream (the header tells which; every member of a
// multi-member gzip file, their total under kInflateMaxBytes) into a new
// malloc'd buffer that the caller frees. Returns zlib's result code: Z_OK with the
// buffer and its length, otherwise an error code with a null buffer, among
// them Z_BUF_ERROR for input that ends before the stream does. The size hint
// is not used.
int inflateWithSizeHint(const std::uint8_t* input, std::int32_t inputLength, std::uint8_t** output,
                        std::int32_t* outputLength, std::int32_t sizeHint);

// The same; returns the inflated length, 0 on failure (with a null buffer).
std::int32_t inflateMemory(const std::uint8_t* input, std::int32_t inputLength, std::uint8_t** output);

// Unpacks an "ENZ!" container (big-endian header of 16 bytes, then a zlib
// stream). Returns the uncompressed length from its header with a new malloc'd
// buffer of exactly that many bytes, or -1 with a null buffer when the header
// is refused or the stream does not inflate to exactly that length.
std::int32_t inflateENZBuffer(const std::uint8_t* container, std::int32_t containerLength, std::uint8_t** output);

} // namespace engine
