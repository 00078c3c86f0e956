/*
 * Turns pixel data, decoded images and rasterised text into GL textures. The image and text paths
 * pick a format, convert pixels on the CPU where a rule exists, and end, directly or through
 * initWithData, in initWithMipmaps, which creates the GL texture, uploads its levels and then
 * records format, size and alpha state. Later updates and filter changes depend on that recorded
 * state; while name_ is 0, a filter change is only remembered. The alpha texture and the shader
 * program are held by retain and release, while the nine-patch data belongs to the texture alone.
 */
#include "engine/renderer/texture_2d.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/platform/bitmap_dc.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

// Sections: pixel formats and conversions; life and description; uploads;
// images and text; filters, insets and the alpha plane; accessors.

namespace engine {

namespace {

// Pixel row alignments GL_UNPACK_ALIGNMENT may take, largest first.
constexpr std::int32_t kUnpackAlignments[] = {8, 4, 2};
// The fallback when nothing larger divides the row; it fits any row length.
constexpr std::int32_t kByteAlignment = 1;

// Luminance weights of the grey conversion, in thousandths, with rounding.
constexpr std::uint32_t kLumaRed = 299;
constexpr std::uint32_t kLumaGreen = 587;
constexpr std::uint32_t kLumaBlue = 114;
constexpr std::uint32_t kLumaRounding = 500;
constexpr std::uint32_t kLumaScale = 1000;

// Alignment codes of the system-font rasteriser: the high nibble vertical
// (top 1, bottom 2, centre 3), the low nibble horizontal (left 1, right 2,
// centre 3).
constexpr std::uint8_t kRasterLeft = 0x1;
constexpr std::uint8_t kRasterRight = 0x2;
constexpr std::uint8_t kRasterCenter = 0x3;
constexpr int kRasterVerticalShift = 4;

// The weights add up to 1000, so white stays 255 and the result always fits a byte. Pure red gives
// (299 * 255 + 500) / 1000 = 76.
std::uint8_t luminance(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint8_t>((kLumaRed * r + kLumaGreen * g + kLumaBlue * b + kLumaRounding) / kLumaScale);
}

// Keeps the top 5, 6 and 5 bits and drops the rest without rounding: (255, 128, 0) becomes 31 <<
// 11 | 32 << 5 | 0 = 0xFC00. Arguments must not exceed 255, or their bits spill into the
// neighbouring field.
std::uint16_t packRgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Keeps the high nibble of each channel: (0x12, 0x34, 0x56, 0x78) becomes 0x1357.
std::uint16_t packRgba4444(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return static_cast<std::uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4));
}

// Alpha shrinks to one bit, so 128 and above count as opaque and 127 and below as transparent.
std::uint16_t packRgb5a1(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7));
}

// One source pixel, widened to RGBA and its grey value.
struct Pixel {
    std::uint32_t r;
    std::uint32_t g;
    std::uint32_t b;
    std::uint32_t a;
    std::uint32_t i;
    // What an A8 result holds.
    std::uint32_t alphaPlane;
};

// Reads as many bytes as the source format has per pixel. The default case reads four and relies
// on convertPixels, which lets only RGBA8888 get that far.
Pixel readPixel(const std::uint8_t* in, PixelFormat source) {
    switch (source) {
    case PixelFormat::I8:
        return {in[0], in[0], in[0], 255, in[0], 255};
    case PixelFormat::AI88:
        return {in[0], in[0], in[0], in[1], in[0], in[1]};
    case PixelFormat::RGB888: {
        // Without an alpha channel, A8 takes the grey value.
        const std::uint8_t grey = luminance(in[0], in[1], in[2]);
        return {in[0], in[1], in[2], 255, grey, grey};
    }
    default:
        return {in[0], in[1], in[2], in[3], luminance(in[0], in[1], in[2]), in[3]};
    }
}

// Stores the low byte first, so 0x1357 is written as 57 13. GL reads the packed 16-bit types as
// native shorts, which matches this order on a little-endian machine.
void writeShort(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes one pixel in the wanted format. Grey sources keep their grey value
// in the colour channels; the 16-bit packings of a grey source use it for
// every channel.
void writePixel(const Pixel& p, PixelFormat wanted, bool greySource, std::uint8_t* out) {
    const std::uint32_t r = greySource ? p.i : p.r;
    const std::uint32_t g = greySource ? p.i : p.g;
    const std::uint32_t b = greySource ? p.i : p.b;
    switch (wanted) {
    case PixelFormat::RGBA8888:
        out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(b), out[3] = static_cast<std::uint8_t>(p.a);
        break;
    case PixelFormat::RGB888:
        out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(b);
        break;
    case PixelFormat::RGB565:
        writeShort(out, packRgb565(r, g, b));
        break;
    case PixelFormat::A8:
        out[0] = static_cast<std::uint8_t>(p.alphaPlane);
        break;
    case PixelFormat::I8:
        out[0] = static_cast<std::uint8_t>(p.i);
        break;
    case PixelFormat::AI88:
        out[0] = static_cast<std::uint8_t>(p.i), out[1] = static_cast<std::uint8_t>(p.a);
        break;
    case PixelFormat::RGBA4444:
        writeShort(out, packRgba4444(r, g, b, p.a));
        break;
    // Formats without a byte size are turned away by hasConversionRule, so only RGB5A1 arrives
    // here.
    default: // RGB5A1
        writeShort(out, packRgb5a1(r, g, b, p.a));
        break;
    }
}

// Zero marks a format the converter cannot write, and hasConversionRule relies on that. A format
// added here also needs a case in writePixel, or it would be packed as RGB5A1.
std::int32_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::I8:
    case PixelFormat::A8:
        return 1;
    case PixelFormat::AI88:
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1:
        return 2;
    case PixelFormat::RGB888:
        return 3;
    case PixelFormat::RGBA8888:
        return 4;
    default:
        return 0;
    }
}

bool isConvertibleSource(PixelFormat format) {
    return format == PixelFormat::I8 || format == PixelFormat::AI88 || format == PixelFormat::RGB888 ||
           format == PixelFormat::RGBA8888;
}

// Whether the conversion table has a rule from the source to the wanted
// format: every convertible source reaches the seven uncompressed formats
// other than itself and BGRA8888, except that I8 reaches neither A8 nor I8.
bool hasConversionRule(PixelFormat source, PixelFormat wanted) {
    if (source == wanted || bytesPerPixel(wanted) == 0) {
        return false;
    }
    // I8 to I8 was already refused above as an identical pair, so only I8 to A8 is left to
    // exclude.
    return source != PixelFormat::I8 || wanted != PixelFormat::A8;
}

void logPendingGlError(int line) {
    // glGetError also clears the flag it reports. Without this call an error left by earlier GL
    // work would be picked up by the check in uploadLevels and fail a good upload.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %s %d\n", static_cast<unsigned>(error), "engine/renderer/texture_2d.cpp",
            "engine::Texture2D::initWithMipmaps", line);
    }
}

// One supported family is enough to go on; a format that GL then refuses is reported by the error
// check in uploadLevels.
bool hasCompressedTextureSupport() {
    const Configuration* configuration = Configuration::getInstance();
    return configuration->supportsPVRTC || configuration->supportsS3TC || configuration->supportsATITC;
}

// The rasteriser's alignment code, or 0 for a vertical alignment it has no
// code for.
std::uint8_t rasteriserAlignment(const FontDefinition& definition) {
    std::uint8_t vertical = 0;
    switch (definition.vertAlignment) {
    case FontDefinition::kVAlignTop:
        // The left, right and centre codes double as top, bottom and centre once shifted into the
        // high nibble. Top with centred text gives 0x1 << 4 | 0x3 = 0x13.
        vertical = kRasterLeft;
        break;
    case FontDefinition::kVAlignCenter:
        vertical = kRasterCenter;
        break;
    case FontDefinition::kVAlignBottom:
        vertical = kRasterRight;
        break;
    default:
        return 0;
    }
    // Right is the result for every horizontal value other than left and centre, so only the
    // vertical value can make the whole code 0.
    std::uint8_t horizontal = kRasterRight;
    if (definition.alignment == FontDefinition::kHAlignLeft) {
        horizontal = kRasterLeft;
    } else if (definition.alignment == FontDefinition::kHAlignCenter) {
        horizontal = kRasterCenter;
    }
    return static_cast<std::uint8_t>(vertical << kRasterVerticalShift | horizontal);
}

// Uses the director only if one already exists, so asking for a size does not create it; without
// one the factor is 1.
float contentScaleFactor() {
    const Director* director = Director::getInstanceIfExists();
    return director != nullptr ? director->getContentScaleFactor() : 1.0f;
}

} // namespace

// ---- Pixel formats and conversions ----

Texture2D::PixelFormat Texture2D::defaultPixelFormat = Texture2D::PixelFormat::AUTO;

std::size_t Texture2D::NinePatchInfo::FramePointerHash::operator()(const SpriteFrame* frame) const {
    // FNV-1a over the pointer's bytes.
    constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
    constexpr std::uint32_t kFnvPrime = 16777619u;
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    std::uint32_t hash = kFnvOffsetBasis;
    // Takes the address byte by byte, lowest first, using shifts, so the result does not depend on
    // byte order. The hash stays 32 bits wide even where pointers have 64.
    for (std::size_t i = 0; i < sizeof(address); ++i) {
        hash ^= static_cast<std::uint32_t>((address >> (8 * i)) & 0xFF);
        hash *= kFnvPrime;
    }
    return hash;
}

Texture2D::NinePatchInfo::NinePatchInfo() : capInsetMap(kInitialFrameBuckets) {
    capInsetMap.max_load_factor(1.0f);
}

// An unknown format is logged and answered with a static empty row, so the reference is valid
// either way. Methods that must refuse such a format call findPixelFormatInfo and test for null
// instead.
const Texture2D::PixelFormatInfo& Texture2D::getPixelFormatInfo(PixelFormat format) {
    static const PixelFormatInfo kNoRow{};
    const PixelFormatInfo* row = findPixelFormatInfo(format);
    if (row == nullptr) {
        log("Texture2D: pixel format %d has no GL format\n", static_cast<int>(format));
        return kNoRow;
    }
    return *row;
}

// Returns the format the output really has, which callers must upload with instead of the wanted
// one. With no rule or no memory, the output is the input buffer and the source format. After a
// conversion it is a new malloc block that the caller must release with std::free; comparing the
// output pointer with the input tells the two cases apart.
Texture2D::PixelFormat Texture2D::convertPixels(std::uint8_t* data, std::int32_t length, PixelFormat source,
                                                PixelFormat wanted, std::uint8_t** outData, std::int32_t* outLength) {
    *outData = data;
    *outLength = length;
    if (wanted == PixelFormat::AUTO || !isConvertibleSource(source) || !hasConversionRule(source, wanted)) {
        return source;
    }
    const std::int32_t inStride = bytesPerPixel(source);
    const std::int32_t outStride = bytesPerPixel(wanted);
    // A trailing partial pixel is dropped: 10 bytes of RGBA8888 make 2 pixels, or 4 bytes of
    // RGB565. Convertible sources have a stride of at least 1, so the division never meets zero.
    const std::int32_t pixels = length > 0 ? length / inStride : 0;
    const std::int32_t convertedLength = pixels * outStride;
    // malloc(0) may return null, which would look like a lack of memory, so an empty input asks
    // for one byte.
    auto* converted = static_cast<std::uint8_t*>(std::malloc(convertedLength > 0 ? convertedLength : 1));
    if (converted == nullptr) {
        return source;
    }
    const bool greySource = source == PixelFormat::I8 || source == PixelFormat::AI88;
    for (std::int32_t i = 0; i < pixels; ++i) {
        writePixel(readPixel(data + i * inStride, source), wanted, greySource, converted + i * outStride);
    }
    *outData = converted;
    *outLength = convertedLength;
    return wanted;
}

std::int32_t Texture2D::unpackAlignmentFor(const PixelFormatInfo& info, std::int32_t pixelsWide,
                                           std::int32_t levelCount) {
    // One alignment has to serve the whole upload. The levels of a chain have different row
    // lengths, so anything but a single uncompressed level falls back to bytes.
    if (levelCount != 1 || info.compressed) {
        return kByteAlignment;
    }
    // Widened to 64 bits so that bits times width cannot overflow. At 24 bits per pixel, a width
    // of 8 gives 24 bytes and alignment 8, a width of 6 gives 18 bytes and alignment 2, and a
    // width of 5 gives 15 bytes and alignment 1.
    const std::int64_t rowBytes = static_cast<std::int64_t>(info.bitsPerPixel) * pixelsWide / 8;
    for (std::int32_t alignment : kUnpackAlignments) {
        if (rowBytes % alignment == 0) {
            return alignment;
        }
    }
    return kByteAlignment;
}

// ---- Life and description ----

Texture2D::Texture2D() = default;

// Gives back the references taken by attachAlphaTexture and setGLProgram, and frees what the
// texture owns outright. A name of 0 means that no GL texture was made.
Texture2D::~Texture2D() {
    if (alphaTexture_ != nullptr) {
        alphaTexture_->release();
    }
    if (shaderProgram_ != nullptr) {
        shaderProgram_->release();
    }
    delete ninePatchInfo_;
    if (name_ != 0) {
        GLStateCache::deleteTexture(name_);
    }
}

std::string Texture2D::description() const {
    // The casts make the arguments match %ld and %f, which a variadic call does not convert by
    // itself.
    return formatString("<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>", name_,
                        static_cast<long>(pixelsWide_), static_cast<long>(pixelsHigh_), static_cast<double>(maxS_),
                        static_cast<double>(maxT_));
}

// ---- Uploads ----

bool Texture2D::initWithMipmaps(const MipmapInfo* levels, std::int32_t count, PixelFormat format,
                                std::int32_t pixelsWide, std::int32_t pixelsHigh, bool premultiplied) {
    // Everything that can be refused without GL is checked first, so a bad argument leaves an
    // existing texture as it was.
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    if (count <= 0 || levels == nullptr || info == nullptr) {
        return false;
    }
    if (info->compressed && !hasCompressedTextureSupport()) {
        return false;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(*info, pixelsWide, count));
    // A texture can be initialised again; the old GL texture has to go before glGenTextures
    // overwrites its name.
    if (name_ != 0) {
        GLStateCache::deleteTexture(name_);
    }
    glGenTextures(1, &name_);
    GLStateCache::bindTextureUnit(0, name_, target);
    // Needs the new texture bound, and must come before the upload: GL_GENERATE_MIPMAP, which it
    // may set, takes effect when level 0 is specified.
    applyFilterParameters(count);
    logPendingGlError(__LINE__);
    if (!uploadLevels(levels, count, *info, pixelsWide, pixelsHigh)) {
        return false;
    }
    // Recorded only once every level is accepted. After a failed upload these fields keep their
    // earlier values, while name_ holds the new GL texture, which the next init or the destructor
    // deletes.
    pixelFormat_ = format;
    pixelsWide_ = pixelsWide;
    pixelsHigh_ = pixelsHigh;
    contentSize_ = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    maxS_ = 1.0f;
    maxT_ = 1.0f;
    hasPremultipliedAlpha_ = premultiplied;
    hasMipmaps_ = count > 1 || generateMipmaps;
    // Has to follow the upload, since the smaller levels are computed from level 0. Without
    // glGenerateMipmap support, applyFilterParameters has already asked GL to build them during
    // the upload.
    if (count == 1 && generateMipmaps && Configuration::getInstance()->supportsGenerateMipmap) {
        generateMipmapsOnGpu();
    }
    // The program that draws a texture unless its user sets another.
    setGLProgram(GLProgramCache::getInstance()->getProgram(kShaderPositionTexture));
    return true;
}

void Texture2D::applyFilterParameters(std::int32_t levelCount) {
    // A mipmap filter on a texture that has only one level leaves it incomplete, and GL does not
    // sample such a texture properly. The mipmap filters are therefore chosen only when further
    // levels are supplied or will be generated.
    const bool singleLevel = levelCount == 1 && !generateMipmaps;
    GLint minFilter = antialiased_ ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (singleLevel) {
        minFilter = antialiased_ ? GL_LINEAR : GL_NEAREST;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, antialiased_ ? GL_LINEAR : GL_NEAREST);
    // Clamping replaces GL's default of repeating, which would let linear filtering blend in
    // texels from the opposite edge.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (levelCount == 1 && generateMipmaps && !Configuration::getInstance()->supportsGenerateMipmap) {
        glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    }
}

// Uploads the levels in order, largest first, and stops at the first GL error. A set uploadHook
// takes the place of the GL call for every level, compressed or not, and the error check still
// follows it.
bool Texture2D::uploadLevels(const MipmapInfo* levels, std::int32_t count, const PixelFormatInfo& info,
                             std::int32_t pixelsWide, std::int32_t pixelsHigh) {
    std::int32_t width = pixelsWide;
    std::int32_t height = pixelsHigh;
    for (std::int32_t i = 0; i < count; ++i) {
        const MipmapInfo& level = levels[i];
        if (uploadHook) {
            uploadHook(info, *this, i, width, height, level.len, level.address);
        } else if (info.compressed) {
            glCompressedTexImage2D(target, i, info.internalFormat, width, height, 0, level.len, level.address);
        } else {
            glTexImage2D(target, i, static_cast<GLint>(info.internalFormat), width, height, 0, info.format, info.type,
                         level.address);
        }
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
        // Each side halves, rounding down, but never falls below 1: an 8 x 2 texture continues
        // with 4 x 1, 2 x 1 and 1 x 1. The data passed in must follow the same sizes.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return true;
}

void Texture2D::generateMipmapsOnGpu() {
    // glGenerateMipmap works on whatever is bound to the target, so this texture must be bound
    // first.
    GLStateCache::bindTextureUnit(0, name_, target);
    glGenerateMipmap(target);
    hasMipmaps_ = true;
}

bool Texture2D::initWithData(const void* data, std::int32_t length, PixelFormat format, std::int32_t pixelsWide,
                             std::int32_t pixelsHigh, const Size& /*contentSize*/, bool premultiplied) {
    MipmapInfo level;
    // MipmapInfo holds a non-const pointer, hence the cast; glTexImage2D and
    // glCompressedTexImage2D only read from it.
    level.address = static_cast<std::uint8_t*>(const_cast<void*>(data));
    level.len = length;
    return initWithMipmaps(&level, 1, format, pixelsWide, pixelsHigh, premultiplied);
}

bool Texture2D::updateWithData(const void* data, std::int32_t offsetX, std::int32_t offsetY, std::int32_t width,
                               std::int32_t height) {
    // There must be a GL texture to write into, and the data must be in the format recorded by the
    // last successful init. Only level 0 is replaced; smaller levels keep their old content.
    if (name_ == 0) {
        return false;
    }
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat_);
    if (info == nullptr || info->compressed) {
        return false;
    }
    GLStateCache::bindTextureUnit(0, name_, target);
    glTexSubImage2D(target, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    return true;
}

// ---- Images and text ----

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (image == nullptr) {
        return false;
    }
    // Set before the checks, so the path is kept even when the image is then refused.
    filePath_ = image->getFilePath();
    const std::int32_t maxSize = Configuration::getInstance()->maxTextureSize;
    if (image->getWidth() > maxSize || image->getHeight() > maxSize) {
        return false;
    }
    const PixelFormat renderFormat = image->getRenderFormat();
    // With no explicit wish the wanted format equals the image's own, which makes convertPixels
    // pass the data through.
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) {
        format = renderFormat;
    }
    const PixelFormatInfo* info = findPixelFormatInfo(renderFormat);
    if (info == nullptr) {
        return false;
    }
    const bool premultiplied = image->hasPremultipliedAlpha();
    // Ready-made mipmaps, like compressed data below, are uploaded in the image's own format, and
    // the requested format is not applied.
    if (image->getNumberOfMipmaps() > 1) {
        return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, image->getWidth(),
                               image->getHeight(), premultiplied);
    }
    const Size size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    if (info->compressed) {
        return initWithData(image->getData(), image->getDataLen(), renderFormat, image->getWidth(), image->getHeight(),
                            size, premultiplied);
    }
    std::uint8_t* converted = nullptr;
    std::int32_t convertedLength = 0;
    const PixelFormat reached =
        convertPixels(image->getData(), image->getDataLen(), renderFormat, format, &converted, &convertedLength);
    const bool uploaded =
        initWithData(converted, convertedLength, reached, image->getWidth(), image->getHeight(), size, premultiplied);
    // GL has copied the pixels by now, so a converted buffer can go whether or not the upload
    // worked. The image's own data is not freed here.
    if (converted != image->getData()) {
        std::free(converted);
    }
    return uploaded;
}

bool Texture2D::initWithString(const std::string& text, const FontDefinition& definition) {
    if (text.empty()) {
        return false;
    }
    const std::uint8_t alignment = rasteriserAlignment(definition);
    if (alignment == 0) {
        return false;
    }
    const float scale = contentScaleFactor();
    FontDefinition scaled = definition;
    // The size is truncated to whole units: 15 at a scale of 1.5 is 22.5 and becomes 22. Only the
    // copy is scaled; the caller's definition is left alone.
    scaled.fontSize = static_cast<std::int32_t>(static_cast<float>(definition.fontSize) * scale);
    scaled.lineSpacing = definition.lineSpacing * scale;
    scaled.dimensions = Size(definition.dimensions.width * scale, definition.dimensions.height * scale);
    scaled.stroke.strokeSize = definition.stroke.strokeSize * scale;
    scaled.shadow.shadowEnabled = false;
    return initWithBitmapOf(text, scaled, alignment);
}

bool Texture2D::initWithBitmapOf(const std::string& text, const FontDefinition& definition, std::uint8_t alignment) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool premultiplied = false;
    Data bitmap = renderTextToBitmap(text.c_str(), definition, alignment, width, height, premultiplied);
    if (bitmap.isNull()) {
        return false;
    }
    PixelFormat format = PixelFormat::RGBA8888;
    std::uint8_t* pixels = bitmap.getBytes();
    std::int32_t length = bitmap.getSize();
    // If the conversion has no rule or no memory, format stays RGBA8888 and pixels still points at
    // the bitmap, so the text is uploaded unconverted.
    if (defaultPixelFormat != PixelFormat::RGBA8888 && defaultPixelFormat != PixelFormat::AUTO) {
        format = convertPixels(bitmap.getBytes(), bitmap.getSize(), PixelFormat::RGBA8888, defaultPixelFormat, &pixels,
                               &length);
    }
    const bool uploaded = initWithData(pixels, length, format, width, height,
                                       Size(static_cast<float>(width), static_cast<float>(height)), false);
    // Must follow initWithData, which on success stores the false passed above; the rasteriser's
    // own answer replaces it.
    hasPremultipliedAlpha_ = premultiplied;
    if (pixels != bitmap.getBytes()) {
        std::free(pixels);
    }
    return uploaded;
}

// ---- Filters, insets and the alpha plane ----

void Texture2D::setNearestFilter() {
    setFilter(false);
}

void Texture2D::setLinearFilter() {
    setFilter(true);
}

// Before a GL texture exists only the flag changes, and applyFilterParameters uses it at the next
// init. Afterwards the filters are set at once, with hasMipmaps_ choosing between the plain and
// the mipmap variants.
void Texture2D::setFilter(bool antialiased) {
    if (antialiased_ == antialiased) {
        return;
    }
    antialiased_ = antialiased;
    if (name_ == 0) {
        return;
    }
    GLStateCache::bindTextureUnit(0, name_, target);
    GLint minFilter = antialiased ? GL_LINEAR : GL_NEAREST;
    if (hasMipmaps_) {
        minFilter = antialiased ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, antialiased ? GL_LINEAR : GL_NEAREST);
}

void Texture2D::addNinePatchInsets(const SpriteFrame* frame, const Rect& capInsets) {
    if (ninePatchInfo_ == nullptr) {
        ninePatchInfo_ = new NinePatchInfo();
    }
    // A null frame sets the insets of the texture as a whole. Otherwise the frame's address is the
    // key, with no retain made here, and a second call for the same frame replaces its insets.
    if (frame == nullptr) {
        ninePatchInfo_->capInsetSize = capInsets;
    } else {
        ninePatchInfo_->capInsetMap[frame] = capInsets;
    }
}

void Texture2D::attachAlphaTexture(Texture2D* alphaTexture) {
    if (alphaTexture == nullptr) {
        return;
    }
    // Retained before the old one is released, so attaching the same texture again cannot drop its
    // last reference in between.
    alphaTexture->retain();
    if (alphaTexture_ != nullptr) {
        alphaTexture_->release();
    }
    alphaTexture_ = alphaTexture;
    hasPremultipliedAlpha_ = true;
}

// ---- Accessors ----

Size Texture2D::getContentSize() const {
    // Stored in pixels and answered in scaled units: 200 pixels at a factor of 2 give 100. The
    // factor is read on each call, so a change shows without a new upload.
    const float scale = contentScaleFactor();
    return Size(contentSize_.width / scale, contentSize_.height / scale);
}

std::int32_t Texture2D::getBitsPerPixelForFormat() const {
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat_);
    return info != nullptr ? info->bitsPerPixel : 0;
}

// Null is accepted and just gives up the current program. Setting the same program again returns
// early, leaving its reference count untouched.
void Texture2D::setGLProgram(GLProgram* program) {
    if (program == shaderProgram_) {
        return;
    }
    if (program != nullptr) {
        program->retain();
    }
    if (shaderProgram_ != nullptr) {
        shaderProgram_->release();
    }
    shaderProgram_ = program;
}

} // namespace engine
