/*
 * Follows the reference counts of two animations through the shared cache: adding, replacing under
 * the same name, and destroying the cache. The test keeps its own reference to both, so the counts
 * stay readable after the cache lets go.
 */
#include "engine/scene/animation_cache.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

// Constructed directly, so that the test holds the creator's reference.
class AnimationForTest : public Animation {
public:
    AnimationForTest() = default;
};

TEST(AnimationCacheTest, HoldsOneReferenceOfEachAnimationUntilDestroyed) {
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache, AnimationCache::getInstance());
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);

    auto* walk = new AnimationForTest();
    cache->addAnimation(walk, "walk");
    EXPECT_EQ(cache->getAnimation("walk"), walk);
    EXPECT_EQ(walk->getReferenceCount(), 2);

    // Reusing the name makes the cache drop its reference to the old animation, taking its count
    // from 2 back to 1.
    auto* replacement = new AnimationForTest();
    cache->addAnimation(replacement, "walk");
    EXPECT_EQ(walk->getReferenceCount(), 1);
    EXPECT_EQ(cache->getAnimation("walk"), replacement);

    AnimationCache::destroyInstance();
    EXPECT_EQ(replacement->getReferenceCount(), 1);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    // The lookup above created a new instance, which must go too.
    AnimationCache::destroyInstance();
    walk->release();
    replacement->release();
}

} // namespace
