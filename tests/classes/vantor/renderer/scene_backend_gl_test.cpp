#include "classes/vantor/renderer/scene_backend.h"

#include "classes/entities/robot.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/occlusion_queries.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/autorelease_pool.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The reference's colours are exact sums of byte values; a software
// rasteriser's texture filtering and float blending may round each channel
// by a step or two.
constexpr int kChannelTolerance = 3;

// A 256 x 256 texture: the first quarter in u one colour, the rest another.
std::vector<std::uint8_t> quarterPixels(Rgb first, Rgb rest) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPixelTextureEdge * kPixelTextureEdge * 4));
    for (int y = 0; y < kPixelTextureEdge; ++y) {
        for (int x = 0; x < kPixelTextureEdge; ++x) {
            const Rgb& colour = x < kPixelTextureEdge / 4 ? first : rest;
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kPixelTextureEdge + x) * 4)];
            p[0] = static_cast<std::uint8_t>(colour[0]);
            p[1] = static_cast<std::uint8_t>(colour[1]);
            p[2] = static_cast<std::uint8_t>(colour[2]);
            p[3] = 255;
        }
    }
    return pixels;
}

class SceneBackendGlTest : public renderer_testing::SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LoadPrograms(2.1f);
        InstallTextures();
        InstallModelLoads();
        SceneBackendHooks hooks;
        hooks.frameCounter = [this] { return frame; };
        hooks.occlusionSupported = [] { return true; };
        r_SetSceneBackendHooks(hooks);
        r_SurfaceDrawCounters() = {};
    }

    void InstallTextures() {
        textures["red"] = quarterPixels({100, 0, 0}, {100, 0, 0});
        textures["stripes"] = quarterPixels({0, 80, 0}, {0, 0, 120});
        textures["white_wall"] = quarterPixels({255, 255, 255}, {255, 255, 255});
        shader_SetTextureLoader(
            [this](const std::string& name, std::uint32_t) -> engine::Texture2D* {
                auto found = textures.find(name);
                return found == textures.end() ? nullptr : r_CreateTextureFromPixels(name, found->second.data());
            },
            [](engine::Texture2D*) { return texture_state::kReady; });
    }

    void InstallModelLoads() {
        ModelLoadTasks tasks;
        tasks.enqueue = [](auto, engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
            task();
            done(nullptr);
        };
        tasks.clear = [](auto) {};
        tasks.clockMicroseconds = [] { return std::int64_t{0}; };
        tasks.readFile = [](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
            return render_fixtures::writeMdl(render_fixtures::cubeModel(5));
        };
        r_SetModelLoadTasks(tasks);
    }

    // The generated cube, loaded and uploaded.
    std::int32_t LoadCube(const std::string& name) {
        const std::int32_t handle = r_LoadModel(name, ModelLoadOptions{});
        GetUploadAccount().SetFrameBudget(1.0f);
        std::int32_t uploads = 0;
        r_ProcessLoadedModels(uploads);
        EXPECT_TRUE(r_IsModelLoaded(handle));
        return handle;
    }

    static RenderView FrontView(std::int32_t milliseconds) {
        RenderView view;
        view.verticalFieldOfView = 90.0f;
        view.horizontalFieldOfView = 90.0f;
        view.SetTime(milliseconds);
        return view;
    }

    // One colour-pass frame of the entities, as the world view draws it.
    void DrawFrame(const RenderView& view, std::vector<RenderEntity*> entities) {
        ++frame;
        r_ReadOcclusionQueries();
        r_NearPlane() = 1.0f;
        r_FarPlane() = 100.0f;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        r_BeginScene(view);
        r_ClearDepth();
        r_SetDepthFunc(GL_LEQUAL); // later stages draw over the first at equal depth
        r_ClearDrawLists();
        for (RenderEntity* entity : entities) {
            r_UpdateOcclusion(*entity->OwnInstance(), occlusion_position::kKeepBox, engine::Vec3());
            r_AddModelToScene(*entity);
        }
        r_RenderScene();
        r_ClearDrawLists();
        r_EndScene();
        r_EndOcclusionQueries();
        glFinish();
    }

    static void Place(RenderEntity& entity, RenderInstance& instance, std::int32_t model, float z) {
        entity.active = 1;
        entity.modelHandle = model;
        instance.transform.translate(0, 0, z);
        entity.instances = {&instance};
    }

    Rgb ReadRgb(int x, int y) const {
        const auto pixel = readPixel(x, y);
        return {pixel[0], pixel[1], pixel[2]};
    }

    std::map<std::string, std::vector<std::uint8_t>> textures;
    std::int32_t frame = 0;
};

bool nearEdge(int coordinate) {
    for (int edge : {16, 24, 32, 48})
        if (std::abs(coordinate - edge) <= 1 || std::abs(coordinate + 1 - edge) <= 0)
            return true;
    return false;
}

TEST_F(SceneBackendGlTest, ACubeWithTwoStagesMatchesItsReference) {
    TARNHOLD_REQUIRE_DISPLAY();
    // The second stage's constant white keeps it from merging into the
    // first stage's pass, and keeps the default colour.
    shader_Read("cube_surface {\n"
                "  { tex map red }\n"
                "  { tex map stripes blendfunc add texmod scroll 0.25 0 rgbsrc constant 1 1 1 }\n"
                "}\n");
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    DrawFrame(FrontView(1000), {&cube});

    engine::Image reference;
    ASSERT_TRUE(reference.initWithImageFileFullPath(std::string(TARNHOLD_SOURCE_DIR) +
                                                    "/tests/fixtures/render/cube_two_stages.png"));
    ASSERT_EQ(reference.getWidth(), kSize);
    const int channels = reference.getDataLen() / (kSize * kSize);
    int compared = 0;
    for (int row = 0; row < kSize; ++row) {
        for (int x = 0; x < kSize; ++x) {
            // Edges of the face and of the stripes fall between pixels.
            if (nearEdge(x) || nearEdge(row))
                continue;
            const std::uint8_t* want = reference.getData() + (row * kSize + x) * channels;
            const Rgb got = ReadRgb(x, kSize - 1 - row);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[static_cast<std::size_t>(c)], want[c], kChannelTolerance)
                    << "pixel " << x << ", " << row << " channel " << c;
            ++compared;
        }
    }
    EXPECT_GT(compared, 2500);
    // One call a stage for the one instance.
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 2);
    EXPECT_EQ(r_SurfaceDrawCounters().indices, 2 * 36);
}

TEST_F(SceneBackendGlTest, EveryInstanceOfAnEntityIsOneDrawCallAStage) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map red } { tex map stripes blendfunc add rgbsrc constant 1 1 1 } }");
    RenderEntity cubes;
    std::array<RenderInstance, 3> instances;
    const std::int32_t model = LoadCube("cube");
    Place(cubes, instances[0], model, -6.0f);
    for (std::size_t i = 1; i < instances.size(); ++i) {
        instances[i].transform.translate(static_cast<float>(i) * 3.0f - 4.5f, 0, -8.0f);
        cubes.instances.push_back(&instances[i]);
    }
    cubes.surfaceState = 1; // a new level of detail
    DrawFrame(FrontView(0), {&cubes});
    EXPECT_EQ(cubes.surfaceState, 2);
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 6);
    EXPECT_EQ(r_SurfaceDrawCounters().indices, 6 * 36);
}

// A robot's label waits until its surfaces have been queued a few scenes
// after a new level; an entity drawn in a shader of its own counts too.
TEST_F(SceneBackendGlTest, EveryColourSceneCountsANewLevelsSurfacesWhateverTheirShader) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map red } }\nown_shader { { tex map red } }");
    const std::int32_t own = shader_FindShader("own_shader");
    ASSERT_NE(own, 0);
    for (const std::int32_t shader : {0, own}) {
        RenderEntity cube;
        RenderInstance instance;
        Place(cube, instance, LoadCube("cube"), -3.0f);
        cube.shaderHandle = shader;
        cube.surfaceState = 1; // a new level of detail
        DrawFrame(FrontView(0), {&cube});
        DrawFrame(FrontView(0), {&cube});
        EXPECT_EQ(cube.surfaceState, 3) << "shader " << shader;
    }
}

TEST_F(SceneBackendGlTest, ACubeBehindAWallIsFoundHiddenAndNoLongerDrawn) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map white_wall } }");
    const std::int32_t model = LoadCube("cube");
    RenderEntity wall, hidden;
    RenderInstance wallInstance, hiddenInstance;
    Place(wall, wallInstance, model, -4.0f);
    wallInstance.transform.scale(20.0f, 20.0f, 0.1f);
    wallInstance.occlusionState = occlusion_state::kExempt;
    Place(hidden, hiddenInstance, model, -12.0f);
    Robot robot; // without textured terrain only robots are tested
    hiddenInstance.owner = &robot;
    hiddenInstance.occlusionBox = hiddenInstance.transform;
    hiddenInstance.occlusionBox.scale(0.02f, 0.02f, 0.02f); // the 100-unit box to the cube's edge of 2
    hiddenInstance.lastFrame = 0;

    constexpr int kFrameLimit = 40;
    int frames = 0;
    while (hiddenInstance.visibilityCounter > 0 && frames < kFrameLimit) {
        DrawFrame(FrontView(frames * 16), {&wall, &hidden});
        ++frames;
    }
    ASSERT_LE(hiddenInstance.visibilityCounter, 0) << "after " << frames << " frames";
    // Two more frames: only the wall draws; the cube is asked about by its box.
    r_SurfaceDrawCounters() = {};
    DrawFrame(FrontView(frames * 16), {&wall, &hidden});
    DrawFrame(FrontView(frames * 16 + 16), {&wall, &hidden});
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 2);
    EXPECT_LE(hiddenInstance.visibilityCounter, 0);

    // Without the wall its box is seen again, and so is the cube.
    int more = 0;
    while (hiddenInstance.visibilityCounter <= 0 && more < kFrameLimit) {
        DrawFrame(FrontView((frames + 2 + more) * 16), {&hidden});
        ++more;
    }
    EXPECT_GT(hiddenInstance.visibilityCounter, 0) << "after " << more << " frames";
    r_SurfaceDrawCounters() = {};
    DrawFrame(FrontView((frames + 2 + more) * 16), {&hidden});
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 1);
}

TEST_F(SceneBackendGlTest, TheEngineStateIsBackAfterTheScene) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map stripes blendfunc add } }");
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    const engine::Mat4 projectionBefore = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    DrawFrame(FrontView(0), {&cube});

    const engine::Mat4& projectionAfter = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projectionAfter.m[i], projectionBefore.m[i]) << i;
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_FALSE(depthWrite);
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(depthFunction, GL_LESS);
    EXPECT_FALSE(engine::RenderState::StateBlock::defaultState->depthTest);
    EXPECT_FALSE(engine::RenderState::StateBlock::defaultState->depthWrite);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

// The engine's own 2D drawing runs right after the 3D scene in every frame:
// whatever the scene left bound or enabled must not show in a sprite.
TEST_F(SceneBackendGlTest, AnEngineSpriteDrawnAfterTheSceneCoversExactlyItsRectangle) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map stripes blendfunc add } }");
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    DrawFrame(FrontView(0), {&cube});
    const Rgb cubeCentre = ReadRgb(kSize / 2, kSize / 2);
    ASSERT_NE(cubeCentre, (Rgb{0, 0, 0})) << "the cube is drawn";

    // A white 12 x 12 sprite in the lower-left corner, away from the cube.
    std::vector<std::uint8_t> white(static_cast<std::size_t>(12 * 12 * 4), 255);
    auto* image = new engine::Image();
    image->initWithRawData(white.data(), static_cast<std::int32_t>(white.size()), 12, 12, 8);
    engine::Texture2D* texture = director->getTextureCache()->addImage(image, "after_scene_white", false);
    image->release();
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    sprite->setAnchorPoint(engine::Vec2(0, 0));
    sprite->setPosition(engine::Vec2(2, 2));
    scene->addChild(sprite);
    scene->onEnter();
    scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
    glFinish();
    scene->onExit();

    struct Probe {
        int x;
        int y;
        Rgb expected;
    };
    for (const Probe& probe : {Probe{3, 3, {255, 255, 255}}, Probe{13, 13, {255, 255, 255}},
                               Probe{8, 8, {255, 255, 255}}, Probe{15, 8, {0, 0, 0}}, Probe{8, 15, {0, 0, 0}},
                               Probe{1, 1, {0, 0, 0}}, Probe{kSize / 2, kSize / 2, cubeCentre}}) {
        EXPECT_EQ(ReadRgb(probe.x, probe.y), probe.expected) << probe.x << ", " << probe.y;
    }
}

TEST_F(SceneBackendGlTest, ABareTextureSurfaceSurvivesATextureFlush) {
    TARNHOLD_REQUIRE_DISPLAY();
    // No shader carries the surface's name: the surface draws its texture.
    TextureLoadTasks parked; // loads stay queued: the surface draws the placeholder
    parked.enqueue = [](auto, auto, auto) {};
    parked.clear = [](auto) {};
    r_SetTextureLoadTasks(parked);
    RenderEntity cube;
    RenderInstance instance;
    const std::int32_t model = LoadCube("cube");
    Place(cube, instance, model, -3.0f);
    ModelSurface& surface = r_GetModel(model)->lods[0].surfaces[0];
    ASSERT_TRUE(surface.shader.isTexture());
    DrawFrame(FrontView(0), {&cube});

    r_FreeAllTextures(); // the teleport's flush: textures go, models stay
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    DrawFrame(FrontView(16), {&cube});
    EXPECT_TRUE(surface.shader.isCurrentTexture(r_TextureGeneration()));
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 2);
}

TEST_F(SceneBackendGlTest, TheNormalsViewDrawsBlueNormalsOnlyWhenAsked) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map red } }");
    // Normals are read only with lighting, and kept in memory after the
    // upload only while the view is on.
    GetRenderClientState().lightingDisabled = false;
    GetRenderClientState().setDebugFlag(RenderDebugFlag::Normal, true);
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    // The right face's normals point along +x: from the corners at x = 1
    // (pixel 48) they run out to the window's right edge; the cube's own
    // pixels end at column 47.
    constexpr int kColumn = 56;
    for (bool on : {false, true}) {
        GetRenderClientState().setDebugFlag(RenderDebugFlag::Normal, on);
        DrawFrame(FrontView(0), {&cube});
        int blue = 0;
        for (int y = 0; y < kSize; ++y) {
            const Rgb pixel = ReadRgb(kColumn, y);
            blue += pixel[2] > 200 && pixel[0] < 50 && pixel[1] < 50 ? 1 : 0;
        }
        if (on)
            EXPECT_GE(blue, 2) << "the top and bottom edges' normals";
        else
            EXPECT_EQ(blue, 0);
    }
}

TEST_F(SceneBackendGlTest, TheFrustumViewOutlinesHiddenBoxesInRedAndAsksNothing) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { { tex map red } }");
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    Robot robot;
    instance.owner = &robot;
    instance.occlusionBox = instance.transform;
    instance.occlusionBox.scale(0.02f, 0.02f, 0.02f);
    instance.visibilityCounter = -5;
    instance.lastFrame = 0;
    GetRenderClientState().setDebugFlag(RenderDebugFlag::Frustum, true);
    DrawFrame(FrontView(0), {&cube});

    EXPECT_EQ(instance.visibilityCounter, -5) << "no test runs under the view";
    EXPECT_EQ(r_GetOcclusionPool()->issued(), 0u);
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 0);
    // The near face's outline runs along rows 16 and 48 (between pixels);
    // the face inside stays black: lines, not filled.
    int red = 0;
    for (int y : {15, 16, 47, 48}) {
        const Rgb pixel = ReadRgb(32, y);
        red += std::abs(pixel[0] - 132) <= kChannelTolerance && pixel[1] == 0 && pixel[2] == 0 ? 1 : 0;
    }
    EXPECT_GE(red, 2);
    int filled = 0;
    for (int y = 18; y < 46; ++y)
        for (int x = 18; x < 46; ++x)
            filled += ReadRgb(x, y)[0] > 0 ? 1 : 0;
    EXPECT_LT(filled, 28 * 28 / 2) << "outlined, not filled";
}

// A shader that brings its own program is written for it: when that
// program is unknown or fails to build, the surface is not drawn, rather
// than drawn by a variant of the common program.
TEST_F(SceneBackendGlTest, AShaderWhoseOwnProgramIsMissingIsNotDrawn) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("cube_surface { glprogramm no_such_program { tex map red } }");
    RenderEntity cube;
    RenderInstance instance;
    Place(cube, instance, LoadCube("cube"), -3.0f);
    DrawFrame(FrontView(0), {&cube});
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 0);
    EXPECT_EQ(ReadRgb(kSize / 2, kSize / 2), (Rgb{0, 0, 0}));
}

// A surface without positions (a damaged model's) is drawn by no pass: its
// indices would have GL read the vertices through a null array.
TEST_F(SceneBackendGlTest, ASurfaceWithoutPositionsIsDrawnByNoPass) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("bare_surface { { tex map red } }");
    const std::int32_t handle = shader_FindShader("bare_surface");
    ASSERT_NE(handle, 0);
    static const std::uint16_t kIndices[] = {0, 1, 2};
    RenderInstance instance;
    instance.transform.translate(0, 0, -3.0f);
    const std::vector<RenderInstance*> instances{&instance};
    SurfaceContext context;
    context.vertexCount = 3;
    context.indexCount = 3;
    context.indices = kIndices;
    context.shader = ShaderRef::shader(handle);
    context.instances = &instances;
    r_BeginScene(FrontView(0));
    r_DrawSurface(context);
    r_DrawDepthSurface(context);
    r_DrawShadowSurface(context);
    r_EndScene();
    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 0);
}

// The pool's queries run on the target the driver's capabilities chose:
// while one is open it is the current query of that target, and of no
// other.
TEST_F(SceneBackendGlTest, OcclusionQueriesUseTheChosenTarget) {
    TARNHOLD_REQUIRE_DISPLAY();
    std::vector<GLenum> targets{GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED};
    if (GLEW_VERSION_4_3 || GLEW_ARB_ES3_compatibility)
        targets.push_back(GL_ANY_SAMPLES_PASSED_CONSERVATIVE);
    GameGLFunctionTable& table = GetGameGLFunctionTable();
    const std::uint32_t saved = table.occlusionQueryTarget;
    RenderInstance owner;
    for (const GLenum target : targets) {
        SCOPED_TRACE(target);
        table.occlusionQueryTarget = target;
        OcclusionQueryPool pool(DefaultOcclusionQueryGl());
        pool.Create();
        ASSERT_NE(pool.Begin({&owner, 0}), 0);
        for (const GLenum other : targets) {
            GLint current = 0;
            glGetQueryiv(other, GL_CURRENT_QUERY, &current);
            EXPECT_EQ(current != 0, other == target) << other;
        }
        pool.End();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    table.occlusionQueryTarget = saved;
}

} // namespace
