#include "engine/scene/sprite.h"

#include <type_traits>

namespace engine {

Sprite* Sprite::create() {
    return {};
}
Sprite* Sprite::createWithTexture(Texture2D*) {
    return {};
}
Sprite* Sprite::createWithTexture(Texture2D*, const Rect&, bool) {
    return {};
}
Sprite* Sprite::createWithFile(const std::string&) {
    return {};
}
Sprite* Sprite::createWithFile(const std::string&, const Rect&) {
    return {};
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame*) {
    return {};
}
Sprite* Sprite::createWithSpriteFrameName(const std::string&) {
    return {};
}
Sprite* Sprite::createWithPolygon(const PolygonInfo&) {
    return {};
}
Sprite::Sprite() {}
Sprite::~Sprite() {}
std::string Sprite::getDescription() const {
    return {};
}
void Sprite::setScaleX(float) {}
void Sprite::setScaleY(float) {}
void Sprite::setScale(float, float) {}
void Sprite::setScale(float) {}
void Sprite::setPosition(float, float) {}
void Sprite::setPosition(const Vec2&) {}
void Sprite::setPositionZ(float) {}
void Sprite::setSkewX(float) {}
void Sprite::setSkewY(float) {}
void Sprite::setAnchorPoint(const Vec2&) {}
void Sprite::setContentSize(const Size&) {}
void Sprite::setVisible(bool) {}
void Sprite::setRotation(float) {}
void Sprite::setRotationSkewX(float) {}
void Sprite::setRotationSkewY(float) {}
void Sprite::addChild(Node*, std::int32_t, const std::string&) {}
void Sprite::addChild(Node*, std::int32_t, std::int32_t) {}
void Sprite::removeChild(Node*, bool) {}
void Sprite::removeAllChildrenWithCleanup(bool) {}
void Sprite::reorderChild(Node*, std::int32_t) {}
void Sprite::sortAllChildren() {}
void Sprite::setOpacityModifyRGB(bool) {}
bool Sprite::isOpacityModifyRGB() const {
    return {};
}
bool Sprite::init() {
    return {};
}
void Sprite::updateColor() {}
void Sprite::draw(Renderer*, const Mat4&, std::uint32_t) {}
void Sprite::updateTransform() {}
void Sprite::setTexture(Texture2D*) {}
SpriteBatchNode* Sprite::getBatchNode() const {
    return {};
}
void Sprite::setBatchNode(SpriteBatchNode*) {}
void Sprite::setTexture(const std::string&) {}
void Sprite::setTextureRect(const Rect&, bool, const Size&) {}
void Sprite::setTextureRect(const Rect&) {}
void Sprite::setVertexRect(const Rect&) {}
void Sprite::setCenterRectNormalized(const Rect&) {}
Rect Sprite::getCenterRectNormalized() const {
    return {};
}
void Sprite::setCenterRect(const Rect&) {}
Rect Sprite::getCenterRect() const {
    return {};
}
void Sprite::setSpriteFrame(SpriteFrame*) {}
void Sprite::setSpriteFrame(const std::string&) {}
void Sprite::setSpriteFrameAlias(SpriteFrame*) {}
bool Sprite::isFrameDisplayed(SpriteFrame*) const {
    return {};
}
SpriteFrame* Sprite::getSpriteFrame() const {
    return {};
}
SpriteFrame* Sprite::getSpriteFrameAlias() const {
    return {};
}
void Sprite::setSpriteFrameFromAnimation(const std::string&, std::int32_t) {}
bool Sprite::isDirty() const {
    return {};
}
void Sprite::setDirty(bool) {}
bool Sprite::initWithTexture(Texture2D*, const Rect&, bool) {
    return {};
}
bool Sprite::initWithTexture(Texture2D*, const Rect&) {
    return {};
}
bool Sprite::initWithTexture(Texture2D*) {
    return {};
}
bool Sprite::initWithPolygon(const PolygonInfo&) {
    return {};
}
bool Sprite::initWithSpriteFrame(SpriteFrame*) {
    return {};
}
bool Sprite::initWithSpriteFrameName(const std::string&) {
    return {};
}
bool Sprite::initWithFile(const std::string&, const Rect&) {
    return {};
}
bool Sprite::initWithFile(const std::string&) {
    return {};
}
void Sprite::setTextureCoords(const Rect&, TexturedQuad*) {}
void Sprite::setTextureCoords(const Rect&) {}
void Sprite::setVertexCoords(const Rect&, TexturedQuad*) {}
void Sprite::updateBlendFunc() {}
void Sprite::setReorderChildDirtyRecursively() {}
void Sprite::setDirtyRecursively(bool) {}
void Sprite::applyFlipX() {}
void Sprite::applyFlipY() {}
void Sprite::markDirtyRecursively() {}
void Sprite::updateStretchFactor() {}
void Sprite::updatePoly() {}
void Sprite::updateSlice9Poly() {}
void Sprite::pointPolygonAtQuad() {}
void Sprite::allocateSlice9Arrays() {}
void Sprite::freeSlice9Arrays() {}
void Sprite::rebuildQuadPositions() {}
void Sprite::updateBatchedQuad() {}
void Sprite::writeQuadToAtlas() {}
bool Sprite::isCulledOut(Renderer*, const Mat4&, std::uint32_t) {
    return {};
}
Texture2D* Sprite::whiteTexture() {
    return {};
}

} // namespace engine
