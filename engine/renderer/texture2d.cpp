/*
 * Supplies texture members that make no GL call and keep hardly any state. Every init, update and
 * upload method refuses its input by answering false, and the setters for programs, insets and the
 * alpha texture do nothing. Pixel conversion hands the input back unchanged. The two public filter
 * setters do record their choice, but nothing here passes it on to GL.
 */
#include "engine/renderer/texture2d.h"

namespace engine {

Texture2D::PixelFormat Texture2D::defaultPixelFormat = Texture2D::PixelFormat::AUTO;

std::size_t Texture2D::NinePatchInfo::FramePointerHash::operator()(const SpriteFrame* frame) const {
    // The address itself is the hash, so equal pointers hash alike and the frame is not read.
    return reinterpret_cast<std::size_t>(frame);
}

Texture2D::NinePatchInfo::NinePatchInfo() : capInsetMap(kInitialFrameBuckets) {}

const Texture2D::PixelFormatInfo& Texture2D::getPixelFormatInfo(PixelFormat format) {
    // Static, because a reference to it is returned and must stay valid after the call.
    static const PixelFormatInfo kNoRow{};
    const PixelFormatInfo* row = findPixelFormatInfo(format);
    return row != nullptr ? *row : kNoRow;
}

Texture2D::PixelFormat Texture2D::convertPixels(std::uint8_t* data, std::int32_t length, PixelFormat source,
                                                PixelFormat /*wanted*/, std::uint8_t** outData,
                                                std::int32_t* outLength) {
    *outData = data;
    *outLength = length;
    return source;
}

std::int32_t Texture2D::unpackAlignmentFor(const PixelFormatInfo& /*info*/, std::int32_t /*pixelsWide*/,
                                           std::int32_t /*levelCount*/) {
    // An alignment of 1 fits rows of any byte length.
    return 1;
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
    // The texture owns this block; deleting a null pointer does nothing.
    delete ninePatchInfo_;
}

std::string Texture2D::description() const {
    return "<Texture2D>";
}

bool Texture2D::initWithMipmaps(const MipmapInfo* /*levels*/, std::int32_t /*count*/, PixelFormat /*format*/,
                                std::int32_t /*pixelsWide*/, std::int32_t /*pixelsHigh*/, bool /*premultiplied*/) {
    return false;
}

bool Texture2D::initWithData(const void* /*data*/, std::int32_t /*length*/, PixelFormat /*format*/,
                             std::int32_t /*pixelsWide*/, std::int32_t /*pixelsHigh*/, const Size& /*contentSize*/,
                             bool /*premultiplied*/) {
    return false;
}

bool Texture2D::initWithImage(Image* /*image*/, PixelFormat /*format*/) {
    return false;
}

bool Texture2D::initWithString(const std::string& /*text*/, const FontDefinition& /*definition*/) {
    return false;
}

bool Texture2D::updateWithData(const void* /*data*/, std::int32_t /*offsetX*/, std::int32_t /*offsetY*/,
                               std::int32_t /*width*/, std::int32_t /*height*/) {
    return false;
}

void Texture2D::setNearestFilter() {
    antialiased_ = false;
}

void Texture2D::setLinearFilter() {
    antialiased_ = true;
}

void Texture2D::addNinePatchInsets(const SpriteFrame* /*frame*/, const Rect& /*capInsets*/) {}

void Texture2D::attachAlphaTexture(Texture2D* /*alphaTexture*/) {}

Size Texture2D::getContentSize() const {
    // Returned as stored, with no content scale applied.
    return contentSize_;
}

std::int32_t Texture2D::getBitsPerPixelForFormat() const {
    return 0;
}

void Texture2D::setGLProgram(GLProgram* /*program*/) {}

bool Texture2D::uploadLevels(const MipmapInfo* /*levels*/, std::int32_t /*count*/, const PixelFormatInfo& /*info*/,
                             std::int32_t /*pixelsWide*/, std::int32_t /*pixelsHigh*/) {
    return false;
}

void Texture2D::applyFilterParameters(std::int32_t /*levelCount*/) {}

void Texture2D::generateMipmapsOnGpu() {}

void Texture2D::setFilter(bool /*antialiased*/) {}

} // namespace engine
