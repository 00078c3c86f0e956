/*
 * Answers texture requests with null and keeps nothing: no file is read, no thread is started and
 * no entry is stored. Lookups therefore find nothing, removals have no effect, and an asynchronous
 * request gets its callback with null before the call returns.
 */
#include "engine/renderer/texturecache.h"

namespace engine {

std::string TextureCache::etc1AlphaSuffix = "@alpha";

// The callback is taken by value and moved into the request, which saves a second copy. The pixel
// format is the default at the time of construction.
TextureCache::AsyncRequest::AsyncRequest(const std::string& path, TextureCallback requestCallback, bool mipmaps,
                                         const std::string& key)
    : fullPath(path), callback(std::move(requestCallback)), generateMipmaps(mipmaps), callbackKey(key),
      pixelFormat(Texture2D::defaultPixelFormat) {}

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() = default;

std::string TextureCache::description() const {
    return "<TextureCache>";
}

Texture2D* TextureCache::addImage(const std::string& /*path*/) {
    return nullptr;
}

Texture2D* TextureCache::addImage(Image* /*image*/, const std::string& /*key*/, bool /*generateMipmaps*/) {
    return nullptr;
}

// The callback runs on the caller's own stack, so whatever it uses must be ready before the call.
// An empty callback is skipped, since calling an empty std::function throws.
void TextureCache::addImageAsync(const std::string& /*path*/, const TextureCallback& callback,
                                 const std::string& /*callbackKey*/, bool /*generateMipmaps*/) {
    if (callback) {
        callback(nullptr);
    }
}

// The path serves as the callback key too.
void TextureCache::addImageAsync(const std::string& path, const TextureCallback& callback) {
    addImageAsync(path, callback, path, false);
}

void TextureCache::dropAsyncCallbacks(const std::string& /*callbackKey*/) {}

void TextureCache::dropAllAsyncCallbacks() {}

Texture2D* TextureCache::getTextureForKey(const std::string& /*key*/, bool /*tryFullPath*/) const {
    return nullptr;
}

void TextureCache::removeTexture(Texture2D* /*texture*/) {}

void TextureCache::removeTextureForKey(const std::string& /*key*/) {}

void TextureCache::removeAllTextures() {}

std::string TextureCache::getTextureFilePath(Texture2D* /*texture*/) const {
    return "";
}

std::string TextureCache::dumpDebugInfo() const {
    return "";
}

void TextureCache::stopLoaderThread() {}

void TextureCache::loadImagesThread() {}

// False with the output pointer left unwritten, so a caller must test the result before using the
// request.
bool TextureCache::waitForRequest(AsyncRequest** /*request*/) {
    return false;
}

void TextureCache::decodeRequest(AsyncRequest* /*request*/) {}

void TextureCache::finishAsyncLoads(float /*dt*/) {}

bool TextureCache::takeResponse(AsyncRequest** /*request*/) {
    return false;
}

Texture2D* TextureCache::textureForResponse(AsyncRequest* /*request*/) {
    return nullptr;
}

void TextureCache::attachAlphaImage(Texture2D* /*texture*/, Image* /*alphaImage*/, Texture2D::PixelFormat /*format*/) {}

void TextureCache::parseNinePatchImage(Image* /*image*/, Texture2D* /*texture*/, const std::string& /*path*/) {}

void TextureCache::storeTexture(const std::string& /*key*/, Texture2D* /*texture*/) {}

} // namespace engine
