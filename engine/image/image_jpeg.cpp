// JPEG reading and writing through libjpeg.

#include "engine/image/image.h"

#include "engine/image/image_internal.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h, which it builds on.
#include <jerror.h>

namespace engine {

using namespace image_internal;

namespace {

constexpr std::size_t kJpegMessageBytes = 200;
constexpr int kJpegQuality = 90;
constexpr int kRgbComponents = 3;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
    char message[kJpegMessageBytes];
};

// Keeps the library's message for a debugger and jumps back to the decoder;
// nothing is printed.
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    std::longjmp(errors->recovery, 1);
}

void jpegSilentMessage(j_common_ptr /*info*/) {}

// Warnings are silent, except that scan data ending before the picture does
// (the file ends, or a marker comes early) is an error: libjpeg would pad the
// rest with grey and call the image decoded, after spending time in
// proportion to the size the header claims rather than to the data given.
void jpegEmitMessage(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        (*info->err->error_exit)(info);
    }
}

void installErrorManager(JpegErrorManager& errors, jpeg_common_struct& info) {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.output_message = jpegSilentMessage;
    errors.base.emit_message = jpegEmitMessage;
    errors.message[0] = '\0';
}

// What a read produced; plain data, since libjpeg leaves by longjmp.
struct JpegPixels {
    std::uint8_t* firstRow = nullptr;
    std::uint8_t* buffer = nullptr;
    std::int32_t length = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelFormat format = PixelFormat::NONE;
};

bool readRow(jpeg_decompress_struct& decoder, std::uint8_t* row) {
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&decoder, rows, 1) == 1;
}

// The first row is read before the whole picture is allocated: a header that
// claims a huge picture over a few bytes of data fails there instead.
bool readScanlines(jpeg_decompress_struct& decoder, JpegPixels& out) {
    const std::uint64_t rowBytes = std::uint64_t{decoder.output_width} * decoder.output_components;
    const std::uint64_t length = rowBytes * decoder.output_height;
    if (length == 0 || length > kMaxImageBytes) {
        return false;
    }
    out.firstRow = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(rowBytes)));
    if (out.firstRow == nullptr || !readRow(decoder, out.firstRow)) {
        return false;
    }
    out.buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)));
    if (out.buffer == nullptr) {
        return false;
    }
    std::memcpy(out.buffer, out.firstRow, static_cast<std::size_t>(rowBytes));
    while (decoder.output_scanline < decoder.output_height) {
        if (!readRow(decoder, out.buffer + decoder.output_scanline * rowBytes)) {
            return false;
        }
    }
    out.length = static_cast<std::int32_t>(length);
    out.width = static_cast<std::int32_t>(decoder.output_width);
    out.height = static_cast<std::int32_t>(decoder.output_height);
    return true;
}

bool readJpeg(jpeg_decompress_struct& decoder, JpegErrorManager& errors, const std::uint8_t* data, std::size_t length,
              JpegPixels& out) {
    if (setjmp(errors.recovery)) {
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(length));
    jpeg_read_header(&decoder, TRUE);
    if (decoder.jpeg_color_space == JCS_GRAYSCALE) {
        out.format = PixelFormat::I8;
    } else {
        decoder.out_color_space = JCS_RGB;
        out.format = PixelFormat::RGB888;
    }
    jpeg_start_decompress(&decoder);
    // Destroyed right after the last scanline: the decompression is not
    // finished, so trailing data is never examined.
    return readScanlines(decoder, out);
}

struct JpegWriteJob {
    std::FILE* file;
    const std::uint8_t* pixels;
    std::int32_t width;
    std::int32_t height;
};

bool writeJpegRows(jpeg_compress_struct& encoder, JpegErrorManager& errors, const JpegWriteJob& job) {
    if (setjmp(errors.recovery)) {
        return false;
    }
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, job.file);
    encoder.image_width = static_cast<JDIMENSION>(job.width);
    encoder.image_height = static_cast<JDIMENSION>(job.height);
    encoder.input_components = kRgbComponents;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, kJpegQuality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(job.width) * kRgbComponents;
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job.pixels + encoder.next_scanline * rowBytes);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    return true;
}

} // namespace

bool Image::decodeJpeg(const std::uint8_t* data, std::size_t length) {
    jpeg_decompress_struct decoder{};
    JpegErrorManager errors{};
    installErrorManager(errors, *reinterpret_cast<jpeg_common_struct*>(&decoder));
    JpegPixels pixels;
    bool ok = readJpeg(decoder, errors, data, length, pixels);
    jpeg_destroy_decompress(&decoder);
    std::free(pixels.firstRow);
    if (!ok) {
        std::free(pixels.buffer);
        return false;
    }
    setPixels(pixels.buffer, pixels.length, pixels.width, pixels.height, pixels.format);
    return true;
}

bool Image::writeJpeg(const std::string& path) {
    MallocBuffer rgb;
    const std::uint8_t* pixels = data_;
    if (renderFormat_ == PixelFormat::RGBA8888) {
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
    jpeg_compress_struct encoder{};
    JpegErrorManager errors{};
    installErrorManager(errors, *reinterpret_cast<jpeg_common_struct*>(&encoder));
    bool ok = writeJpegRows(encoder, errors, {file, pixels, width_, height_});
    jpeg_destroy_compress(&encoder);
    return std::fclose(file) == 0 && ok;
}

} // namespace engine
