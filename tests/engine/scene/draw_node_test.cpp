/*
 * Checks the vertex data a draw node builds for its lines, without drawing anything. Lines go in
 * through drawLine and the tests read the node's vertex array, count and capacity back. Counts and
 * capacities are in vertices, two for each line, which matters when reading the expected numbers.
 * The remaining checks cover the initial settings and what clear() resets.
 */
#include "engine/scene/draw_node.h"

#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;
using scene_testing::SceneGraphTest;

// Without a GL context: the node's geometry and the growth of its buffers.
using DrawNodeTest = SceneGraphTest;

const Color4F kOpaqueRed(1.0f, 0.0f, 0.0f, 1.0f);

TEST_F(DrawNodeTest, StartsWithRoomForEachBufferAndTheDefaultLineWidth) {
    DrawNode* node = DrawNode::create(2.0f);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTriangleCapacity(), DrawNode::kInitialTriangleVertices);
    EXPECT_EQ(node->getPointCapacity(), DrawNode::kInitialPointVertices);
    EXPECT_EQ(node->getLineCapacity(), 256);
    EXPECT_EQ(node->getLineCount(), 0);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 2.0f);
    EXPECT_EQ(node->getBlendFunc(), (BlendFunc{1, 0x0303})) << "(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)";
}

// The room grows by the larger of itself and the request, so it doubles for
// lines: 256 vertices hold 128 lines, the 129th doubles it, and so on.
TEST_F(DrawNodeTest, LineRoomDoublesWhenFull) {
    struct Case {
        int lines;
        int capacity;
    };
    const Case cases[] = {{128, 256}, {129, 512}, {256, 512}, {257, 1024}, {1025, 4096}};
    // The last case needs 2050 vertices, so the room goes 256, 512, 1024, 2048 and finally 4096.
    for (const Case& c : cases) {
        DrawNode* node = DrawNode::create(2.0f);
        for (int i = 0; i < c.lines; ++i) {
            // The line's index becomes its y, so the last vertex tells whether the newest line
            // landed in the right place.
            node->drawLine(Vec2(0.0f, static_cast<float>(i)), Vec2(10.0f, static_cast<float>(i)), kOpaqueRed);
        }
        EXPECT_EQ(node->getLineCount(), 2 * c.lines) << c.lines << " lines";
        EXPECT_EQ(node->getLineCapacity(), c.capacity) << c.lines << " lines";
        // Growing keeps what was there.
        EXPECT_FLOAT_EQ(node->getLineVertices()[2 * c.lines - 1].vertices.y, static_cast<float>(c.lines - 1));
        EXPECT_FLOAT_EQ(node->getLineVertices()[0].vertices.x, 0.0f);
        // Empties the pool after each case, so that nodes from earlier cases do not pile up until
        // the test ends.
        drainPool();
    }
}

TEST_F(DrawNodeTest, LineVerticesCarryTheColourAsTruncatedBytes) {
    DrawNode* node = DrawNode::create(2.0f);
    // The bytes come from multiplying by 255 and dropping the fraction: 0.5 gives 127.5 and so
    // 127, and 0.999 gives 254.745 and so 254, where rounding would give 255.
    node->drawLine(Vec2(1.0f, 2.0f), Vec2(3.0f, 4.0f), Color4F(0.5f, 1.0f, 0.0f, 0.999f));
    ASSERT_EQ(node->getLineCount(), 2);
    const V2F_C4B_T2F* vertices = node->getLineVertices();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vertices[i].colors.r, 127) << "0.5 becomes 127";
        EXPECT_EQ(vertices[i].colors.g, 255);
        EXPECT_EQ(vertices[i].colors.b, 0);
        EXPECT_EQ(vertices[i].colors.a, 254) << "truncated, not rounded";
        EXPECT_FLOAT_EQ(vertices[i].texCoords.u, 0.0f);
        EXPECT_FLOAT_EQ(vertices[i].texCoords.v, 0.0f);
    }
    EXPECT_FLOAT_EQ(vertices[0].vertices.x, 1.0f);
    EXPECT_FLOAT_EQ(vertices[0].vertices.y, 2.0f);
    EXPECT_FLOAT_EQ(vertices[1].vertices.x, 3.0f);
    EXPECT_FLOAT_EQ(vertices[1].vertices.y, 4.0f);
}

TEST_F(DrawNodeTest, ClearEmptiesTheLinesKeepsTheRoomAndRestoresTheWidth) {
    DrawNode* node = DrawNode::create(2.0f);
    // 200 lines are 400 vertices, past the initial 256, so the room has grown to 512 before
    // clear() is called and a shrink would be noticed.
    for (int i = 0; i < 200; ++i) {
        node->drawLine(Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f), kOpaqueRed);
    }
    node->setLineWidth(7.5f);
    // Must come after the width change, since it is what brings the width back from 7.5 to the 2
    // given to create().
    node->clear();
    EXPECT_EQ(node->getLineCount(), 0);
    EXPECT_EQ(node->getLineCapacity(), 512);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 2.0f);
}

} // namespace
