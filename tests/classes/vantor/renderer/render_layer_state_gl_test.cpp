#include "classes/vantor/renderer/render_layer_state.h"

#include "classes/vantor/renderer/shader_scripts.h"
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
    EXPECT_EQ(GetUploadAccount().UploadRate(), 1048576.0) << "the rate before the start";
    EXPECT_TRUE(r_Init());
    EXPECT_TRUE(GetRenderLayerState().ready);
    EXPECT_EQ(r_GetViewWidth(), kWidth);
    EXPECT_EQ(r_GetViewHeight(), kHeight);
    EXPECT_EQ(shader_FindShader("anything"), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"init"})) << "no particle text to read, the buffers still built";
    EXPECT_EQ(clockReads, 2);
    EXPECT_EQ(GetUploadAccount().UploadRate(), 1048576000.0) << "8 MiB in 8 ms";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderLayerStartGlTest, TheBundlesAreReadBeforeTheParticleBuffersAreBuilt) {
    dir.write("shaders/shaders.all", "sky_a { { tex map sky_a } }");
    dir.write("shaders/particle.all", "smoke { }");
    ASSERT_TRUE(r_Init());
    EXPECT_GT(shader_FindShader("sky_a"), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"read smoke { }", "init"}));
}

} // namespace
