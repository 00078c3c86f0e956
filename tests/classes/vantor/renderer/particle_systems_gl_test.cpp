#include "classes/vantor/renderer/particle_systems.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/classes/vantor/renderer/scene_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kDepth = 10.0f;

// The particle generator as described: state x 1103515245 + 12345, the
// 15 bits above the low 16 over 32767, from state 1.
struct ReferenceRandom {
    std::uint32_t state = 1;
    float Next() {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 16) & 0x7FFFu) / 32767.0f;
    }
};

// A square of the picture in pixels (x right, y up from the bottom row).
struct PixelSquare {
    float left, right, bottom, top;
};

class ParticleSystemsGlTest : public renderer_testing::SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LoadPrograms(2.1f);
        InstallWhiteTexture();
        SceneBackendHooks hooks;
        hooks.drawParticleSystem = [](RenderEntity& entity) { ps_DrawParticleSystem(entity); };
        hooks.particleShader = [](const RenderEntity& entity) { return ps_ParticleShaderHandle(entity); };
        r_SetSceneBackendHooks(hooks);
        r_SurfaceDrawCounters() = {};
        ps_Random() = ParticleRandom{};
        ps_Init();
    }

    void TearDown() override {
        if (!IsSkipped()) {
            ps_FreeAllParticleSystems();
            ps_FreeScripts();
            ps_FreeSharedData();
            ps_Random() = ParticleRandom{};
        }
        SceneGlTest::TearDown();
    }

    // One colour-pass frame of the entity, as the world view draws it.
    void DrawFrame(RenderEntity& entity) {
        RenderView view;
        view.verticalFieldOfView = 90.0f;
        view.horizontalFieldOfView = 90.0f;
        r_NearPlane() = 1.0f;
        r_FarPlane() = 100.0f;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        r_BeginScene(view);
        r_ClearDepth();
        // The quads share one depth; each adds to the ones before.
        r_SetDepthFunc(GL_LEQUAL);
        r_ClearDrawLists();
        r_UpdateOcclusion(*entity.OwnInstance(), occlusion_position::kKeepBox, engine::Vec3());
        r_AddModelToScene(entity);
        r_RenderScene();
        r_ClearDrawLists();
        r_EndScene();
        glFinish();
    }
};

// Where the emitter stands in each of the three steps, in units.
constexpr std::array<std::array<float, 2>, 3> kEmitterPath = {{{-5.0f, -3.0f}, {4.0f, -1.0f}, {-1.0f, 5.0f}}};

// Where the quads of a point emitter without speed lie after three steps of
// four spawns from seed 1: each spawn draws its age, its place on the
// emitter's path since the last step and its speed; the first step has no
// path. Seen from 10 units away with a 90 degree field of view, one unit is
// 3.2 pixels.
std::vector<PixelSquare> expectedSquares(float halfSize) {
    constexpr float kPixelsPerUnit = kSize / 2.0f / kDepth;
    ReferenceRandom random;
    std::vector<PixelSquare> squares;
    for (std::size_t step = 0; step < kEmitterPath.size(); ++step) {
        const auto& from = kEmitterPath[step == 0 ? 0 : step - 1];
        const auto& to = kEmitterPath[step];
        for (int i = 0; i < 4; ++i) {
            random.Next();
            const float along = random.Next();
            random.Next();
            const float cx = kSize / 2.0f + (from[0] + (to[0] - from[0]) * along) * kPixelsPerUnit;
            const float cy = kSize / 2.0f + (from[1] + (to[1] - from[1]) * along) * kPixelsPerUnit;
            const float h = halfSize * kPixelsPerUnit;
            squares.push_back({cx - h, cx + h, cy - h, cy + h});
        }
    }
    return squares;
}

// Pixel centres closer than this to an edge of a square may go either way.
constexpr float kEdgeMargin = 0.75f;

bool nearAnEdge(const std::vector<PixelSquare>& squares, float x, float y) {
    for (const PixelSquare& s : squares) {
        const bool besideX = x > s.left - kEdgeMargin && x < s.right + kEdgeMargin;
        const bool besideY = y > s.bottom - kEdgeMargin && y < s.top + kEdgeMargin;
        for (const float edge : {s.left, s.right})
            if (besideY && std::fabs(x - edge) < kEdgeMargin)
                return true;
        for (const float edge : {s.bottom, s.top})
            if (besideX && std::fabs(y - edge) < kEdgeMargin)
                return true;
    }
    return false;
}

int coveringCount(const std::vector<PixelSquare>& squares, float x, float y) {
    int count = 0;
    for (const PixelSquare& s : squares)
        count += (x > s.left && x < s.right && y > s.bottom && y < s.top) ? 1 : 0;
    return count;
}

TEST_F(ParticleSystemsGlTest, AdditiveSystemAtSeedOneMatchesTheSquaresItSpawned) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("spark { { tex map white blendfunc add depthwrite off } }");
    // 16 of 255 in every channel: each covering quad adds exactly 16.
    ps_ReadScript("sparks { shader spark emitter_rate 10 emitter_per_time 0.1 emitter_life infinite life 1\n"
                  "  size 1.5 colour 0.0628 0.0628 0.0628 1 }");
    const std::int32_t slot = ps_RegisterScript("sparks");
    ASSERT_NE(slot, 0);
    RenderEntity entity;
    RenderInstance instance;
    instance.transform.translate(0.0f, 0.0f, -kDepth);
    entity.instances = {&instance};
    entity.active = 1;
    entity.particle = 1;
    entity.particleSystem = ps_StartParticleSystem(slot, nullptr);
    ASSERT_FALSE(entity.particleSystem.IsNone());
    for (const auto& place : kEmitterPath) {
        const float position[4] = {place[0], place[1], 0.0f, 0.0f};
        ASSERT_TRUE(ps_UpdateParticleSystem(entity.particleSystem, 40, position, false));
    }
    ASSERT_EQ(ps_GetParticleSystem(entity.particleSystem)->live, 12);

    DrawFrame(entity);

    EXPECT_EQ(r_SurfaceDrawCounters().drawCalls, 1);
    EXPECT_EQ(r_SurfaceDrawCounters().indices, 12 * 6);
    const std::vector<PixelSquare> squares = expectedSquares(1.5f);
    int compared = 0, covered = 0, overlapped = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const float cy = static_cast<float>(y) + 0.5f;
            if (nearAnEdge(squares, cx, cy))
                continue;
            const int count = coveringCount(squares, cx, cy);
            const auto pixel = readPixel(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(pixel[static_cast<std::size_t>(c)], 16 * count)
                    << "pixel " << x << ", " << y << " channel " << c << " under " << count << " quads";
            ++compared;
            covered += count > 0 ? 1 : 0;
            overlapped += count > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(covered, 150);
    EXPECT_GT(overlapped, 0) << "the seed should overlap some quads";
}

TEST_F(ParticleSystemsGlTest, QuadsAreRebuiltOnlyWhenChangedUnlessTheViewIsContinuous) {
    TARNHOLD_REQUIRE_DISPLAY();
    shader_Read("spark { { tex map white blendfunc add depthwrite off } }");
    ps_ReadScript("sparks { shader spark emitter_rate 10 emitter_per_time 0.1 emitter_life infinite }");
    RenderEntity entity;
    RenderInstance instance;
    entity.instances = {&instance};
    entity.particle = 1;
    entity.particleSystem = ps_StartParticleSystem(ps_RegisterScript("sparks"), nullptr);
    ASSERT_TRUE(ps_UpdateParticleSystem(entity.particleSystem, 40, nullptr, false));
    ParticleSystem* system = ps_GetParticleSystem(entity.particleSystem);
    ASSERT_NE(system, nullptr);
    GetRenderLayerState().currentView.continuous = 0;
    ps_DrawParticleSystem(entity);
    EXPECT_FALSE(system->changed);
    EXPECT_EQ(system->vertexCount, 16);
    // Unchanged: the next draw keeps the quads; continuous views rebuild.
    system->vertexCount = -4;
    ps_DrawParticleSystem(entity);
    EXPECT_EQ(system->vertexCount, -4);
    GetRenderLayerState().currentView.continuous = 1;
    ps_DrawParticleSystem(entity);
    EXPECT_EQ(system->vertexCount, 16);
}

} // namespace
