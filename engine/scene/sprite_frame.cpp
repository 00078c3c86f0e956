/*
 * Builds sprite frames from pixel measures and answers for their texture, anchor point and centre.
 * Points are worked out once, with the content scale factor in force at initialisation, so a later
 * change of the factor does not reach an existing frame. The frame holds one reference to its
 * stored texture, taken in setTexture and given back there or in the destructor. Without a stored
 * texture, getTexture asks the texture cache on each call and keeps nothing.
 */
#include "engine/scene/sprite_frame.h"

#include "engine/frame/director.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// "Not set": the quiet NaN with the bit pattern the engine has always used.
constexpr std::uint32_t kUnsetBits = 0xFFC00000u;

float unset() {
    return std::bit_cast<float>(kUnsetBits);
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame::SpriteFrame() = default;

SpriteFrame::~SpriteFrame() {
    if (texture_ != nullptr) {
        texture_->release();
    }
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    setTexture(texture);
    const float scale = contentScaleFactor();
    rectInPixels_ = rectInPixels;
    // With a scale of 2, a 128 x 64 pixel rectangle becomes 64 x 32 points.
    rect_ = Rect(rectInPixels.origin.x / scale, rectInPixels.origin.y / scale, rectInPixels.size.width / scale,
                 rectInPixels.size.height / scale);
    offsetInPixels_ = offsetInPixels;
    offset_ = Vec2(offsetInPixels.x / scale, offsetInPixels.y / scale);
    originalSizeInPixels_ = originalSizeInPixels;
    originalSize_ = Size(originalSizeInPixels.width / scale, originalSizeInPixels.height / scale);
    rotated_ = rotated;
    // Initialising again also drops an anchor point or centre set before.
    anchorPoint_ = Vec2(unset(), unset());
    centerRect_ = Rect(unset(), unset(), unset(), unset());
    return true;
}

SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* copy = createWithTexture(texture_, rectInPixels_, rotated_, offsetInPixels_, originalSizeInPixels_);
    copy->setPolygonInfo(polygonInfo_);
    return copy;
}

Texture2D* SpriteFrame::getTexture() const {
    if (texture_ != nullptr) {
        return texture_;
    }
    if (textureFilename_.empty()) {
        return nullptr;
    }
    return Director::getInstance()->getTextureCache()->addImage(textureFilename_);
}

void SpriteFrame::setTexture(Texture2D* texture) {
    // The same texture again leaves the reference counts untouched; null just drops the stored
    // one.
    if (texture == texture_) {
        return;
    }
    if (texture != nullptr) {
        texture->retain();
    }
    if (texture_ != nullptr) {
        texture_->release();
    }
    texture_ = texture;
}

bool SpriteFrame::hasAnchorPoint() const {
    // NaN is unequal even to itself, so the test needs isnan. The x component stands for the whole
    // mark.
    return !std::isnan(anchorPoint_.x);
}

bool SpriteFrame::hasCenterRect() const {
    return !std::isnan(centerRect_.origin.x);
}

} // namespace engine
