#pragma once

#include "engine/core/ref.h"
#include "engine/scene/name_hash.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class SpriteFrame;

// A named frame animation for sprites. The engine stores none of its own;
// its frames and delays come with the sprite frames that fill it.
class Animation : public Ref {
public:
    // An empty animation, autoreleased.
    static Animation* create();

    ~Animation() override;

    // Appends a frame, retained; nothing for null.
    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<SpriteFrame*>& getFrames() const { return frames_; }

protected:
    Animation() = default;

private:
    std::vector<SpriteFrame*> frames_;
};

// The process-wide store of animations by name, each retained once.
class AnimationCache {
public:
    // Built on first use.
    static AnimationCache* getInstance();
    // Releases every animation and forgets the cache (the director's reset);
    // the next getInstance builds an empty one.
    static void destroyInstance();

    // Replaces (and releases) an animation of the same name.
    void addAnimation(Animation* animation, const std::string& name);
    // Null when no animation has that name.
    Animation* getAnimation(const std::string& name) const;

private:
    AnimationCache() = default;
    ~AnimationCache();
    AnimationCache(const AnimationCache&) = delete;
    AnimationCache& operator=(const AnimationCache&) = delete;

    std::unordered_map<std::string, Animation*, NameHasher> animations_;
};

} // namespace engine
