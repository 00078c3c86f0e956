/*
 * Loads images from files or memory and manages the pixel buffers they end up in. Every load first
 * drops the old pixels, then unwraps at most one ENZ or gzip layer, detects the format from the
 * leading bytes and passes the bytes to that format's decoder. The result sits in data_, with
 * optional mipmap levels that either own their buffers or only point into memory held elsewhere;
 * levelsOwnBuffers_ tells releasePixels which. A load that fails while unpacking or decoding
 * leaves the image without pixels.
 */
#include "engine/image/image.h"

#include "engine/core/zip_utils.h"
#include "engine/image/etc1_decoder.h"
#include "engine/image/image_internal.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"

#include <cstring>
#include <vector>

namespace engine {

using namespace image_internal;

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kPvrHeaderBytes = 52;
constexpr std::size_t kPvrV2TagOffset = 44;
constexpr std::uint8_t kPvrV3Magic[4] = {'P', 'V', 'R', 3};
// An ENZ container is only recognised with its whole header.
constexpr std::int32_t kEnzHeaderBytes = 16;
constexpr std::int32_t kGzipMagicBytes = 2;
constexpr std::int32_t kInflateSizeHint = 256 * 1024;

bool startsWith(const std::uint8_t* data, std::size_t length, std::size_t offset, const void* bytes,
                std::size_t count) {
    // The length test comes first, so the comparison never reads past the data: the tag \"PVR!\"
    // at offset 44 needs at least 48 bytes.
    return length >= offset + count && std::memcmp(data + offset, bytes, count) == 0;
}

bool isPvr(const std::uint8_t* data, std::size_t length) {
    // Both versions need a full 52-byte header, although the version 3 magic sits in the first
    // four bytes.
    return length >= kPvrHeaderBytes &&
           (startsWith(data, length, kPvrV2TagOffset, "PVR!", 4) || startsWith(data, length, 0, kPvrV3Magic, 4));
}

bool isEnz(const std::uint8_t* data, std::int32_t length) {
    return length >= kEnzHeaderBytes && data[0] == 'E' && data[1] == 'N' && data[2] == 'Z' &&
           (data[3] == '!' || data[3] == 'p');
}

bool isGzip(const std::uint8_t* data, std::int32_t length) {
    return length >= kGzipMagicBytes && data[0] == 0x1F && data[1] == 0x8B;
}

// Unwraps at most one layer of ENZ or gzip. Leaves `out` empty for data that
// is not wrapped; false when wrapped data does not unpack.
bool unpack(const std::uint8_t* data, std::int32_t length, MallocBuffer& out, std::int32_t& outLength) {
    std::uint8_t* buffer = nullptr;
    if (isEnz(data, length)) {
        outLength = inflateENZBuffer(data, length, &buffer);
    } else if (isGzip(data, length)) {
        if (inflateWithSizeHint(data, length, &buffer, &outLength, kInflateSizeHint) != 0) {
            // A failed inflate counts as zero bytes, which the final test turns into a failure
            // whatever is in the buffer.
            outLength = 0;
        }
    } else {
        // Success with out still null is how the caller learns that the data was not wrapped.
        return true;
    }
    // out takes the buffer before the result is judged, so it owns the buffer on failure too.
    out.reset(buffer);
    return out != nullptr && outLength > 0;
}

} // namespace

GpuSupport image_internal::gpuSupport() {
    const Configuration* configuration = Configuration::getInstance();
    GpuSupport gpu;
    gpu.pvrtc = configuration->supportsPVRTC;
    gpu.s3tc = configuration->supportsS3TC;
    gpu.atitc = configuration->supportsATITC;
    gpu.npot = configuration->supportsNPOT;
    gpu.bgra8888 = configuration->supportsBGRA8888;
    return gpu;
}

// One flag for all images. It is atomic so that one thread may set it while another reads it.
std::atomic<bool> Image::pvrV2HasPremultipliedAlpha_{false};

Image::Image() = default;

Image::~Image() {
    releasePixels();
}

void Image::setPvrV2HasPremultipliedAlpha(bool premultiplied) {
    pvrV2HasPremultipliedAlpha_ = premultiplied;
}

bool Image::pvrV2HasPremultipliedAlpha() {
    return pvrV2HasPremultipliedAlpha_;
}

// PVRTC formats stay as they are only when the GPU supports them and otherwise become RGBA8888.
// ETC becomes RGB888 whatever the GPU supports, and other formats come back unchanged.
PixelFormat Image::deviceFormatFor(PixelFormat format) {
    switch (format) {
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
        return gpuSupport().pvrtc ? format : PixelFormat::RGBA8888;
    case PixelFormat::ETC:
        return PixelFormat::RGB888;
    default:
        return format;
    }
}

// Looks only at signatures, not at whether the rest is valid. TGA has no leading signature, so its
// files end as UNKNOWN, which decodeData gives to the TGA reader along with any other unrecognised
// data.
Image::FileType Image::detectFormat(const std::uint8_t* data, std::size_t length) {
    if (length > 8 && startsWith(data, length, 0, kPngSignature, sizeof kPngSignature)) {
        return FileType::PNG;
    }
    if (length > 4 && data[0] == 0xFF && data[1] == 0xD8) {
        return FileType::JPG;
    }
    if (length > 4 && (startsWith(data, length, 0, "II\x2A\x00", 4) || startsWith(data, length, 0, "MM\x00\x2A", 4))) {
        return FileType::TIFF;
    }
    // RIFF is a general container: bytes 4 to 7 hold its size, and the type that marks WebP
    // follows at byte 8.
    if (length > 12 && startsWith(data, length, 0, "RIFF", 4) && startsWith(data, length, 8, "WEBP", 4)) {
        return FileType::WEBP;
    }
    if (isPvr(data, length)) {
        return FileType::PVR;
    }
    // The length must be tested first, because pkmIsValidHeader reads all 16 bytes without knowing
    // the length.
    if (length >= kPkmHeaderBytes && pkmIsValidHeader(data)) {
        return FileType::ETC;
    }
    if (startsWith(data, length, 0, "DDS", 3)) {
        return FileType::S3TC;
    }
    // The KTX identifier starts with a byte that is not a letter, so the name is looked for at
    // offset 1.
    if (startsWith(data, length, 1, "KTX", 3)) {
        return FileType::ATITC;
    }
    return FileType::UNKNOWN;
}

bool Image::initWithImageFile(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    return initWithImageFileFullPath(files->fullPathForFilename(path));
}

// The path is stored before the read, so filePath_ names the requested file even when loading
// fails. The file's bytes live only until this returns.
bool Image::initWithImageFileFullPath(const std::string& fullPath) {
    releasePixels();
    filePath_ = fullPath;
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    Data data = files->getDataFromFile(fullPath);
    if (data.isNull()) {
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const std::uint8_t* data, std::int32_t length) {
    // The old pixels go first, even for arguments that are then refused, so data must not point
    // into this image's own buffer.
    releasePixels();
    if (data == nullptr || length < 1) {
        return false;
    }
    MallocBuffer unpacked;
    std::int32_t unpackedLength = 0;
    if (!unpack(data, length, unpacked, unpackedLength)) {
        return false;
    }
    // A null unpacked means plain data, which is decoded straight from the caller's bytes.
    // Otherwise unpack has made sure that the length is above zero.
    const std::uint8_t* bytes = unpacked ? unpacked.get() : data;
    std::size_t bytesLength = static_cast<std::size_t>(unpacked ? unpackedLength : length);
    fileType_ = detectFormat(bytes, bytesLength);
    if (!decodeData(bytes, bytesLength)) {
        // A decoder may fail after it has stored pixels or levels; this drops them.
        releasePixels();
        return false;
    }
    return true;
}

bool Image::decodeData(const std::uint8_t* data, std::size_t length) {
    switch (fileType_) {
    case FileType::JPG:
        return decodeJpeg(data, length);
    case FileType::PNG:
        return decodePng(data, length);
    case FileType::PVR:
        // detectFormat does not tell the two PVR versions apart, so version 2 is tried first. The
        // release in between drops whatever that attempt stored, so that version 3 starts with no
        // levels.
        if (decodePvrV2(data, length)) {
            return true;
        }
        releasePixels();
        return decodePvrV3(data, length);
    case FileType::ETC:
        return decodePkm(data, length);
    case FileType::S3TC:
        return decodeDds(data, length);
    case FileType::ATITC:
        return decodeKtx(data, length);
    case FileType::UNKNOWN:
        return decodeTga(data, length);
    default:
        // TIFF and WebP are recognised but not decoded.
        return false;
    }
}

bool Image::initWithRawData(const std::uint8_t* data, std::int32_t /*dataLength*/, std::int32_t width,
                            std::int32_t height, std::int32_t /*bitsPerComponent*/, bool /*premultiplied*/) {
    releasePixels();
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Pixels are taken as four bytes each, so data must hold width * height * 4 bytes: 8192 for 64
    // x 32. The product is formed in 64 bits, where two positive 32-bit sides cannot overflow it.
    std::uint64_t length = std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) * 4;
    MallocBuffer pixels = allocate(length);
    if (!pixels) {
        return false;
    }
    // Null data is allowed: the image gets its buffer and size, and nothing is copied in.
    if (data != nullptr) {
        std::memcpy(pixels.get(), data, static_cast<std::size_t>(length));
    }
    setPixels(pixels.release(), static_cast<std::int32_t>(length), width, height, PixelFormat::RGBA8888);
    return true;
}

// Takes ownership of pixels. It does not free the previous data_, so releasePixels has to run
// before it.
void Image::setPixels(std::uint8_t* pixels, std::int32_t length, std::int32_t width, std::int32_t height,
                      PixelFormat format) {
    data_ = pixels;
    dataLen_ = length;
    width_ = width;
    height_ = height;
    renderFormat_ = format;
}

// Owns the buffer from the call on: when the level table is full the buffer is freed here, so the
// caller must not free it after a false.
bool Image::addOwnedLevel(std::uint8_t* buffer, std::int32_t length) {
    if (numberOfMipmaps_ >= kMaxMipmaps) {
        std::free(buffer);
        return false;
    }
    levelsOwnBuffers_ = true;
    mipmaps_[numberOfMipmaps_++] = {buffer, length};
    return true;
}

// The address stays owned by someone else, and a full table just refuses it. levelsOwnBuffers_
// covers all levels at once, so one image must not mix views with owned levels, or releasePixels
// would free the views.
bool Image::addLevelView(std::uint8_t* address, std::int32_t length) {
    if (numberOfMipmaps_ >= kMaxMipmaps) {
        return false;
    }
    mipmaps_[numberOfMipmaps_++] = {address, length};
    return true;
}

// Makes owned level 0 the image's main data and frees what data_ held. data_ must not be level 0
// already, as the level would then be freed while still in use. With level views nothing changes.
void Image::adoptFirstLevel() {
    if (levelsOwnBuffers_ && numberOfMipmaps_ > 0) {
        std::free(data_);
        data_ = mipmaps_[0].address;
        dataLen_ = mipmaps_[0].len;
    }
}

void Image::releasePixels() {
    if (levelsOwnBuffers_) {
        bool dataIsALevel = false;
        for (std::int32_t i = 0; i < numberOfMipmaps_; ++i) {
            // After adoptFirstLevel data_ and level 0 are the same buffer. Noting that here keeps
            // it from being freed twice.
            dataIsALevel = dataIsALevel || mipmaps_[i].address == data_;
            std::free(mipmaps_[i].address);
        }
        if (!dataIsALevel) {
            std::free(data_);
        }
    } else {
        std::free(data_);
    }
    // Everything is reset, so a second call finds nothing to free. filePath_ and fileType_ are
    // kept, and decodeData relies on the type while it tries both PVR versions.
    data_ = nullptr;
    dataLen_ = 0;
    width_ = 0;
    height_ = 0;
    levelsOwnBuffers_ = false;
    renderFormat_ = PixelFormat::NONE;
    std::fill(std::begin(mipmaps_), std::end(mipmaps_), MipmapInfo{});
    numberOfMipmaps_ = 0;
    hasPremultipliedAlpha_ = false;
}

// Rows come out of the TGA reader bottom row first; this puts the top row
// first. Together with the reader's own flip of top-left-origin files, row 0
// is the top row for either origin.
void Image::flipRowsVertically() {
    const PixelFormatInfo* info = findPixelFormatInfo(renderFormat_);
    if (info == nullptr || data_ == nullptr || height_ < 2) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(info->bitsPerPixel / 8);
    std::vector<std::uint8_t> scratch(rowBytes);
    // Swaps the rows in pairs from the outside in. With 5 rows, 0 swaps with 4 and 1 with 3, and
    // the middle row stays.
    for (std::int32_t k = 0; k < height_ / 2; ++k) {
        std::uint8_t* top = data_ + static_cast<std::size_t>(k) * rowBytes;
        std::uint8_t* bottom = data_ + static_cast<std::size_t>(height_ - 1 - k) * rowBytes;
        std::memcpy(scratch.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch.data(), rowBytes);
    }
}

// Succeeds only for a file that decodes to RGBA8888 with at least width * height * 4 bytes of
// data. On failure picture is left untouched.
bool readWindowPicture(const std::string& filename, WindowPicture* picture) {
    auto* image = new Image();
    const bool rgba = image->initWithImageFile(filename) && image->getRenderFormat() == PixelFormat::RGBA8888;
    const std::size_t bytes =
        rgba ? static_cast<std::size_t>(image->getWidth()) * static_cast<std::size_t>(image->getHeight()) * 4 : 0;
    const bool whole = rgba && image->getData() != nullptr && bytes <= static_cast<std::size_t>(image->getDataLen());
    if (whole) {
        picture->width = image->getWidth();
        picture->height = image->getHeight();
        // The pixels are copied because the image, which owns them, is released just below.
        picture->pixels.assign(image->getData(), image->getData() + bytes);
    }
    image->release();
    return whole;
}

} // namespace engine
