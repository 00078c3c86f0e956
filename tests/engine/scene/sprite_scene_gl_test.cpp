/*
 * Draws a whole scene from both sheets and compares the window with a reference picture, pixel by
 * pixel, then checks how many draw calls it took. The fixture loads the sheets, buildScene places
 * the loose sprites, a nine-slice panel and a batch node, renderFrame draws one frame, and
 * readWindow fetches it in the row order of the picture file. A scene has to be entered before it
 * is rendered, and each test leaves it again at the end.
 */
#include "engine/image/image.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/scene/sprite_frame.h"
#include "tests/engine/scene/sprite_gl_support.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine;
using sprite_testing::SpriteGlTest;
namespace fixtures = sprite_sheet_fixtures;

// The scene of fixtures::referenceScene, built from the two sheets (the
// format-2 one loaded synchronously, the format-3 one in the background) and
// drawn with nearest filtering, so that every pixel is exact.
class SpriteSceneGlTest : public SpriteGlTest {
protected:
    // The base may have skipped or failed for want of a window, and then there is no cache or
    // sheet to use. The async load reports back while frames run, so the wait pumps the scheduler.
    // If the callback reports failure, loaded stays false and the wait runs to its time limit.
    void SetUp() override {
        SpriteGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        loadSheet(sheet2Path);
        bool loaded = false;
        cache->addSpriteFramesWithFileAsync(
            sheet3Path, texturePath, [&loaded](void*, bool ok) { loaded = ok; }, nullptr);
        ASSERT_TRUE(runFramesUntil([&] { return loaded; }));
        cache->getSpriteFrameByName("red.png")->getTexture()->setNearestFilter();
    }

    // The anchor is set to the lower-left corner so that x and y name that corner directly. This
    // also replaces an anchor that came with the frame.
    static Sprite* placed(const char* frame, float x, float y) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
        EXPECT_NE(sprite, nullptr) << frame;
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(x, y);
        return sprite;
    }

    // The batch takes its texture from its first sprite, and the other sprites come from sheets
    // loaded with that same texture. The trimmed sprite hangs under the red one, so the batch has
    // to handle a nested child as well as direct ones.
    static SpriteBatchNode* batchOfSheet() {
        Sprite* red = placed("red.png", 0, 0);
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(red->getTexture());
        batch->setPosition(fixtures::kBatchX, fixtures::kBatchY);
        batch->addChild(red);
        batch->addChild(placed("rotated.png", 10, 0));
        red->addChild(placed("trimmed.png", 0, 10), -1);
        return batch;
    }

    Scene* buildScene() {
        Scene* scene = Scene::create();
        for (const fixtures::Placement& placement : fixtures::kSceneSprites) {
            scene->addChild(placed(placement.frame, placement.x, placement.y));
        }
        Sprite* panel = placed(fixtures::kSceneSlice9.frame, fixtures::kSceneSlice9.x, fixtures::kSceneSlice9.y);
        // The borders are fixed by the centre rectangle first, and the new content size then
        // stretches only what lies between them.
        panel->setCenterRect(Rect(4, 4, 4, 4));
        panel->setContentSize(Size(fixtures::kSlice9Width, fixtures::kSlice9Height));
        scene->addChild(panel);
        scene->addChild(batchOfSheet());
        // The scene is rendered directly and not run by the director, so it is entered by hand.
        // Whoever calls this must call onExit to match.
        scene->onEnter();
        return scene;
    }

    void renderFrame(Scene* scene) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The counters are cleared just before drawing, so the number of batches read afterwards
        // belongs to this frame alone.
        director->getRenderer()->clearDrawStats();
        scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
        glFinish();
    }

    // The window's pixels, rows from the top like a picture.
    std::vector<std::uint8_t> readWindow() const {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> bottomUp(pixels.size());
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        const std::size_t row = static_cast<std::size_t>(kWidth * 4);
        // OpenGL returns the bottom row first, while picture files start at the top. With 64 rows,
        // row 0 as read goes to row 63 and row 63 to row 0.
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        pixels.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
        }
        return pixels;
    }

    static std::vector<std::uint8_t> referencePicture() {
        auto* image = new Image();
        const bool loaded =
            image->initWithImageFile(std::string(TARNHOLD_FIXTURES_DIR) + "/sprites/scene_reference.png");
        std::vector<std::uint8_t> pixels;
        if (loaded) {
            // The bytes are copied before the image is released, because its buffer belongs to it.
            // A failed load returns an empty vector, which then fails the comparison with the
            // generated scene.
            pixels.assign(image->getData(), image->getData() + image->getDataLen());
        }
        image->release();
        return pixels;
    }
};

// The first differing pixel, as "(x, y from the top): got ... want ...".
std::string firstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int width) {
    // Steps through four bytes per pixel and stops at the end of the shorter picture. In a window
    // 64 wide, byte 520 is pixel 130, reported as (2, 2). "none" means that the part both pictures
    // cover is equal.
    for (std::size_t i = 0; i + 3 < got.size() && i + 3 < want.size(); i += 4) {
        if (!std::equal(got.begin() + static_cast<std::ptrdiff_t>(i), got.begin() + static_cast<std::ptrdiff_t>(i + 4),
                        want.begin() + static_cast<std::ptrdiff_t>(i))) {
            const auto pixel = static_cast<int>(i / 4);
            return "(" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) + "): got " +
                   std::to_string(got[i]) + "," + std::to_string(got[i + 1]) + "," + std::to_string(got[i + 2]) +
                   " want " + std::to_string(want[i]) + "," + std::to_string(want[i + 1]) + "," +
                   std::to_string(want[i + 2]);
        }
    }
    return "none";
}

TEST_F(SpriteSceneGlTest, MatchesTheReferencePictureWithOneDrawCallForTheBatch) {
    static_assert(kWidth == fixtures::kSceneSide && kHeight == fixtures::kSceneSide);
    const std::vector<std::uint8_t> reference = referencePicture();
    // The stored file is compared with the generated scene before anything is drawn, so a stale
    // fixture is reported as such and not as a drawing error.
    ASSERT_EQ(reference, fixtures::referenceScene()) << "tests/fixtures/sprites is out of date: make_sprite_sheets";
    Scene* scene = buildScene();
    renderFrame(scene);
    const std::vector<std::uint8_t> drawn = readWindow();
    // Comparing to a bool keeps the test output from listing thousands of bytes; the message names
    // just the first pixel that differs.
    EXPECT_TRUE(drawn == reference) << "first difference " << firstDifference(drawn, reference, kWidth);
    // The self-drawn sprites share texture, program and blending, so the
    // renderer merges them into one call; the batch node is the other.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);
    scene->onExit();
}

TEST_F(SpriteSceneGlTest, ABatchNodeDrawsAllItsSpritesInOneCall) {
    Scene* scene = Scene::create();
    scene->addChild(batchOfSheet());
    scene->onEnter();
    renderFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    // The red sprite sits at the batch's origin, so a point 4 pixels in from its corner must be
    // pure red. This shows that the single call did draw something.
    EXPECT_EQ(readPixel(fixtures::kBatchX + 4, fixtures::kBatchY + 4), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    scene->onExit();
}

} // namespace
