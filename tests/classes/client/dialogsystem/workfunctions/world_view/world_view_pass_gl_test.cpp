// The world render pass on a real GL context, through the item's show
// function: how often each shadow map is drawn, the map view's swap of
// light, gamma and camera, a capture buffer the driver refuses, and the
// sun's fixed-function debug lines.

#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/engine_helper.h"
#include "classes/common/game_camera.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "tests/classes/client/interface/interface_world.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"

#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using WorldViewDraw::GetPassState;
using WorldViewDraw::PassEnvironment;
using WorldViewDraw::PassServices;
using WorldViewDraw::PassState;
using WorldViewDraw::ResetPassState;
using WorldViewDraw::SetPassServices;
using WorldViewDraw::ShadowDrawCounts;

constexpr std::int32_t kHeroServerId = 1001;
constexpr std::int32_t kRobotServerId = 2001;
constexpr std::int32_t kMapSize = 64;
// The client clock of a test's first frame: far from 0, so that the first
// frame is long past any wait of the near map.
constexpr std::int32_t kStartMs = 1000000;

// The result indexes the client's flag array, which runs parallel to the name list. The name must
// be in the list, as an unknown one yields the position after the last.
std::size_t ScreenshotFlag(const char* name) {
    const auto& names = ClientOptions::kScreenshotFlagNames;
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), std::string(name)) - names.begin());
}

// A plain byte comparison, which tells 0.0 from -0.0 and, for a struct, takes in all its bytes.
bool SameBits(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// Runs the world view item on a real GL context. SetUp puts the global render state into a known
// condition and then builds a client and one item, tests draw through that item and read the
// pass's counters, and TearDown undoes it all in an order that respects who uses whom.
class WorldViewPassGlTest : public renderer_testing::GameDataGlTest {
protected:
    void SetUp() override {
        GameDataGlTest::SetUp();
        // The base class may skip or fail the test. The rest needs its context, so nothing is
        // touched in that case; gtest still calls TearDown afterwards.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The table must be saved before it is filled, since TearDown puts this copy back.
        savedTable = GetGameGLFunctionTable();
        FillGameGLFunctionTable();
        GetRenderClientState() = RenderClientState{};
        GetRenderClientState().shadowsOff = false;
        GetRenderClientState().clientTimeMs = kStartMs;
        ResetRenderLayerState();
        RenderLayerState& layer = GetRenderLayerState();
        layer.ready = true;
        layer.viewportWidth = kWidth;
        layer.viewportHeight = kHeight;
        r_ResetSceneBackend();
        GetShaderProgramManager().ResetForTest();
        ShaderStartupSettings programs;
        programs.glVersion = 3.3f;
        // Has to agree with the shadowsOff value set in the render state above, so that the shadow
        // programs are there when the pass draws with them.
        programs.shadowsOff = false;
        programs.windowWidth = kWidth;
        programs.windowHeight = kHeight;
        GetShaderProgramManager().LoadBuiltinPrograms(programs);
        GetFrameBufferSettings() = FrameBufferSettings{};
        GetShadowMapSettings() = ShadowMapSettings{};
        GetRenderSwitches() = RenderSwitches{};
        // An empty reporter swallows frame buffer errors, because one of the tests asks for
        // buffers that are meant to be refused.
        r_SetFrameBufferErrorReport([](const char*, const std::string&) {});
        quality = DefaultShadowQuality();
        quality.mapSize = kMapSize;
        quality.lowMapSize = kMapSize;
        // The source reads the fixture's quality whenever it is asked, so a test can change that
        // member after SetUp and have it take effect. It also holds a pointer to the fixture,
        // which is why TearDown has to remove it.
        SetCurrentShadowQualitySource([this] { return quality; });
        savedDistance = GetCameraDistance();
        ResetPassState();

        SetClientFactory([] { return new Client(); });
        client = CreateClient();
        // On failure this leaves SetUp with the item still null, a case TearDown checks for.
        ASSERT_NE(client, nullptr);
        DialogSystem& dialogs = *client->dialogSystem;
        item = dialogs.GetNewItem(DialogClass::Item);
        item->Id = dialogs.NewItemId(1);
        dialogs.RegisterItem(item, 0, 0, false);
        // The Create message comes after the item has its number and is registered; tests can draw
        // it from here on.
        Item_WorldView(item, DialogMessage::Create, 0, 0);
    }

    void TearDown() override {
        // After a skip nothing was set up and the saved table is empty, so there is nothing to
        // give back.
        if (!IsSkipped()) {
            if (item != nullptr) {
                // The item goes first, while the client and its dialog system still exist. The
                // world follows, as it was built on the client, and the client comes last.
                Item_WorldView(item, DialogMessage::Destroy, 0, 0);
            }
            world.reset();
            if (client != nullptr) {
                ShutdownClient();
            }
            SetClientFactory({});
            ResetPassState();
            SetPassServices({});
            SetCameraDistance(savedDistance);
            SetCurrentShadowQualitySource({});
            GetFrameBuffer().Release();
            // With the capture buffer released, drawing is pointed back at the window for the next
            // test.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            r_SetFrameBufferErrorReport({});
            r_ResetSceneBackend();
            GetShaderProgramManager().ResetForTest();
            ResetRenderLayerState();
            GetFrameBufferSettings() = FrameBufferSettings{};
            GetShadowMapSettings() = ShadowMapSettings{};
            GetRenderClientState() = RenderClientState{};
            GetGameGLFunctionTable() = savedTable;
        }
        // The labels' render groups belong to this test's director.
        EngineHelper::destroyInstance();
        GameDataGlTest::TearDown();
    }

    void AddWorld() {
        world = std::make_unique<InterfaceWorld>(*client);
        // The player stands in cell (10, 10), the same cell the near cache test starts its eye
        // over.
        world->AddPlayer(InterfaceWorld::CellCentre(10, 10), kHeroServerId, kRobotServerId);
    }

    // A failed assertion here only leaves this helper, and the calling test goes on to its own
    // checks.
    void Draw() { ASSERT_EQ(Item_WorldView_Show(item), 1); }

    // The camera's eye over the centre of a grid cell.
    void PutEyeOver(std::int32_t column, std::int32_t row) {
        GameCamera& camera = client->GetInterface().camera;
        camera.eye = InterfaceWorld::CellCentre(column, row);
        // The cell's centre brings its own height, so this must come after the assignment above.
        camera.eye.z = 500.0f;
    }

    // A world view made again: its record and the pass start over.
    void StartOver() {
        // The order matters: the old record goes before the pass is reset, and the clock is back
        // at the start before the new record is made. Counters then begin at 0 again, which lets
        // the rows of a table be judged apart.
        Item_WorldView(item, DialogMessage::Destroy, 0, 0);
        ResetPassState();
        GetRenderClientState().clientTimeMs = kStartMs;
        Item_WorldView(item, DialogMessage::Create, 0, 0);
    }

    // A reference to the live counters, so reading it after a Draw gives the totals up to and
    // including that frame.
    const ShadowDrawCounts& Counts() { return GetPassState().counts; }

    GameGLFunctionTable savedTable;
    ShadowQuality quality;
    float savedDistance = kDefaultCameraDistance;
    Client* client = nullptr;
    std::unique_ptr<InterfaceWorld> world;
    DialogItem* item = nullptr;
};

TEST_F(WorldViewPassGlTest, TheWholeWorldMapIsDrawnOnlyWhenTheLightMovesOrTheMapsAreNew) {
    AddWorld();
    const engine::Vec3 first(-0.5f, -0.5f, -0.7f);
    const engine::Vec3 moved(-0.6f, -0.4f, -0.7f);
    // The draw counts add up over the whole sequence, so the order of the rows matters. Going back
    // to the first light counts as a move too: only the last light drawn is remembered, not
    // earlier ones.
    const struct {
        const char* name;
        engine::Vec3 light;
        bool remakeMaps;    // as the console's shadow settings ask
        std::int32_t draws; // whole-world map draws so far
    } frames[] = {
        {"first frame", first, false, 1},
        {"light still", first, false, 1},
        {"still again", first, false, 1},
        {"light moved", moved, false, 2},
        {"moved, still", moved, false, 2},
        {"back", first, false, 3},
        {"maps remade under a still light", first, true, 4},
        {"still after the remade maps", first, false, 4},
    };
    for (const auto& frame : frames) {
        GetPassState().environment.lightDirection = frame.light;
        if (frame.remakeMaps) {
            // Asked for on one frame only. New maps hold no depth yet, so a still light is no
            // reason to skip the draw; the row after it shows that the request is used up by one
            // frame.
            GetShadowMapSettings().rebuild = 1;
        }
        Draw();
        EXPECT_TRUE(GetPassState().shadowsOn) << frame.name;
        EXPECT_EQ(Counts().wholeWorldMap, frame.draws) << frame.name;
        // This test leaves useAddedLowMap alone, so the near cache must stay unused.
        EXPECT_EQ(Counts().cacheMap, 0) << frame.name;
    }
}

TEST_F(WorldViewPassGlTest, TheWholeWorldMapHoldsTheWorldForALightOfAnyLength) {
    AddWorld();
    // The lengths are about 1.73, 0.37 and 5, so a fit that took the light as already of length 1
    // would put the world at the wrong depth.
    const engine::Vec3 lights[] = {
        engine::Vec3(-1.0f, -1.0f, -1.0f), // the environment's start value
        engine::Vec3(-0.2f, -0.1f, -0.3f),
        engine::Vec3(-3.0f, 0.0f, -4.0f),
    };
    for (const engine::Vec3& light : lights) {
        GetPassState().environment.lightDirection = light;
        Draw();
        // The world's centre and ground within its radius lie inside the
        // map, depth included.
        const float reach = 0.9f * static_cast<float>(world->GetWorld().terrain.worldRadius);
        for (const engine::Vec3& point :
             {engine::Vec3(0.0f, 0.0f, 0.0f), engine::Vec3(reach, 0.0f, 0.0f), engine::Vec3(0.0f, -reach, 0.0f)}) {
            float clip[3] = {point.x, point.y, point.z};
            // The light's projection is parallel, so the transformed point can be compared with -1
            // and 1 without a divide by w.
            MatrixTransformPoint(GetPassState().renderView.lightSpaceMatrix, clip);
            for (const float value : clip) {
                EXPECT_GT(value, -1.0f) << light.x << " " << point.x;
                EXPECT_LT(value, 1.0f) << light.x << " " << point.x;
            }
        }
    }
}

TEST_F(WorldViewPassGlTest, TheNearCacheIsDrawnAgainOnlyByItsRefreshRules) {
    AddWorld();
    // Switches the pass from the whole-world map to the cached near map, so the counter for the
    // former has to stay at 0 below.
    quality.useAddedLowMap = true;
    // Waits lie just below and above the two limits. Steps count from cell (10, 10): (13, 14) is 9
    // + 16 = 25 away and too near, while (15, 11) and (5, 9) are 25 + 1 = 26 away. A zoom from
    // 1000 to 2900 lands in another scale band, but it too has to wait out the 100 ms.
    const struct {
        const char* name;
        std::int32_t waitMs;
        std::int32_t column, row; // the eye's cell after the wait; it starts at (10, 10)
        bool transition;
        float distance; // the zoom distance of the second frame
        bool redrawn;
    } cases[] = {
        {"still, 2999 ms", 2999, 10, 10, false, 1000.0f, false},
        {"still, 3001 ms", 3001, 10, 10, false, 1000.0f, true},
        {"fading, 99 ms", 99, 10, 10, true, 1000.0f, false},
        {"fading, 101 ms", 101, 10, 10, true, 1000.0f, true},
        {"step squared 25, 101 ms", 101, 13, 14, false, 1000.0f, false},
        {"step squared 26, 101 ms", 101, 15, 11, false, 1000.0f, true},
        {"step squared 26 backwards, 101 ms", 101, 5, 9, false, 1000.0f, true},
        {"scale changed, 101 ms", 101, 10, 10, false, 2900.0f, true},
        {"scale changed, 99 ms", 99, 10, 10, false, 2900.0f, false},
    };
    for (const auto& c : cases) {
        StartOver();
        SetCameraDistance(1000.0f);
        PutEyeOver(10, 10);
        float progress = 1.0f;
        PassServices services;
        // The callback reads the variable at the time of the call, so setting it to 0.5 later
        // starts a fade without handing over the services again.
        services.transitionProgress = [&progress] { return progress; };
        SetPassServices(services);
        Draw();
        ASSERT_EQ(Counts().cacheMap, 1) << c.name << ": a new world view draws its cache";
        Draw();
        // With no time passed and nothing moved, a second frame has to reuse the cache. This also
        // makes sure that a count of 2 further down comes from the change under test.
        ASSERT_EQ(Counts().cacheMap, 1) << c.name << ": and keeps it in the same millisecond";

        progress = c.transition ? 0.5f : 1.0f;
        SetCameraDistance(c.distance);
        PutEyeOver(c.column, c.row);
        // Moving the clock by hand makes the wait exact, whatever time the drawing itself takes.
        GetRenderClientState().clientTimeMs += c.waitMs;
        Draw();
        EXPECT_EQ(Counts().cacheMap, c.redrawn ? 2 : 1) << c.name;
        EXPECT_EQ(Counts().wholeWorldMap, 0) << c.name;
    }
}

TEST_F(WorldViewPassGlTest, TheNearMapTakesTheCacheByEachCopyModeOrFallsBackToIt) {
    AddWorld();
    quality.useAddedLowMap = true;
    // In three rows the cached depth is copied into the main map. In the row without the entry
    // point no copy is possible, and the view has to use the cache's own texture instead.
    const struct {
        const char* name;
        std::int32_t mode;
        bool blitEntry;
        bool copied;
    } cases[] = {
        {"image2d", shadow_copy::kTexImage2D, true, true},
        {"blit", shadow_copy::kBlit, true, true},
        {"blit without the entry point", shadow_copy::kBlit, false, false},
        {"shader", shadow_copy::kShader, true, true},
    };
    for (const auto& c : cases) {
        StartOver();
        GetShadowMapSettings().copyMode = c.mode;
        if (!c.blitEntry) {
            // Taken away after StartOver and put back by the refill at the end of the row, since
            // the table is shared by the rows that follow.
            GetGameGLFunctionTable().blitFramebuffer = nullptr;
        }
        // Errors left over from earlier calls would otherwise be reported by the check at the end
        // of this row.
        r_ClearGlErrors();
        Draw();
        Draw();
        const PassState& pass = GetPassState();
        EXPECT_EQ(Counts().cacheMap, 1) << c.name;
        // Two frames were drawn: the cache was filled once, but the copy is made on both, hence 2.
        EXPECT_EQ(Counts().depthCopies, c.copied ? 2 : 0) << c.name;
        const std::uint32_t expected = c.copied ? pass.mainMap.DepthTexture() : pass.cacheMap.DepthTexture();
        EXPECT_EQ(GetRenderLayerState().currentView.shadowMap, expected) << c.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        FillGameGLFunctionTable();
    }
}

TEST_F(WorldViewPassGlTest, TheMapViewGivesBackLightColourGammaAndCameraExactly) {
    AddWorld();
    World& shown = world->GetWorld();
    // 65 grid points make 64 cells of 64 units, an extent of 4096.
    shown.terrain.sizeX = 65;
    shown.terrain.cell = 64.0f;
    shown.terrain.worldRadius = 4096;
    shown.screenshotGamma = 0.9f;
    shown.screenshotLight[0] = 200;
    PassState& pass = GetPassState();
    pass.environment.lightDirection = engine::Vec3(-0.3f, -0.2f, -0.93f);
    pass.environment.lightColour = engine::Vec3(0.9f, 0.8f, 0.7f);
    GetRenderClientState().shaderGamma = 1.3f;
    GameCamera& camera = client->GetInterface().camera;
    camera.eye = engine::Vec3(123.0f, 456.0f, 789.0f);
    camera.LookAt(engine::Vec3(1000.0f, 1000.0f, 0.0f));
    // One normal frame comes first, so that the values noted below are those the pass has settled
    // on, the fitted shadow matrix among them.
    Draw();
    // Copies, not references: pass and camera refer to live state that the next frames overwrite.
    const PassEnvironment environment = pass.environment;
    const GameCamera before = camera;
    const float gamma = GetRenderClientState().shaderGamma;
    const engine::Mat4 shadowMatrix = pass.renderView.lightSpaceMatrix;

    GetRenderClientState().setDebugFlag(RenderDebugFlag::ScreenshotMapMatrix, true);
    Draw();
    EXPECT_EQ(pass.environment.lightDirection.z, -1.0f);
    EXPECT_EQ(pass.environment.lightDirection.x, 0.0f);
    EXPECT_FLOAT_EQ(pass.environment.lightColour.x, 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(GetRenderClientState().shaderGamma, 0.9f);
    EXPECT_FALSE(SameBits(&camera, &before, sizeof(GameCamera)));
    // A second frame in the map view must not save again, or the map view's own light and camera
    // would replace the values to be given back.
    Draw();

    GetRenderClientState().setDebugFlag(RenderDebugFlag::ScreenshotMapMatrix, false);
    Draw();
    EXPECT_TRUE(SameBits(&pass.environment.lightDirection, &environment.lightDirection, sizeof(engine::Vec3)));
    EXPECT_TRUE(SameBits(&pass.environment.lightColour, &environment.lightColour, sizeof(engine::Vec3)));
    EXPECT_EQ(GetRenderClientState().shaderGamma, gamma);
    EXPECT_TRUE(SameBits(&camera, &before, sizeof(GameCamera)));
    // The light matrix is compared too: with the light restored bit for bit, the same fit has to
    // come out again.
    EXPECT_TRUE(SameBits(&pass.renderView.lightSpaceMatrix, &shadowMatrix, sizeof(engine::Mat4)));
}

TEST_F(WorldViewPassGlTest, ACaptureBufferTheDriverRefusesLeavesThePassDrawingToTheWindow) {
    // Without a world the background is the start grey, or black when the
    // capture asks for it.
    constexpr GLubyte kStartGrey = 97; // 0.38 of 255
    const struct {
        const char* name;
        bool mapView;
        bool x16;
        bool black;
        GLubyte grey;
    } cases[] = {
        {"map view, 8192 square at 16 samples", true, false, false, kStartGrey},
        {"sixteen times the window", false, true, false, kStartGrey},
        {"sixteen times the window, black", false, true, true, 0},
    };
    // A window so large that sixteen times it is beyond any driver.
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    ASSERT_NE(view, nullptr);
    const engine::Size windowSize = view->getFrameSize();
    // Sixteen times this size is 30,720 by 19,200.
    view->setFrameSize(1920.0f, 1200.0f);
    for (const auto& c : cases) {
        ClientOptions& options = client->GetOptions();
        options.screenshotFlags = {};
        options.screenshotFlags[ScreenshotFlag("x16")] = c.x16 ? 1 : 0;
        options.screenshotFlags[ScreenshotFlag("black")] = c.black ? 1 : 0;
        GetRenderClientState().setDebugFlag(RenderDebugFlag::ScreenshotMapMatrix, c.mapView);
        // The map view would raise the level to 16. Starting from 1 shows that a refused buffer
        // also brings the old level back.
        GetRenderClientState().antialiasingLevel = 1;
        // A request of 2 captures through a buffer of its own, while the layered test below has 1
        // as a plain screenshot.
        client->dialogSystem->screenshotRequest = 2;
        std::vector<std::string> saved;
        PassServices services;
        // Records the shots instead of saving them; the list has to stay empty, as there is no
        // buffer to take them from.
        services.takeScreenshot = [&saved](bool, const std::string& suffix) { saved.push_back(suffix); };
        SetPassServices(services);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Draw();

        EXPECT_EQ(GetFrameBufferSettings().active, 0) << c.name;
        EXPECT_EQ(GetRenderClientState().antialiasingLevel, 1) << c.name;
        EXPECT_TRUE(saved.empty()) << c.name << ": no buffer, no layer shot";
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << c.name;
        std::array<GLubyte, 4> pixel{};
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        // The clear colour passes through a float, so the byte read back may be off by a step or
        // two.
        EXPECT_NEAR(pixel[0], c.grey, 2) << c.name;
        EXPECT_NEAR(pixel[1], c.grey, 2) << c.name;
        EXPECT_NEAR(pixel[2], c.grey, 2) << c.name;
    }
    // The window size and the request outlive this test's rows, so both are put back by hand.
    view->setFrameSize(windowSize.width, windowSize.height);
    client->dialogSystem->screenshotRequest = 0;
}

TEST_F(WorldViewPassGlTest, ALayeredCaptureSavesEachLayerThenTheWholeFrame) {
    AddWorld();
    struct Shot {
        bool passThrough;
        std::string suffix;
        // Lets whole lists of shots be compared at once, order included.
        bool operator==(const Shot&) const = default;
    };
    // With layers on, a shot follows each layer drawn and one of the whole frame closes the list;
    // the objects option shows up as the passive layer. Without layers there is just the whole
    // frame, now with passThrough set. Requests 1 and 0 save nothing here, even with the layers
    // flag set.
    const struct {
        const char* name;
        std::int32_t captureState;
        bool layers;
        std::vector<Shot> shots;
    } cases[] = {
        {"layers",
         2,
         true,
         {{false, "terrain"}, {false, "skybox"}, {false, "passive"}, {false, "active"}, {false, "full_frame"}}},
        {"two samples, no layers", 2, false, {{true, "full_frame"}}},
        {"a plain screenshot", 1, true, {}},
        {"no capture", 0, true, {}},
    };
    for (const auto& c : cases) {
        ClientOptions& options = client->GetOptions();
        options.screenshotFlags = {};
        for (const char* layer : {"terrain", "skybox", "objects", "active"}) {
            options.screenshotFlags[ScreenshotFlag(layer)] = 1;
        }
        options.screenshotFlags[ScreenshotFlag("layers")] = c.layers ? 1 : 0;
        // Without layers something else has to call for a separate buffer; two samples do, as they
        // change the sample level.
        options.screenshotFlags[ScreenshotFlag("msaa2")] = c.layers ? 0 : 1;
        client->dialogSystem->screenshotRequest = c.captureState;
        std::vector<Shot> shots;
        PassServices services;
        services.takeScreenshot = [&shots](bool passThrough, const std::string& suffix) {
            shots.push_back({passThrough, suffix});
        };
        SetPassServices(services);
        Draw();
        EXPECT_TRUE(shots == c.shots) << c.name << ": " << shots.size() << " shots, buffer "
                                      << int(GetFrameBufferSettings().active);
        client->dialogSystem->screenshotRequest = 0;
        // One frame without a request has to release the capture buffer, or the next row would
        // start with it still active.
        Draw(); // back to the window
        EXPECT_EQ(GetFrameBufferSettings().active, 0) << c.name;
    }
}

TEST_F(WorldViewPassGlTest, TheFogFollowsTheWorldsFarPlaneInTheSkysColour) {
    AddWorld();
    GetRenderClientState().skyColour = {0.25f, 0.5f, 0.75f};
    PutEyeOver(5, 5);
    client->GetInterface().camera.LookAt(InterfaceWorld::CellCentre(20, 20));
    Draw();
    // Read after the Draw, so that it is the far plane of the frame just shown.
    const float far = r_FarPlane();
    ASSERT_GT(far, 0.0f);
    // The pass keeps its own view and hands one to the render layer; both must carry the same fog,
    // colour and eye.
    for (const RenderView* view : {&GetPassState().renderView, &GetRenderLayerState().currentView}) {
        // The fog starts at 0.6 and ends at 0.9 of the far plane.
        EXPECT_FLOAT_EQ(view->fogDistancesSquared[0], far * far * 0.36f);
        // Distances are kept squared, so the factors are 0.6 * 0.6 = 0.36 and 0.9 * 0.9 = 0.81. A
        // far plane of 1000 would give 360,000 and 810,000.
        EXPECT_FLOAT_EQ(view->fogDistancesSquared[1], far * far * 0.81f);
        EXPECT_EQ(view->fogColour[0], 0.25f);
        EXPECT_EQ(view->fogColour[2], 0.75f);
        EXPECT_EQ(view->lightAmbient, GetRenderClientState().ambientFactor);
        // Measured from the eye.
        EXPECT_EQ(view->cameraPosition.x, client->GetInterface().camera.eye.x);
        EXPECT_EQ(view->cameraPosition.z, client->GetInterface().camera.eye.z);
        EXPECT_EQ(view->eyePosition.y, client->GetInterface().camera.eye.y);
    }
}

TEST_F(WorldViewPassGlTest, TheSunDrawsWithoutGlErrorsAndLeavesWhitePointsOfOne) {
    AddWorld();
    GetRenderClientState().setDebugFlag(RenderDebugFlag::Sun, true);
    PassServices services;
    // Fixed answers for the debug lines: a move to the east and two aim points on different axes,
    // so the lines have a length and a direction.
    services.moveVector = [] { return engine::Vec3(1.0f, 0.0f, 0.0f); };
    services.aimPoints = [] {
        return std::array<engine::Vec3, 2>{engine::Vec3(100.0f, 0.0f, 0.0f), engine::Vec3(0.0f, 100.0f, 0.0f)};
    };
    SetPassServices(services);
    PutEyeOver(5, 5);
    client->GetInterface().camera.LookAt(InterfaceWorld::CellCentre(10, 10));
    r_ClearGlErrors();
    Draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Point size and current colour are GL state that stays set after a draw, so later
    // fixed-function drawing would inherit whatever the sun left behind. Both have to end at
    // OpenGL's starting values.
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 1.0f);
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_CURRENT_COLOR, colour.data());
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(colour, (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
}

} // namespace
