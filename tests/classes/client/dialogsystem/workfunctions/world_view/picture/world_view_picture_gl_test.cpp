// The generated scene (flat ground, three boxes, a robot) drawn and read
// back, held against reference pictures that tools/world_fixtures/
// world_view_reference.py paints from the scene's own description. The raw
// render layer's frame checks the scene and the pictures themselves.

#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/world_view_scene.h"
#include "tools/world_fixtures/world_view_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Scene = world_fixtures::WorldViewScene;

// As the label pictures: a channel may be one step off, since the shaders
// round their float light once more than the painter does.
constexpr int kChannelTolerance = 1;
constexpr int kMismatchedPixels = 0;
// The reference marks most of the view; a frame that matched only a few
// pixels would say nothing.
constexpr int kLeastCompared = Scene::kViewWidth * Scene::kViewHeight / 2;

std::vector<std::uint8_t> Reference(const std::string& name) {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels = testing_support::ReadReferencePicture(
        std::string(TARNHOLD_SOURCE_DIR) + "/tests/fixtures/world_view/" + name, width, height);
    EXPECT_EQ(width, Scene::kViewWidth) << name;
    EXPECT_EQ(height, Scene::kViewHeight) << name;
    return pixels;
}

// The scene's game folder written into the test's own folder, which comes
// before the sample game's (its programs and dialog layouts).
class WorldViewPictureGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(world_fixtures::WriteWorldViewGame(temp.path()));
        files->setSearchPaths({temp.path() + "/", std::string(TARNHOLD_DATA_DIR) + "/game/"});
        useView(Scene::kViewWidth, Scene::kViewHeight);
    }
    void TearDown() override {
        scene.Release();
        FrameGlTest::TearDown();
    }

    void ExpectMatches(const std::string& referenceName) {
        const testing_support::PictureComparison result = testing_support::ComparePictures(
            testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight), Reference(referenceName),
            Scene::kViewWidth, Scene::kViewHeight, kChannelTolerance);
        EXPECT_GE(result.compared, kLeastCompared) << referenceName;
        EXPECT_LE(result.differing, kMismatchedPixels) << referenceName << ": " << result.mismatched;
    }

    testing_support::WorldViewSceneRenderer scene;
};

TEST_F(WorldViewPictureGlTest, TheRenderLayerDrawsTheSceneAsItsUnshadowedPicture) {
    std::string error;
    ASSERT_TRUE(scene.Load(error)) << error;
    scene.PlaceScene();
    // A surface program built during a frame gets that frame's light only
    // from the next frame on, as in the running game: the second frame is
    // the one to read.
    scene.DrawRaw(testing_support::WorldViewSceneView());
    scene.DrawRaw(testing_support::WorldViewSceneView());
    ExpectMatches("world_view_unshadowed.png");
}

} // namespace
