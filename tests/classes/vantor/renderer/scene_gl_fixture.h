#pragma once

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace renderer_testing {

// The renderer's GL test with the file search paths pointed at the sample
// game folder (or what GameSearchPaths() names) and put back afterwards.
class GameDataGlTest : public RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths(GameSearchPaths());
    }

    void TearDown() override {
        if (!IsSkipped())
            engine::FileUtils::getInstance()->setSearchPaths(searchPaths);
        RendererGlTest::TearDown();
    }

    virtual std::vector<std::string> GameSearchPaths() const { return {std::string(TARNHOLD_DATA_DIR) + "/game/"}; }

    std::vector<std::string> searchPaths;
};

// The 3-D layer ready to draw on the 64 x 64 test window: unlit, a fresh
// upload account, scene back end and program manager. Every test of the
// process shares those singletons, so the tear-down frees what a test loaded
// and puts each one back as it was found.
class SceneGlTest : public GameDataGlTest {
protected:
    void SetUp() override {
        GameDataGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
        GetRenderClientState().lightingDisabled = true;
        ResetRenderLayerState();
        RenderLayerState& layer = GetRenderLayerState();
        layer.ready = true;
        layer.viewportWidth = kWidth;
        layer.viewportHeight = kHeight;
        r_ResetSceneBackend();
        GetShaderProgramManager().ResetForTest();
    }

    void TearDown() override {
        if (!IsSkipped()) {
            r_FreeAllModels();
            r_ResetSceneBackend();
            shader_FreeAll();
            shader_SetTextureLoader({}, {});
            r_FreeAllTextures();
            r_SetModelLoadTasks({});
            r_SetTextureLoadTasks({});
            GetShaderProgramManager().ResetForTest();
            ResetRenderLayerState();
            GetUploadAccount().ResetForTest();
            GetRenderClientState() = RenderClientState{};
            engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        }
        GameDataGlTest::TearDown();
    }

    // The built-in programs for the window, unlit, without shadows or gamma.
    static void LoadPrograms(float glVersion) {
        ShaderStartupSettings settings;
        settings.glVersion = glVersion;
        settings.lightingDisabled = true;
        settings.shadowsOff = true;
        settings.gamma = 0.0f;
        settings.windowWidth = kWidth;
        settings.windowHeight = kHeight;
        GetShaderProgramManager().LoadBuiltinPrograms(settings);
    }

    // Shaders that name "white" get a plain white texture.
    void InstallWhiteTexture() {
        white.assign(static_cast<std::size_t>(kPixelTextureEdge * kPixelTextureEdge * 4), 255);
        shader_SetTextureLoader(
            [this](const std::string& name, std::uint32_t) -> engine::Texture2D* {
                return name == "white" ? r_CreateTextureFromPixels(name, white.data()) : nullptr;
            },
            [](engine::Texture2D*) { return texture_state::kReady; });
    }

    std::vector<std::uint8_t> white;
};

} // namespace renderer_testing
