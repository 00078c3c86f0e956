/*
 * Checks how a batch node keeps the quads of its sprites, nested ones included, in one texture
 * atlas. The tests add, remove, hide or reorder sprites and then compare slot indices, the atlas
 * capacity and the corner positions stored in the quads. Sprites are told apart by their x offset,
 * so a list of x values read from the atlas shows both the drawing order and the transforms. Those
 * values are current only after a sort and a transform pass, which the fixture's helper runs
 * first.
 */
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "tests/engine/scene/sprite_gl_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace engine;
using sprite_testing::SpriteGlTest;

class SpriteBatchNodeTest : public SpriteGlTest {
protected:
    void SetUp() override {
        SpriteGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here. GoogleTest still calls TearDown afterwards, which is why batch may be
        // null there.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        texture = solidTexture("batch", 16, 16);
        batch = SpriteBatchNode::createWithTexture(texture, 0);
        ASSERT_NE(batch, nullptr);
        batch->retain();
    }

    void TearDown() override {
        if (batch != nullptr) {
            batch->release();
        }
        SpriteGlTest::TearDown();
    }

    // A sprite whose quad is told apart by its x offset.
    Sprite* tagged(float x) {
        Sprite* sprite = Sprite::createWithTexture(texture, Rect(0, 0, 4, 4));
        // With the anchor at the corner, the x passed in is also the x of the quad's bottom-left
        // corner.
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(x, 0);
        return sprite;
    }

    // The x of each quad's bottom-left corner after a draw pass.
    std::vector<float> atlasXs() {
        // Sorting comes first so that the quads are read in drawing order. Only direct children
        // are updated here; nested sprites get their transforms through their parents.
        batch->sortAllChildren();
        for (Node* child : batch->getChildren()) {
            child->updateTransform();
        }
        std::vector<float> xs;
        const TextureAtlas* atlas = batch->getTextureAtlas();
        for (std::int32_t i = 0; i < atlas->getTotalQuads(); ++i) {
            xs.push_back(atlas->getQuads()[i].vertices[1].position.x);
        }
        return xs;
    }

    Texture2D* texture = nullptr;
    SpriteBatchNode* batch = nullptr;
};

TEST_F(SpriteBatchNodeTest, GrowsByAThirdWhenFull) {
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), SpriteBatchNode::kDefaultCapacity);
    for (int i = 0; i < 29; ++i) {
        batch->addChild(tagged(0));
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    batch->addChild(tagged(0));
    // The 30th sprite finds 29 slots taken. The new capacity is a third above the 30 needed, 30 *
    // 4 / 3 = 40, whereas 29 * 4 / 3 would give only 38.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30);
}

TEST_F(SpriteBatchNodeTest, ASpriteSitsBetweenItsNegativeAndOtherChildren) {
    Sprite* parent = tagged(10);
    batch->addChild(parent);
    parent->addChild(tagged(1), 1);
    parent->addChild(tagged(-1), -1);
    batch->addChild(tagged(20));
    // The child with z -1 lands at 10 - 1 = 9 before its parent, the one with z 1 at 10 + 1 = 11
    // after it, and the next sprite follows the whole family.
    EXPECT_EQ(atlasXs(), (std::vector<float>{9, 10, 11, 20}));
    for (std::size_t i = 0; i < batch->getDescendants().size(); ++i) {
        EXPECT_EQ(batch->getDescendants()[i]->getAtlasIndex(), static_cast<std::int32_t>(i));
    }
}

TEST_F(SpriteBatchNodeTest, RemovingASpriteTakesItsChildrenAlong) {
    Sprite* first = tagged(10);
    batch->addChild(first);
    first->addChild(tagged(1));
    first->addChild(tagged(2));
    Sprite* last = tagged(30);
    batch->addChild(last);
    ASSERT_EQ(last->getAtlasIndex(), 3);
    batch->removeChild(first);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
    // Three slots went with the first sprite and its two children, so the last sprite moves from 3
    // to 0.
    EXPECT_EQ(last->getAtlasIndex(), 0);
    EXPECT_EQ(atlasXs(), (std::vector<float>{30}));
}

TEST_F(SpriteBatchNodeTest, ARemovedSpriteDrawsItselfAgain) {
    Sprite* sprite = tagged(5);
    sprite->retain();
    batch->addChild(sprite);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    batch->removeChild(sprite);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getAtlasIndex(), Sprite::kInvalidAtlasIndex);
    EXPECT_EQ(sprite->getBatchNode(), nullptr);
    Node* plain = Node::create();
    plain->addChild(sprite);
    // The sprite is 4 wide and still at x = 5, so a quad with the position applied would have 9
    // here.
    EXPECT_FLOAT_EQ(sprite->getQuad().vertices[2].position.x, 4.0f) << "the quad is local again";
    sprite->release();
}

TEST_F(SpriteBatchNodeTest, BatchedQuadsMoveOnlyAtTheNextTransformPass) {
    Sprite* sprite = tagged(5);
    batch->addChild(sprite);
    // Called for its effect alone: it writes the quad at x = 5, the value that must survive the
    // move below.
    atlasXs();
    sprite->setPosition(7, 0);
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[0].vertices[1].position.x, 5.0f);
    EXPECT_EQ(atlasXs(), (std::vector<float>{7}));
}

TEST_F(SpriteBatchNodeTest, AnInvisibleSpriteKeepsItsSlotWithAnEmptyQuadAndHidesItsChildren) {
    Sprite* parent = tagged(10);
    batch->addChild(parent);
    Sprite* child = tagged(2);
    parent->addChild(child);
    parent->setVisible(false);
    // Two zeros mean that both slots are still counted. If the sprites were shown, the values
    // would be 10 and 10 + 2 = 12.
    EXPECT_EQ(atlasXs(), (std::vector<float>{0, 0}));
    EXPECT_TRUE(child->shouldBeHidden());
    const TexturedQuad& quad = batch->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(quad.vertices[2].position.x, 0.0f);
    EXPECT_FLOAT_EQ(quad.vertices[2].position.y, 0.0f);
}

TEST_F(SpriteBatchNodeTest, ReorderingToTheSameZChangesNothing) {
    Sprite* sprite = tagged(1);
    batch->addChild(sprite, 3);
    batch->sortAllChildren();
    const std::uint32_t arrival = sprite->getOrderOfArrival();
    batch->reorderChild(sprite, 3);
    EXPECT_EQ(sprite->getOrderOfArrival(), arrival);
    batch->reorderChild(sprite, 4);
    EXPECT_NE(sprite->getOrderOfArrival(), arrival);
}

TEST_F(SpriteBatchNodeTest, OnlySpritesJoinAndANullTextureIsRefused) {
    batch->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
}

} // namespace
