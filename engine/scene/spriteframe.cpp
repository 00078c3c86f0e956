/*
 * Creates autoreleased sprite frames and tells whether a frame's optional anchor point and centre
 * rectangle are set, with NaN standing for unset.
 */
#include "engine/scene/spriteframe.h"

#include <cmath>

namespace engine {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    // The autorelease pool owns the new frame, so a caller that keeps it must retain it.
    frame->autorelease();
    return frame;
}

SpriteFrame::SpriteFrame() = default;
SpriteFrame::~SpriteFrame() = default;

bool SpriteFrame::initWithTexture(Texture2D*, const Rect&, bool, const Vec2&, const Size&) {
    return true;
}

SpriteFrame* SpriteFrame::clone() const {
    return nullptr;
}

Texture2D* SpriteFrame::getTexture() const {
    return texture_;
}

void SpriteFrame::setTexture(Texture2D*) {}

// Only x is tested, so an anchor of (0, 0) counts as set.
bool SpriteFrame::hasAnchorPoint() const {
    return !std::isnan(anchorPoint_.x);
}

bool SpriteFrame::hasCenterRect() const {
    return !std::isnan(centerRect_.origin.x);
}

} // namespace engine
