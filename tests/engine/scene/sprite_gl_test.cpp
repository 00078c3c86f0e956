/*
 * Exercises sprites against a live GL context: how they are created, how their quads get positions
 * and texture coordinates, and how a centre rectangle turns a quad into a 4 x 4 nine-slice grid.
 * Sprites come either from plain white pictures made in memory or from the two sheets the base
 * fixture writes to disk, which a test must load before it asks for a frame by name. Expectations
 * are read from the stored vertices, so nothing is drawn here. The nine-slice fixture builds on
 * the sprite fixture and adds readers for the grid lines.
 */
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/animation_cache.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame.h"
#include "tests/engine/scene/sprite_gl_support.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

using namespace engine;
using sprite_testing::SpriteGlTest;

// Quad corners as stored: top-left, bottom-left, top-right, bottom-right.
constexpr int kTL = 0;
// These follow the storage order, which runs down the left side and then down the right, so they
// are not in a winding order around the quad.
constexpr int kBL = 1;
constexpr int kTR = 2;
constexpr int kBR = 3;

// Adds a maker of sprites with a known size and a reader of quad corners to the GL fixture.
// Textures are made through the director's cache, so the base SetUp has to have run first.
class SpriteTest : public SpriteGlTest {
protected:
    // A sprite of a plain white picture of the size, shown whole.
    Sprite* pictureSprite(int width, int height) {
        // The size is part of the cache key, as in "picture16x8", so that pictures of different
        // sizes in one test do not share a cached texture.
        Texture2D* texture =
            solidTexture("picture" + std::to_string(width) + "x" + std::to_string(height), width, height);
        return Sprite::createWithTexture(texture);
    }

    static Vec3 corner(const Sprite* sprite, int index) { return sprite->getQuad().vertices[index].position; }
};

TEST_F(SpriteTest, ANullTextureBecomesTheSharedWhiteImage) {
    Sprite* first = Sprite::createWithTexture(nullptr);
    Sprite* second = Sprite::createWithTexture(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getTexture(), nullptr);
    // Both sprites must get the one texture cached under the white key, not one each. The texture
    // has a real side length, yet the sprite's content size and texture rectangle stay zero.
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(director->getTextureCache()->getTextureForKey(Sprite::kWhiteTextureKey), first->getTexture());
    EXPECT_EQ(first->getTexture()->getPixelsWide(), Sprite::kWhiteTextureSide);
    EXPECT_FLOAT_EQ(first->getContentSize().width, 0.0f);
    EXPECT_FLOAT_EQ(first->getTextureRect().size.height, 0.0f);
    EXPECT_EQ(first->getBlendFunc(), (BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

TEST_F(SpriteTest, AnimationFramesAreShownByNameAndIndex) {
    Texture2D* texture = solidTexture("animation", 16, 16);
    Animation* walk = Animation::create();
    SpriteFrame* first = SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8));
    SpriteFrame* second = SpriteFrame::createWithTexture(texture, Rect(8, 8, 4, 4), false, Vec2(), Size(4, 4));
    walk->addSpriteFrame(first);
    walk->addSpriteFrame(second);
    AnimationCache::getInstance()->addAnimation(walk, "walk");

    Sprite* sprite = pictureSprite(2, 2);
    // The index counts from 0, so 1 is the second of the two frames, the 4 x 4 one at (8, 8).
    sprite->setSpriteFrameFromAnimation("walk", 1);
    EXPECT_TRUE(sprite->isFrameDisplayed(second));
    // Index 2 is one past the last frame, "run" was not added here, and the third name is empty.
    // The second frame has to survive all three calls, which is why it is checked only after the
    // last.
    sprite->setSpriteFrameFromAnimation("walk", 2);
    sprite->setSpriteFrameFromAnimation("run", 0);
    sprite->setSpriteFrameFromAnimation("", 0);
    EXPECT_TRUE(sprite->isFrameDisplayed(second)) << "unknown names and indices change nothing";
    sprite->setSpriteFrameFromAnimation("walk", 0);
    EXPECT_TRUE(sprite->isFrameDisplayed(first));
}

TEST_F(SpriteTest, CreationFailuresGiveNull) {
    EXPECT_EQ(Sprite::createWithFile(""), nullptr);
    EXPECT_EQ(Sprite::createWithFile(dir.file("absent.png")), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("unknown.png"), nullptr);
}

TEST_F(SpriteTest, AQuadSpansTheTextureRectangle) {
    Sprite* sprite = pictureSprite(16, 8);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_FLOAT_EQ(corner(sprite, kTR).x, 16.0f);
    EXPECT_FLOAT_EQ(corner(sprite, kTR).y, 8.0f);
    // The v coordinate grows downwards in the picture while y grows upwards, so the bottom corner
    // has v = 1 and the top corner v = 0.
    EXPECT_FLOAT_EQ(sprite->getQuad().vertices[kBL].texCoord.v, 1.0f);
    EXPECT_FLOAT_EQ(sprite->getQuad().vertices[kTL].texCoord.v, 0.0f);
    // In quad mode the polygon record points at the sprite's own quad and does not own it, so the
    // pointer is good only as long as the sprite lives.
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts, sprite->getQuad().vertices);
    EXPECT_FALSE(sprite->getPolygonInfo().isOwner());
}

TEST_F(SpriteTest, DoublingTheContentSizeDoublesTheQuadAndTheOffset) {
    loadSheet(sheet2Path);
    Sprite* sprite = Sprite::createWithSpriteFrameName("trimmed.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, 4.0f); // 2 + (8 - 4) / 2
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().y, 0.0f); // -2 + (8 - 4) / 2
    // The content grows from 8 x 8 to 16 x 16, a factor of 2. The offset goes from 4 to 8 and the
    // trimmed 4 x 4 quad becomes 8 x 8, so its right edge lies at 8 + 8 = 16 and its top at 0 + 8
    // = 8.
    sprite->setContentSize(Size(16, 16));
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, 8.0f);
    EXPECT_FLOAT_EQ(corner(sprite, kBL).x, 8.0f);
    EXPECT_FLOAT_EQ(corner(sprite, kTR).x, 16.0f);
    EXPECT_FLOAT_EQ(corner(sprite, kTR).y, 8.0f);
}

// The picture is 16 wide and 8 high but lies on its side in the 32 x 32 texture. Going right along
// the sprite's bottom edge therefore raises v from 0 to 16/32, and going up its left edge raises u
// from 8/32 to 16/32.
TEST_F(SpriteTest, ARotatedFrameSamplesItsRegionSideways) {
    loadSheet(sheet2Path);
    Sprite* sprite = Sprite::createWithSpriteFrameName("rotated.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isTextureRectRotated());
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 16.0f);
    const TexturedVertex* v = sprite->getQuad().vertices;
    // The region is 8 pixels wide and 16 high in the texture: (8, 0)-(16, 16).
    EXPECT_FLOAT_EQ(v[kBL].texCoord.u, 8.0f / 32);
    EXPECT_FLOAT_EQ(v[kBL].texCoord.v, 0.0f);
    EXPECT_FLOAT_EQ(v[kBR].texCoord.v, 16.0f / 32);
    EXPECT_FLOAT_EQ(v[kTL].texCoord.u, 16.0f / 32);
    EXPECT_FLOAT_EQ(v[kTR].texCoord.u, 16.0f / 32);
    EXPECT_FLOAT_EQ(v[kTR].texCoord.v, 16.0f / 32);
}

TEST_F(SpriteTest, AMeshFrameMakesAPolygonSpriteWithTheFramesAnchor) {
    loadSheet(sheet3Path);
    Sprite* sprite = Sprite::createWithSpriteFrameName("mesh_alias");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 4);
    EXPECT_TRUE(sprite->getPolygonInfo().isOwner());
    EXPECT_FLOAT_EQ(sprite->getAnchorPoint().x, 0.0f);
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 12.0f);
    EXPECT_EQ(sprite->getResourceName(), "mesh_alias");
    EXPECT_EQ(sprite->getResourceType(), Sprite::FileKind::SPRITE_FRAME_NAME);
    // The alias and the frame's own name must lead to the same displayed frame, although the
    // sprite keeps "mesh_alias" as its resource name.
    EXPECT_TRUE(sprite->isFrameDisplayed(cache->getSpriteFrameByName("mesh.png")));
}

TEST_F(SpriteTest, OpacityPremultipliesTheColourWhenAsked) {
    Sprite* sprite = pictureSprite(4, 4);
    sprite->setOpacityModifyRGB(true);
    sprite->setOpacity(128);
    // The base colour is white, so the premultiplied channels are 255 * 128 / 255 = 128. Without
    // premultiplying, red and green would stay at 255.
    const Color4B& color = sprite->getQuad().vertices[kTL].color;
    EXPECT_EQ(color.r, 128);
    EXPECT_EQ(color.g, 128);
    EXPECT_EQ(color.a, 128);
}

TEST_F(SpriteTest, WithoutAFrameItMakesOneFromItsTexture) {
    Sprite* sprite = pictureSprite(8, 4);
    SpriteFrame* frame = sprite->getSpriteFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTexture(), sprite->getTexture());
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    // The frame is asked for its size in pixels while the picture's 8 is in points, hence the
    // factor.
    EXPECT_FLOAT_EQ(frame->getRectInPixels().size.width, 8 * director->getContentScaleFactor());
}

// --- Nine-slice

class NineSliceTest : public SpriteTest {
protected:
    // The 4 x 4 grid's x (or y) coordinates along its bottom row (left column).
    static std::vector<float> gridXs(const Sprite* sprite) {
        // The vertices are stored row by row from the bottom left, four to a row. Indices 0 to 3
        // thus run along the bottom, and steps of 4 climb the left column. The pointer is null
        // when the sprite is not sliced, so call this only in slice mode.
        const TexturedVertex* v = sprite->getSlice9Vertices();
        return {v[0].position.x, v[1].position.x, v[2].position.x, v[3].position.x};
    }
    static std::vector<float> gridYs(const Sprite* sprite) {
        const TexturedVertex* v = sprite->getSlice9Vertices();
        return {v[0].position.y, v[4].position.y, v[8].position.y, v[12].position.y};
    }
};

TEST_F(NineSliceTest, CornersKeepTheirSizeAndTheCentreStretches) {
    Sprite* sprite = pictureSprite(40, 40);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    // The borders are 40 * 0.25 = 10 on each side and stay fixed. The centre takes the remaining
    // 80 - 20 = 60, from x = 10 to 70, which is 60 / 20 = 3 times its own width.
    sprite->setContentSize(Size(80, 40));
    EXPECT_EQ(gridXs(sprite), (std::vector<float>{0, 10, 70, 80}));
    EXPECT_EQ(gridYs(sprite), (std::vector<float>{0, 10, 30, 40}));
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().indexCount, Sprite::kSlice9IndexCount);
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().x, 3.0f);
}

TEST_F(NineSliceTest, TheCentreIsGivenFromTheTopLeft) {
    Sprite* sprite = pictureSprite(40, 40);
    // The origin is measured from the top but the grid is built from the bottom. The centre is 40
    // * 0.25 = 10 high, so its lower line is at 25 and its upper one at 35. Reading the rectangle
    // back must undo the flip.
    sprite->setCenterRectNormalized(Rect(0.25f, 0.125f, 0.5f, 0.25f)); // top border 5, bottom 25
    EXPECT_EQ(gridYs(sprite), (std::vector<float>{0, 25, 35, 40}));
    const Rect back = sprite->getCenterRectNormalized();
    EXPECT_FLOAT_EQ(back.origin.y, 0.125f);
    const Rect inPoints = sprite->getCenterRect();
    EXPECT_FLOAT_EQ(inPoints.origin.y, 5.0f);
    EXPECT_FLOAT_EQ(inPoints.size.width, 20.0f);
}

TEST_F(NineSliceTest, ContentNarrowerThanTheBordersHalvesThem) {
    Sprite* sprite = pictureSprite(40, 40);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    // The borders need 10 + 10 = 20 but only 12 is there. The centre shrinks to nothing and each
    // border gets 6, so the two inner grid lines meet at 6 instead of crossing.
    sprite->setContentSize(Size(12, 40));
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().x, 0.0f) << "clamped at 0";
    EXPECT_EQ(gridXs(sprite), (std::vector<float>{0, 6, 6, 12}));
}

TEST_F(NineSliceTest, TheWholeRectangleEndsSlicing) {
    Sprite* sprite = pictureSprite(40, 40);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    // A centre that covers the whole picture leaves no borders. The sprite drops its grid and its
    // polygon record has to point back at the quad, not at the grid's vertices.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getSlice9Vertices(), nullptr);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts, sprite->getQuad().vertices);
}

TEST_F(NineSliceTest, IgnoredForMeshesAndWithoutAnOriginalSize) {
    loadSheet(sheet3Path);
    Sprite* mesh = Sprite::createWithSpriteFrameName("mesh.png");
    mesh->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(mesh->getRenderMode(), Sprite::RenderMode::POLYGON);

    // A sprite made without a picture has no size to divide the centre rectangle by, so the call
    // leaves it a quad.
    Sprite* empty = Sprite::create();
    empty->setCenterRect(Rect(1, 1, 2, 2));
    EXPECT_EQ(empty->getRenderMode(), Sprite::RenderMode::QUAD);
}

TEST_F(NineSliceTest, ARotatedPictureSlicesInTextureSpace) {
    loadSheet(sheet2Path);
    Sprite* sprite = Sprite::createWithSpriteFrameName("rotated.png"); // 16 x 8, stored 8 x 16
    sprite->setCenterRect(Rect(4, 2, 8, 4));
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    // The centre rectangle is given in the upright picture's axes: 4 on the left, 8 in the middle
    // and 4 on the right. At width 32 the middle takes 32 - 8 = 24 and ends at 28.
    sprite->setContentSize(Size(32, 8));
    EXPECT_EQ(gridXs(sprite), (std::vector<float>{0, 4, 28, 32}));
    // The grid's bottom-left corner samples the region's top-left texel.
    const TexturedVertex* v = sprite->getSlice9Vertices();
    EXPECT_FLOAT_EQ(v[0].texCoord.u, 8.0f / 32);
    EXPECT_FLOAT_EQ(v[0].texCoord.v, 0.0f);
    EXPECT_FLOAT_EQ(v[15].texCoord.u, 16.0f / 32);
    EXPECT_FLOAT_EQ(v[15].texCoord.v, 16.0f / 32);
}

} // namespace
