/*
 * Draws and streams a real terrain in a GL context and checks pixels, depths, buffer sizes and
 * shader defines. The fixture writes height and texture files into its own folder, configures a
 * terrain from XML and runs texture tasks on the calling thread. A drawing test loads the
 * programs, uploads the grid, has the loader thread build a window, streams that in over
 * UpdateStreaming calls and then draws from above. The order matters, because the loader holds a
 * window request until the grid's CPU data is released, and the indices reach the screen only
 * after a buffer swap. The last tests cover the upload of stacked pictures as texture array
 * slices.
 */
#include "classes/world/terrain.h"

#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_view.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "os/message_box.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"
#include "tests/classes/world/terrain_wait.h"
#include "tests/support/temp_dir.h"
#include "tools/render_fixtures/render_fixtures.h"
#include "tools/world_fixtures/two_layer_terrain.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::Pixel;
using world_fixtures::TwoLayerTerrain;

// No test ground has this colour, so a pixel that still shows it was not drawn on.
constexpr Pixel kClear{0, 0, 64, 255};
// The camera looks straight down from this height with a 90 degree field of
// view, so a ground point (x, y) lands at x / kEyeHeight in clip space: the
// grid's [-4096, 4096] square covers pixels 16 to 48 of the 64 x 64 view.
constexpr float kEyeHeight = 8192.0f;
constexpr int kSquareLow = 16;
constexpr int kSquareHigh = 48;
// Large enough for every test upload in one frame.
constexpr double kFastRate = 1.0e9;

using world_testing::waitForLoader;

// Colours match within `tolerance` per channel: linear filtering of solid
// textures and the detail factor's 2 * 128 / 255 move them by a step or two.
bool near(const Pixel& a, const Pixel& b, int tolerance) {
    // Only red, green and blue are compared; alpha is left out.
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

// Owns the terrain under test, the folder its files come from and the list of message boxes asked
// for. SetUp replaces process-wide state (function table, capabilities, texture tasks, box
// handler), so TearDown has to put back what a later test could trip over.
class TerrainRenderGlTest : public renderer_testing::SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FillGameGLFunctionTable();
        GetGLCapabilities().resetForTest();
        TextureLoadTasks tasks;
        // Task and completion both run inside enqueue, so no worker thread takes part and a load
        // has finished its task when the request returns. What remains is the upload, which
        // LoadTextures drives.
        tasks.enqueue = [](auto, engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
            task();
            done(nullptr);
        };
        tasks.clear = [](auto) {};
        tasks.clockMicroseconds = [] { return std::int64_t{0}; };
        r_SetTextureLoadTasks(tasks);
        // The handler captures this fixture, so TearDown must remove it before the fixture is
        // gone. It records the text and opens no dialog, which would block the run.
        os::setMessageBoxHandler([this](const os::MessageBoxRequest& request) {
            boxes.push_back(request.message);
            return os::MessageBoxOutcome::NotShown;
        });
    }

    void TearDown() override {
        // The terrain deletes its GL buffers when destroyed, so it has to go before the base class
        // takes the scene down.
        if (!IsSkipped())
            terrain.reset();
        SceneGlTest::TearDown();
        if (!IsSkipped()) {
            GetGLCapabilities().resetForTest();
            GetGameGLFunctionTable() = GameGLFunctionTable{};
            os::setMessageBoxHandler({});
        }
    }

    // The test's own folder comes first, so its files stand before the
    // sample game's.
    std::vector<std::string> GameSearchPaths() const override {
        return {dir.path() + "/", std::string(TARNHOLD_DATA_DIR) + "/game/"};
    }

    static void StartPrograms() { LoadPrograms(3.3f); }
    // The same programs as built in the winter season: the terrain's
    // fragment program then samples a snow texture too.
    static void StartWinterPrograms() {
        // Lighting is off here just as Configure turns it off for the terrain, so programs and
        // terrain agree.
        ShaderStartupSettings settings;
        settings.glVersion = 3.3f;
        settings.lightingDisabled = true;
        settings.shadowsOff = true;
        settings.gamma = 0.0f;
        settings.windowWidth = kWidth;
        settings.windowHeight = kHeight;
        settings.winter = true;
        GetShaderProgramManager().LoadBuiltinPrograms(settings);
    }

    // Lighting is forced off whatever the caller's settings say, so a test of lit terrain must
    // call LoadConfig itself. The name "Render" is what leads the terrain to its files under
    // worlds/Render. Any earlier terrain is replaced.
    void Configure(const std::string& xml, Terrain::LoadSettings settings = {}) {
        settings.lightingDisabled = true;
        terrain = std::make_unique<Terrain>();
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        terrain->LoadConfig(document.FirstChildElement("Terrain"), "Render", settings);
    }

    // Loads, uploads the grid, requests the whole grid as the window and
    // streams it in, all at a budget that lets everything through at once.
    void UploadWholeWindow() {
        terrain->LoadAsyncData();
        terrain->PostLoadAsyncData();
        GetUploadAccount().SetUploadRate(kFastRate);
        GetUploadAccount().SetFrameBudget(1.0f);
        // Sends the whole grid and releases its CPU copy. Without this call the wait below would
        // run out, since the loader does not build a window while the grid data is still held.
        terrain->UpdateStreaming();
        RequestWindow(65);
        ASSERT_TRUE(waitForLoader(*terrain, Terrain::kLoaderBuilt));
        // One call takes the window over and copies its data, the next swaps the buffers, and the
        // one after returns false. The bound of four keeps a stream that never finishes from
        // hanging the test; the assertion below then reports it.
        for (int frame = 0; frame < 4 && terrain->UpdateStreaming(); ++frame) {
        }
        ASSERT_FALSE(terrain->streaming);
        LoadTextures();
    }

    // The grid's corner window of up to n x n samples.
    void RequestWindow(int n) {
        Terrain::WindowRequest request;
        // The origin keeps its default. The capacity follows n even where the window is clamped: a
        // strip over n x n samples takes 2 * n * n - 4 indices, so for 65 it needs 8,446 of 8,450.
        request.width = request.height = std::uint16_t(std::min(n, TwoLayerTerrain::kSide));
        request.capacity = 2 * n * n;
        terrain->RequestWindow(request);
    }

    void LoadTextures() {
        GetUploadAccount().SetFrameBudget(1.0f);
        // The budget is renewed for each pass, so uploads that use up one pass can go on in the
        // next. Eight passes bound the loop if a load never completes.
        for (int pass = 0; pass < 8 && r_PendingTextureLoads() > 0; ++pass) {
            std::int32_t applied = 0;
            GetUploadAccount().SetFrameBudget(1.0f);
            r_ProcessLoadedTextures(applied);
        }
        ASSERT_EQ(r_PendingTextureLoads(), 0);
    }

    // Builds the view that the pixel positions in this file are worked out from. A change to the
    // angle or the height moves the square away from kSquareLow and kSquareHigh.
    RenderView TopView() const {
        RenderView view;
        view.verticalFieldOfView = 90.0f;
        view.horizontalFieldOfView = 90.0f;
        view.viewMatrix = engine::Mat4::IDENTITY;
        view.viewMatrix.m[14] = -kEyeHeight; // eye axes are the world's: looking down -z
        view.eyePosition = view.cameraPosition = view.eyeView = {0.0f, 0.0f, kEyeHeight};
        for (int i = 0; i < 3; ++i) {
            // These are squared distances: 1e15 is far above the far plane's 20000 squared, 4e8,
            // so fog does not tint the colours under test.
            view.fogDistancesSquared[i] = 1.0e15f + float(i);
            view.fogColour[i] = 1.0f;
        }
        view.shadowMap = view.farShadowMap = 0;
        view.shadowBias = view.farShadowBias = 0.0f;
        return view;
    }

    void DrawTop() {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The planes must be set before r_BeginScene, which sets up the projection for the view.
        r_NearPlane() = 10.0f;
        r_FarPlane() = 20000.0f;
        const RenderView view = TopView();
        r_BeginScene(view);
        GetShaderProgramManager().MarkAllDirty();
        terrain->Draw(view, GL_LESS);
        // Drawing has to be complete before the tests read pixels back.
        glFinish();
    }

    // Every texel is the same, so neither the filter nor the texture scale can change the colour
    // that is read back.
    void WriteSolid(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const auto bytes = render_fixtures::solidPng(4, 4, {r, g, b, 255});
        dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Raw samples of 0 everywhere, so the ground lies at height 0.
    void WriteFlatHeights() { dir.write("worlds/Render/Terrain.kq", std::string(65 * 65 * 2, '\0')); }

    testing_support::TempDir dir;
    std::vector<std::string> boxes;
    std::unique_ptr<Terrain> terrain;
};

// 65 samples make 64 cells of 128 units, 8192 in all, which spans -4096 to 4096. The grey detail
// texture multiplies by about 2 * 128 / 255 = 1.004 and so leaves the base colour nearly as it is.
const char* const kClassicXml = R"(<Terrain Use="1"><Size X="65" Y="65" Cell="128" RadiusWorld="4096"/>)"
                                R"(<Texture Name="ground"/><TextureDetail Name="grey" Scale="1"/></Terrain>)";

TEST_F(TerrainRenderGlTest, TheClassicTerrainFillsItsSquareInTheBaseColour) {
    struct Case {
        const char* name;
        bool heights; // without a height file the window carries its own vertices
    };
    for (const Case& test : {Case{"grid buffer", true}, Case{"own vertices", false}}) {
        SCOPED_TRACE(test.name);
        WriteSolid("ground.png", 180, 120, 40);
        WriteSolid("textures/grey.png", 128, 128, 128);
        // The folder is shared by both cases, so the second one must delete the height file that
        // the first one wrote.
        if (test.heights)
            WriteFlatHeights();
        else
            std::remove(dir.file("worlds/Render/Terrain.kq").c_str());
        StartPrograms();
        Configure(kClassicXml);
        UploadWholeWindow();
        EXPECT_EQ(terrain->gridVertexBuffer != 0, test.heights);
        // A strip over 65 x 65 samples: (65 + 1) * (65 - 1) * 2 - 2 = 8,446 indices.
        EXPECT_EQ(terrain->drawIndexCount, 66 * 64 * 2 - 2);
        // The renderer's own count is compared before and after, to show that the whole terrain
        // goes out as one batch.
        const int batches = director->getRenderer()->getDrawnBatches();
        DrawTop();
        EXPECT_EQ(director->getRenderer()->getDrawnBatches(), batches + 1);
        const Pixel ground{180, 120, 40, 255};
        for (int y = 0; y < kHeight; y += 3) {
            for (int x = 0; x < kWidth; x += 3) {
                // Pixels 17 to 46 must be ground, and those below 15 or above 48 must be clear.
                // The ones between lie on the square's edge, where rasterization may go either
                // way, and are not checked.
                const bool inside = x > kSquareLow && x < kSquareHigh - 1 && y > kSquareLow && y < kSquareHigh - 1;
                const bool outside = x < kSquareLow - 1 || x > kSquareHigh || y < kSquareLow - 1 || y > kSquareHigh;
                if (inside) {
                    ASSERT_TRUE(near(readPixel(x, y), ground, 3)) << x << ", " << y;
                }
                if (outside) {
                    ASSERT_EQ(readPixel(x, y), kClear) << x << ", " << y;
                }
            }
        }
        // The next case starts without the textures and programs of this one, so it cannot pass by
        // drawing with leftovers.
        terrain.reset();
        r_FreeAllTextures();
        GetShaderProgramManager().ResetForTest();
    }
}

// Runs the same two-layer world with separate albedos, with an atlas and with winter programs. The
// atlas has colours of its own, so a terrain that fell back to the separate albedos would show the
// wrong ones.
TEST_F(TerrainRenderGlTest, TwoLayersPaintTheHalvesTheirMaskWeighs) {
    struct Case {
        const char* name;
        bool atlas; // the albedos stacked into one texture array
        // Winter programs for a world that names no snow texture: the snow
        // sampler must not share the blend mask's unit, or nothing draws.
        bool winter;
        std::array<std::uint8_t, 3> left, right;
    };
    const Case cases[] = {
        {"separate albedos", false, false, TwoLayerTerrain::kLayer0, TwoLayerTerrain::kLayer1},
        {"atlas", true, false, TwoLayerTerrain::kAtlas0, TwoLayerTerrain::kAtlas1},
        {"winter without snow", false, true, TwoLayerTerrain::kLayer0, TwoLayerTerrain::kLayer1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(world_fixtures::WriteTwoLayerTerrain(dir.file("worlds/Render"), dir.file("terrain")));
        ASSERT_TRUE(world_fixtures::WriteTwoLayerAtlas(dir.file("terrain")));
        std::string xml = world_fixtures::TwoLayerTerrainXml("terrain");
        // The eight characters of "<Layers " are replaced by the same tag with the atlas
        // attributes in front, and the tag's own attributes follow unchanged.
        if (test.atlas)
            xml.replace(xml.find("<Layers "), 8, R"(<Layers UseAtlas="1" TextureAtlas="terrain/atlas" )");
        if (test.winter)
            StartWinterPrograms();
        else
            StartPrograms();
        Configure(xml);
        UploadWholeWindow();
        ASSERT_TRUE(terrain->layersOn);
        ASSERT_NE(terrain->blendMask, nullptr);
        // Two layers fit into one slice, yet the mask is still a texture array, which is the
        // target that gets bound and sampled.
        EXPECT_EQ(terrain->blendMask->target, std::uint32_t(GL_TEXTURE_2D_ARRAY));
        EXPECT_EQ(terrain->blendMask->depth, 1);
        EXPECT_EQ(terrain->atlas != nullptr, test.atlas);
        DrawTop();
        const Pixel left{test.left[0], test.left[1], test.left[2], 255};
        const Pixel right{test.right[0], test.right[1], test.right[2], 255};
        // The mask's two halves meet at x = 32; its filtering blends them
        // over a pixel or two there.
        for (int y = kSquareLow + 2; y < kSquareHigh - 2; y += 4) {
            // The samples stop at x = 27 on the left and start at 36 on the right, clear of the
            // blended seam at 32.
            for (int x = kSquareLow + 2; x < 29; x += 3)
                EXPECT_TRUE(near(readPixel(x, y), left, 3)) << x << ", " << y;
            for (int x = 36; x < kSquareHigh - 2; x += 3)
                EXPECT_TRUE(near(readPixel(x, y), right, 3)) << x << ", " << y;
        }
        EXPECT_EQ(readPixel(4, 4), kClear);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(boxes.empty());
        terrain.reset();
        r_FreeAllTextures();
        GetShaderProgramManager().ResetForTest();
    }
}

// A pixel nothing was drawn on reads the cleared depth of 1; drawn ground reads less.
float readDepth(int x, int y) {
    float depth = 0.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

TEST_F(TerrainRenderGlTest, TheDepthPrepassWritesDepthOnlyInsideTheSquare) {
    WriteFlatHeights();
    StartPrograms();
    Configure(kClassicXml);
    UploadWholeWindow();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r_NearPlane() = 10.0f;
    r_FarPlane() = 20000.0f;
    const RenderView view = TopView();
    r_BeginScene(view);
    // The test closes the colour mask itself. The last check therefore shows that the prepass does
    // not open it again and paint the ground.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    terrain->DrawDepthPrepass(view);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
    EXPECT_LT(readDepth(32, 32), 1.0f);
    // Pixel (18, 45) lies just inside a corner of the square, so the depth is known to reach the
    // edges and not only the middle.
    EXPECT_LT(readDepth(kSquareLow + 2, kSquareHigh - 3), 1.0f);
    EXPECT_EQ(readDepth(4, 4), 1.0f);
    EXPECT_EQ(readDepth(kSquareHigh + 3, 32), 1.0f);
    EXPECT_EQ(readPixel(32, 32), kClear);
}

// The camera's projection is set up first and differs from the light's, so a shadow pass that used
// the scene's matrices would give other depths and cover other pixels.
TEST_F(TerrainRenderGlTest, TheShadowPassPlacesTheGroundByTheLightsOwnMatrix) {
    WriteFlatHeights();
    ShaderStartupSettings programs;
    programs.glVersion = 3.3f;
    // The shadow map program is built only when shadows are on, hence the check for it before
    // anything else.
    programs.shadowsOff = false;
    programs.windowWidth = kWidth;
    programs.windowHeight = kHeight;
    GetShaderProgramManager().LoadBuiltinPrograms(programs);
    ASSERT_NE(GetShaderProgramManager().GetProgram(kShaderShadowMapRender), nullptr);
    Configure(kClassicXml);
    UploadWholeWindow();
    glViewport(0, 0, kWidth, kHeight);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r_NearPlane() = 10.0f;
    r_FarPlane() = 20000.0f;
    r_BeginScene(TopView()); // the camera's projection, which a shadow map must not take
    // A light straight down from kEyeHeight over the middle half of the
    // grid, orthographic from 10 to 20000: the ground lies at the depth
    // (kEyeHeight - 10) / 19990 everywhere in the map.
    engine::Mat4 lightView = engine::Mat4::IDENTITY;
    lightView.m[14] = -kEyeHeight;
    engine::Mat4 lightProjection;
    engine::Mat4::createOrthographicBounds(-2048.0f, 2048.0f, -2048.0f, 2048.0f, 10.0f, 20000.0f, &lightProjection);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    terrain->DrawShadow(MatrixProduct(lightProjection, lightView));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
    // This is (8192 - 10) / 19990, about 0.409. An orthographic projection makes depth linear, so
    // one value holds for the whole map. The points near the corners, such as (2, 2), lie outside
    // the camera's square of 16 to 48 and would stay at 1 under its projection.
    const float ground = (kEyeHeight - 10.0f) / 19990.0f;
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{2, 2}, std::pair{61, 5}, std::pair{5, 61}}) {
        EXPECT_NEAR(readDepth(x, y), ground, 1e-3f) << x << ", " << y;
    }
}

// 65 x 65 plain vertices are 84,500 bytes; at 20,000 bytes a frame the grid
// takes five frames, then the window's 8,446 16-bit indices one more, and
// the swap the frame after.
TEST_F(TerrainRenderGlTest, StreamingEndsWithinItsFramesAtAFixedBudgetAndWaitsAtZero) {
    WriteFlatHeights();
    Configure(kClassicXml);
    terrain->LoadAsyncData();
    terrain->PostLoadAsyncData();
    ASSERT_NE(terrain->gridVertexBuffer, 0u);
    ASSERT_FALSE(terrain->wideIndices);
    // Rate times frame budget is what a frame may send: 20,000 * 1 bytes, or 1,000 vertices of 20
    // bytes each.
    GetUploadAccount().SetUploadRate(20000.0);
    GetUploadAccount().SetFrameBudget(0.0f);
    // With no budget the grid does not move at all. The result is false because no window is being
    // streamed yet.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(terrain->UpdateStreaming());
    EXPECT_EQ(terrain->gridVerticesUploaded, 0);

    GetUploadAccount().SetFrameBudget(1.0f);
    // Running totals: four full frames of 1,000 vertices, then the remaining 225 of 65 * 65 =
    // 4,225.
    const int uploaded[] = {1000, 2000, 3000, 4000, 4225};
    for (int expected : uploaded) {
        EXPECT_FALSE(terrain->UpdateStreaming());
        EXPECT_EQ(terrain->gridVerticesUploaded, expected);
    }
    // The CPU copy goes with the last vertex, and only then can the loader start on the window
    // requested next.
    EXPECT_EQ(terrain->GetGridVertexData(), nullptr);
    RequestWindow(65);
    ASSERT_TRUE(waitForLoader(*terrain, Terrain::kLoaderBuilt));

    EXPECT_TRUE(terrain->UpdateStreaming()); // takes the window over, copies every index
    // 8,446 indices of 2 bytes are 16,892 bytes, which fits one frame. Nothing is drawn from them
    // until the swap in the next call.
    EXPECT_EQ(terrain->indicesUploaded, 8446);
    EXPECT_EQ(terrain->drawIndexCount, 0);
    EXPECT_TRUE(terrain->UpdateStreaming()); // swaps
    EXPECT_EQ(terrain->drawIndexCount, 8446);
    EXPECT_FALSE(terrain->UpdateStreaming());

    // A budget of 0 holds a started window in the streaming state.
    RequestWindow(40);
    ASSERT_TRUE(waitForLoader(*terrain, Terrain::kLoaderBuilt));
    GetUploadAccount().SetFrameBudget(0.0f);
    // The result stays true although nothing is copied, since the window is still on its way. The
    // old window's 8,446 indices remain the ones drawn.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(terrain->UpdateStreaming());
    EXPECT_EQ(terrain->indicesUploaded, 0);
    EXPECT_EQ(terrain->drawIndexCount, 8446);
    // An absurd rate saturates instead of wrapping to nothing.
    GetUploadAccount().SetUploadRate(1.0e30);
    GetUploadAccount().SetFrameBudget(1.0e30f);
    EXPECT_TRUE(terrain->UpdateStreaming());
    // All 3,196 indices of the 40 x 40 window go in a single call.
    EXPECT_EQ(terrain->indicesUploaded, 41 * 39 * 2 - 2);
}

// Leaves the element array binding at 0 and not at what it was before, so code that draws
// afterwards must bind its own buffer.
GLint bufferBytes(std::uint32_t buffer) {
    GLint size = 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return size;
}

TEST_F(TerrainRenderGlTest, BackBuffersKeepTheirSizeWhenTheWindowShrinksAndGrowAfterTheSwap) {
    WriteFlatHeights();
    Configure(kClassicXml);
    UploadWholeWindow();
    const GLint first = 2 * 65 * 65 * 2; // capacity x 16-bit indices
    EXPECT_EQ(bufferBytes(terrain->frontIndexBuffer), first);
    EXPECT_EQ(bufferBytes(terrain->backIndexBuffer), first);

    // The window is always 20 x 20 and only the capacity varies, so any change in buffer size
    // comes from the capacity alone. A failed wait ends this lambda, not the test.
    auto stream = [this](int n) {
        Terrain::WindowRequest request;
        request.width = request.height = 20;
        request.capacity = 2 * n * n;
        terrain->RequestWindow(request);
        ASSERT_TRUE(waitForLoader(*terrain, Terrain::kLoaderBuilt));
        for (int frame = 0; frame < 4 && terrain->UpdateStreaming(); ++frame) {
        }
    };
    // The capacity falls from 8,450 to 800 indices, and both buffers keep their 16,900 bytes.
    stream(20);
    EXPECT_EQ(terrain->drawIndexCount, 21 * 19 * 2 - 2);
    EXPECT_EQ(bufferBytes(terrain->frontIndexBuffer), first);
    EXPECT_EQ(bufferBytes(terrain->backIndexBuffer), first);
    // The capacity of 20,000 exceeds what the buffers hold. Both must grow to 40,000 bytes,
    // including the one that was in front when the window arrived and went to the back in the
    // swap.
    stream(100);
    EXPECT_EQ(bufferBytes(terrain->frontIndexBuffer), 2 * 100 * 100 * 2);
    EXPECT_EQ(bufferBytes(terrain->backIndexBuffer), 2 * 100 * 100 * 2);
}

// On a 257 x 257 grid (32-bit indices) scale 3 draws triangles over every
// 8th sample of the whole grid: 32 x 32 cells of 6 indices, more than the
// small window's buffer holds, which therefore grows.
TEST_F(TerrainRenderGlTest, ScaleThreeDrawsTheWholeGridOverEveryEighthSample) {
    // 257 * 257 = 66,049 samples are more than 16-bit indices can address, which is what makes the
    // indices wide.
    dir.write("worlds/Render/Terrain.kq", std::string(257 * 257 * 2, '\0'));
    WriteSolid("ground.png", 90, 160, 30);
    WriteSolid("textures/grey.png", 128, 128, 128);
    StartPrograms();
    // 256 cells of 32 units again span 8192, so the square covers the same pixels as in the other
    // tests.
    Configure(R"(<Terrain Use="1"><Size X="257" Y="257" Cell="32" RadiusWorld="4096"/>)"
              R"(<Texture Name="ground"/><TextureDetail Name="grey" Scale="1"/></Terrain>)");
    ASSERT_TRUE(terrain->wideIndices);
    terrain->LoadAsyncData();
    terrain->PostLoadAsyncData();
    GetUploadAccount().SetUploadRate(kFastRate);
    GetUploadAccount().SetFrameBudget(1.0f);
    terrain->UpdateStreaming();
    // Kept small on purpose: its buffer has room for 200 indices, far fewer than the scaled grid
    // needs.
    RequestWindow(10);
    ASSERT_TRUE(waitForLoader(*terrain, Terrain::kLoaderBuilt));
    for (int frame = 0; frame < 4 && terrain->UpdateStreaming(); ++frame) {
    }
    LoadTextures();
    ASSERT_EQ(terrain->drawIndexCount, 11 * 9 * 2 - 2);

    terrain->scale = 3;
    terrain->BuildScaledIndices(true);
    EXPECT_EQ(terrain->drawIndexCount, 32 * 32 * 6);
    // 6,144 indices of 4 bytes are 24,576 bytes, against 800 for the window. The check is a lower
    // bound, so the buffer may grow by more.
    EXPECT_GE(bufferBytes(terrain->frontIndexBuffer), 32 * 32 * 6 * 4);
    DrawTop();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const Pixel ground{90, 160, 30, 255};
    for (int y = kSquareLow + 2; y < kSquareHigh - 2; y += 5)
        for (int x = kSquareLow + 2; x < kSquareHigh - 2; x += 5)
            EXPECT_TRUE(near(readPixel(x, y), ground, 3)) << x << ", " << y;
    EXPECT_EQ(readPixel(4, 60), kClear);

    // Back to the window's strip.
    terrain->scale = 1;
    // The count returns to the window's 196 indices without a new request, so the window has to
    // outlive the scaled drawing.
    terrain->BuildScaledIndices(true);
    EXPECT_EQ(terrain->drawIndexCount, 11 * 9 * 2 - 2);
}

// --- defines ---

struct DefinesCase {
    // One row of the table: the XML, the driver functions that are present and the results
    // expected of LoadRenderResources.
    const char* name;
    std::string inner; // children of "Terrain" besides "Size"
    bool texture3D;
    bool occlusion;
    std::string defines;
    bool layersOn;
    std::int32_t maskDepth; // slices of the blend mask; -1 for none
};

// Each layer list names a mask, so a missing blend mask in a case comes from the terrain's own
// decision and not from a missing name.
std::string layers(int count, const std::string& attributes) {
    std::string text = "<Layers TextureMask=\"mask.png\" " + attributes + ">";
    for (int i = 0; i < count; ++i)
        text += "<Layer Texture=\"grass" + std::to_string(i) + "_albedo\"/>";
    return text + "</Layers>";
}

TEST_F(TerrainRenderGlTest, DefinesFollowTheWorldsOwnAndTheSteps) {
    const std::string shader = R"(<Shader Defines="A;B"/>)";
    // The world's own defines come first and gain a closing ";" if they lack one. Nine layers need
    // several mask slices, so without 3-D textures the count drops to 0 and no mask is loaded. One
    // layer is counted but drawn the classic way, with a mask that has no slices. The atlas case's
    // "Specular" adds nothing, because Configure turns lighting off.
    const DefinesCase cases[] = {
        {"empty stays empty", "", true, false, "COMPILE_WITH_TERRAIN_LAYERS 0;", false, -1},
        {"world defines end in ;", shader, true, true,
         "A;B;COMPILE_WITH_TERRAIN_LAYERS 0;COMPILE_WITH_PRE_RENDER_DEPTH;", false, -1},
        {"one layer is classic", layers(1, ""), true, false, "COMPILE_WITH_TERRAIN_LAYERS 1;", false, 0},
        {"nine without 3-D textures", layers(9, ""), false, false, "COMPILE_WITH_TERRAIN_LAYERS 0;", false, -1},
        {"nine allowed", layers(9, ""), true, false, "COMPILE_WITH_TERRAIN_LAYERS 9;", true, 4},
        {"atlas", shader + layers(2, R"(UseAtlas="1" TextureAtlas="atlas.png")") + R"(<Specular Shininess="2"/>)", true,
         false, "A;B;COMPILE_WITH_TERRAIN_LAYERS 2;COMPILE_WITH_TERRAIN_ATLAS;", true, 1},
    };
    for (const DefinesCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from fresh capabilities and a full function table. Otherwise an entry
        // set to null in one case would still be missing in the next.
        GetGLCapabilities().resetForTest();
        FillGameGLFunctionTable();
        GameGLFunctionTable& table = GetGameGLFunctionTable();
        if (!test.texture3D)
            table.texImage3D = nullptr;
        if (!test.occlusion)
            table.genQueries = nullptr;
        Configure(R"(<Terrain Use="1"><Size X="5" Y="5"/>)" + test.inner + "</Terrain>");
        terrain->LoadRenderResources();
        EXPECT_EQ(terrain->programDefines, test.defines);
        EXPECT_EQ(terrain->layersOn, test.layersOn);
        if (test.maskDepth < 0) {
            EXPECT_EQ(terrain->blendMask, nullptr);
        } else {
            ASSERT_NE(terrain->blendMask, nullptr);
            EXPECT_EQ(terrain->blendMask->depth, test.maskDepth);
        }
        EXPECT_TRUE(terrain->renderResourcesLoaded);
        ASSERT_NE(terrain->renderState, nullptr);
        // These hold for every case: the ground is opaque and seen from one side, whatever the
        // defines.
        EXPECT_FALSE(terrain->renderState->blend);
        EXPECT_TRUE(terrain->renderState->cullFace);
        terrain.reset();
    }
}

TEST_F(TerrainRenderGlTest, NormalMapsAndSpecularJoinTheDefinesWhenLit) {
    Terrain::LoadSettings settings;
    // LoadConfig is called directly here, since Configure would switch lighting off and neither
    // normal maps nor specular would take part.
    settings.normalMapping = true;
    settings.terrainPbr = true;
    terrain = std::make_unique<Terrain>();
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<Terrain Use="1"><Size X="5" Y="5"/><TextureNormal Name="n.png"/>)"
                             R"(<Specular Shininess="2" Strength="1"/>)"
                             R"(<Layers TextureAtlasNormal="an.png" UseAtlas="0"><Layer Texture="grass_albedo"/>)"
                             R"(<Layer Texture="rock_albedo"/></Layers></Terrain>)"),
              tinyxml2::XML_SUCCESS);
    terrain->LoadConfig(document.FirstChildElement("Terrain"), "Render", settings);
    GetGLCapabilities().resetForTest();
    // Without occlusion queries the depth prepass define stays out of the expected string.
    GetGameGLFunctionTable().genQueries = nullptr;
    terrain->LoadRenderResources();
    EXPECT_EQ(terrain->programDefines,
              "COMPILE_WITH_TERRAIN_LAYERS 2;USE_NORMAL_MAPPING;COMPILE_WITH_SPECULAR_SHININESS;");
    // No atlas with "UseAtlas" 0: each layer's normal map by its derived name.
    EXPECT_EQ(terrain->atlasNormal, nullptr);
    // The two attributes act separately: naming a normal atlas is enough to derive the names,
    // while "UseAtlas" decides whether the atlas or the single maps are loaded.
    EXPECT_EQ(terrain->layers[0].normalName, "grass_normal");
    EXPECT_NE(terrain->layers[0].normalMap, nullptr);
    EXPECT_NE(terrain->layers[1].normalMap, nullptr);
}

// Freeing all textures leaves the terrain with pointers to textures that are gone. It notices by
// comparing its stored generation with the current one, so a second LoadRenderResources loads
// again although the first had finished.
TEST_F(TerrainRenderGlTest, ATextureFlushReloadsTheRenderResources) {
    WriteSolid("ground.png", 10, 20, 30);
    Configure(kClassicXml);
    terrain->LoadRenderResources();
    ASSERT_NE(terrain->baseTexture, nullptr);
    const std::int32_t before = terrain->textureGeneration;
    r_FreeAllTextures();
    ASSERT_NE(r_TextureGeneration(), before);
    terrain->LoadRenderResources();
    EXPECT_EQ(terrain->textureGeneration, r_TextureGeneration());
    ASSERT_NE(terrain->baseTexture, nullptr);
    // Asking for the texture by name must give the very pointer the terrain holds, which shows
    // that it belongs to the new generation.
    EXPECT_EQ(r_LoadTexture("ground", 0), terrain->baseTexture);
}

// --- texture arrays ---

class TextureArrayUploadGlTest : public TerrainRenderGlTest {
protected:
    // Prepares a two-slice texture object and, apart from it, a bare GL texture that stays bound.
    // TextureArrayUpload writes to whatever is bound, so the direct calls land in the bare one.
    void SetUp() override {
        TerrainRenderGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        texture = new engine::Texture2D();
        MakeTextureArray(*texture, 2);
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    }
    // The GL calls come before the base class's TearDown because they need its context. The
    // release balances the new in SetUp.
    void TearDown() override {
        if (!IsSkipped()) {
            glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
            glDeleteTextures(1, &name);
            texture->release();
        }
        TerrainRenderGlTest::TearDown();
    }
    // Reads the texture that is bound at the moment. A level that was never given an image has
    // width 0, which is how the tests recognize a skipped upload.
    GLint levelWidth(int level) const {
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, level, GL_TEXTURE_WIDTH, &width);
        return width;
    }
    GLint maxLevel() const {
        GLint level = 0;
        glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, &level);
        return level;
    }

    engine::Texture2D* texture = nullptr;
    GLuint name = 0;
};

// Two 4 x 4 slices stacked: the top one red, the bottom one blue.
std::vector<std::uint8_t> stackedSlices(int width) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 2 * width; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(y < width ? 255 : 0), 0, std::uint8_t(y < width ? 0 : 255), 255});
    return pixels;
}

TEST_F(TextureArrayUploadGlTest, LevelsUploadAsSlicesAndBadPicturesAreSkipped) {
    const engine::PixelFormatInfo& rgba = engine::Texture2D::getPixelFormatInfo(engine::PixelFormat::RGBA8888);
    const std::vector<std::uint8_t> level0 = stackedSlices(4);
    // The picture is 4 wide and 8 high; divided among two slices, that makes 4 x 4 x 2.
    TextureArrayUpload(rgba, *texture, 0, 4, 8, std::int32_t(level0.size()), level0.data());
    EXPECT_EQ(levelWidth(0), 4);
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    // Room for two slices of 4 * 4 pixels at 4 bytes, 64 bytes each. The second slice therefore
    // starts at byte 64, and its blue channel is at 66.
    std::vector<std::uint8_t> back(4 * 4 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[0], 255);             // slice 0 red
    EXPECT_EQ(back[4 * 4 * 4 + 2], 255); // slice 1 blue
    EXPECT_EQ(maxLevel(), 1000);         // GL's own default after level 0

    const std::vector<std::uint8_t> level1 = stackedSlices(2);
    TextureArrayUpload(rgba, *texture, 1, 2, 4, std::int32_t(level1.size()), level1.data());
    EXPECT_EQ(levelWidth(1), 2);
    // The highest level moves along with each uploaded level, so GL does not wait for levels that
    // never come before it treats the texture as complete.
    EXPECT_EQ(maxLevel(), 1);

    // A picture of three slices' height for a two-slice array is skipped.
    const std::vector<std::uint8_t> tall(1 * 3 * 4, 0);
    TextureArrayUpload(rgba, *texture, 2, 1, 3, std::int32_t(tall.size()), tall.data());
    EXPECT_EQ(levelWidth(2), 0);
    EXPECT_EQ(maxLevel(), 1);

    // A compressed level under 3 pixels wide holds less than a block.
    engine::PixelFormatInfo compressed = rgba;
    // The size of 2 x 4 is right for two slices, so only the compressed flag can be the reason for
    // the skip.
    compressed.compressed = true;
    TextureArrayUpload(compressed, *texture, 2, 2, 4, 16, level1.data());
    EXPECT_EQ(levelWidth(2), 0);
    EXPECT_EQ(maxLevel(), 1);
}

TEST_F(TextureArrayUploadGlTest, TheEngineTextureUploadsThroughTheHook) {
    const std::vector<std::uint8_t> pixels = stackedSlices(4);
    ASSERT_TRUE(texture->initWithData(pixels.data(), std::int32_t(pixels.size()), engine::PixelFormat::RGBA8888, 4, 8,
                                      engine::Size(4.0f, 8.0f)));
    // The engine texture makes its own GL name, so the one bound in SetUp has to be replaced
    // before the size is read.
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture->getName());
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &depth);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(levelWidth(0), 4);

    // Not 2 slices high: nothing reaches the driver.
    const std::vector<std::uint8_t> wrong(4 * 6 * 4, 0);
    // Six rows are one and a half slices of 4. The call still returns true, since the skipped
    // upload is not reported to the caller; only the missing level shows it.
    ASSERT_TRUE(texture->initWithData(wrong.data(), std::int32_t(wrong.size()), engine::PixelFormat::RGBA8888, 4, 6,
                                      engine::Size(4.0f, 6.0f)));
    // The name is fetched again because the second call made a new texture: the old one would
    // still show a width of 4.
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture->getName());
    EXPECT_EQ(levelWidth(0), 0);
}

} // namespace
