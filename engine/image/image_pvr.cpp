// PVR version 2 and version 3 containers.

#include "engine/image/image.h"

#include "engine/image/etc1_decoder.h"
#include "engine/image/image_internal.h"
#include "engine/image/pvrtc_decoder.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace engine {

using namespace image_internal;

// How the levels of a PVR file are stored, and what the walk over them may
// use.
enum class image_internal::PvrLevelKind { Plain, Bgra8888, Pvrtc2, Pvrtc4, Etc1 };

// Holds what stays fixed during one walk. The parts that change from level to level, the offset
// and the two sizes, are locals of walkPvrLevels.
struct image_internal::PvrLevelWalk {
    PvrLevelKind kind;
    // Used to size levels of the uncompressed kinds and, in addPvrLevel, to check data that is
    // passed on as stored.
    std::int32_t bitsPerPixel; // of the device format
    // For version 2 this is the smaller of the bytes present and the length the header claims; for
    // version 3 it is what follows the metadata.
    std::size_t available;     // bytes of level data after the header
    GpuSupport gpu;
};

namespace {

using LevelKind = PvrLevelKind;
using LevelWalk = PvrLevelWalk;

// Both versions have a header of this size. The decoders compare the length with it before reading
// any field, and the last field read, at offset 48, ends exactly at 52.
constexpr std::size_t kPvrHeaderBytes = 52;

constexpr std::size_t kV2HeightOffset = 4;
constexpr std::size_t kV2WidthOffset = 8;
constexpr std::size_t kV2FlagsOffset = 16;
constexpr std::size_t kV2DataLengthOffset = 20;
constexpr std::size_t kV2TagOffset = 44;
// The format code is the low byte of the flags word, so flags of 0x8012 select 0x12, RGBA8888. The
// higher bits are masked off and not looked at here.
constexpr std::uint32_t kV2PixelTypeMask = 0xFF;

constexpr std::size_t kV3FlagsOffset = 4;
constexpr std::size_t kV3PixelFormatOffset = 8;
constexpr std::size_t kV3HeightOffset = 24;
constexpr std::size_t kV3WidthOffset = 28;
constexpr std::size_t kV3MipmapCountOffset = 44;
constexpr std::size_t kV3MetadataLengthOffset = 48;
// Read as little-endian, this is the bytes 'P', 'V', 'R' and 3 at the very start of the file.
constexpr std::uint32_t kV3Version = 0x03525650;
constexpr std::uint32_t kV3PremultipliedFlag = 0x02;

constexpr std::uint8_t kV2Pvrtc2 = 0x18;
constexpr std::uint8_t kV2Pvrtc4 = 0x19;
constexpr std::uint8_t kV2Bgra8888 = 0x1A;

// Block sizes are in pixels: 8 by 4 at 2 bits and 4 by 4 at 4 bits, so a block takes 8 bytes
// either way.
constexpr std::int32_t kPvrtc2BlockSize = 32;
constexpr std::int32_t kPvrtc4BlockSize = 16;
constexpr std::int32_t kPvrtc2Bpp = 2;
constexpr std::int32_t kPvrtc4Bpp = 4;
constexpr std::uint32_t kMinBlocks = 2;
constexpr std::int32_t kRgbaBytes = 4;
constexpr std::int32_t kRgbBytes = 3;

// A version 3 channel form: letters in bytes 0 to 3, bit counts in 4 to 7.
constexpr std::uint64_t channelForm(const char* letters, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                    std::uint8_t b3) {
    // For ("rgb", 5, 6, 5, 0) the low half is 0x00626772 and the high half 0x00050605. The key
    // therefore fixes channel order and bit counts together.
    std::uint64_t value = 0;
    for (int i = 0; i < 4 && letters[i] != '\0'; ++i) {
        // The cast to an unsigned byte comes before widening, so a signed char could not spread
        // its sign into the upper bytes.
        value |= std::uint64_t{static_cast<std::uint8_t>(letters[i])} << (8 * i);
    }
    return value | (std::uint64_t{b0} << 32) | (std::uint64_t{b1} << 40) | (std::uint64_t{b2} << 48) |
           (std::uint64_t{b3} << 56);
}

constexpr std::uint64_t kV3Bgra8888 = channelForm("bgra", 8, 8, 8, 8);
// Compressed formats are small numbers with an empty upper half. They cannot collide with a
// channel form in the table, since those have a non-zero bit count up there.
constexpr std::uint64_t kV3Pvrtc2Rgb = 0;
constexpr std::uint64_t kV3Pvrtc2Rgba = 1;
constexpr std::uint64_t kV3Pvrtc4Rgb = 2;
constexpr std::uint64_t kV3Pvrtc4Rgba = 3;
constexpr std::uint64_t kV3Etc1 = 6;

// Version 2 codes 0x18 and 0x19 map to the PVRTC formats with alpha; the variants without alpha
// are reachable through version 3 alone.
const std::map<std::uint32_t, PixelFormat>& pvrV2FormatTable() {
    static const std::map<std::uint32_t, PixelFormat> table = {
        {0x10, PixelFormat::RGBA4444}, {0x11, PixelFormat::RGB5A1},  {0x12, PixelFormat::RGBA8888},
        {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},  {0x16, PixelFormat::I8},
        {0x17, PixelFormat::AI88},     {0x18, PixelFormat::PVRTC2A}, {0x19, PixelFormat::PVRTC4A},
        {0x1A, PixelFormat::BGRA8888}, {0x1B, PixelFormat::A8},
    };
    return table;
}

// The lookup needs all 64 bits to match: the letters "rgba" with bit counts that have no row here
// are refused as an unknown format.
const std::map<std::uint64_t, PixelFormat>& pvrV3FormatTable() {
    static const std::map<std::uint64_t, PixelFormat> table = {
        {kV3Bgra8888, PixelFormat::BGRA8888},
        {channelForm("rgba", 8, 8, 8, 8), PixelFormat::RGBA8888},
        {channelForm("rgba", 4, 4, 4, 4), PixelFormat::RGBA4444},
        {channelForm("rgba", 5, 5, 5, 1), PixelFormat::RGB5A1},
        {channelForm("rgb", 5, 6, 5, 0), PixelFormat::RGB565},
        {channelForm("rgb", 8, 8, 8, 0), PixelFormat::RGB888},
        {channelForm("a", 8, 0, 0, 0), PixelFormat::A8},
        {channelForm("l", 8, 0, 0, 0), PixelFormat::I8},
        {channelForm("la", 8, 8, 0, 0), PixelFormat::AI88},
        {kV3Pvrtc2Rgb, PixelFormat::PVRTC2},
        {kV3Pvrtc2Rgba, PixelFormat::PVRTC2A},
        {kV3Pvrtc4Rgb, PixelFormat::PVRTC4},
        {kV3Pvrtc4Rgba, PixelFormat::PVRTC4A},
        {kV3Etc1, PixelFormat::ETC},
    };
    return table;
}

// Bytes the walk gives a level, the format's way: blocks counted at least
// two across and down, except for ETC1.
std::uint64_t levelSize(const LevelWalk& walk, std::uint32_t width, std::uint32_t height) {
    std::uint64_t blockBytes;
    std::uint32_t blocksWide;
    std::uint32_t blocksHigh;
    switch (walk.kind) {
    case LevelKind::Etc1:
        return etc1EncodedDataSize(width, height);
    case LevelKind::Pvrtc2:
        blockBytes = kPvrtc2BlockSize * kPvrtc2Bpp / 8;
        // The division rounds down, so a level narrower than a block counts 0 blocks here and is
        // raised to kMinBlocks below.
        blocksWide = width / 8;
        blocksHigh = height / 4;
        break;
    case LevelKind::Pvrtc4:
        blockBytes = kPvrtc4BlockSize * kPvrtc4Bpp / 8;
        blocksWide = width / 4;
        blocksHigh = height / 4;
        break;
    default:
        blockBytes = static_cast<std::uint64_t>(walk.bitsPerPixel) / 8;
        blocksWide = width;
        blocksHigh = height;
        break;
    }
    // The first factor is 64 bits wide, so the product is not cut to 32. A 64 by 64 level takes 8
    // * 16 * 8 = 1024 bytes at 2 bits and 16 * 16 * 8 = 2048 at 4; a 4 by 4 level at 4 bits is
    // raised to 2 * 2 * 8 = 32.
    return std::uint64_t{std::max(blocksWide, kMinBlocks)} * std::max(blocksHigh, kMinBlocks) * blockBytes;
}

bool isPvrtc(LevelKind kind) {
    return kind == LevelKind::Pvrtc2 || kind == LevelKind::Pvrtc4;
}

// Gives RGBA pixels, or null alike for a size the decoder does not take, too little data or a
// failed allocation, so the caller has one failure to test.
MallocBuffer decodePvrtcLevel(const std::uint8_t* level, std::uint64_t packet, std::uint32_t width,
                              std::uint32_t height, bool is2bpp) {
    // The walk may have cut the packet to what the file had left, and pvrtcDecompress is given no
    // length, so the size has to be checked before it runs.
    if (!pvrtcCanDecode(width, height, is2bpp) || packet < pvrtcEncodedDataSize(width, height, is2bpp)) {
        return nullptr;
    }
    MallocBuffer pixels = allocate(std::uint64_t{width} * height * kRgbaBytes);
    if (pixels) {
        pvrtcDecompress(level, width, height, pixels.get(), is2bpp);
    }
    return pixels;
}

// Gives tightly packed RGB rows, three bytes a pixel and no alpha. Null means a short packet or a
// failed allocation.
MallocBuffer decodeEtc1Level(const std::uint8_t* level, std::uint64_t packet, std::uint32_t width,
                             std::uint32_t height) {
    if (packet < etc1EncodedDataSize(width, height)) {
        return nullptr;
    }
    MallocBuffer pixels = allocate(std::uint64_t{width} * height * kRgbBytes);
    if (pixels) {
        etc1DecodeImage(level, pixels.get(), width, height, std::size_t{width} * kRgbBytes);
    }
    return pixels;
}

} // namespace

// Checks the header, copies everything after it, hands the copy to the image and lets
// walkPvrLevels split it into levels. No member is assigned here until the header checks and the
// copy have succeeded.
bool Image::decodePvrV2(const std::uint8_t* data, std::size_t length) {
    if (length < kPvrHeaderBytes || std::memcmp(data + kV2TagOffset, "PVR!", 4) != 0) {
        return false;
    }
    const GpuSupport gpu = gpuSupport();
    const std::uint32_t height = readLittle32(data + kV2HeightOffset);
    const std::uint32_t width = readLittle32(data + kV2WidthOffset);
    // Applies to GPUs without npot: 100 by 64 is refused there and passes elsewhere. A zero gets
    // through this test and is left to validSize.
    if (!gpu.npot && (!isPowerOfTwoOrZero(width) || !isPowerOfTwoOrZero(height))) {
        return false;
    }
    const std::uint32_t pixelType = readLittle32(data + kV2FlagsOffset) & kV2PixelTypeMask;
    auto entry = pvrV2FormatTable().find(pixelType);
    if (entry == pvrV2FormatTable().end() || !validSize(width, height)) {
        return false;
    }
    const PixelFormat format = deviceFormatFor(entry->second);
    // The table has no row for PVRTC or ETC, so such a file gets further only if deviceFormatFor
    // has turned its format into one with a row.
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    if (info == nullptr) {
        return false;
    }
    // The kind follows the pixel type in the file, not the device format, because the walk has to
    // measure the bytes as they are stored.
    LevelKind kind = LevelKind::Plain;
    if (pixelType == kV2Pvrtc2) {
        kind = LevelKind::Pvrtc2;
    } else if (pixelType == kV2Pvrtc4) {
        kind = LevelKind::Pvrtc4;
    } else if (pixelType == kV2Bgra8888) {
        kind = LevelKind::Bgra8888;
    }
    // Cannot wrap, as the length was found to be at least the header size.
    const std::size_t copied = length - kPvrHeaderBytes;
    const std::size_t headerDataLength = readLittle32(data + kV2DataLengthOffset);
    MallocBuffer levels = copyOf(data + kPvrHeaderBytes, copied);
    if (!levels) {
        return false;
    }
    // Version 2 takes this from a setting outside the file, while version 3 reads a header flag.
    hasPremultipliedAlpha_ = pvrV2HasPremultipliedAlpha();
    // Must come before the walk, which reads the levels through data_. The release hands the
    // buffer over to the image.
    setPixels(levels.release(), static_cast<std::int32_t>(copied), static_cast<std::int32_t>(width),
              static_cast<std::int32_t>(height), format);
    // The header's length is not relied on alone: if it claims 1000 bytes and 600 are there, the
    // walk covers 600; if it claims 600 of 1000, the rest is left out.
    LevelWalk walk{kind, info->bitsPerPixel, std::min(copied, headerDataLength), gpu};
    // The 0 means that no level count is given, so the walk goes on until the data is used up.
    return walkPvrLevels(walk, width, height, 0);
}

// Works like decodePvrV2, but the level count comes from the header and the level data starts
// after a metadata block of variable length.
bool Image::decodePvrV3(const std::uint8_t* data, std::size_t length) {
    if (length < kPvrHeaderBytes || readLittle32(data) != kV3Version) {
        return false;
    }
    const GpuSupport gpu = gpuSupport();
    const std::uint64_t pixelFormat = readLittle64(data + kV3PixelFormatOffset);
    auto entry = pvrV3FormatTable().find(pixelFormat);
    // BGRA8888 is refused here before anything is copied; for version 2 the same test is made in
    // the walk.
    if (entry == pvrV3FormatTable().end() || (pixelFormat == kV3Bgra8888 && !gpu.bgra8888)) {
        return false;
    }
    const PixelFormat format = deviceFormatFor(entry->second);
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    const std::uint32_t width = readLittle32(data + kV3WidthOffset);
    const std::uint32_t height = readLittle32(data + kV3HeightOffset);
    const std::uint32_t levelCount = readLittle32(data + kV3MipmapCountOffset);
    // Kept in 64 bits so that adding the header size cannot wrap, even for the largest 32-bit
    // value and a 32-bit size_t.
    const std::uint64_t metadataLength = readLittle32(data + kV3MetadataLengthOffset);
    // A file has at least one level, and the level table holds 16.
    if (info == nullptr || !validSize(width, height) || levelCount == 0 || levelCount > kMaxMipmaps ||
        kPvrHeaderBytes + metadataLength > length) {
        return false;
    }
    LevelKind kind = LevelKind::Plain;
    if (pixelFormat == kV3Pvrtc2Rgb || pixelFormat == kV3Pvrtc2Rgba) {
        kind = LevelKind::Pvrtc2;
    } else if (pixelFormat == kV3Pvrtc4Rgb || pixelFormat == kV3Pvrtc4Rgba) {
        kind = LevelKind::Pvrtc4;
    } else if (pixelFormat == kV3Etc1) {
        kind = LevelKind::Etc1;
    } else if (pixelFormat == kV3Bgra8888) {
        kind = LevelKind::Bgra8888;
    }
    // The sum of header and metadata was checked against the length, so this cannot wrap: 1076
    // bytes with 16 of metadata leave 1008.
    const std::size_t copied = length - kPvrHeaderBytes - static_cast<std::size_t>(metadataLength);
    MallocBuffer levels = copyOf(data + kPvrHeaderBytes + metadataLength, copied);
    // With nothing to copy, a null buffer is not taken as an allocation failure; the walk then
    // meets an empty level.
    if (!levels && copied > 0) {
        return false;
    }
    // A set flag turns the member on; a clear one leaves its value as it was.
    if (readLittle32(data + kV3FlagsOffset) & kV3PremultipliedFlag) {
        hasPremultipliedAlpha_ = true;
    }
    setPixels(levels.release(), static_cast<std::int32_t>(copied), static_cast<std::int32_t>(width),
              static_cast<std::int32_t>(height), format);
    LevelWalk walk{kind, info->bitsPerPixel, copied, gpu};
    return walkPvrLevels(walk, width, height, levelCount);
}

// Steps through data_ from the largest level down, handing each packet to addPvrLevel. The first
// level that is refused fails the whole image.
bool Image::walkPvrLevels(const PvrLevelWalk& walk, std::uint32_t width, std::uint32_t height,
                          std::uint32_t levelCount) {
    std::size_t offset = 0;
    // With a count of 0 the loop ends when the bytes run out; otherwise it makes exactly
    // levelCount rounds, even if the data ends sooner, and addPvrLevel judges the short packet.
    for (std::uint32_t level = 0; levelCount == 0 ? offset < walk.available : level < levelCount; ++level) {
        // BGRA8888 data only goes to a GPU that takes it.
        if (walk.kind == LevelKind::Bgra8888 && !walk.gpu.bgra8888) {
            return false;
        }
        // Unsigned subtraction would wrap if the offset passed the end, hence the comparison
        // first.
        const std::uint64_t remaining = offset < walk.available ? walk.available - offset : 0;
        // For 84 bytes of 4 by 4 RGBA8888 data the packets are 64, 16 and then min(16, 4) = 4,
        // since the level size has a minimum of two blocks each way.
        const std::uint64_t packet = std::min(levelSize(walk, width, height), remaining);
        if (!addPvrLevel(walk, data_ + offset, packet, width, height)) {
            return false;
        }
        offset += static_cast<std::size_t>(packet);
        // Sizes halve, rounding down, and stop at 1: 8 by 2 is followed by 4 by 1, 2 by 1 and 1 by
        // 1.
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    // Reached with no level when a version 2 file has no data to walk, as the loop body then never
    // runs.
    if (numberOfMipmaps_ == 0) {
        return false;
    }
    adoptFirstLevel();
    return true;
}

// A level the GPU cannot take is decoded into a buffer of its own; any other
// must be there whole, and the level table points at it.
bool Image::addPvrLevel(const PvrLevelWalk& walk, std::uint8_t* level, std::uint64_t packet, std::uint32_t width,
                        std::uint32_t height) {
    // The buffer is released only after the null test, so ownership passes to addOwnedLevel with
    // real pixels. The byte count matches what decodePvrtcLevel allocated.
    if (isPvrtc(walk.kind) && !walk.gpu.pvrtc) {
        MallocBuffer pixels = decodePvrtcLevel(level, packet, width, height, walk.kind == LevelKind::Pvrtc2);
        return pixels &&
               addOwnedLevel(pixels.release(), static_cast<std::int32_t>(std::uint64_t{width} * height * kRgbaBytes));
    }
    // ETC1 is decoded in software here whatever the GPU supports; walk.gpu is not consulted.
    if (walk.kind == LevelKind::Etc1) {
        MallocBuffer pixels = decodeEtc1Level(level, packet, width, height);
        return pixels &&
               addOwnedLevel(pixels.release(), static_cast<std::int32_t>(std::uint64_t{width} * height * kRgbBytes));
    }
    // PVRTC data for a GPU that takes it is also checked here. A packet larger than the minimum is
    // kept whole.
    if (packet == 0 || packet < uncompressedLevelBytes(width, height, walk.bitsPerPixel)) {
        return false;
    }
    // No copy is made: the level points into data_, so that buffer has to stay in place as long as
    // the level is used.
    return addLevelView(level, static_cast<std::int32_t>(packet));
}

} // namespace engine
