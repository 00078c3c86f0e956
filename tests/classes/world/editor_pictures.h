#pragma once

// The terrain editor tests' pictures: inputs written as TGA files by hand,
// so that they do not pass through the image encoder the editor itself
// saves with, and written files read back as rows of pixels.

#include "engine/core/data.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace editor_pictures {

using Rgba = std::array<std::uint8_t, 4>;

// An uncompressed 32-bit TGA (origin bottom-left, so the last row goes
// first), `pixels` RGBA from the top row, left to right.
inline std::string TgaBytes(std::int32_t width, std::int32_t height, const std::vector<Rgba>& pixels) {
    constexpr std::size_t kHeaderBytes = 18;
    constexpr std::uint8_t kUncompressedTrueColour = 2;
    constexpr std::uint8_t kBitsPerPixel = 32;
    constexpr std::uint8_t kAlphaBits = 8;
    std::string bytes(kHeaderBytes, '\0');
    bytes[2] = static_cast<char>(kUncompressedTrueColour);
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(kBitsPerPixel);
    bytes[17] = static_cast<char>(kAlphaBits);
    for (std::int32_t row = height - 1; row >= 0; --row) {
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(row * width + x)];
            for (const std::uint8_t channel : {p[2], p[1], p[0], p[3]}) { // stored as BGRA
                bytes.push_back(static_cast<char>(channel));
            }
        }
    }
    return bytes;
}

// A picture file, RGBA or RGB, as rows of pixels from the top; empty when
// it cannot be read.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::vector<std::uint8_t> bytes;

    std::array<std::uint8_t, 3> At(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * channels];
        return {p[0], p[1], p[2]};
    }
    std::uint8_t Alpha(std::int32_t x, std::int32_t y) const {
        return bytes[(static_cast<std::size_t>(y) * width + x) * channels + 3];
    }
};

inline Picture ReadPicture(const std::string& path) {
    const engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(path);
    auto* image = new engine::Image();
    Picture picture;
    if (!data.isNull() && image->initWithImageData(data.getBytes(), data.getSize())) {
        picture.width = image->getWidth();
        picture.height = image->getHeight();
        picture.channels = image->getRenderFormat() == engine::PixelFormat::RGBA8888 ? 4 : 3;
        picture.bytes.assign(image->getData(), image->getData() + image->getDataLen());
    }
    image->release();
    return picture;
}

} // namespace editor_pictures
