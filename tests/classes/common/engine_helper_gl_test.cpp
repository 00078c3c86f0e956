/*
 * Draws single-colour sprites into a 64 x 64 view and reads pixels back to check FlipY, the
 * scissor clips and the numbered draw groups. Sprites visited inside drawFrame are only queued, so
 * what a pixel shows depends on when the queue is flushed. A clip with a real area flushes as it
 * begins and as it ends, which ties each sprite to the clip that was active when it was visited.
 * Groups are filled in any order and handed over together by AddGroupCommands.
 */
#include "classes/common/engine_helper.h"

#include "engine/image/image.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using frame_testing::Pixel;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;

constexpr int kSide = 64;

class EngineHelperTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it must
        // be checked here before the view is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kSide, kSide);
    }

    // A sprite of one colour covering the whole view.
    engine::Sprite* fullSprite(const Pixel& colour) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 4; ++i) {
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        }
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 2, 2, 8);
        // The key holds only the first two channels, so colours that differ only in a later
        // channel would share one key.
        const std::string key = "solid" + std::to_string(colour[0]) + std::to_string(colour[1]);
        engine::Texture2D* texture = director->getTextureCache()->addImage(image, key, false);
        image->release();
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
        // The picture is 2 x 2, so a scale of 64 / 2 = 32 makes it cover all 64 x 64 pixels from
        // the corner anchor.
        sprite->setScale(kSide / 2.0f);
        return sprite;
    }
};

TEST_F(EngineHelperTest, FlipYTurnsTopLeftIntoBottomUpAndKeepsItsFirstHeight) {
    EXPECT_FLOAT_EQ(FlipY(0.0f), 64.0f);
    EXPECT_FLOAT_EQ(FlipY(64.0f), 0.0f);
    EXPECT_FLOAT_EQ(FlipY(10.0f), 54.0f);
    view->setFrameSize(32.0f, 32.0f);
    // The view is now 32 high, yet FlipY(0) still gives 64: the height is not read again after the
    // earlier calls.
    view->setDesignResolutionSize(32.0f, 32.0f, engine::ResolutionPolicy::EXACT_FIT);
    EXPECT_FLOAT_EQ(FlipY(0.0f), 64.0f);
}

TEST_F(EngineHelperTest, ZeroRectangleNeitherFlushesNorClips) {
    engine::Sprite* red = fullSprite(kRed);
    drawFrame([&] {
        red->visitFromDirector();
        ScissorClip clip(0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_FALSE(clip.IsActive());
        // Nothing was drawn yet: the queue was not flushed.
        EXPECT_EQ(readPixel(32, 32), kBlack);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    });
    EXPECT_EQ(readPixel(1, 1), kRed);
    EXPECT_EQ(readPixel(62, 62), kRed);
}

TEST_F(EngineHelperTest, NestedClipsRestoreTheOuterClip) {
    engine::Sprite* green = fullSprite(kGreen);
    engine::Sprite* red = fullSprite(kRed);
    engine::Sprite* blue = fullSprite(kBlue);
    // Top-left rectangles: outer (8, 8, 48, 48), inner (24, 24, 16, 16).
    // Window rows count from the bottom: the inner square is rows 24..39.
    drawFrame([&] {
        green->visitFromDirector();
        {
            ScissorClip outer(8.0f, 8.0f, 48.0f, 48.0f);
            EXPECT_EQ(readPixel(32, 32), kGreen) << "what came before is drawn unclipped first";
            {
                ScissorClip inner(24.0f, 24.0f, 16.0f, 16.0f);
                red->visitFromDirector();
            }
            // The inner clip flushed the red sprite when its scope ended, so red is already on
            // screen while the outer clip is still open.
            EXPECT_EQ(readPixel(32, 32), kRed);
            EXPECT_EQ(readPixel(12, 12), kGreen);
            blue->visitFromDirector();
        }
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    });
    // The blue after the inner clip ended covers the outer rectangle only.
    EXPECT_EQ(readPixel(32, 32), kBlue);
    EXPECT_EQ(readPixel(12, 12), kBlue);
    // The outer clip covers columns and rows 8 to 55, so 54 lies just inside it, while 4 and 60
    // lie outside and stay green.
    EXPECT_EQ(readPixel(54, 54), kBlue);
    EXPECT_EQ(readPixel(4, 4), kGreen);
    EXPECT_EQ(readPixel(60, 30), kGreen);
}

TEST_F(EngineHelperTest, GroupsDrawInNumberOrderWhateverTheOrderOfArrival) {
    EngineHelper* helper = EngineHelper::getInstance();
    engine::Sprite* red = fullSprite(kRed);
    engine::Sprite* blue = fullSprite(kBlue);
    engine::Renderer* renderer = director->getRenderer();
    // Numbers 0 and 7 are refused and push nothing, so popGroup may follow only a PushGroup that
    // returned true.
    EXPECT_FALSE(helper->PushGroup(0));
    EXPECT_FALSE(helper->PushGroup(7));
    drawFrame([&] {
        // The first object brings a label of group 6, the last one of group 1.
        ASSERT_TRUE(helper->PushGroup(6));
        red->visitFromDirector();
        renderer->popGroup();
        ASSERT_TRUE(helper->PushGroup(1));
        blue->visitFromDirector();
        renderer->popGroup();
        helper->AddGroupCommands();
    });
    // Red was visited first but in group 6, so it is drawn after the blue of group 1 and covers
    // it.
    EXPECT_EQ(readPixel(32, 32), kRed);
}

} // namespace
