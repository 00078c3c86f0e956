#pragma once

// Helpers shared by the files that implement engine::Image. Not for use
// outside them.

#include "engine/image/pixel_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace engine::image_internal {

// Pixel data lengths are signed 32-bit numbers.
constexpr std::uint64_t kMaxImageBytes = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

struct FreeDeleter {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
// A buffer from the C library's allocator, which the image takes over.
using MallocBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

inline MallocBuffer allocate(std::uint64_t bytes) {
    if (bytes == 0 || bytes > kMaxImageBytes) {
        return nullptr;
    }
    return MallocBuffer(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes))));
}

inline MallocBuffer allocateZeroed(std::uint64_t bytes) {
    if (bytes == 0 || bytes > kMaxImageBytes) {
        return nullptr;
    }
    return MallocBuffer(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
}

inline MallocBuffer copyOf(const std::uint8_t* bytes, std::uint64_t length) {
    MallocBuffer copy = allocate(length);
    if (copy) {
        std::copy(bytes, bytes + length, copy.get());
    }
    return copy;
}

// Field readers: the caller has checked that the bytes are there.
inline std::uint32_t readLittle16(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8);
}

inline std::uint32_t readLittle32(const std::uint8_t* bytes) {
    return readLittle16(bytes) | (readLittle16(bytes + 2) << 16);
}

inline std::uint64_t readLittle64(const std::uint8_t* bytes) {
    return std::uint64_t{readLittle32(bytes)} | (std::uint64_t{readLittle32(bytes + 4)} << 32);
}

inline std::uint32_t readBig16(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 8) | std::uint32_t{bytes[1]};
}

inline bool isPowerOfTwoOrZero(std::uint32_t value) {
    return (value & (value - 1)) == 0;
}

// A picture size from a file header: both sides positive and few enough
// pixels that any of their byte counts fits 64 bits.
inline bool validSize(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && std::uint64_t{width} * height <= kMaxImageBytes;
}

// Bytes of an uncompressed level of a valid size in this format, rounded up.
inline std::uint64_t uncompressedLevelBytes(std::uint32_t width, std::uint32_t height, std::int32_t bitsPerPixel) {
    return (std::uint64_t{width} * height * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8;
}

// R, G, B of every pixel of an RGBA8888 picture, in a new buffer.
MallocBuffer dropAlpha(const std::uint8_t* rgba, std::int32_t width, std::int32_t height);

// Opens a file "wb" on the file utilities' form of the path; null on failure.
std::FILE* openForWriting(const std::string& path);

// One level of a 4 x 4 block format (DDS, KTX): its size in pixels, and
// where its blocks start in the payload.
struct BlockLevel {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t offset;
    std::uint64_t size;
};

// What the decoders ask of the GPU. They keep compressed data as it is only
// where the GPU takes the format.
struct GpuSupport {
    bool pvrtc = false;
    bool s3tc = false;
    bool atitc = false;
    bool npot = false;
    bool bgra8888 = false;
};

GpuSupport gpuSupport();

} // namespace engine::image_internal
