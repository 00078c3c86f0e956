/*
 * Draws lines, rectangles, points and filled polygons with the immediate drawing functions and
 * reads the pixels back. Each test also looks at the renderer's draw statistics or at counted GL
 * calls, so both the picture and its cost are checked. The draw colour and point size are static
 * state shared by all calls, which is why the fixture resets them before each test. Coordinates
 * map one to one to pixels, and this makes the choice between whole and half coordinates
 * significant.
 */
#include "engine/scene/drawing_primitives.h"

#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/gl_call_counter.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace engine;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kWhite;
using testing_support::Pixel;

// A 64 x 64 window whose director projects two-dimensionally, one point to
// one pixel, with the identity on the model-view stack: what the primitives
// draw with.
class DrawPrimitivesGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        // The base set-up may have skipped or failed, and then there may be no context for the GL
        // calls below.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        director->setProjection(Director::Projection::TWO_D);
        director->loadIdentityMatrix();
        // Colour and point size would otherwise carry over from the test that ran before, and the
        // white outline below relies on this colour.
        DrawPrimitives::setDrawColor4F(1.0f, 1.0f, 1.0f, 1.0f);
        DrawPrimitives::setPointSize(1.0f);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Corners on pixel centres, so each side covers one row or column.
TEST_F(DrawPrimitivesGlTest, RectOutlineIsFourLinesCountedAsFourCalls) {
    // Statistics add up over calls, so they are cleared to count this rectangle alone.
    director->getRenderer()->clearDrawStats();
    DrawPrimitives::drawRect(Vec2(10.5f, 10.5f), Vec2(50.5f, 40.5f));
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 4);
    // Two vertices for each of the four sides; corners are not shared between the lines.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 8);
    EXPECT_EQ(readPixel(30, 10), kWhite) << "bottom side";
    EXPECT_EQ(readPixel(50, 25), kWhite) << "right side";
    EXPECT_EQ(readPixel(30, 40), kWhite) << "top side";
    EXPECT_EQ(readPixel(10, 25), kWhite) << "left side";
    EXPECT_EQ(readPixel(30, 25), kBlack) << "an outline, not a fill";
    EXPECT_EQ(readPixel(30, 45), kBlack);
}

TEST_F(DrawPrimitivesGlTest, SwappedCornersDrawTheSameOutline) {
    DrawPrimitives::setDrawColor4F(0.0f, 0.0f, 1.0f, 1.0f);
    // The corners are given as top right and bottom left, so the function may not rely on the
    // first being the smaller.
    DrawPrimitives::drawRect(Vec2(50.5f, 40.5f), Vec2(10.5f, 10.5f));
    EXPECT_EQ(readPixel(30, 10), kBlue);
    EXPECT_EQ(readPixel(50, 25), kBlue);
    EXPECT_EQ(readPixel(30, 40), kBlue);
    EXPECT_EQ(readPixel(10, 25), kBlue);
    EXPECT_EQ(readPixel(30, 25), kBlack);
}

TEST_F(DrawPrimitivesGlTest, PointIsOnePixelOfTheDrawColour) {
    director->getRenderer()->clearDrawStats();
    DrawPrimitives::setDrawColor4F(0.0f, 0.0f, 1.0f, 1.0f);
    // Centred on pixel (5, 7); a point on a pixel border could fall into a neighbouring pixel
    // instead.
    DrawPrimitives::drawPoint(Vec2(5.5f, 7.5f));
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 1);
    EXPECT_EQ(readPixel(5, 7), kBlue);
    EXPECT_EQ(readPixel(6, 7), kBlack);
    EXPECT_EQ(readPixel(5, 8), kBlack);
}

// A fan of four corners fills the rectangle between them and nothing
// outside; fewer than three vertices draw nothing.
TEST_F(DrawPrimitivesGlTest, SolidPolyFillsItsFanAndNeedsThreeVertices) {
    director->getRenderer()->clearDrawStats();
    DrawPrimitives::setDrawColor4F(0.0f, 0.0f, 1.0f, 1.0f);
    // Whole coordinates lie on pixel borders, so the fill covers columns 10 to 49 and rows 10 to
    // 39; column 50 and row 40 stay black.
    const Vec2 corners[] = {Vec2(10, 10), Vec2(50, 10), Vec2(50, 40), Vec2(10, 40)};
    DrawPrimitives::drawSolidPoly(corners, 4);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 4);
    EXPECT_EQ(readPixel(10, 10), kBlue);
    EXPECT_EQ(readPixel(30, 25), kBlue);
    EXPECT_EQ(readPixel(49, 39), kBlue);
    EXPECT_EQ(readPixel(50, 25), kBlack);
    EXPECT_EQ(readPixel(30, 40), kBlack);
    EXPECT_EQ(readPixel(9, 25), kBlack);

    // Two vertices make no triangle and a null array holds none, so both calls must return before
    // drawing and leave the batch count at 1.
    DrawPrimitives::drawSolidPoly(corners, 2);
    DrawPrimitives::drawSolidPoly(nullptr, 4);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
}

// An unchanged colour is not uploaded again; the director's reset drops the
// program, and the next call finds it again.
TEST_F(DrawPrimitivesGlTest, ColourIsUploadedOnlyWhenItChanges) {
    // Counts GL calls from here on; clear() sets the counts back between the steps.
    testing_support::GlCallCounter counter;
    DrawPrimitives::drawLine(Vec2(0.5f, 0.5f), Vec2(60.5f, 0.5f));
    // The first line has to upload the colour once, because the fixture has just set it and
    // nothing has been drawn with it yet.
    EXPECT_EQ(counter.count("glUniform4fv"), 1);

    counter.clear();
    // Each line gets its own row, so the pixels read later can be traced to one call.
    DrawPrimitives::drawLine(Vec2(0.5f, 2.5f), Vec2(60.5f, 2.5f));
    EXPECT_EQ(counter.count("glUniform4fv"), 0) << "same colour";

    DrawPrimitives::setDrawColor4F(0.0f, 0.0f, 1.0f, 1.0f);
    DrawPrimitives::drawLine(Vec2(0.5f, 4.5f), Vec2(60.5f, 4.5f));
    EXPECT_EQ(counter.count("glUniform4fv"), 1);
    EXPECT_EQ(readPixel(30, 0), kWhite);
    EXPECT_EQ(readPixel(30, 4), kBlue);

    DrawPrimitives::reset();
    // No colour is set after the reset, so the blue pixel shows both that the program was found
    // again and that the draw colour reached it.
    DrawPrimitives::drawLine(Vec2(0.5f, 6.5f), Vec2(60.5f, 6.5f));
    EXPECT_EQ(readPixel(30, 6), kBlue);
}

} // namespace
