/*
 * Decodes pictures into engine images, from game files or raw pixels, and keeps those loaded by
 * name for reuse. Each holder owns one reference to its image, which is dropped before another is
 * taken and again on destruction. The cache stores a holder after a successful load, so the stored
 * entries have a picture when they go in.
 */
#include "classes/common/image_helper.h"

#include "classes/common/file_helper.h"
#include "classes/common/runtime_assert.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_cache.h"

#include <cstdint>
#include <new>

namespace {

constexpr const char* kTexturesFolder = "textures/";
constexpr std::int32_t kBytesPerPixel = 4;
constexpr std::int32_t kBitsPerComponent = 8;

} // namespace

ImageHelper::~ImageHelper() {
    Release();
}

bool ImageHelper::LoadFile(const std::string& name) {
    std::string path = ResolveFilePath(name);
    if (path.empty()) {
        return false;
    }
    Release();
    image_ = new (std::nothrow) engine::Image();
    // An image that fails to decode is dropped at once, so a non-null image_ means a usable
    // picture.
    if (image_ != nullptr && !image_->initWithImageFileFullPath(path)) {
        Release();
    }
    return image_ != nullptr;
}

bool ImageHelper::LoadRawData(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    Release();
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    image_ = new (std::nothrow) engine::Image();
    // The product is formed in 64 bits: 30000 by 30000 pixels need 3,600,000,000 bytes, more than
    // INT32_MAX, and are refused before the length is narrowed.
    std::int64_t length = static_cast<std::int64_t>(width) * height * kBytesPerPixel;
    if (image_ != nullptr && (length > INT32_MAX || !image_->initWithRawData(pixels, static_cast<std::int32_t>(length),
                                                                             width, height, kBitsPerComponent))) {
        Release();
    }
    return image_ != nullptr;
}

void ImageHelper::Release() {
    if (image_ != nullptr) {
        image_->release();
        image_ = nullptr;
    }
}

ImageHelper* ImageHelperCache::addImage(const std::string& name) {
    auto found = images_.find(name);
    if (found != images_.end()) {
        return found->second.get();
    }
    std::unique_ptr<ImageHelper> holder(new (std::nothrow) ImageHelper());
    if (holder == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "ImageHelperCache::addImage");
    }
    std::string path = FindTexturePath(kTexturesFolder + name);
    if (path.empty() || !holder->LoadFile(path)) {
        return nullptr;
    }
    // The map owns the holder through a pointer, so the address returned here survives later
    // insertions and ends with Clear.
    return images_.emplace(name, std::move(holder)).first->second.get();
}

void ImageHelperCache::Clear() {
    images_.clear();
}

engine::Texture2D* GetCachedTexture(const std::string& name) {
    PopupNotifyGuard quiet;
    return engine::Director::getInstance()->getTextureCache()->getTextureForKey(name, false);
}
