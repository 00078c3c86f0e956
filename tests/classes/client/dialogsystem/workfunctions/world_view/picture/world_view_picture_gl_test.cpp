// The generated scene (flat ground, three boxes, a robot) drawn and read
// back, held against reference pictures that tools/world_fixtures/
// world_view_reference.py paints from the scene's own description. The raw
// render layer's frame checks the scene and the pictures themselves.

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/command_manager.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/client/interface/camera_clip.h"
#include "classes/client/interface/interface.h"
#include "classes/common/game_camera.h"
#include "classes/render/render_client_state.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/world_view_game.h"
#include "tests/support/world_view_scene.h"
#include "tools/world_fixtures/world_view_world.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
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
// The boxes' outlines run over some hundred pixels; antialiased, far more
// than this many of them are blends.
constexpr int kLeastBlendedEdge = 50;
// The ground in full light: its colour x light colour x (ambient + the
// light's steepness), as the reference paints it.
constexpr std::array<std::uint8_t, 3> kLitGround{188, 203, 119};
// The ground in a box's shadow: ambient light only.
constexpr std::array<std::uint8_t, 3> kShadedGround{96, 103, 60};

std::vector<std::uint8_t> Reference(const std::string& name) {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels = testing_support::ReadReferencePicture(
        std::string(TARNHOLD_SOURCE_DIR) + "/tests/fixtures/world_view/" + name, width, height);
    EXPECT_EQ(width, Scene::kViewWidth) << name;
    EXPECT_EQ(height, Scene::kViewHeight) << name;
    return pixels;
}

// A buffer of the view's size with four samples a pixel, as a window made
// with antialiasing has; Resolve copies it into the window for reading.
class MultisampleTarget {
public:
    static constexpr GLsizei kSamples = 4;

    bool Create() {
        glGenFramebuffers(1, &frameBuffer_);
        glGenRenderbuffers(2, renderBuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, Scene::kViewWidth, Scene::kViewHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH24_STENCIL8, Scene::kViewWidth,
                                         Scene::kViewHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderBuffers_[1]);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete;
    }
    void Resolve() const {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, Scene::kViewWidth, Scene::kViewHeight, 0, 0, Scene::kViewWidth, Scene::kViewHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }
    GLuint Name() const { return frameBuffer_; }
    ~MultisampleTarget() {
        if (frameBuffer_ != 0) {
            glDeleteFramebuffers(1, &frameBuffer_);
            glDeleteRenderbuffers(2, renderBuffers_);
        }
    }

private:
    GLuint frameBuffer_ = 0;
    GLuint renderBuffers_[2] = {0, 0};
};

// Pixels of the frame that are none of the flat colours the reference
// shows: blends of two surfaces where an edge crosses a pixel.
int BlendedPixels(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reference) {
    std::vector<std::array<int, 3>> palette;
    for (std::size_t i = 0; i + 3 < reference.size(); i += 4) {
        const std::array<int, 3> colour{reference[i], reference[i + 1], reference[i + 2]};
        if (reference[i + 3] == 255 && std::find(palette.begin(), palette.end(), colour) == palette.end()) {
            palette.push_back(colour);
        }
    }
    int blended = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
        const bool flat = std::any_of(palette.begin(), palette.end(), [&](const std::array<int, 3>& colour) {
            for (int channel = 0; channel < 3; ++channel) {
                if (std::abs(colour[channel] - int(frame[i + channel])) > kChannelTolerance) {
                    return false;
                }
            }
            return true;
        });
        blended += flat ? 0 : 1;
    }
    return blended;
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

// The Game dialog open over the generated world on the client, its world
// view drawing through Item_WorldView_Show: the boxes come from the world's
// entity file through the resource lists, the robot is an active of the
// world manager, and the camera and light are the scene's.
class WorldViewGameGlTest : public WorldViewPictureGlTest {
protected:
    void SetUp() override {
        WorldViewPictureGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string error;
        ASSERT_TRUE(game.Start(error)) << error;
        client = game.GetClient();
    }
    void TearDown() override {
        game.Stop();
        WorldViewPictureGlTest::TearDown();
    }

    // Frames of the world view as the dialog system shows it; the last is
    // the one read. The first builds the objects' render entities and the
    // programs the frame needs, which get the frame's light from the next
    // frame on.
    void DrawFrames(int count, GLuint target = 0) { game.DrawSettledFrames(count, target); }

    testing_support::WorldViewGame game;
    Client* client = nullptr;
};

TEST_F(WorldViewGameGlTest, ShadowsOffDrawTheUnshadowedPicture) {
    GetRenderClientState().shadowsOff = true;
    DrawFrames(3);
    ExpectMatches("world_view_unshadowed.png");
}

TEST_F(WorldViewGameGlTest, TheWholeWorldMapCastsTheBoxesShadowsAsTheirPicture) {
    // The whole-world map takes the passive objects alone: the robot casts
    // no shadow there.
    game.quality.useAddedLowMap = false;
    DrawFrames(3);
    ExpectMatches("world_view_shadowed_passives.png");
}

// The near map over the low map, chosen before the game starts: the
// programs and the terrain decide when they are built whether they read the
// low map.
class WorldViewNearMapGlTest : public WorldViewGameGlTest {
protected:
    void SetUp() override {
        game.quality.useAddedLowMap = true;
        WorldViewGameGlTest::SetUp();
    }
};

// The near map follows the eye, which stands 1,600 units short of the scene
// and sees the boxes beyond the near square: their shadows there come from
// the low map. Actives cast only into the near square, so the robot, well
// outside it, casts none, as in the whole-world picture.
TEST_F(WorldViewNearMapGlTest, BeyondTheNearSquareTheLowMapCastsThePassivesShadows) {
    DrawFrames(3);
    ExpectMatches("world_view_shadowed_passives.png");
}

TEST_F(WorldViewGameGlTest, OnlyAntialiasingFourBlendsTheBoxEdges) {
    MultisampleTarget target;
    ASSERT_TRUE(target.Create());
    GetRenderClientState().shadowsOff = true;
    GetRenderClientState().clientExists = true;
    const std::vector<std::uint8_t> reference = Reference("world_view_unshadowed.png");
    const struct {
        const char* name;
        std::int32_t level;
        bool blended;
    } cases[] = {
        {"antialiasing 0", 0, false},
        {"antialiasing 4", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetRenderClientState().antialiasingLevel = c.level;
        DrawFrames(3, target.Name());
        target.Resolve();
        ExpectMatches("world_view_unshadowed.png");
        const int blended =
            BlendedPixels(testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight), reference);
        if (c.blended) {
            EXPECT_GT(blended, kLeastBlendedEdge);
        } else {
            EXPECT_EQ(blended, 0);
        }
    }
}

TEST_F(WorldViewGameGlTest, ACaptureWithTheBlackOptionLeavesTheGroundOutOnBlack) {
    GetRenderClientState().shadowsOff = true;
    ClientOptions& options = client->GetOptions();
    const auto flag = [&options](const char* name) -> std::uint8_t& {
        const auto& names = ClientOptions::kScreenshotFlagNames;
        const auto found = std::find(names.begin(), names.end(), std::string(name));
        return options.screenshotFlags[static_cast<std::size_t>(found - names.begin())];
    };
    options.screenshotFlags = {};
    flag("objects") = 1;
    flag("active") = 1;
    flag("black") = 1;
    client->dialogSystem->screenshotRequest = 1;
    DrawFrames(3);
    client->dialogSystem->screenshotRequest = 0;

    // Where the reference shows bare ground the capture is black; the
    // boxes are drawn as ever.
    const std::vector<std::uint8_t> reference = Reference("world_view_unshadowed.png");
    const std::vector<std::uint8_t> frame = testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight);
    const world_fixtures::WorldViewBox green = world_fixtures::WorldViewBoxes()[1];
    int ground = 0;
    int black = 0;
    int boxPixels = 0;
    for (int row = 0; row < Scene::kViewHeight; ++row) {
        for (int x = 0; x < Scene::kViewWidth; ++x) {
            const std::uint8_t* want = &reference[static_cast<std::size_t>((row * Scene::kViewWidth + x) * 4)];
            const std::uint8_t* got =
                &frame[static_cast<std::size_t>(((Scene::kViewHeight - 1 - row) * Scene::kViewWidth + x) * 4)];
            if (want[3] != 255) {
                continue;
            }
            if (want[0] == kLitGround[0] && want[1] == kLitGround[1] && want[2] == kLitGround[2]) {
                ++ground;
                black += got[0] == 0 && got[1] == 0 && got[2] == 0 ? 1 : 0;
            } else if (std::abs(int(got[1]) - int(want[1])) <= kChannelTolerance && got[1] > green.colour[1] / 2) {
                ++boxPixels;
            }
        }
    }
    EXPECT_GT(ground, kLeastCompared);
    EXPECT_EQ(black, ground);
    EXPECT_GT(boxPixels, 0);
}

TEST_F(WorldViewGameGlTest, TheGroundBesideABoxIsDarkerWithShadowsThanWithout) {
    // The shadowed picture tells which ground lies in a box's shadow and
    // which in the sun (the whole-world map: the boxes' shadows alone); the
    // frames are compared with each other only.
    const std::vector<std::uint8_t> shadowed = Reference("world_view_shadowed_passives.png");
    GetRenderClientState().shadowsOff = true;
    DrawFrames(3);
    const std::vector<std::uint8_t> without = testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight);
    GetRenderClientState().shadowsOff = false;
    WorldViewDraw::ResetPassState();
    DrawFrames(3);
    const std::vector<std::uint8_t> with = testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight);

    int shade = 0;
    int darker = 0;
    int sun = 0;
    int unchanged = 0;
    for (int row = 0; row < Scene::kViewHeight; ++row) {
        for (int x = 0; x < Scene::kViewWidth; ++x) {
            const std::uint8_t* want = &shadowed[static_cast<std::size_t>((row * Scene::kViewWidth + x) * 4)];
            const auto at = static_cast<std::size_t>(((Scene::kViewHeight - 1 - row) * Scene::kViewWidth + x) * 4);
            if (want[3] != 255) {
                continue;
            }
            const bool groundInShade = want[0] == kShadedGround[0] && want[1] == kShadedGround[1];
            const bool groundInSun = want[0] == kLitGround[0] && want[1] == kLitGround[1];
            if (groundInShade) {
                ++shade;
                darker += with[at + 1] + kChannelTolerance < without[at + 1] ? 1 : 0;
            } else if (groundInSun) {
                ++sun;
                unchanged += std::abs(int(with[at + 1]) - int(without[at + 1])) <= kChannelTolerance ? 1 : 0;
            }
        }
    }
    EXPECT_GT(shade, 0);
    EXPECT_EQ(darker, shade);
    EXPECT_EQ(unchanged, sun);
}

// A camera path that the clip player flies ends on the frame of its last
// point: from a view aside to the scene's own camera, whose picture the
// painter made. The points keep no camera distance, so the eye stands on
// each point itself.
TEST_F(WorldViewGameGlTest, AClipFlownToItsLastPointDrawsThatPointsFrame) {
    constexpr std::int32_t kSpeed = 20;  // 2,000 units a second
    constexpr float kStepSeconds = 0.1f; // one frame of the flight
    constexpr int kMostSteps = 100;      // the path is some 1,800 units long
    // Seen from aside, the boxes and the robot stand elsewhere: thousands of
    // pixels differ from the scene's picture (the flat ground looks alike).
    constexpr int kLeastDifferingAside = 1000;
    const engine::Vec3 asideEye{1200.0f, -1000.0f, 1600.0f};
    const engine::Vec3 asideTarget{600.0f, 400.0f, 0.0f};
    GetRenderClientState().shadowsOff = true;
    GameCamera& camera = client->GetInterface().camera;
    CameraClip& clip = client->GetInterface().cameraClip;
    const auto pointOfCamera = [&camera] {
        CameraClipPoint point;
        point.position = camera.eye;
        point.right = camera.right;
        point.forward = camera.forward;
        point.up = camera.up;
        point.speed = kSpeed;
        return point;
    };
    const CameraClipPoint scenes = pointOfCamera();
    game.PlaceCamera(asideEye, asideTarget);
    const CameraClipPoint aside = pointOfCamera();

    clip.SetFreeCamera(1);
    clip.GetPoints() = {aside, scenes};
    std::string line = "run";
    ChatWords words(line);
    ASSERT_TRUE(clip.Command(words.Next(), words));
    DrawFrames(3);
    const testing_support::PictureComparison before = testing_support::ComparePictures(
        testing_support::ReadViewPixels(Scene::kViewWidth, Scene::kViewHeight), Reference("world_view_unshadowed.png"),
        Scene::kViewWidth, Scene::kViewHeight, kChannelTolerance);
    EXPECT_GT(before.differing, kLeastDifferingAside) << "the first point's view is another picture";

    for (int step = 0; step < kMostSteps && clip.GetPlayIndex() >= 0; ++step) {
        clip.Update(kStepSeconds, engine::Vec3(0.0f, 0.0f, 0.0f));
    }
    ASSERT_EQ(clip.GetPlayIndex(), -1) << "the flight has not ended";
    DrawFrames(3);
    ExpectMatches("world_view_unshadowed.png");
}

} // namespace
