#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small image files made in memory, field by field, for tests and fuzzing
// seeds. Multi-byte fields are written in each format's own byte order. The
// PNG and JPEG builders return no bytes when the library refuses the input.

namespace image_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Appends fixed-width fields in a chosen byte order.
class ByteWriter {
public:
    ByteWriter& u8(std::uint32_t value);
    ByteWriter& le16(std::uint32_t value);
    ByteWriter& le32(std::uint32_t value);
    ByteWriter& le64(std::uint64_t value);
    ByteWriter& be16(std::uint32_t value);
    ByteWriter& be32(std::uint32_t value);
    ByteWriter& text(const std::string& characters);
    ByteWriter& bytes(const Bytes& more);
    ByteWriter& zeros(std::size_t count);
    const Bytes& result() const { return bytes_; }

private:
    Bytes bytes_;
};

// libpng colour types and bit depths as given; `pixels` are rows packed as
// PNG stores them (16-bit samples big-endian). Palette entries are RGB
// triples; `transparency` is the tRNS chunk's body (empty for none).
Bytes png(int width, int height, int colourType, int bitDepth, const Bytes& pixels, const Bytes& palette = {},
          const Bytes& transparency = {});

// A PNG of only its signature, IHDR and IEND chunks (with correct CRCs): a
// header that promises a picture of any size without the data for it.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth);

// 1 (greyscale) or 3 (RGB) components.
Bytes jpeg(int width, int height, int components, const Bytes& pixels, int quality = 95);

// PVR version 2: header with the pixel type in the flags and the given data
// length field, then the data.
Bytes pvrV2(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType, const Bytes& data,
            std::uint32_t dataLengthField);

// PVR version 3 with a 64-bit pixel format, flags, level count and metadata.
Bytes pvrV3(std::uint64_t pixelFormat, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
            std::uint32_t flags, const Bytes& metadata, const Bytes& data);

// The PVR version 3 channel form: up to four letters and their bit counts.
std::uint64_t pvrChannelForm(const std::string& letters, int b0, int b1, int b2, int b3);

// PKM: big-endian header, then ETC1 blocks.
Bytes pkm(int width, int height, int paddedWidth, int paddedHeight, const Bytes& blocks);

// DDS: 128-byte header with sizes, level count and FourCC, then the payload.
Bytes dds(const std::string& fourCC, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
          const Bytes& payload);

// KTX: 64-byte header, key/value bytes, then each level after its size field.
Bytes ktx(std::uint32_t internalFormat, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
          const std::vector<Bytes>& levels, std::uint32_t keyValueBytes = 0);

// TGA: 18-byte header (descriptor as given), then the pixel or packet bytes.
Bytes tga(int type, int width, int height, int depth, int descriptor, const Bytes& body);

// gzip (RFC 1952) and ENZ containers around any bytes.
Bytes gzip(const Bytes& content);
Bytes enz(const Bytes& content, int version = 2);

// One solid 4 x 4 ETC1 block (individual mode, table 0, all pixels +2): the
// 4-bit colour (r, g, b) decodes to r * 17 + 2 and so on.
Bytes etc1SolidBlock(int r4, int g4, int b4);
// One DXT1 colour block of c0 and c1 with every pixel at `index`.
Bytes dxt1Block(std::uint16_t c0, std::uint16_t c1, std::uint32_t index);

// A picture compiled into the program: the names of the generated source.
struct EmbeddedPicture {
    const char* generator;   // "tools/<folder> (<program>)"
    const char* description; // the comment's second line
    const char* header;      // the header the source includes
    const char* space;       // its namespace
    const char* array;       // the byte array's name
    const char* size;        // the name of its byte count
};
// C++ source holding the bytes as an array, 16 to a line.
std::string embeddingSource(const Bytes& bytes, const EmbeddedPicture& names);
// Writes the bytes to a file; false when it cannot be written whole.
bool writeFile(const char* path, const void* data, std::size_t size);

} // namespace image_fixtures
