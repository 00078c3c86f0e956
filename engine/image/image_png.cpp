// PNG reading and writing through libpng.

#include "engine/image/image.h"

#include "engine/image/image_internal.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace engine {

using namespace image_internal;

namespace {

// Checked by decodePng itself. The read position still starts at 0 afterwards, so libpng reads the
// signature again as part of the stream.
constexpr std::size_t kPngSignatureBytes = 8;

struct PngSource {
    const std::uint8_t* data;
    std::size_t length;
    // Bytes already handed to libpng; stays at or below length.
    std::size_t offset;
};

// What a read produced; plain data, since libpng leaves by longjmp.
struct PngPixels {
    // Both buffers belong to decodePng, which frees the row table in every case and the pixels on
    // failure.
    std::uint8_t* buffer = nullptr;
    png_bytep* rows = nullptr;
    std::int32_t length = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::NONE;
};

// Feeds libpng from memory. A request beyond the remaining bytes is an error, not a short read, so
// truncated data ends the decode.
void pngReaderCallback(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->length - source->offset < count) {
        // Does not return: png_error calls pngError, which jumps back to the setjmp in readPng.
        png_error(png, "pngReaderCallback failed");
    }
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// Errors end the decode through its recovery point; nothing is printed.
[[noreturn]] void pngError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Brings the file's layouts down to 8 bits per channel in one of the four forms formatOfColourType
// knows. A 4-bit palette picture with a tRNS chunk, for example, comes out as RGBA8888. It has to
// run after png_read_info, which supplies the colour type and depth, and before
// png_read_update_info, which applies the requests to the reported row size.
void setReadTransformations(png_structp png, png_infop info) {
    const png_byte colourType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Transparency given apart from the pixels becomes an alpha channel, so grey turns into AI88
    // and RGB into RGBA8888.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    png_set_interlace_handling(png);
}

// Expects the colour type after the transformations, when a palette has already become RGB or
// RGBA.
PixelFormat formatOfColourType(png_byte colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return PixelFormat::I8;
    case PNG_COLOR_TYPE_RGB:
        return PixelFormat::RGB888;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return PixelFormat::AI88;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return PixelFormat::RGBA8888;
    default:
        return PixelFormat::NONE;
    }
}

// Results go into the caller's object, not into locals, because a longjmp skips the rest of this
// function and its changed locals would be indeterminate. The caller can then free whatever had
// been allocated.
bool readPng(png_structp png, png_infop info, PngSource& source, PngPixels& out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &source, pngReaderCallback);
    png_read_info(png, info);
    setReadTransformations(png, info);
    png_read_update_info(png, info);
    out.format = formatOfColourType(png_get_color_type(png, info));
    const std::uint64_t rowBytes = png_get_rowbytes(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    // Uses the row size after the transformations: 10 x 10 pixels of RGBA8888 give 40 x 10 = 400
    // bytes.
    const std::uint64_t length = rowBytes * height;
    if (out.format == PixelFormat::NONE || length == 0 || length > kMaxImageBytes) {
        return false;
    }
    out.buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)));
    out.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (out.buffer == nullptr || out.rows == nullptr) {
        return false;
    }
    // libpng writes through these pointers, which makes the rows lie top to bottom without
    // padding.
    for (std::uint32_t k = 0; k < height; ++k) {
        out.rows[k] = out.buffer + k * rowBytes;
    }
    png_read_image(png, out.rows);
    png_read_end(png, nullptr);
    out.length = static_cast<std::int32_t>(length);
    out.width = static_cast<std::int32_t>(png_get_image_width(png, info));
    out.height = static_cast<std::int32_t>(height);
    return true;
}

struct PngWriteJob {
    std::FILE* file;
    const std::uint8_t* pixels;
    std::int32_t width;
    std::int32_t height;
    bool rgba;
};

// The row table is passed in, since a libpng error jumps out of this function and the caller must
// still free it.
bool writePngRows(png_structp png, png_infop info, const PngWriteJob& job, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, job.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 job.rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are taken as tightly packed, so the pixels must match the rgba flag: 4 bytes each with
    // it, 3 without.
    const std::size_t rowBytes = static_cast<std::size_t>(job.width) * (job.rgba ? 4 : 3);
    for (std::int32_t k = 0; k < job.height; ++k) {
        // The cast only satisfies libpng's parameter type.
        rows[k] = const_cast<png_bytep>(job.pixels + static_cast<std::size_t>(k) * rowBytes);
    }
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

// Owns everything readPng uses, so cleanup happens here on success and failure alike. On success
// the pixel buffer passes to the image through setPixels and must not be freed.
bool Image::decodePng(const std::uint8_t* data, std::size_t length) {
    if (length < kPngSignatureBytes || png_sig_cmp(data, 0, kPngSignatureBytes) != 0) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    PngSource source{data, length, 0};
    PngPixels pixels;
    // A failed info allocation skips the read but still reaches the cleanup below.
    bool ok = info != nullptr && readPng(png, info, source, pixels);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::free(pixels.rows);
    if (!ok) {
        std::free(pixels.buffer);
        return false;
    }
    // PNG pixels are never premultiplied.
    setPixels(pixels.buffer, pixels.length, pixels.width, pixels.height, pixels.format);
    return true;
}

// Alpha is written only for an RGBA8888 image with isToRGB false. With isToRGB true the alpha is
// dropped into a temporary copy, and other images are written straight from data_ as 3-byte
// pixels.
bool Image::writePng(const std::string& path, bool isToRGB) {
    const bool rgba = renderFormat_ == PixelFormat::RGBA8888 && !isToRGB;
    // Declared at this level so that the copy outlives the write that reads from it.
    MallocBuffer rgb;
    const std::uint8_t* pixels = data_;
    if (renderFormat_ == PixelFormat::RGBA8888 && !rgba) {
        rgb = dropAlpha(data_, width_, height_);
        if (!rgb) {
            return false;
        }
        pixels = rgb.get();
    }
    std::FILE* file = openForWriting(path);
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(height_)));
    bool ok =
        info != nullptr && rows != nullptr && writePngRows(png, info, {file, pixels, width_, height_, rgba}, rows);
    std::free(rows);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // Closing comes first in the expression, so the file is closed even when the write failed, and
    // an error while flushing the last bytes also makes the result false.
    return std::fclose(file) == 0 && ok;
}

} // namespace engine
