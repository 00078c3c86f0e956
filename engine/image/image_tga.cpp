// TGA files, read by the renderer's TGA reader.

#include "engine/image/image.h"

#include "engine/image/image_internal.h"
#include "engine/image/tga_reader.h"

namespace engine {

using namespace image_internal;

namespace {

constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kTypeRunLengthTrueColour = 10;

// NONE stands for a combination that is not supported, such as grey at 16 bits. Run-length true
// colour is treated like the plain kind, because the pixels are expected in expanded form.
PixelFormat formatOf(const TgaImageInfo& info) {
    if (info.type == kTypeTrueColour || info.type == kTypeRunLengthTrueColour) {
        switch (info.pixelDepth) {
        case 16:
            return PixelFormat::RGB5A1;
        case 24:
            return PixelFormat::RGB888;
        case 32:
            return PixelFormat::RGBA8888;
        default:
            return PixelFormat::NONE;
        }
    }
    if (info.type == kTypeGrey && info.pixelDepth == 8) {
        return PixelFormat::I8;
    }
    return PixelFormat::NONE;
}

// TGA stores 16-bit pixels as A1 R5 G5 B5 (alpha in the top bit); RGB5A1
// wants R5 G5 B5 A1 (alpha in the lowest bit). Both little-endian.
void repackArgb1555(std::uint8_t* pixels, std::uint64_t count) {
    // The count is in pixels, not bytes, and the work is done in place.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t value = readLittle16(pixels + i * 2);
        // Opaque red 0xFC00 becomes (0x7C00 << 1) | 1 = 0xF801: the colours move up one bit and
        // alpha drops to the bottom.
        std::uint32_t repacked = ((value & 0x7FFF) << 1) | (value >> 15);
        pixels[i * 2] = static_cast<std::uint8_t>(repacked & 0xFF);
        pixels[i * 2 + 1] = static_cast<std::uint8_t>(repacked >> 8);
    }
}

} // namespace

bool Image::decodeTga(const std::uint8_t* data, std::size_t length) {
    std::unique_ptr<TgaImageInfo> info = loadTgaFromBuffer(data, length);
    if (!info || info->status != kTgaOk) {
        return false;
    }
    const PixelFormat format = formatOf(*info);
    // Widened before multiplying, so that the limit below is compared with the full product and
    // not a wrapped one.
    const std::uint64_t pixels = std::uint64_t(info->width) * std::uint64_t(info->height);
    const std::uint64_t bytes = pixels * (info->pixelDepth / 8u);
    if (format == PixelFormat::NONE || bytes > kMaxImageBytes) {
        return false;
    }
    if (format == PixelFormat::RGB5A1) {
        // Done on the reader's buffer before it is handed over, so no second buffer is needed.
        repackArgb1555(info->imageData, pixels);
    }
    // The image takes over the reader's buffer without a copy. The byte count covers whole pixels:
    // 16 bits give 2 bytes each.
    setPixels(info->takeImageData(), static_cast<std::int32_t>(bytes), info->width, info->height, format);
    fileType_ = FileType::TGA;
    // Works on the image's own pixels and size, so it has to follow setPixels.
    flipRowsVertically();
    return true;
}

} // namespace engine
