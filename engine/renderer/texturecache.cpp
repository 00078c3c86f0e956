#include "engine/renderer/texturecache.h"

namespace engine {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() = default;

// No texture is cached and no loader thread runs yet.
void TextureCache::removeTextureForKey(const std::string& /*key*/) {}

void TextureCache::stopLoaderThread() {}

} // namespace engine
