// PKM (ETC1), DDS (S3TC) and KTX (ATC) containers.

#include "engine/image/image.h"

#include "engine/image/atitc_decoder.h"
#include "engine/image/etc1_decoder.h"
#include "engine/image/image_internal.h"
#include "engine/image/s3tc_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace engine {

using namespace image_internal;

namespace {

// Offsets of the two sides in a PKM header, each a 16-bit big-endian number.
constexpr std::size_t kPkmWidthOffset = 12;
constexpr std::size_t kPkmHeightOffset = 14;
constexpr std::int32_t kRgbBytes = 3;
constexpr std::uint64_t kRgbaBytes = 4;

constexpr std::size_t kDdsHeaderBytes = 128;
constexpr std::size_t kDdsHeightOffset = 12;
constexpr std::size_t kDdsWidthOffset = 16;
constexpr std::size_t kDdsMipmapCountOffset = 28;
constexpr std::size_t kDdsFourCCOffset = 84;
// A block covers 4 x 4 pixels, so DXT1 spends half a byte on a pixel and the kinds with alpha one
// byte.
constexpr std::uint64_t kDxt1BlockBytes = 8;
constexpr std::uint64_t kDxtAlphaBlockBytes = 16;

constexpr std::size_t kKtxHeaderBytes = 64;
constexpr std::size_t kKtxInternalFormatOffset = 28;
constexpr std::size_t kKtxWidthOffset = 36;
constexpr std::size_t kKtxHeightOffset = 40;
constexpr std::size_t kKtxMipmapLevelsOffset = 56;
constexpr std::size_t kKtxKeyValueBytesOffset = 60;
// Each level's data follows a 32-bit size field.
constexpr std::uint64_t kKtxImageSizeBytes = 4;
constexpr std::uint32_t kGlAtcRgb = 0x8C92;
constexpr std::uint32_t kGlAtcExplicitAlpha = 0x8C93;
constexpr std::uint32_t kGlAtcInterpolatedAlpha = 0x87EE;

// Levels halve until both sides reach 0; a side of 0 counts as 1 before that.
// Every level's blocks must lie inside the payload. `gap` is skipped after
// each level (KTX's size fields).
bool walkBlockLevels(std::uint32_t width, std::uint32_t height, std::uint32_t count, std::uint64_t blockBytes,
                     std::uint64_t payloadLength, std::uint64_t gap, std::vector<BlockLevel>& levels) {
    // Offsets count from the start of the payload, not of the file. Example for 8 x 2 pixels,
    // 8-byte blocks, count 4 and gap 0: the levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1, with sizes
    // 16, 8, 8 and 8 at offsets 0, 16, 24 and 32.
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < count && (width != 0 || height != 0); ++i) {
        BlockLevel level{std::max(width, 1u), std::max(height, 1u), offset, 0};
        // Sides are rounded up to whole blocks, so a 2 x 1 level still takes a full block.
        level.size = ((std::uint64_t{level.height} + 3) / 4) * ((std::uint64_t{level.width} + 3) / 4) * blockBytes;
        // The first test guards the subtraction in the second: after a gap the offset may lie past
        // the end, and the unsigned difference would wrap to a huge number.
        if (offset > payloadLength || level.size > payloadLength - offset) {
            return false;
        }
        levels.push_back(level);
        // The gap is added after the last level too, but nothing checks it there, so a payload may
        // end right after its last block.
        offset += level.size + gap;
        width /= 2;
        height /= 2;
    }
    // Empty when the count is 0 or both sides are 0; the callers rule out both beforehand.
    return !levels.empty();
}

// Size of all levels as RGBA8888, packed without gaps. The 8 x 2 chain of four levels gives 64 +
// 16 + 8 + 4 = 92 bytes. The sum is kept in 64 bits so that the allocator can refuse a total that
// is too large for a signed 32-bit length.
std::uint64_t decodedBytes(const std::vector<BlockLevel>& levels) {
    std::uint64_t total = 0;
    for (const BlockLevel& level : levels) {
        total += std::uint64_t{level.width} * level.height * kRgbaBytes;
    }
    return total;
}

// Keeps a chain within the image's level table, which is why the results of addLevelView can be
// ignored later. The comparison is unsigned, so a huge count from a header can't pass as a
// negative one.
bool validCount(std::uint32_t count) {
    return count <= static_cast<std::uint32_t>(Image::kMaxMipmaps);
}

// The ATC decoder writes B, G, R, A; the image holds R, G, B, A.
void swapRedBlue(std::uint8_t* pixels, std::uint64_t count) {
    // The count is in pixels, not bytes.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
}

} // namespace

// Decodes in software whatever the GPU takes, into one RGB888 picture without a level table. The
// length test must come first, since the header check and the size fields read from those bytes.
bool Image::decodePkm(const std::uint8_t* data, std::size_t length) {
    if (length < kPkmHeaderBytes || !pkmIsValidHeader(data)) {
        return false;
    }
    const std::uint32_t width = readBig16(data + kPkmWidthOffset);
    const std::uint32_t height = readBig16(data + kPkmHeightOffset);
    if (width == 0 || height == 0 || length - kPkmHeaderBytes < etc1EncodedDataSize(width, height)) {
        return false;
    }
    // Two 16-bit sides can ask for more than a signed 32-bit length holds: 65535 x 65535 x 3 is
    // about 12.9 billion. The allocation refuses that, so the casts below keep their value.
    const std::uint64_t bytes = std::uint64_t{width} * height * kRgbBytes;
    MallocBuffer pixels = allocate(bytes);
    if (!pixels) {
        return false;
    }
    etc1DecodeImage(data + kPkmHeaderBytes, pixels.get(), width, height, std::size_t{width} * kRgbBytes);
    setPixels(pixels.release(), static_cast<std::int32_t>(bytes), static_cast<std::int32_t>(width),
              static_cast<std::int32_t>(height), PixelFormat::RGB888);
    return true;
}

// Reads the header, lays out the levels, then either keeps the blocks or decodes them to RGBA8888.
// The levels are checked against the payload before either path touches a block.
bool Image::decodeDds(const std::uint8_t* data, std::size_t length) {
    if (length < kDdsHeaderBytes) {
        return false;
    }
    const std::uint32_t width = readLittle32(data + kDdsWidthOffset);
    const std::uint32_t height = readLittle32(data + kDdsHeightOffset);
    const std::uint32_t count = std::max(readLittle32(data + kDdsMipmapCountOffset), 1u);
    const std::uint8_t* fourCC = data + kDdsFourCCOffset;
    auto isFourCC = [fourCC](const char* text) { return std::memcmp(fourCC, text, 4) == 0; };
    // Any code other than DXT1 is measured with 16-byte blocks.
    const std::uint64_t blockBytes = isFourCC("DXT1") ? kDxt1BlockBytes : kDxtAlphaBlockBytes;
    const std::uint8_t* payload = data + kDdsHeaderBytes;
    const std::uint64_t payloadLength = length - kDdsHeaderBytes;
    std::vector<BlockLevel> levels;
    // The order matters: the size and count limits hold before the walk does its arithmetic and
    // fills the list.
    if (!validSize(width, height) || !validCount(count) ||
        !walkBlockLevels(width, height, count, blockBytes, payloadLength, 0, levels)) {
        return false;
    }
    PixelFormat format = PixelFormat::NONE;
    bool decode = true;
    S3tcKind kind = S3tcKind::DXT1;
    if (isFourCC("DXT1")) {
        format = PixelFormat::S3TC_DXT1;
    } else if (isFourCC("DXT3")) {
        format = PixelFormat::S3TC_DXT3;
        kind = S3tcKind::DXT3;
    } else if (isFourCC("DXT5") || isFourCC("xGxR")) {
        format = PixelFormat::S3TC_DXT5;
        kind = S3tcKind::DXT5;
        // Only plain DXT5 is decoded in software; "xGxR" stays zero.
        decode = isFourCC("DXT5");
    } else {
        decode = false;
    }
    if (gpuSupport().s3tc) {
        return keepBlockLevels(payload, payloadLength, levels, width, height, format);
    }
    // The callback captures locals by reference, which works because decodeBlockLevels calls it
    // before returning.
    return decodeBlockLevels(levels, width, height, [&](const BlockLevel& level, std::uint8_t* out) {
        if (decode) {
            s3tcDecode(payload + level.offset, out, level.width, level.height, kind);
        }
    });
}

// Works like decodeDds, but the block format comes from the internal format number and a size
// field stands before each level.
bool Image::decodeKtx(const std::uint8_t* data, std::size_t length) {
    if (length < kKtxHeaderBytes) {
        return false;
    }
    const std::uint32_t internalFormat = readLittle32(data + kKtxInternalFormatOffset);
    const std::uint32_t width = readLittle32(data + kKtxWidthOffset);
    const std::uint32_t height = readLittle32(data + kKtxHeightOffset);
    // A count of 0 asks for generated mipmaps: the file holds one level.
    const std::uint32_t count = std::max(readLittle32(data + kKtxMipmapLevelsOffset), 1u);
    // Position of the first block, past the header, the key/value data and the first level's size
    // field: with 32 bytes of key/value data it is 64 + 32 + 4 = 100. The sum is 64-bit, so a
    // large key/value length can't wrap to a small offset.
    const std::uint64_t firstLevel =
        kKtxHeaderBytes + std::uint64_t{readLittle32(data + kKtxKeyValueBytesOffset)} + kKtxImageSizeBytes;
    PixelFormat format;
    AtitcKind kind;
    std::uint64_t blockBytes;
    // Each case sets all three variables and the default returns, so none is read unset.
    switch (internalFormat) {
    case kGlAtcRgb:
        format = PixelFormat::ATC_RGB, kind = AtitcKind::RGB, blockBytes = 8;
        break;
    case kGlAtcExplicitAlpha:
        format = PixelFormat::ATC_EXPLICIT_ALPHA, kind = AtitcKind::EXPLICIT_ALPHA, blockBytes = 16;
        break;
    case kGlAtcInterpolatedAlpha:
        format = PixelFormat::ATC_INTERPOLATED_ALPHA, kind = AtitcKind::INTERPOLATED_ALPHA, blockBytes = 16;
        break;
    default:
        // Other KTX contents would come out as an empty picture.
        return false;
    }
    std::vector<BlockLevel> levels;
    // The first test must precede the walk, whose payload length is an unsigned difference. The
    // size fields are skipped, not read: level sizes are computed from the sides.
    if (firstLevel > length || !validSize(width, height) || !validCount(count) ||
        !walkBlockLevels(width, height, count, blockBytes, length - firstLevel, kKtxImageSizeBytes, levels)) {
        return false;
    }
    const std::uint8_t* payload = data + firstLevel;
    if (gpuSupport().atitc) {
        return keepBlockLevels(payload, length - firstLevel, levels, width, height, format);
    }
    return decodeBlockLevels(levels, width, height, [&](const BlockLevel& level, std::uint8_t* out) {
        atitcDecode(payload + level.offset, out, level.width, level.height, kind);
        swapRedBlue(out, std::uint64_t{level.width} * level.height);
    });
}

// Copies the whole payload, gaps included, so that the offsets found by the walk hold in the copy
// as well.
bool Image::keepBlockLevels(const std::uint8_t* payload, std::uint64_t payloadLength,
                            const std::vector<BlockLevel>& levels, std::uint32_t width, std::uint32_t height,
                            PixelFormat format) {
    MallocBuffer copy = copyOf(payload, payloadLength);
    if (!copy) {
        return false;
    }
    // Comes before the loop, which builds its views from data_. The casts fit because copyOf
    // refuses longer payloads.
    setPixels(copy.release(), static_cast<std::int32_t>(payloadLength), static_cast<std::int32_t>(width),
              static_cast<std::int32_t>(height), format);
    for (const BlockLevel& level : levels) {
        addLevelView(data_ + level.offset, static_cast<std::int32_t>(level.size));
    }
    return true;
}

// Shared software path of DDS and KTX: one buffer holds all levels, and the callback fills them
// one at a time.
bool Image::decodeBlockLevels(const std::vector<BlockLevel>& levels, std::uint32_t width, std::uint32_t height,
                              const BlockLevelDecoder& decode) {
    const std::uint64_t total = decodedBytes(levels);
    // Zeroed because a callback may leave a level unwritten, as the DDS one does for formats it
    // doesn't decode.
    MallocBuffer pixels = allocateZeroed(total);
    if (!pixels) {
        return false;
    }
    setPixels(pixels.release(), static_cast<std::int32_t>(total), static_cast<std::int32_t>(width),
              static_cast<std::int32_t>(height), PixelFormat::RGBA8888);
    // This offset runs through the decoded output, while level.offset points into the compressed
    // payload. For the 8 x 2 chain the views start at 0, 64, 80 and 88.
    std::uint64_t offset = 0;
    for (const BlockLevel& level : levels) {
        const std::uint64_t bytes = std::uint64_t{level.width} * level.height * kRgbaBytes;
        decode(level, data_ + offset);
        addLevelView(data_ + offset, static_cast<std::int32_t>(bytes));
        offset += bytes;
    }
    return true;
}

} // namespace engine
