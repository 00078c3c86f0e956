/*
 * Gives the atlas operations bodies that store no quads and issue no GL calls; initialization and
 * resizing report false, and only setTexture changes a field.
 */
#include "engine/renderer/textureatlas.h"

namespace engine {

TextureAtlas::~TextureAtlas() = default;

bool TextureAtlas::initWithTexture(Texture2D*, std::int32_t) {
    return false;
}

void TextureAtlas::updateQuad(const TexturedQuad&, std::int32_t) {}

void TextureAtlas::insertQuad(const TexturedQuad&, std::int32_t) {}

bool TextureAtlas::setCapacity(std::int32_t) {
    return false;
}

void TextureAtlas::drawQuads(std::int32_t) {}

// A fixed text; the quad count is not read.
std::string TextureAtlas::description() const {
    return "<TextureAtlas | totalQuads = 0>";
}

void TextureAtlas::setTexture(Texture2D* texture) {
    texture_ = texture;
}

void TextureAtlas::fillIndices() {}

void TextureAtlas::setupVertexArray() {}

void TextureAtlas::specifyBuffers() {}

void TextureAtlas::uploadQuadsIfDirty() {}

void TextureAtlas::releaseStorage() {}

} // namespace engine
