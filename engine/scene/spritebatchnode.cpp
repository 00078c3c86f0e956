/*
 * Defines the batch node's members as calls without effect: arguments are ignored, nothing is
 * stored and results are empty values. The creators and getTexture give null, the init functions
 * give false and the description is an empty string.
 */
#include "engine/scene/spritebatchnode.h"

#include <type_traits>

namespace engine {

// The empty braces become a null pointer, so a caller must test the result before using it.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D*, std::int32_t) {
    return {};
}
SpriteBatchNode* SpriteBatchNode::create(const std::string&, std::int32_t) {
    return {};
}
SpriteBatchNode::SpriteBatchNode() {}
SpriteBatchNode::~SpriteBatchNode() {}
bool SpriteBatchNode::initWithTexture(Texture2D*, std::int32_t) {
    return {};
}
bool SpriteBatchNode::initWithFile(const std::string&, std::int32_t) {
    return {};
}
std::string SpriteBatchNode::getDescription() const {
    return {};
}
// The child is neither attached nor retained, so the caller's own reference must keep it alive.
void SpriteBatchNode::addChild(Node*, std::int32_t, const std::string&) {}
void SpriteBatchNode::addChild(Node*, std::int32_t, std::int32_t) {}
void SpriteBatchNode::removeChild(Node*, bool) {}
void SpriteBatchNode::removeAllChildrenWithCleanup(bool) {}
void SpriteBatchNode::reorderChild(Node*, std::int32_t) {}
void SpriteBatchNode::sortAllChildren() {}
void SpriteBatchNode::draw(Renderer*, const Mat4&, std::uint32_t) {}
// Visiting neither draws nor passes the visit on to children.
void SpriteBatchNode::visit(Renderer*, const Mat4&, std::uint32_t) {}
bool SpriteBatchNode::init() {
    return {};
}
Texture2D* SpriteBatchNode::getTexture() const {
    return {};
}
void SpriteBatchNode::setTexture(Texture2D*) {}
void SpriteBatchNode::appendChild(Sprite*) {}
void SpriteBatchNode::removeSpriteFromAtlas(Sprite*) {}
void SpriteBatchNode::updateBlendFunc() {}
void SpriteBatchNode::setReorderChildDirty() {}
void SpriteBatchNode::updateAtlasIndex(Sprite*, std::int32_t*) {}
void SpriteBatchNode::placeSprite(Sprite*, std::int32_t*) {}
void SpriteBatchNode::swap(std::int32_t, std::int32_t) {}
void SpriteBatchNode::growAtlasIfFull() {}

} // namespace engine
