#pragma once

#include "engine/core/ref.h"
#include "engine/image/pixel_format.h"
#include "engine/platform/window_picture.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

namespace image_internal {
enum class PvrLevelKind;
struct PvrLevelWalk;
struct BlockLevel;
} // namespace image_internal

// A decoded picture in memory: the engine's one reader of image files and
// in-memory image data (PNG, JPEG, PVR v2 and v3, PKM, DDS, KTX, TGA, each
// also gzip- or ENZ-wrapped), and its writer of PNG, JPEG and TGA files.
// Compressed GPU data is kept as it is when the configuration reports that
// the GPU takes it, and decoded in software otherwise.
//
// An image is used by one thread at a time; the texture cache decodes on its
// loader thread and hands the image to the main thread afterwards.
class Image : public Ref {
public:
    enum class FileType : std::int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    // One level of a multi-level image.
    struct MipmapInfo {
        std::uint8_t* address = nullptr;
        std::int32_t len = 0;
    };

    static constexpr int kMaxMipmaps = 16;

    Image();
    ~Image() override;

    // Resolves the name through the search paths, reads and decodes the file.
    bool initWithImageFile(const std::string& path);
    // The same for a full path; safe off the main thread.
    bool initWithImageFileFullPath(const std::string& fullPath);
    // Unpacks, detects and decodes; the bytes stay the caller's.
    bool initWithImageData(const std::uint8_t* data, std::int32_t length);
    // An RGBA8888 picture of width x height pixels; copies width x height x 4
    // bytes from `data` when given, else leaves the pixels for the caller to
    // fill. The length, bits-per-component and premultiplied arguments are
    // kept for callers and have no effect.
    bool initWithRawData(const std::uint8_t* data, std::int32_t dataLength, std::int32_t width, std::int32_t height,
                         std::int32_t bitsPerComponent, bool premultiplied = false);
    // Writes PNG, JPEG or TGA by the extension (".png", ".jpg", ".tga") of an
    // RGB888 or RGBA8888 image.
    bool saveToFile(const std::string& path, bool isToRGB = true);

    std::uint8_t* getData() const { return data_; }
    std::int32_t getDataLen() const { return dataLen_; }
    std::int32_t getWidth() const { return width_; }
    std::int32_t getHeight() const { return height_; }
    FileType getFileType() const { return fileType_; }
    PixelFormat getRenderFormat() const { return renderFormat_; }
    const MipmapInfo* getMipmaps() const { return mipmaps_; }
    std::int32_t getNumberOfMipmaps() const { return numberOfMipmaps_; }
    bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
    const std::string& getFilePath() const { return filePath_; }

    // Whether PVR v2 files hold premultiplied colours; set once at start-up
    // from the configuration, before images load.
    static void setPvrV2HasPremultipliedAlpha(bool premultiplied);
    static bool pvrV2HasPremultipliedAlpha();

    // The format an image keeps for the GPU: PVRTC stays only where the GPU
    // takes it (RGBA8888 otherwise), ETC always becomes RGB888.
    static PixelFormat deviceFormatFor(PixelFormat format);
    // Recognises the format from the leading bytes; UNKNOWN falls to TGA.
    static FileType detectFormat(const std::uint8_t* data, std::size_t length);

private:
    bool decodeData(const std::uint8_t* data, std::size_t length);
    bool decodeJpeg(const std::uint8_t* data, std::size_t length);
    bool decodePng(const std::uint8_t* data, std::size_t length);
    bool decodePvrV2(const std::uint8_t* data, std::size_t length);
    bool decodePvrV3(const std::uint8_t* data, std::size_t length);
    bool walkPvrLevels(const image_internal::PvrLevelWalk& walk, std::uint32_t width, std::uint32_t height,
                       std::uint32_t levelCount);
    bool addPvrLevel(const image_internal::PvrLevelWalk& walk, std::uint8_t* level, std::uint64_t packet,
                     std::uint32_t width, std::uint32_t height);
    bool decodePkm(const std::uint8_t* data, std::size_t length);
    bool decodeDds(const std::uint8_t* data, std::size_t length);
    bool decodeKtx(const std::uint8_t* data, std::size_t length);
    using BlockLevelDecoder = std::function<void(const image_internal::BlockLevel& level, std::uint8_t* out)>;
    bool keepBlockLevels(const std::uint8_t* payload, std::uint64_t payloadLength,
                         const std::vector<image_internal::BlockLevel>& levels, std::uint32_t width,
                         std::uint32_t height, PixelFormat format);
    bool decodeBlockLevels(const std::vector<image_internal::BlockLevel>& levels, std::uint32_t width,
                           std::uint32_t height, const BlockLevelDecoder& decode);
    bool decodeTga(const std::uint8_t* data, std::size_t length);
    void flipRowsVertically();

    bool writePng(const std::string& path, bool isToRGB);
    bool writeJpeg(const std::string& path);
    bool writeTga(const std::string& path, bool isToRGB);

    // Takes over a malloc'd single-level picture.
    void setPixels(std::uint8_t* pixels, std::int32_t length, std::int32_t width, std::int32_t height,
                   PixelFormat format);
    // Appends a level: its own malloc'd buffer (the levels then own theirs) or
    // a view into the pixel data. False when the table is full.
    bool addOwnedLevel(std::uint8_t* buffer, std::int32_t length);
    bool addLevelView(std::uint8_t* address, std::int32_t length);
    // Makes level 0's own buffer the pixel data once every level is decoded.
    void adoptFirstLevel();
    // Frees every pixel buffer and clears the decoded state.
    void releasePixels();

    std::uint8_t* data_ = nullptr;
    std::int32_t dataLen_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool levelsOwnBuffers_ = false;
    FileType fileType_ = FileType::UNKNOWN;
    PixelFormat renderFormat_ = PixelFormat::NONE;
    MipmapInfo mipmaps_[kMaxMipmaps];
    std::int32_t numberOfMipmaps_ = 0;
    bool hasPremultipliedAlpha_ = false;
    std::string filePath_;

    static std::atomic<bool> pvrV2HasPremultipliedAlpha_;
};

// Reads a picture file for the window's cursor or icon: only a file that
// decodes to RGBA8888 is taken, so that a picture of another layout is skipped
// rather than read past its end.
bool readWindowPicture(const std::string& filename, WindowPicture* picture);

} // namespace engine
