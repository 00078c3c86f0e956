/*
 * Checks polygon records, which either own their vertex and index arrays or borrow a quad's
 * vertices, and sprite frames, which hold one rectangle in pixels and in points. The mesh tests
 * compare array addresses to tell a deep copy from a shared one, and ownedTriangle supplies the
 * mesh for them and for the clone test. The frame tests run in a fixture that drains the
 * autorelease pool and ends the director after each test.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/scene/polygon_info.h"
#include "engine/scene/sprite_frame.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

// The arrays come from new[] and are handed to the record, so a caller must not delete them. Only
// vertex 1 gets a position, (4, 5, 0), as a marker to look for in copies.
PolygonInfo ownedTriangle() {
    PolygonInfo info;
    auto* verts = new TexturedVertex[3];
    auto* indices = new std::uint16_t[3]{0, 1, 2};
    verts[1].position = Vec3(4, 5, 0);
    info.setOwnedTriangles(verts, indices, 3, 3);
    info.setRect(Rect(0, 0, 8, 8));
    info.setFilename("mesh.png");
    return info;
}

TEST(PolygonInfoTest, StartsEmptyAndOwning) {
    PolygonInfo info;
    EXPECT_EQ(info.getVertCount(), 0);
    EXPECT_EQ(info.getTriangles().verts, nullptr);
    EXPECT_TRUE(info.isOwner());
}

TEST(PolygonInfoTest, CopiesAreDeepAndOwnTheirArrays) {
    PolygonInfo source = ownedTriangle();
    PolygonInfo copy;
    copy = source;
    EXPECT_TRUE(copy.isOwner());
    EXPECT_NE(copy.getTriangles().verts, source.getTriangles().verts);
    EXPECT_EQ(copy.getTriangles().indexCount, 3);
    EXPECT_FLOAT_EQ(copy.getTriangles().verts[1].position.x, 4.0f);
    EXPECT_EQ(copy.getFilename(), "mesh.png");
    // Writing 9 into the source after the copy shows that the two share no storage: the copy still
    // reads 4.
    source.getTriangles().verts[1].position.x = 9.0f;
    EXPECT_FLOAT_EQ(copy.getTriangles().verts[1].position.x, 4.0f);
}

TEST(PolygonInfoTest, SelfAssignmentKeepsAndEmptyAssignmentFrees) {
    PolygonInfo info = ownedTriangle();
    const TexturedVertex* verts = info.getTriangles().verts;
    // The alias puts the same object on both sides of the assignment. An operator that freed its
    // old arrays before copying would lose the mesh here, so the address has to stay the same.
    PolygonInfo& alias = info;
    info = alias;
    EXPECT_EQ(info.getTriangles().verts, verts);
    info = PolygonInfo();
    EXPECT_EQ(info.getVertCount(), 0);
    EXPECT_EQ(info.getTriangles().indexCount, 0);
    EXPECT_TRUE(info.isOwner());
}

// A copy of a record that only points at a quad owns its own four vertices.
TEST(PolygonInfoTest, CopyOfABorrowedQuadOwnsItsCopy) {
    TexturedQuad quad{};
    quad.vertices[2].position = Vec3(1, 2, 3);
    PolygonInfo borrowed;
    borrowed.setQuad(&quad);
    EXPECT_FALSE(borrowed.isOwner());
    EXPECT_EQ(borrowed.getTriangles().indexCount, 6);
    PolygonInfo copy(borrowed);
    EXPECT_TRUE(copy.isOwner());
    EXPECT_NE(copy.getTriangles().verts, quad.vertices);
    EXPECT_FLOAT_EQ(copy.getTriangles().verts[2].position.z, 3.0f);
}

class SpriteFrameTest : public ::testing::Test {
protected:
    // The pool is cleared while the director still exists, so objects released here can still
    // reach it. Asking for an existing director avoids creating one only to end it.
    void TearDown() override {
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        if (Director* director = Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
    }
};

TEST_F(SpriteFrameTest, KeepsPixelsAndPointsWithNothingSet) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, Rect(10, 20, 64, 32), true, Vec2(1, -1), Size(70, 40));
    ASSERT_NE(frame, nullptr);
    // Points are pixels divided by the content scale: 64 pixels are 32 points at scale 2. Reading
    // the scale here keeps the check independent of its value.
    const float scale = Director::getInstance()->getContentScaleFactor();
    EXPECT_FLOAT_EQ(frame->getRect().size.width, 64 / scale);
    EXPECT_FLOAT_EQ(frame->getRectInPixels().origin.y, 20);
    EXPECT_TRUE(frame->isRotated());
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().height, 40);
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    EXPECT_FALSE(frame->hasPolygonInfo());
    EXPECT_EQ(frame->getTexture(), nullptr) << "no texture and no file name";
}

TEST_F(SpriteFrameTest, CloneCopiesTheMeshButNotTheAnchorCentreOrFileName) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8));
    frame->setAnchorPoint(Vec2(0, 0));
    frame->setCenterRect(Rect(1, 1, 2, 2));
    frame->setTextureFilename("sheet.png");
    frame->setPolygonInfo(ownedTriangle());
    SpriteFrame* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->hasPolygonInfo());
    EXPECT_NE(copy->getPolygonInfo().getTriangles().verts, frame->getPolygonInfo().getTriangles().verts);
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_FALSE(copy->hasCenterRect());
    EXPECT_TRUE(copy->getTextureFilename().empty());
    EXPECT_FLOAT_EQ(copy->getRectInPixels().size.width, 8);
}

} // namespace
