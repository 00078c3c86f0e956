// Saving images: the choice of writer, the TGA writer and what the writers
// share.

#include "engine/image/image.h"

#include "engine/image/image_internal.h"
#include "engine/platform/file_utils.h"

#include <vector>

namespace engine {

using namespace image_internal;

namespace {

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::uint8_t kTgaTypeTrueColour = 2;
constexpr std::uint8_t kTgaDepthWithAlpha = 32;
// The image descriptor's low four bits: the alpha bits of each pixel.
constexpr std::uint8_t kTgaAlphaBitsOf32BitPixels = 8;

std::vector<std::uint8_t> tgaHeader(std::int32_t width, std::int32_t height, std::uint8_t depth) {
    // Everything not set below stays 0, which among other things means no image ID and no colour
    // map, so the pixels follow the header directly.
    std::vector<std::uint8_t> header(kTgaHeaderBytes, 0);
    header[2] = kTgaTypeTrueColour;
    // Sizes are stored low byte first: a width of 300 becomes 44 and then 1.
    header[12] = static_cast<std::uint8_t>(width & 0xFF);
    header[13] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    header[14] = static_cast<std::uint8_t>(height & 0xFF);
    header[15] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    header[16] = depth;
    // The origin bits stay 0: rows go bottom row first.
    header[17] = depth == kTgaDepthWithAlpha ? kTgaAlphaBitsOf32BitPixels : 0;
    return header;
}

} // namespace

// Colours are copied as they are, without being multiplied by alpha. The result is a new buffer
// owned by the caller, or null when the allocation fails.
MallocBuffer image_internal::dropAlpha(const std::uint8_t* rgba, std::int32_t width, std::int32_t height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    MallocBuffer rgb = allocate(std::uint64_t{pixels} * 3);
    if (!rgb) {
        return nullptr;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb.get()[i * 3] = rgba[i * 4];
        rgb.get()[i * 3 + 1] = rgba[i * 4 + 1];
        rgb.get()[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return rgb;
}

// Mode "wb" empties a file that already exists. The caller closes the handle; null means either no
// FileUtils or a failed fopen.
std::FILE* image_internal::openForWriting(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return nullptr;
    }
    return std::fopen(files->toFopenPath(path).c_str(), "wb");
}

bool Image::saveToFile(const std::string& path, bool isToRGB) {
    // The writers rely on this test: writeTga takes anything that is not RGBA8888 to have three
    // bytes a pixel.
    if ((renderFormat_ != PixelFormat::RGB888 && renderFormat_ != PixelFormat::RGBA8888) || data_ == nullptr) {
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    // Without FileUtils the extension is empty, matches none of the writers, and the save fails.
    const std::string extension = files != nullptr ? files->getFileExtension(path) : std::string();
    if (extension == ".png") {
        return writePng(path, isToRGB);
    }
    if (extension == ".jpg") {
        // JPEG has no alpha channel, so isToRGB makes no difference and is not passed on.
        return writeJpeg(path);
    }
    if (extension == ".tga") {
        return writeTga(path, isToRGB);
    }
    return false;
}

bool Image::writeTga(const std::string& path, bool isToRGB) {
    // Tested before the file is opened, so an image that is too large does not empty an existing
    // file.
    if (width_ > UINT16_MAX || height_ > UINT16_MAX) {
        // The header holds 16-bit sizes.
        return false;
    }
    const std::size_t sourcePixelBytes = renderFormat_ == PixelFormat::RGBA8888 ? 4 : 3;
    // Four bytes are written only for an RGBA source with isToRGB false; RGB sources stay at
    // three, as there is no alpha to add.
    const std::size_t outputPixelBytes = (sourcePixelBytes == 4 && !isToRGB) ? 4 : 3;
    std::FILE* file = openForWriting(path);
    if (file == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> header = tgaHeader(width_, height_, static_cast<std::uint8_t>(outputPixelBytes * 8));
    bool ok = std::fwrite(header.data(), header.size(), 1, file) == 1;
    // One row buffer is reused for the whole image, so the source pixels are never changed.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * outputPixelBytes);
    // Starts at the last row because the header declares a bottom-left origin. A failed write ends
    // the loop through ok.
    for (std::int32_t y = height_ - 1; ok && y >= 0; --y) {
        const std::uint8_t* source = data_ + static_cast<std::size_t>(y) * width_ * sourcePixelBytes;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint8_t* in = source + x * sourcePixelBytes;
            std::uint8_t* out = row.data() + x * outputPixelBytes;
            // TGA stores blue first, so red and blue change places.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (outputPixelBytes == 4) {
                out[3] = in[3];
            }
        }
        ok = std::fwrite(row.data(), row.size(), 1, file) == 1;
    }
    // The close comes first in the expression so that it happens even after a failed write. Its
    // result counts too, since buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

} // namespace engine
