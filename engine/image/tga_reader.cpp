/*
 * Reads a TGA image from memory into a record that owns its pixels. The header is parsed and
 * checked first, then raw or run-length data is copied into a new buffer with red and blue
 * exchanged, and finally rows stored top first are reversed. Each stage runs only if the one
 * before succeeded, since later ones rely on the sizes already being valid. Failures travel as a
 * status in the record.
 */
#include "engine/image/tga_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t kTypeOffset = 2;
constexpr std::size_t kWidthOffset = 12;
constexpr std::size_t kHeightOffset = 14;
constexpr std::size_t kDepthOffset = 16;
constexpr std::size_t kDescriptorOffset = 17;
constexpr std::uint8_t kTopLeftOriginBit = 0x20;

constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kTypeRunLengthTrueColour = 10;

constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kPacketCountMask = 0x7F;
// One packet header byte stands for at most this many pixels.
constexpr std::int64_t kMaxPixelsPerPacket = 128;

// Sizes are read as signed, so a stored value of 0x8000 or more turns negative and is rejected by
// checkTypeAndSize.
std::int16_t readInt16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

bool isSupportedDepth(std::uint8_t depth) {
    return depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Stored colour pixels are BGR(A); the image wants RGB(A).
void swapRedBlue(std::uint8_t* pixel, std::size_t pixelSize) {
    if (pixelSize >= 3) {
        std::swap(pixel[0], pixel[2]);
    }
}

// Fields are filled as far as the buffer reaches, so a failed read can still leave some of them
// set: 17 bytes yield type, size and depth but no origin flag.
bool readHeader(const std::uint8_t* buffer, std::size_t length, TgaImageInfo& info) {
    if (length <= kTypeOffset) {
        return false;
    }
    info.type = buffer[kTypeOffset];
    if (length <= kDepthOffset) {
        return false;
    }
    info.width = readInt16(buffer + kWidthOffset);
    info.height = readInt16(buffer + kHeightOffset);
    info.pixelDepth = buffer[kDepthOffset];
    if (length < kTgaHeaderBytes) {
        return false;
    }
    info.flipped = (buffer[kDescriptorOffset] & kTopLeftOriginBit) ? 1 : 0;
    return true;
}

// The type is judged before the size, so a colour-mapped file with a bad size still reports
// kTgaColourMapped. Passing this check guarantees readPixels a positive size and a pixel size of 1
// to 4 bytes, which it divides by.
std::int32_t checkTypeAndSize(const TgaImageInfo& info) {
    if (info.type == kTypeColourMapped) {
        return kTgaColourMapped;
    }
    if (info.type != kTypeTrueColour && info.type != kTypeGrey && info.type != kTypeRunLengthTrueColour) {
        return kTgaUnsupportedType;
    }
    if (info.width <= 0 || info.height <= 0 || !isSupportedDepth(info.pixelDepth)) {
        return kTgaBadHeader;
    }
    return kTgaOk;
}

std::int32_t readRawPixels(const std::uint8_t* pixels, std::size_t available, std::size_t pixelSize,
                           std::size_t pixelCount, std::uint8_t* out) {
    std::size_t bytes = pixelCount * pixelSize;
    if (available < bytes) {
        return kTgaTruncatedData;
    }
    std::memcpy(out, pixels, bytes);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        swapRedBlue(out + i * pixelSize, pixelSize);
    }
    return kTgaOk;
}

// Packets that run out before every pixel is written fail the read rather
// than leave pixels undefined.
std::int32_t readRunLengthPixels(const std::uint8_t* data, std::size_t available, std::size_t pixelSize,
                                 std::size_t pixelCount, std::uint8_t* out) {
    std::size_t cursor = 0;
    std::size_t written = 0;
    while (written < pixelCount) {
        if (cursor >= available) {
            return kTgaTruncatedData;
        }
        std::uint8_t header = data[cursor++];
        // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03 is 4
        // separate pixels. Clamping to the pixels still due keeps an overlong last packet from
        // writing past the output.
        std::size_t count = std::min<std::size_t>((header & kPacketCountMask) + 1u, pixelCount - written);
        bool run = (header & kRunPacketBit) != 0;
        // A run stores one pixel however long it is; a raw packet stores one for each pixel it
        // writes.
        std::size_t sourceBytes = run ? pixelSize : count * pixelSize;
        // The cursor never passes the end, so this subtraction cannot wrap.
        if (available - cursor < sourceBytes) {
            return kTgaTruncatedData;
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* pixel = out + (written + i) * pixelSize;
            std::memcpy(pixel, data + cursor + (run ? 0 : i * pixelSize), pixelSize);
            // The exchange is made on the copy, because a run reads the same source pixel again.
            swapRedBlue(pixel, pixelSize);
        }
        cursor += sourceBytes;
        written += count;
    }
    return kTgaOk;
}

// Swaps rows from the outside in through a one-row buffer. With 5 rows, 0 and 4 then 1 and 3
// change places and the middle one stays.
void flipRows(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    std::vector<std::uint8_t> scratch(rowBytes);
    for (std::size_t k = 0; k < rows / 2; ++k) {
        std::uint8_t* top = pixels + k * rowBytes;
        std::uint8_t* bottom = pixels + (rows - 1 - k) * rowBytes;
        std::memcpy(scratch.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch.data(), rowBytes);
    }
}

std::int32_t readPixels(const std::uint8_t* buffer, std::size_t length, TgaImageInfo& info) {
    const std::size_t pixelSize = info.pixelDepth / 8u;
    const std::size_t pixelCount = static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
    const std::uint8_t* data = buffer + kTgaHeaderBytes;
    // Cannot wrap, since readHeader has refused anything shorter than the header.
    const std::size_t available = length - kTgaHeaderBytes;
    // Refuse before allocating what the data cannot possibly fill.
    bool runLength = info.type == kTypeRunLengthTrueColour;
    // An upper bound only: 10000 run-length pixels need at least 79 bytes, as 78 * 128 is 9984.
    // The readers still check the real data as they go.
    std::size_t fillable = runLength ? available * kMaxPixelsPerPacket : available / pixelSize;
    if (pixelCount > fillable) {
        return kTgaTruncatedData;
    }
    // Allocated with malloc because both the destructor and the receiver of takeImageData release
    // it with free. The largest size, 32767 * 32767 * 4, stays below 2^32.
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(pixelCount * pixelSize));
    if (pixels == nullptr) {
        return kTgaBadHeader;
    }
    std::int32_t status = runLength ? readRunLengthPixels(data, available, pixelSize, pixelCount, pixels)
                                    : readRawPixels(data, available, pixelSize, pixelCount, pixels);
    if (status != kTgaOk) {
        std::free(pixels);
        return status;
    }
    // The record takes ownership only after a complete read; until then the failure path above
    // frees the buffer.
    info.imageData = pixels;
    return kTgaOk;
}

} // namespace

TgaImageInfo::~TgaImageInfo() {
    std::free(imageData);
}

std::uint8_t* TgaImageInfo::takeImageData() {
    // Leaves null behind, so the destructor does not free pixels the caller now owns, and a second
    // call returns null.
    return std::exchange(imageData, nullptr);
}

std::unique_ptr<TgaImageInfo> loadTgaFromBuffer(const std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr) {
        return nullptr;
    }
    auto info = std::make_unique<TgaImageInfo>();
    if (!readHeader(buffer, length, *info)) {
        info->status = kTgaBadHeader;
        return info;
    }
    info->status = checkTypeAndSize(*info);
    if (info->status != kTgaOk) {
        return info;
    }
    info->status = readPixels(buffer, length, *info);
    // Flipping waits for a successful read, as imageData is null otherwise. Clearing the flag
    // records that the rows are now bottom first.
    if (info->status == kTgaOk && info->flipped == 1) {
        flipRows(info->imageData, static_cast<std::size_t>(info->width) * (info->pixelDepth / 8u),
                 static_cast<std::size_t>(info->height));
        info->flipped = 0;
    }
    return info;
}

} // namespace engine
