/*
 * Holds frame animations and a process-wide table, built on demand, that finds them by name.
 * Ownership is by reference count on both levels: an animation retains its frames, the table its
 * animations, and each gives those references back when destroyed.
 */
#include "engine/scene/animation_cache.h"

#include "engine/scene/sprite_frame.h"

namespace engine {

namespace {
AnimationCache* s_animationCache = nullptr;
} // namespace

Animation* Animation::create() {
    auto* animation = new Animation();
    animation->autorelease();
    return animation;
}

Animation::~Animation() {
    for (SpriteFrame* frame : frames_) {
        frame->release();
    }
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (frame == nullptr) {
        return;
    }
    frame->retain();
    frames_.push_back(frame);
}

AnimationCache* AnimationCache::getInstance() {
    if (s_animationCache == nullptr) {
        s_animationCache = new AnimationCache();
    }
    return s_animationCache;
}

void AnimationCache::destroyInstance() {
    delete s_animationCache;
    s_animationCache = nullptr;
}

AnimationCache::~AnimationCache() {
    for (auto& [name, animation] : animations_) {
        animation->release();
    }
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation == nullptr) {
        return;
    }
    // Retained before the old entry is released, so adding the same animation again under its name
    // cannot destroy it in between.
    animation->retain();
    auto [entry, inserted] = animations_.try_emplace(name, animation);
    if (!inserted) {
        entry->second->release();
        entry->second = animation;
    }
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    auto found = animations_.find(name);
    // The caller gets no reference of its own and must retain the animation to keep it past a
    // replacement.
    return found == animations_.end() ? nullptr : found->second;
}

} // namespace engine
