#pragma once

#include "engine/core/geometry.h"
#include "engine/core/ref.h"
#include "engine/image/image.h"
#include "engine/image/pixel_format.h"
#include "engine/platform/font_definition.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace engine {

class GLProgram;
class SpriteFrame;

// The engine's GPU texture: one GL texture name with its size, pixel format,
// filtering, premultiplied-alpha flag, optional mipmaps, an optional separate
// alpha texture and nine-patch cap insets. Made from a decoded image, from
// raw or compressed pixels, or from a text drawn with a system font.
//
// The game can take over the upload: it sets `target` and `depth` and
// installs an `uploadHook` that replaces the GL image call of every level.
//
// Main (GL) thread only.
class Texture2D : public Ref {
public:
    using PixelFormat = engine::PixelFormat;
    using PixelFormatInfo = engine::PixelFormatInfo;
    using PixelFormatInfoMap = engine::PixelFormatInfoMap;
    // One level of a multi-level upload: its data and its length in bytes.
    using MipmapInfo = Image::MipmapInfo;

    // Replaces the GL image call of one level: the format's table row, the
    // texture, then the level index, its width, height and length in bytes,
    // and its data.
    using UploadHook =
        std::function<void(const PixelFormatInfo& info, Texture2D& texture, std::int32_t level, std::int32_t width,
                           std::int32_t height, std::int32_t length, const std::uint8_t* data)>;

    // Cap insets of a nine-patch texture: one rectangle for the whole
    // texture and one per sprite frame cut from it.
    struct NinePatchInfo {
        struct FramePointerHash {
            std::size_t operator()(const SpriteFrame* frame) const;
        };
        static constexpr std::size_t kInitialFrameBuckets = 8;

        NinePatchInfo();

        Rect capInsetSize;
        std::unordered_map<const SpriteFrame*, Rect, FramePointerHash> capInsetMap;
    };

    // GL_TEXTURE_2D, the target unless the game sets another.
    static constexpr std::uint32_t kDefaultTarget = 0x0DE1;

    // The pixel formats that can be uploaded, with their GL formats.
    static const PixelFormatInfoMap& pixelFormatTable() { return engine::pixelFormatTable(); }
    // The table row of a format that has one. A format without a row is the
    // caller's error; it is logged and answered with an all-zero row.
    static const PixelFormatInfo& getPixelFormatInfo(PixelFormat format);

    // The format the texture cache and initWithString upload in; AUTO keeps
    // the source's. Callers set it around a load and restore it afterwards.
    static PixelFormat defaultPixelFormat;

    // Converts uncompressed pixels from one format to another in one pass.
    // Returns the format reached; *outData is either `data` itself (nothing
    // converted) or a new buffer from malloc that the caller frees.
    static PixelFormat convertPixels(std::uint8_t* data, std::int32_t length, PixelFormat source, PixelFormat wanted,
                                     std::uint8_t** outData, std::int32_t* outLength);
    // GL_UNPACK_ALIGNMENT for an upload: for one uncompressed level, the
    // largest of 8, 4 and 2 that divides the row length in bytes, else 1.
    static std::int32_t unpackAlignmentFor(const PixelFormatInfo& info, std::int32_t pixelsWide,
                                           std::int32_t levelCount);

    Texture2D();
    ~Texture2D() override;

    // "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>"
    virtual std::string description() const;

    // Uploads `count` levels, level 0 first, each halving the size before.
    bool initWithMipmaps(const MipmapInfo* levels, std::int32_t count, PixelFormat format, std::int32_t pixelsWide,
                         std::int32_t pixelsHigh, bool premultiplied);
    // One level; the content size comes from the pixel size, the argument is
    // kept for callers.
    bool initWithData(const void* data, std::int32_t length, PixelFormat format, std::int32_t pixelsWide,
                      std::int32_t pixelsHigh, const Size& contentSize, bool premultiplied = false);
    // AUTO or NONE takes the image's own format.
    bool initWithImage(Image* image, PixelFormat format = PixelFormat::AUTO);
    // Draws the text with a system font and uploads it in defaultPixelFormat.
    bool initWithString(const std::string& text, const FontDefinition& definition);

    // Replaces a rectangle of level 0; false without a GL name.
    bool updateWithData(const void* data, std::int32_t offsetX, std::int32_t offsetY, std::int32_t width,
                        std::int32_t height);

    void setNearestFilter();
    void setLinearFilter();

    // A null frame sets the insets of the whole texture.
    void addNinePatchInsets(const SpriteFrame* frame, const Rect& capInsets);
    // The insets recorded so far, or null when there are none.
    const NinePatchInfo* getNinePatchInfo() const { return ninePatchInfo_; }

    // Attaches the alpha plane of an image whose colours come without one;
    // the texture's alpha then counts as premultiplied.
    void attachAlphaTexture(Texture2D* alphaTexture);
    Texture2D* getAlphaTexture() const { return alphaTexture_; }

    PixelFormat getPixelFormat() const { return pixelFormat_; }
    std::int32_t getPixelsWide() const { return pixelsWide_; }
    std::int32_t getPixelsHigh() const { return pixelsHigh_; }
    std::uint32_t getName() const { return name_; }
    float getMaxS() const { return maxS_; }
    void setMaxS(float maxS) { maxS_ = maxS; }
    float getMaxT() const { return maxT_; }
    void setMaxT(float maxT) { maxT_ = maxT; }
    // The size in pixels, as floats.
    const Size& getContentSizeInPixels() const { return contentSize_; }
    // The size in points: pixels divided by the director's content scale.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
    bool hasMipmaps() const { return hasMipmaps_; }
    bool isAntialiased() const { return antialiased_; }
    // Bits per pixel of the texture's format; 0 for NONE and AUTO.
    std::int32_t getBitsPerPixelForFormat() const;

    GLProgram* getGLProgram() const { return shaderProgram_; }
    // Retains the new program and releases the previous one.
    void setGLProgram(GLProgram* program);

    const std::string& getFilePath() const { return filePath_; }
    void setFilePath(const std::string& path) { filePath_ = path; }

    // Set by callers before an upload.
    bool generateMipmaps = false;
    std::uint32_t target = kDefaultTarget;
    std::int32_t depth = 1;
    UploadHook uploadHook;

private:
    bool uploadLevels(const MipmapInfo* levels, std::int32_t count, const PixelFormatInfo& info,
                      std::int32_t pixelsWide, std::int32_t pixelsHigh);
    void applyFilterParameters(std::int32_t levelCount);
    void generateMipmapsOnGpu();
    void setFilter(bool antialiased);
    // Rasterises the prepared definition and uploads the bitmap.
    bool initWithBitmapOf(const std::string& text, const FontDefinition& definition, std::uint8_t alignment);

    PixelFormat pixelFormat_ = PixelFormat::AUTO;
    std::int32_t pixelsWide_ = 0;
    std::int32_t pixelsHigh_ = 0;
    std::uint32_t name_ = 0;
    float maxS_ = 0.0f;
    float maxT_ = 0.0f;
    Size contentSize_;
    bool hasPremultipliedAlpha_ = false;
    bool hasMipmaps_ = false;
    GLProgram* shaderProgram_ = nullptr;
    bool antialiased_ = true;
    NinePatchInfo* ninePatchInfo_ = nullptr;
    std::string filePath_;
    Texture2D* alphaTexture_ = nullptr;
};

} // namespace engine
