/*
 * Draws the background with its spinner in real GL frames and checks single pixels of the result.
 * The fixture writes a small sprite sheet to the temporary folder and replaces the game clock with
 * a number that the tests advance. A test then calls start, which sets the view size before
 * creating the background, and drawBackground for each frame. The background is a singleton, so
 * TearDown destroys it and the next test gets one laid out for its own window.
 */
#include "classes/client/background_render.h"

#include "classes/common/game_clock.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/scene/sprite.h"
#include "tests/classes/client/flat_sheet_colour.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tools/sample_data/sample_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using frame_testing::Pixel;

Pixel pixelOf(const sample_data::Rgba& colour) {
    return Pixel{colour[0], colour[1], colour[2], colour[3]};
}

// The "begin" sheet with a flat background, a clock the test moves, and the
// background made for a window of the test's size.
class BackgroundRenderTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const sample_data::Sheet sheet = sample_data::beginSheet(kFlatSheetColour);
        writeBytes("textures/atlas/begin.png", sheet.texturePng);
        temp.write("textures/atlas/begin.plist", sheet.plist);
        // The clock source captures `this`, so TearDown has to remove it before the fixture is
        // destroyed.
        SetGameClockSource([this] { return nowMs; });
        TakeStartUpTimeStamp();
    }

    void TearDown() override {
        BackgroundRender::destroyInstance();
        SpriteSheetManager::destroyInstance();
        SetGameClockSource(nullptr);
        FrameGlTest::TearDown();
    }

    BackgroundRender* start(int width, int height) {
        useView(width, height);
        // The interval is set before the background exists, because creating it switches to a
        // slower one and later restores this value.
        director->setAnimationInterval(1.0f / 60.0f);
        return BackgroundRender::getInstance();
    }

    void drawBackground() {
        drawFrame([] { BackgroundRender::getInstance()->Draw(); });
    }

    std::int64_t nowMs = 1000;
};

struct LayoutCase {
    const char* name;
    int width;
    int height;
    // The spinner's top-left pixel rectangle.
    int spinnerX;
    int spinnerY;
    int spinnerSide;
    // The background picture's width and centre x.
    float pictureWidth;
    float pictureCentreX;
};

// Adding the parameter through an interface lets the same fixture serve both the plain and the
// parameterised tests.
class BackgroundLayoutTest : public BackgroundRenderTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BackgroundLayoutTest, CoversTheWindowWithTheSpinnerInTheCorner) {
    const LayoutCase& c = GetParam();
    BackgroundRender* background = start(c.width, c.height);
    // The map must not be empty, since its first entry is dereferenced next.
    ASSERT_EQ(background->GetSprites().size(), 1u);
    SpriteShader& picture = *background->GetSprites().begin()->second;
    ASSERT_EQ(picture.GetFrameCount(), 1u);
    engine::Sprite* pictureSprite = picture.GetFrames().front();
    // The expected width is rounded to two decimals, hence the tolerance: 1024 * 16 / 9 is
    // 1820.444.
    EXPECT_NEAR(pictureSprite->getScaleX() * pictureSprite->getContentSize().width, c.pictureWidth, 0.01f);
    EXPECT_FLOAT_EQ(pictureSprite->getPositionX(), c.pictureCentreX);
    ASSERT_EQ(background->GetSpinner().GetFrameCount(), 24u);

    drawBackground();
    // Window pixels count from the bottom; the layout from the top.
    const int spinnerBottom = c.height - c.spinnerY - c.spinnerSide;
    const Pixel flat = pixelOf(kFlatSheetColour);
    const Pixel spinner = pixelOf(sample_data::spinnerColour(0));
    // Two opposite corners and the middle show the sheet's flat colour, so the picture reaches the
    // edges of the window.
    EXPECT_EQ(readPixel(0, 0), flat);
    EXPECT_EQ(readPixel(c.width - 1, c.height - 1), flat);
    EXPECT_EQ(readPixel(c.width / 2, c.height / 2), flat);
    // Inside the spinner's square, one pixel in from each edge; outside it
    // one pixel beyond.
    EXPECT_EQ(readPixel(c.spinnerX + 1, spinnerBottom + 1), spinner);
    // The square's last column is spinnerX + spinnerSide - 1, so one pixel further in is minus 2:
    // 1184 + 72 - 2 = 1254 in the first case.
    EXPECT_EQ(readPixel(c.spinnerX + c.spinnerSide - 2, spinnerBottom + c.spinnerSide - 2), spinner);
    EXPECT_EQ(readPixel(c.spinnerX - 1, spinnerBottom + c.spinnerSide / 2), flat);
    EXPECT_EQ(readPixel(c.spinnerX + c.spinnerSide, spinnerBottom + c.spinnerSide / 2), flat);
    EXPECT_EQ(readPixel(c.spinnerX + c.spinnerSide / 2, spinnerBottom - 1), flat);
    EXPECT_EQ(readPixel(c.spinnerX + c.spinnerSide / 2, spinnerBottom + c.spinnerSide), flat);
}

// Both spinners are 60 units wide and 20 units from the right and bottom edges, times the scale.
// At 1.2 that is 72 and 24 pixels, so x is 1280 - 24 - 72 = 1184; at 1.6 it is 96 and 32, so x is
// 1280 - 32 - 96 = 1152.
INSTANTIATE_TEST_SUITE_P(Windows, BackgroundLayoutTest,
                         ::testing::Values(
                             // 720 / 600 is the smaller scale: 1.2.
                             LayoutCase{"W1280x720", 1280, 720, 1184, 624, 72, 1280.0f, 640.0f},
                             // 1280 / 800 = 1.6; the picture is cut at the sides.
                             LayoutCase{"W1280x1024", 1280, 1024, 1152, 896, 96, 1820.44f, 640.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundRenderTest, TheSpinnerMovesOnStrictlyAfterItsPeriod) {
    start(1280, 1024);
    const Pixel first = pixelOf(sample_data::spinnerColour(0));
    const Pixel second = pixelOf(sample_data::spinnerColour(1));
    // The centre of the spinner, 48 being half its side of 96. The row is counted from the bottom:
    // 1024 - 896 - 48 = 80.
    const int x = 1152 + 48;
    const int y = 1024 - 896 - 48;
    struct Step {
        std::int64_t advanceMs;
        Pixel expected;
    };
    // The first draw starts the period; exactly 100 ms later it has not
    // passed yet.
    for (const Step& step : {Step{0, first}, Step{100, first}, Step{1, second}, Step{100, second}}) {
        // The draws happen at 1000, 1100, 1101 and 1201 ms. The spinner moves on at 1101, and a
        // new period starts there, so at 1201 exactly 100 ms have passed and the second picture
        // stays.
        nowMs += step.advanceMs;
        drawBackground();
        EXPECT_EQ(readPixel(x, y), step.expected) << "at " << nowMs;
        EXPECT_EQ(readPixel(640, 512), pixelOf(kFlatSheetColour)) << "at " << nowMs;
    }
}

TEST_F(BackgroundRenderTest, SwitchingKeepsTheFirstIntervalAndRestoresItOnce) {
    BackgroundRender* background = start(640, 480);
    EXPECT_TRUE(background->IsActive());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 15.0f);
    // Switching on twice must not save the slow interval as the one to restore; otherwise 1/15
    // would come back below instead of 1/60.
    background->SwitchOn();
    background->SwitchOff();
    EXPECT_FALSE(background->IsActive());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60.0f);
    // A different interval makes a second restore visible: if SwitchOff acted again, 1/60 would
    // return.
    director->setAnimationInterval(1.0f / 30.0f);
    background->SwitchOff();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30.0f);
}

TEST_F(BackgroundRenderTest, WithoutTheSheetNothingIsDrawnAndTheRestWorks) {
    // The picture is emptied and the search path leads to a folder without the sheet, so no frames
    // can be loaded.
    temp.write("textures/atlas/begin.png", "");
    files->setSearchPaths({temp.path() + "/nowhere/"});
    BackgroundRender* background = start(640, 480);
    // The picture's entry still exists without the sheet; it merely has no frames.
    EXPECT_EQ(background->GetSprites().begin()->second->GetFrameCount(), 0u);
    EXPECT_EQ(background->GetSpinner().GetFrameCount(), 0u);
    EXPECT_TRUE(background->IsActive());
    drawBackground();
    // Nothing covers the middle of the window, so the pixel is plain opaque black.
    EXPECT_EQ(readPixel(320, 240), (Pixel{0, 0, 0, 255}));
}

} // namespace
