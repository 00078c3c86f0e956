/*
 * Checks what the render layer is told about the client: the option values in effect, and whether
 * a client exists at all. One test publishes and withdraws the settings by hand, the other leaves
 * both to a real client. The state is global, so both fixtures reset it before and after each
 * test.
 */
#include "classes/client/render_client_settings.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/common/launcher_state.h"
#include "classes/render/render_client_state.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RenderClientSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { GetRenderClientState() = RenderClientState(); }
    void TearDown() override { GetRenderClientState() = RenderClientState(); }
};

TEST_F(RenderClientSettingsTest, TheRenderLayerSeesTheValuesInEffectNotTheSelectedOnes) {
    ClientOptions options;
    options.antialiasingLevel = 1;
    options.anisotropyLevel = 0;
    // The options menu changed these; they take effect at the next start.
    options.lightingDisabled = true;
    // Each selected value differs from its value in effect, for instance quality 3 against 0, so
    // publishing the wrong one of a pair fails.
    options.lightingDisabledInEffect = false;
    options.normal2Disabled = false;
    options.normalMapsOffInEffect = true;
    options.graphicsQuality = 3;
    options.graphicsQualityInEffect = 0;

    PublishRenderClientSettings(options);
    const RenderClientState& state = GetRenderClientState();
    EXPECT_TRUE(state.clientExists);
    EXPECT_EQ(state.antialiasingLevel, 1);
    EXPECT_EQ(state.anisotropyLevel, 0);
    EXPECT_FALSE(state.lightingDisabled);
    EXPECT_TRUE(state.normalMapsDisabled);
    EXPECT_EQ(state.graphicsQuality, 0);

    WithdrawRenderClientSettings();
    EXPECT_FALSE(GetRenderClientState().clientExists);
}

class ClientLifetimeTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        GetRenderClientState() = RenderClientState();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        // Leaves the temporary folder as the only search path while the client runs.
        files->setSearchPaths({temp.path() + "/"});
        SetLauncherPaths(temp.path());
    }
    void TearDown() override {
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
        engine::Director::getInstance()->end();
        engine::Director::getInstance()->mainLoop();
        GetRenderClientState() = RenderClientState();
    }

    // The search paths belong to the whole process; they are kept here so that TearDown can
    // restore them for later tests.
    std::vector<std::string> savedPaths;
};

TEST_F(ClientLifetimeTest, TheRenderLayerKnowsTheClientOnlyWhileItExists) {
    {
        // Lives only inside this block: its construction has to publish the settings and its
        // destruction has to withdraw them, without a call from the test.
        Client client;
        EXPECT_TRUE(GetRenderClientState().clientExists);
        EXPECT_EQ(GetRenderClientState().antialiasingLevel, client.GetOptions().antialiasingLevel);
    }
    EXPECT_FALSE(GetRenderClientState().clientExists);
}

} // namespace
