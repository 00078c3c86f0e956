#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/draw_node.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace engine;
using testing_support::kBlack;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::Pixel;

const Color4F kOpaqueRed(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F kOpaqueGreen(0.0f, 1.0f, 0.0f, 1.0f);

// A 64 x 64 window seen through a two-dimensional projection, one point to
// one pixel, with a running scene holding a window-sized layer.
class DrawNodeGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        director->setProjection(Director::Projection::TWO_D);
        scene = Scene::create();
        layer = Layer::create();
        scene->addChild(layer);
        scene->onEnter();
    }

    void TearDown() override {
        if (scene != nullptr) {
            scene->onExit();
        }
        RendererGlTest::TearDown();
    }

    // Draws the scene once and answers the draw calls it took.
    int renderFrame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Renderer* renderer = director->getRenderer();
        renderer->clearDrawStats();
        scene->render(renderer, Mat4::IDENTITY, nullptr);
        return renderer->getDrawnBatches();
    }

    Scene* scene = nullptr;
    Layer* layer = nullptr;
};

// Lines lie on pixel centres (y + 0.5), so a line one pixel wide covers
// exactly one row; pixels are read away from the lines' ends.
TEST_F(DrawNodeGlTest, LinesDrawInTheNodeSpaceUnderTheLayerInOneCall) {
    layer->setPosition(8.0f, 4.0f); // the corner, not the centre: the layer ignores its anchor
    DrawNode* node = DrawNode::create(1.0f);
    node->setPosition(2.0f, 0.0f);
    layer->addChild(node);
    node->drawLine(Vec2(0.0f, 10.5f), Vec2(40.0f, 10.5f), kOpaqueRed);    // window row 14, x 10..50
    node->drawLine(Vec2(20.5f, 20.0f), Vec2(20.5f, 50.0f), kOpaqueGreen); // window column 30, y 24..54

    EXPECT_EQ(renderFrame(), 1) << "both lines share the line buffer's one command";
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 4);
    EXPECT_EQ(readPixel(30, 14), kRed);
    EXPECT_EQ(readPixel(12, 14), kRed);
    EXPECT_EQ(readPixel(6, 14), kBlack) << "left of the node's origin";
    EXPECT_EQ(readPixel(30, 13), kBlack);
    EXPECT_EQ(readPixel(30, 15), kBlack);
    EXPECT_EQ(readPixel(30, 40), kGreen);
    EXPECT_EQ(readPixel(31, 40), kBlack);
}

TEST_F(DrawNodeGlTest, WithoutGeometryNothingIsQueued) {
    DrawNode* node = DrawNode::create(2.0f);
    layer->addChild(node);
    EXPECT_EQ(renderFrame(), 0);
    node->drawLine(Vec2(0.0f, 10.5f), Vec2(40.0f, 10.5f), kOpaqueRed);
    EXPECT_EQ(renderFrame(), 1);
    node->clear();
    EXPECT_EQ(renderFrame(), 0) << "a cleared node draws nothing until new lines arrive";
    EXPECT_EQ(readPixel(20, 10), kBlack);
}

// Wide lines are rasterised as parallelograms about the line: five pixels
// cover the line's row and two rows on either side.
TEST_F(DrawNodeGlTest, LineWidthAppliesUntilClearRestoresTheDefault) {
    DrawNode* node = DrawNode::create(1.0f);
    layer->addChild(node);
    node->setLineWidth(5.0f);
    node->drawLine(Vec2(0.0f, 20.5f), Vec2(60.0f, 20.5f), kOpaqueRed);
    renderFrame();
    EXPECT_EQ(readPixel(30, 18), kRed);
    EXPECT_EQ(readPixel(30, 22), kRed);
    EXPECT_EQ(readPixel(30, 24), kBlack);

    node->clear();
    node->drawLine(Vec2(0.0f, 20.5f), Vec2(60.0f, 20.5f), kOpaqueRed);
    renderFrame();
    EXPECT_EQ(readPixel(30, 20), kRed);
    EXPECT_EQ(readPixel(30, 22), kBlack) << "back to the default width of one pixel";
}

// The node's displayed opacity scales the premultiplied line colour.
TEST_F(DrawNodeGlTest, OpacityFadesTheLines) {
    DrawNode* node = DrawNode::create(1.0f);
    layer->addChild(node);
    node->drawLine(Vec2(0.0f, 20.5f), Vec2(60.0f, 20.5f), kOpaqueRed);
    node->setOpacity(0);
    renderFrame();
    EXPECT_EQ(readPixel(30, 20), kBlack);
    node->setOpacity(255);
    renderFrame();
    EXPECT_EQ(readPixel(30, 20), kRed);
}

// The buffer grows past its first room between two frames; the second frame
// uploads the larger buffer and draws every line.
TEST_F(DrawNodeGlTest, LinesAddedAfterADrawAndPastTheFirstRoomAllDraw) {
    DrawNode* node = DrawNode::create(1.0f);
    layer->addChild(node);
    node->drawLine(Vec2(0.0f, 0.5f), Vec2(60.0f, 0.5f), kOpaqueRed);
    renderFrame();
    for (int row = 1; row < 64; ++row) {
        for (int copy = 0; copy < 3; ++copy) { // 190 lines in all: past the first 128
            const float y = static_cast<float>(row) + 0.5f;
            node->drawLine(Vec2(0.0f, y), Vec2(60.0f, y), kOpaqueGreen);
        }
    }
    ASSERT_EQ(node->getLineCapacity(), 512);
    EXPECT_EQ(renderFrame(), 1);
    EXPECT_EQ(readPixel(30, 0), kRed);
    EXPECT_EQ(readPixel(30, 33), kGreen);
    EXPECT_EQ(readPixel(30, 63), kGreen);
}

} // namespace
