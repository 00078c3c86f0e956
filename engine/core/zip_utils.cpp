#include "engine/core/zip_utils.h"

#include "engine/core/log.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace engine {

namespace {

// zlib's window of 32 KiB, plus 32 to accept both the zlib and the gzip header.
constexpr int kWindowBitsZlibOrGzip = 15 + 32;
// Every gzip member opens with these two bytes.
constexpr std::uint8_t kGzipMagic0 = 0x1F;
constexpr std::uint8_t kGzipMagic1 = 0x8B;

// The ENZ header, all numbers big-endian.
constexpr std::int32_t kEnzHeaderBytes = 16;
constexpr char kEnzSignature[] = "ENZ!";
constexpr char kEnzEncryptedSignature[] = "ENZp";
constexpr std::size_t kEnzSignatureBytes = 4;
constexpr std::size_t kEnzTypeOffset = 4;
constexpr std::size_t kEnzVersionOffset = 6;
constexpr std::size_t kEnzLengthOffset = 12;
constexpr std::uint16_t kEnzTypeZlib = 0;
constexpr std::uint16_t kEnzMaxVersion = 2;
// Deflate cannot expand more than 1032 to 1; a header that claims more than
// its stream could ever give is refused before anything is allocated.
constexpr std::int64_t kDeflateMaxRatio = 1032;

std::uint16_t readBigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// Doubles the output buffer and points the stream at its new half.
int growOutput(z_stream& stream, std::uint8_t*& buffer, std::int32_t& size) {
    if (size >= kInflateMaxBytes) {
        return Z_MEM_ERROR;
    }
    auto* bigger = static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(size) * 2));
    if (bigger == nullptr) {
        return Z_MEM_ERROR;
    }
    buffer = bigger;
    stream.next_out = buffer + size;
    stream.avail_out = static_cast<uInt>(size);
    size *= 2;
    return Z_OK;
}

// Runs inflate until the stream ends; returns Z_STREAM_END or an error.
int inflateGrowing(z_stream& stream, std::uint8_t*& buffer, std::int32_t& size) {
    while (true) {
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            return result;
        }
        if (result == Z_NEED_DICT) {
            return Z_DATA_ERROR;
        }
        if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
            return result;
        }
        if (stream.avail_out != 0) {
            // Room was left but the input ran out: the stream is cut short.
            return Z_BUF_ERROR;
        }
        int grown = growOutput(stream, buffer, size);
        if (grown != Z_OK) {
            return grown;
        }
    }
}

bool startsGzipMember(const std::uint8_t* bytes, uInt length) {
    return length >= 2 && bytes[0] == kGzipMagic0 && bytes[1] == kGzipMagic1;
}

// Inflates one zlib stream, or every member of a gzip file: joined gzip
// files (what `cat a.gz b.gz` makes) are one file whose content is the
// members' contents in order. Bytes after the last member that do not open
// another one are left alone, as gzip itself does.
int inflateMembers(z_stream& stream, std::uint8_t*& buffer, std::int32_t& size) {
    const bool gzip = startsGzipMember(stream.next_in, stream.avail_in);
    while (true) {
        int result = inflateGrowing(stream, buffer, size);
        if (result != Z_STREAM_END || !gzip || !startsGzipMember(stream.next_in, stream.avail_in)) {
            return result;
        }
        result = inflateReset(&stream);
        if (result != Z_OK) {
            return result;
        }
    }
}

struct EnzHeader {
    std::uint16_t type = 0;
    std::uint16_t version = 0;
    std::uint32_t length = 0;
};

bool readEnzHeader(const std::uint8_t* container, std::int32_t containerLength, EnzHeader& header) {
    if (container == nullptr || containerLength < kEnzHeaderBytes) {
        log("inflateENZBuffer: container too short");
        return false;
    }
    if (std::memcmp(container, kEnzEncryptedSignature, kEnzSignatureBytes) == 0) {
        log("inflateENZBuffer: encrypted containers are not supported");
        return false;
    }
    if (std::memcmp(container, kEnzSignature, kEnzSignatureBytes) != 0) {
        log("inflateENZBuffer: not an ENZ container");
        return false;
    }
    header.type = readBigEndian16(container + kEnzTypeOffset);
    header.version = readBigEndian16(container + kEnzVersionOffset);
    header.length = readBigEndian32(container + kEnzLengthOffset);
    return true;
}

bool acceptEnzHeader(const EnzHeader& header, std::int32_t streamLength) {
    if (header.type != kEnzTypeZlib || header.version > kEnzMaxVersion) {
        log("inflateENZBuffer: unsupported compression %u or version %u", header.type, header.version);
        return false;
    }
    if (header.length > static_cast<std::uint32_t>(INT32_MAX) ||
        static_cast<std::int64_t>(header.length) > static_cast<std::int64_t>(streamLength) * kDeflateMaxRatio) {
        log("inflateENZBuffer: implausible length %u", header.length);
        return false;
    }
    return true;
}

// One-shot inflate of a zlib stream into exactly `size` bytes.
bool inflateExactly(const std::uint8_t* input, std::int32_t inputLength, std::uint8_t* output, std::uint32_t size) {
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(inputLength);
    stream.next_out = output;
    stream.avail_out = size;
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    int result = inflate(&stream, Z_FINISH);
    bool exact = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return exact;
}

} // namespace

int inflateWithSizeHint(const std::uint8_t* input, std::int32_t inputLength, std::uint8_t** output,
                        std::int32_t* outputLength, std::int32_t /*sizeHint*/) {
    if (output == nullptr || outputLength == nullptr) {
        return Z_STREAM_ERROR;
    }
    *output = nullptr;
    *outputLength = 0;
    if (input == nullptr || inputLength <= 0) {
        return Z_BUF_ERROR;
    }
    std::int32_t size = kInflateFirstBytes;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (buffer == nullptr) {
        return Z_MEM_ERROR;
    }
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(inputLength);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(size);
    int result = inflateInit2(&stream, kWindowBitsZlibOrGzip);
    if (result != Z_OK) {
        std::free(buffer);
        return result;
    }
    result = inflateMembers(stream, buffer, size);
    // total_out restarts with each gzip member; the buffer holds them all.
    const auto produced = static_cast<std::int32_t>(stream.next_out - buffer);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        std::free(buffer);
        return result;
    }
    *output = buffer;
    *outputLength = produced;
    return Z_OK;
}

std::int32_t inflateMemory(const std::uint8_t* input, std::int32_t inputLength, std::uint8_t** output) {
    std::int32_t length = 0;
    int result = inflateWithSizeHint(input, inputLength, output, &length, 0);
    if (result != Z_OK) {
        log("inflateMemory: inflating failed (zlib code %d)", result);
        return 0;
    }
    return length;
}

std::int32_t inflateENZBuffer(const std::uint8_t* container, std::int32_t containerLength, std::uint8_t** output) {
    if (output == nullptr) {
        return -1;
    }
    *output = nullptr;
    EnzHeader header;
    if (!readEnzHeader(container, containerLength, header) ||
        !acceptEnzHeader(header, containerLength - kEnzHeaderBytes)) {
        return -1;
    }
    // One spare byte so that an empty payload still gets a buffer of its own.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(header.length) + 1));
    if (buffer == nullptr) {
        log("inflateENZBuffer: no memory for %u bytes", header.length);
        return -1;
    }
    if (!inflateExactly(container + kEnzHeaderBytes, containerLength - kEnzHeaderBytes, buffer, header.length)) {
        log("inflateENZBuffer: the stream does not give %u bytes", header.length);
        std::free(buffer);
        return -1;
    }
    *output = buffer;
    return static_cast<std::int32_t>(header.length);
}

} // namespace engine
