#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/dialog_services.h"
#include "classes/common/engine_helper.h"
#include "engine/renderer/gl_state_cache.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace {

using frame_testing::Pixel;

// Blended values may round either way by a step or two between rasterisers.
constexpr int kBlendTolerance = 2;
constexpr std::uint8_t kGrey = 128;
// The translucent red fill (1, 0.1, 0.1 at alpha 0.1) over the grey clear
// colour (0.5): 0.1 x 1 + 0.9 x 0.5 and 0.1 x 0.1 + 0.9 x 0.5.
constexpr int kFillOverGreyRed = 140;
constexpr int kFillOverGreyGreen = 117;

bool near(int actual, int expected) {
    return std::abs(actual - expected) <= kBlendTolerance;
}

// A 64 x 64 view with the interface at scale 1 (an 800 x 600 window), the
// 2-D projection of the dialog system's drawing pass and a grey background.
class DialogItemGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        director->setProjection(engine::Director::Projection::TWO_D);
        director->loadIdentityMatrix();
        ResetFlipYHeight();
        system.SetWindowSize(800.0f, 600.0f);
        SetDialogServices(&system);
        engine::GLStateCache::blendFunc(GL_ONE, GL_ZERO);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        SetDialogServices(nullptr);
        RendererGlTest::TearDown();
    }

    // The selected item at (10, 8) sized 30 x 20 in interface units: in GL's
    // bottom-up rows it covers x 10..40 and y 64 - 28 = 36 .. 64 - 8 = 56.
    void Place(DialogItem& item, std::int32_t w, std::int32_t h) {
        std::tie(item.X, item.Y, item.W, item.H) = std::tuple(10, 8, w, h);
        item.Flags |= DialogItemFlag::EditorSelected;
        item.UpdateScreenRect();
    }

    // An outline runs along an edge; which of the two pixel columns (or
    // rows) beside the exact edge a line lands on is the rasteriser's choice.
    bool EdgeHasRed(int xa, int ya, int xb, int yb, int minRed) const {
        return readPixel(xa, ya)[0] >= minRed || readPixel(xb, yb)[0] >= minRed;
    }

    DialogSystem system;
};

TEST_F(DialogItemGlTest, SelectedItemShowsWhiteOutlineAndTranslucentFill) {
    TARNHOLD_REQUIRE_DISPLAY();
    DialogItem item(&system);
    Place(item, 30, 20);
    item.Draw();

    const Pixel inside = readPixel(25, 46);
    EXPECT_TRUE(near(inside[0], kFillOverGreyRed)) << int(inside[0]);
    EXPECT_TRUE(near(inside[1], kFillOverGreyGreen)) << int(inside[1]);
    EXPECT_TRUE(near(inside[2], kFillOverGreyGreen)) << int(inside[2]);

    // White lines are at full red whether the fill tints them or not; the
    // fill over grey never is.
    EXPECT_TRUE(EdgeHasRed(9, 46, 10, 46, 250)) << "left edge";
    EXPECT_TRUE(EdgeHasRed(39, 46, 40, 46, 250)) << "right edge";
    EXPECT_TRUE(EdgeHasRed(25, 35, 25, 36, 250)) << "bottom edge";
    EXPECT_TRUE(EdgeHasRed(25, 55, 25, 56, 250)) << "top edge";

    EXPECT_EQ(readPixel(5, 46), (Pixel{kGrey, kGrey, kGrey, 255})) << "left of the item";
    EXPECT_EQ(readPixel(25, 60), (Pixel{kGrey, kGrey, kGrey, 255})) << "above the item";
    EXPECT_EQ(readPixel(45, 20), (Pixel{kGrey, kGrey, kGrey, 255}));
}

TEST_F(DialogItemGlTest, DrawingRestoresTheBlendState) {
    TARNHOLD_REQUIRE_DISPLAY();
    DialogItem item(&system);
    Place(item, 30, 20);

    item.Draw();
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE) << "blending was off";

    engine::GLStateCache::blendFunc(GL_ONE, GL_ONE);
    item.Draw();
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    GLint source = 0;
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
}

// An item without area is not highlighted; its viewport is outlined in
// light red (1, 100/255, 100/255) all the same.
TEST_F(DialogItemGlTest, EmptyItemShowsOnlyItsViewport) {
    TARNHOLD_REQUIRE_DISPLAY();
    DialogItem item(&system);
    Place(item, 0, 20);
    item.SetViewport(10, 8, 30, 20);
    item.Draw();

    EXPECT_EQ(readPixel(25, 46), (Pixel{kGrey, kGrey, kGrey, 255})) << "no fill";
    const auto isViewportColour = [this](int x, int y) {
        const Pixel p = readPixel(x, y);
        return p[0] >= 250 && near(p[1], 100) && near(p[2], 100);
    };
    EXPECT_TRUE(isViewportColour(9, 46) || isViewportColour(10, 46)) << "left edge";
    EXPECT_TRUE(isViewportColour(25, 55) || isViewportColour(25, 56)) << "top edge";
}

} // namespace
