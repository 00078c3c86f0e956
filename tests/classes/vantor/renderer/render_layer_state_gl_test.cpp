/*
 * Starts and ends the render layer through r_Init and r_ReleaseAll and checks what each leaves
 * behind. The fixture points the file search at a temporary folder, so a test decides which shader
 * and particle bundles exist by writing them before r_Init. Particle hooks that write to a journal
 * show the order in which the start calls them, and a counted clock makes the measured upload rate
 * predictable. Layer state, upload account, search paths and hooks are shared beyond one test, so
 * SetUp resets them and TearDown puts them back.
 */
#include "classes/vantor/renderer/render_layer_state.h"

#include "classes/common/image_helper.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/platform/file_utils.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The layer's start on a 64 x 64 view, over a game folder of its own, with
// a clock that reads 0 and then 8000 us around the measurement.
class RenderLayerStartGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the rest of the set-up goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetRenderLayerState();
        GetUploadAccount().ResetForTest();
        savedPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({dir.path() + "/"});
        r_SetUploadMeasureClock([this] {
            const std::int64_t now = clockReads == 0 ? 0 : 8000;
            ++clockReads;
            return now;
        });
        ParticleScriptHooks hooks;
        hooks.readScript = [this](const std::string& text) { journal.push_back("read " + text); };
        hooks.init = [this] { journal.push_back("init"); };
        r_SetParticleScriptHooks(hooks);
    }
    void TearDown() override {
        // The hooks and the clock capture this fixture, which is destroyed after TearDown; left
        // installed, they would refer to a dead object in the next test.
        r_SetParticleScriptHooks({});
        r_SetUploadMeasureClock(nullptr);
        shader_FreeAll();
        ResetRenderLayerState();
        GetUploadAccount().ResetForTest();
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
        RendererGlTest::TearDown();
    }

    testing_support::TempDir dir;
    std::vector<std::string> savedPaths;
    std::vector<std::string> journal;
    int clockReads = 0;
};

TEST_F(RenderLayerStartGlTest, WithoutBundlesTheLayerIsReadyAndMeasured) {
    EXPECT_FALSE(GetRenderLayerState().ready);
    // 1048576 bytes per second, 1 MiB, is the rate before any measurement; seeing it first proves
    // that the later value comes from r_Init.
    EXPECT_EQ(GetUploadAccount().UploadRate(), 1048576.0) << "the rate before the start";
    EXPECT_TRUE(r_Init());
    EXPECT_TRUE(GetRenderLayerState().ready);
    EXPECT_EQ(r_GetViewWidth(), kWidth);
    EXPECT_EQ(r_GetViewHeight(), kHeight);
    EXPECT_EQ(shader_FindShader("anything"), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"init"})) << "no particle text to read, the buffers still built";
    // One read before the upload and one after it. A third read would also return 8000 and leave
    // the rate unchanged, so the count is checked by itself.
    EXPECT_EQ(clockReads, 2);
    // 8 MiB is 8388608 bytes; divided by 0.008 s that gives 1048576000 bytes per second.
    EXPECT_EQ(GetUploadAccount().UploadRate(), 1048576000.0) << "8 MiB in 8 ms";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderLayerStartGlTest, TheBundlesAreReadBeforeTheParticleBuffersAreBuilt) {
    dir.write("shaders/shaders.all", "sky_a { { tex map sky_a } }");
    dir.write("shaders/particle.all", "smoke { }");
    ASSERT_TRUE(r_Init());
    EXPECT_GT(shader_FindShader("sky_a"), 0);
    // The journal keeps call order, so this fails if the buffers were built first, and also if the
    // text reached the hook altered.
    EXPECT_EQ(journal, (std::vector<std::string>{"read smoke { }", "init"}));
}

// The layer's end, after the client has gone: what the layer held is gone
// with it, the layer's own tables included, and it is no longer ready.
TEST_F(RenderLayerStartGlTest, TheEndFreesModelsTexturesShadersAndParticleScripts) {
    dir.write("shaders/shaders.all", "sky_a { { tex map sky_a } }");
    dir.write("shaders/particle.all", "smoke { }");
    // The real particle functions replace the journal hooks here, so that the release has scripts
    // and buffers to free.
    r_SetParticleScriptHooks({[](const std::string& text) { ps_ReadScript(text); }, [] { ps_Init(); }});
    ModelLoadTasks modelTasks;
    modelTasks.enqueue = [](auto, auto, auto) {}; // the load stays queued
    modelTasks.clear = [](auto) {};
    r_SetModelLoadTasks(modelTasks);
    ASSERT_TRUE(r_Init());

    const std::int32_t model = r_LoadModel("robots/walker", {});
    ASSERT_GT(model, 0);
    const std::int32_t shader = r_RegisterShader("sky_a", 0);
    ASSERT_GT(shader, 0);
    // The checks up to r_ReleaseAll show that each thing exists first; without them a later 0 or
    // null could mean it was never made.
    ASSERT_TRUE(shader_GetShader(shader)->registered);
    // 256 x 256 pixels of four bytes, 262144 in all. The call below receives only the pointer, not
    // the size.
    const std::vector<std::uint8_t> pixels(256 * 256 * 4, 0);
    ASSERT_NE(r_CreateTextureFromPixels("person/Ace_9", pixels.data()), nullptr);
    ASSERT_NE(GetCachedTexture("person/Ace_9"), nullptr);
    ASSERT_GT(ps_FindScript("smoke"), 0);
    ASSERT_TRUE(ps_SharedData().built);

    r_ReleaseAll();
    EXPECT_EQ(r_FindModel("robots/walker"), 0) << "the models";
    EXPECT_EQ(GetCachedTexture("person/Ace_9"), nullptr) << "the textures";
    EXPECT_EQ(shader_FindShader("sky_a"), 0) << "the shader table";
    // A number handed out before the release no longer resolves, so callers must look their
    // shaders up again after a new start.
    EXPECT_EQ(shader_GetShader(shader), nullptr);
    EXPECT_EQ(ps_FindScript("smoke"), 0) << "the particle scripts";
    EXPECT_FALSE(ps_SharedData().built) << "the particles' two buffers";
    EXPECT_EQ(ps_SharedData().texCoordBuffer, 0u);
    EXPECT_EQ(ps_SharedData().indexBuffer, 0u);
    EXPECT_FALSE(GetRenderLayerState().ready);
    for (const engine::RenderState::StateBlock* block : GetRenderLayerState().stateBlocks) {
        EXPECT_EQ(block, nullptr);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // TearDown does not reset the model load tasks, so the test that set them does.
    r_SetModelLoadTasks({});
}

} // namespace
