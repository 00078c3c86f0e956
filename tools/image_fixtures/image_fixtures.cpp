#include "tools/image_fixtures/image_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace image_fixtures {

// --- ByteWriter --------------------------------------------------------------

ByteWriter& ByteWriter::u8(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
    return *this;
}

ByteWriter& ByteWriter::le16(std::uint32_t value) {
    return u8(value).u8(value >> 8);
}

ByteWriter& ByteWriter::le32(std::uint32_t value) {
    return le16(value & 0xFFFF).le16(value >> 16);
}

ByteWriter& ByteWriter::le64(std::uint64_t value) {
    return le32(static_cast<std::uint32_t>(value)).le32(static_cast<std::uint32_t>(value >> 32));
}

ByteWriter& ByteWriter::be16(std::uint32_t value) {
    return u8(value >> 8).u8(value);
}

ByteWriter& ByteWriter::be32(std::uint32_t value) {
    return be16(value >> 16).be16(value & 0xFFFF);
}

ByteWriter& ByteWriter::text(const std::string& characters) {
    bytes_.insert(bytes_.end(), characters.begin(), characters.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

// --- PNG and JPEG --------------------------------------------------------------

namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

int samplesPerPixel(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

} // namespace

Bytes png(int width, int height, int colourType, int bitDepth, const Bytes& pixels, const Bytes& palette,
          const Bytes& transparency) {
    Bytes out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    std::size_t rowBytes = (static_cast<std::size_t>(width) * samplesPerPixel(colourType) * bitDepth + 7) / 8;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
    }
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return {};
    }
    png_set_write_fn(writer, &out, appendToBytes, flushNothing);
    png_set_IHDR(writer, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(writer, info, reinterpret_cast<png_const_colorp>(palette.data()),
                     static_cast<int>(palette.size() / 3));
    }
    if (!transparency.empty()) {
        png_color_16 grey{};
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            grey.gray = static_cast<png_uint_16>((transparency[0] << 8) | transparency[1]);
        }
        png_set_tRNS(writer, info, transparency.data(), static_cast<int>(transparency.size()), &grey);
    }
    png_write_info(writer, info);
    png_write_image(writer, rows.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return out;
}

namespace {

void appendChunk(ByteWriter& out, const std::string& type, const Bytes& body) {
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), body.begin(), body.end());
    out.be32(static_cast<std::uint32_t>(body.size())).bytes(typed);
    out.be32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

} // namespace

Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth) {
    ByteWriter out;
    out.bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    ByteWriter header;
    header.be32(width).be32(height).u8(bitDepth).u8(colourType).u8(0).u8(0).u8(0);
    appendChunk(out, "IHDR", header.result());
    appendChunk(out, "IEND", {});
    return out.result();
}

namespace {

struct JpegFixtureError {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

[[noreturn]] void jpegFixtureExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFixtureError*>(info->err)->recovery, 1);
}

} // namespace

Bytes jpeg(int width, int height, int components, const Bytes& pixels, int quality) {
    jpeg_compress_struct encoder{};
    JpegFixtureError errors{};
    encoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegFixtureExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&encoder);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&encoder);
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + encoder.next_scanline * width * components);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

// --- GPU containers --------------------------------------------------------------

Bytes pvrV2(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType, const Bytes& data,
            std::uint32_t dataLengthField) {
    ByteWriter out;
    out.le32(52).le32(height).le32(width).le32(0).le32(pixelType).le32(dataLengthField);
    out.le32(32).le32(0).le32(0).le32(0).le32(0).text("PVR!").le32(1);
    return out.bytes(data).result();
}

std::uint64_t pvrChannelForm(const std::string& letters, int b0, int b1, int b2, int b3) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < letters.size() && i < 4; ++i) {
        value |= std::uint64_t{static_cast<std::uint8_t>(letters[i])} << (8 * i);
    }
    return value | (std::uint64_t(b0) << 32) | (std::uint64_t(b1) << 40) | (std::uint64_t(b2) << 48) |
           (std::uint64_t(b3) << 56);
}

Bytes pvrV3(std::uint64_t pixelFormat, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
            std::uint32_t flags, const Bytes& metadata, const Bytes& data) {
    ByteWriter out;
    out.le32(0x03525650).le32(flags).le64(pixelFormat).le32(0).le32(0);
    out.le32(height)
        .le32(width)
        .le32(1)
        .le32(1)
        .le32(1)
        .le32(levelCount)
        .le32(static_cast<std::uint32_t>(metadata.size()));
    return out.bytes(metadata).bytes(data).result();
}

Bytes pkm(int width, int height, int paddedWidth, int paddedHeight, const Bytes& blocks) {
    ByteWriter out;
    out.text("PKM 10").be16(0).be16(paddedWidth).be16(paddedHeight).be16(width).be16(height);
    return out.bytes(blocks).result();
}

Bytes dds(const std::string& fourCC, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
          const Bytes& payload) {
    ByteWriter out;
    out.text("DDS ").le32(124).le32(0).le32(height).le32(width).le32(0).le32(0).le32(levelCount);
    out.zeros(84 - 32).text(fourCC.substr(0, 4));
    out.zeros(128 - 88);
    return out.bytes(payload).result();
}

Bytes ktx(std::uint32_t internalFormat, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
          const std::vector<Bytes>& levels, std::uint32_t keyValueBytes) {
    ByteWriter out;
    const Bytes identifier = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    out.bytes(identifier).le32(0x04030201).le32(0).le32(1).le32(0).le32(internalFormat).le32(0);
    out.le32(width).le32(height).le32(0).le32(0).le32(1).le32(levelCount).le32(keyValueBytes);
    out.zeros(keyValueBytes);
    for (const Bytes& level : levels) {
        out.le32(static_cast<std::uint32_t>(level.size())).bytes(level);
    }
    return out.result();
}

Bytes tga(int type, int width, int height, int depth, int descriptor, const Bytes& body) {
    ByteWriter out;
    out.u8(0).u8(0).u8(type).zeros(9).le16(width).le16(height).u8(depth).u8(descriptor);
    return out.bytes(body).result();
}

// --- Wrappings -------------------------------------------------------------------

namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = kZlibWindowBits + 16;

Bytes deflateWith(const Bytes& content, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, static_cast<uLong>(content.size())) + 32);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

Bytes gzip(const Bytes& content) {
    return deflateWith(content, kGzipWindowBits);
}

Bytes enz(const Bytes& content, int version) {
    ByteWriter out;
    out.text("ENZ!").be16(0).be16(version).be32(0).be32(static_cast<std::uint32_t>(content.size()));
    return out.bytes(deflateWith(content, kZlibWindowBits)).result();
}

// --- Blocks ----------------------------------------------------------------------

Bytes etc1SolidBlock(int r4, int g4, int b4) {
    return {static_cast<std::uint8_t>((r4 << 4) | r4),
            static_cast<std::uint8_t>((g4 << 4) | g4),
            static_cast<std::uint8_t>((b4 << 4) | b4),
            0,
            0,
            0,
            0,
            0};
}

Bytes dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t index) {
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        indices |= index << (2 * i);
    }
    ByteWriter out;
    return out.le16(c0).le16(c1).le32(indices).result();
}

std::string embeddingSource(const Bytes& bytes, const EmbeddedPicture& names) {
    constexpr std::size_t kBytesPerSourceLine = 16;
    std::string text = std::string("// Generated by ") + names.generator + "; do not edit.\n// " + names.description +
                       "\n// clang-format off\n\n#include \"" + names.header + "\"\n\nnamespace " + names.space +
                       " {\n\nconst std::uint8_t " + names.array + "[] = {";
    char number[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += i % kBytesPerSourceLine == 0 ? "\n   " : "";
        std::snprintf(number, sizeof number, " %u,", static_cast<unsigned>(bytes[i]));
        text += number;
    }
    text += std::string("\n};\n\nconst std::size_t ") + names.size + " = sizeof " + names.array +
            ";\n\n} // namespace " + names.space + "\n";
    return text;
}

bool writeFile(const char* path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace image_fixtures
