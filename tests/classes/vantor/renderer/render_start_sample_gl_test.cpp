/*
 * Starts the renderer on the sample game folder and builds its built-in programs on a real GL
 * context. The fixture swaps in its own search path and handlers for message boxes and opened
 * pages, so whatever the program would show the user lands in two vectors instead. The test
 * initialises the renderer, loads the programs, fetches each by name from the manager and finally
 * requires both vectors to be empty. Layer state, program manager, shaders and upload account are
 * shared by the whole process, so they are reset around each test.
 */
#include "classes/vantor/renderer/render_layer_state.h"

#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/platform/file_utils.h"
#include "os/message_box.h"
#include "os/shell.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The renderer's start and its built-in programs on the committed sample
// game folder, recording every message box and every page the program
// would open.
class RenderStartSampleGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        // A skip or fatal failure in the base fixture does not end this function by itself, so it
        // has to return before anything below relies on the base set-up.
        if (IsSkipped() || HasFatalFailure())
            return;
        ResetRenderLayerState();
        GetShaderProgramManager().ResetForTest();
        savedPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({std::string(TARNHOLD_DATA_DIR) + "/game/"});
        // The call hands back the handler it replaces, which TearDown needs in order to restore
        // it.
        previousBox = os::setMessageBoxHandler([this](const os::MessageBoxRequest& request) {
            boxes.push_back(request.title + ": " + request.message);
            return os::MessageBoxOutcome::NotShown;
        });
        os::setShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override {
        // Both handlers capture this fixture, so they have to be gone before it is destroyed; a
        // later call would otherwise write to a dead object.
        os::setShellOpenHandler(nullptr);
        os::setMessageBoxHandler(previousBox);
        GetShaderProgramManager().ResetForTest();
        shader_FreeAll();
        ResetRenderLayerState();
        GetUploadAccount().ResetForTest();
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
        RendererGlTest::TearDown();
    }

    std::vector<std::string> savedPaths;
    os::MessageBoxHandler previousBox;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
};

TEST_F(RenderStartSampleGlTest, EveryBuiltInProgramBuildsWithoutABoxOrAnOpenedPage) {
    ASSERT_TRUE(r_Init());
    EXPECT_GT(shader_FindShader("sky_day"), 0) << "the sample shader scripts were read";
    LoadBuiltinPrograms();
    ShaderProgramManager& manager = GetShaderProgramManager();
    const char* const names[] = {kShaderTerrain,
                                 kShaderSkyBox,
                                 kShaderSkyBoxFog,
                                 kShaderDepthOnly,
                                 kShaderDepthOnlyDebug,
                                 kShaderShadowMapDebug,
                                 kShaderShadowMapRender,
                                 kShaderShadowMapRenderDiscard,
                                 kShaderShadowMapCopy,
                                 kShaderParticle,
                                 kShaderParticleFadeAlphaRgb,
                                 kShaderParticleFadeAlpha,
                                 kShaderParticleFadeRgb,
                                 kShaderParticleUV,
                                 kShaderParticleUVFadeAlphaRgb,
                                 kShaderParticleUVFadeAlpha,
                                 kShaderParticleUVFadeRgb,
                                 kFrameBufferCopy,
                                 kFrameBufferCopyFxaa};
    int built = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A name with neither a built program nor a recipe is passed over and not counted, while a
        // name with either one must yield a usable program.
        if (!manager.HasProgram(name) && !manager.HasRecipe(name))
            continue; // not part of this driver's start
        ShaderProgram* program = manager.GetProgram(name);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->program, nullptr);
        ++built;
    }
    // Since the loop skips unknown names, it would pass with nothing built; at least 10 of the 19
    // names must really have been fetched.
    EXPECT_GE(built, 10);
    // The streamed front() is evaluated only when the expectation fails, and then the vector has
    // an element, so it never reads an empty one.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(opened.empty()) << opened.front();
}

} // namespace
