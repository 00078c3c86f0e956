#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

// Outcome of reading a TGA file.
enum TgaStatus : std::int32_t {
    kTgaOk = 0,
    // The pixel data is shorter than the header announces (raw or run-length).
    kTgaTruncatedData = 2,
    // Colour-mapped images (type 1) are not supported.
    kTgaColourMapped = 3,
    // The header is too short or unusable (size or depth), or memory ran out.
    kTgaBadHeader = 4,
    kTgaUnsupportedType = 5,
};

// A decoded TGA. Rows come bottom row first, the order of files with the
// default origin: the reader reverses files stored top row first. Colour
// pixels of 3 and 4 bytes come as RGB / RGBA; 1- and 2-byte pixels as stored.
struct TgaImageInfo {
    TgaImageInfo() = default;
    ~TgaImageInfo();
    TgaImageInfo(const TgaImageInfo&) = delete;
    TgaImageInfo& operator=(const TgaImageInfo&) = delete;

    // Hands the pixels to the caller, who frees them with std::free.
    std::uint8_t* takeImageData();

    std::int32_t status = kTgaBadHeader;
    std::uint8_t type = 0;
    std::uint8_t pixelDepth = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    // Allocated with std::malloc; null whenever status is not kTgaOk.
    std::uint8_t* imageData = nullptr;
    // 1 while the rows still wait for the origin flip, 0 once flipped.
    std::int32_t flipped = 0;
};

constexpr std::size_t kTgaHeaderBytes = 18;

// Reads an uncompressed (types 2, 3) or run-length (type 10) TGA. Null only
// for a null buffer; every other failure is a record with a non-zero status.
std::unique_ptr<TgaImageInfo> loadTgaFromBuffer(const std::uint8_t* buffer, std::size_t length);

} // namespace engine
