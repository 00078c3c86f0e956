/*
 * Checks how the particle services join the effects list, the scene backend's hooks and the
 * running particle systems. SetUp puts the buffer hooks and one scene hook in place before
 * InstallParticleServices, then reads a script and loads a list that names it beside an unknown
 * effect. Hooks, scripts and both state objects outlive a test, so TearDown undoes each of them.
 */
#include "classes/world/particle_services.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/resource_list.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const char* const kEffectsXml = R"(<?xml version="1.0"?>
<Resources>
  <Effects><Resource Name="smoke"/><Resource Name="unknown"/></Effects>
</Resources>
)";

// The particle layer behind the resource lists and the scene hooks, on
// buffers without GL.
class ParticleServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParticleBufferHooks buffers;
        buffers.createVertexBuffer = [](std::size_t) { return std::uint32_t{7}; };
        buffers.createSharedBuffer = [](bool, const void*, std::size_t) { return std::uint32_t{8}; };
        // The fake buffer names repeat, so the tests tell what was freed by the number of
        // deletions.
        buffers.deleteBuffer = [this](std::uint32_t) { ++deleted; };
        ps_SetBufferHooks(buffers);
        SceneBackendHooks scene;
        // Set before the install, so that the first test can see that installing and removing the
        // services both leave this hook alone.
        scene.frameCounter = [] { return 5; };
        r_SetSceneBackendHooks(scene);
        InstallParticleServices();
        GetRenderLayerState().ready = true;
        ps_ReadScript("smoke { emitter_life infinite emitter_rate 10 emitter_per_time 0.1 }");
        ASSERT_TRUE(resources.LoadText(kEffectsXml, false));
    }
    void TearDown() override {
        // The first test has already removed the services when it gets here, so removal has to
        // work a second time.
        RemoveParticleServices();
        ReleaseParticleResources();
        ps_SetBufferHooks({});
        r_ResetSceneBackend();
        r_SetSceneBackendHooks({});
        GetRenderLayerState().ready = false;
        GetRenderClientState().windowMinimized = false;
    }

    Resources resources;
    int deleted = 0;
};

TEST_F(ParticleServicesTest, EffectsListRegistersScriptsAndTheSceneDrawsThem) {
    ASSERT_NE(resources.effects.Get(1), nullptr);
    EXPECT_EQ(resources.effects.GetEntry(1)->handle, ps_FindScript("smoke"));
    EXPECT_TRUE(ps_GetScript(ps_FindScript("smoke"))->registered);
    // No script has this name; 0 is also what ps_FindScript gives for a name it lacks.
    EXPECT_EQ(resources.effects.GetEntry(2)->handle, 0);
    const SceneBackendHooks& hooks = r_GetSceneBackendHooks();
    EXPECT_TRUE(hooks.drawParticleSystem && hooks.particleShader);
    ASSERT_TRUE(hooks.frameCounter); // what was there stays
    EXPECT_EQ(hooks.frameCounter(), 5);
    RemoveParticleServices();
    EXPECT_FALSE(r_GetSceneBackendHooks().drawParticleSystem);
    EXPECT_TRUE(r_GetSceneBackendHooks().frameCounter);
}

TEST_F(ParticleServicesTest, ReloadFlushEndsEverySystemAndTheMinimisedFlagHoldsEndlessOnes) {
    const ParticleSystemHandle handle = ps_StartParticleSystem(resources.effects.Get(1)->handle, nullptr);
    GetRenderClientState().windowMinimized = true;
    // The script's emitter life is infinite, so a minimised window holds the system: 40 goes in
    // and the age stays 0. The same call ages it to 40 once the flag is down.
    ASSERT_TRUE(ps_UpdateParticleSystem(handle, 40, nullptr, false));
    EXPECT_EQ(ps_GetParticleSystem(handle)->age, 0);
    GetRenderClientState().windowMinimized = false;
    ASSERT_TRUE(ps_UpdateParticleSystem(handle, 40, nullptr, false));
    EXPECT_EQ(ps_GetParticleSystem(handle)->age, 40);

    FlushRenderResources();
    EXPECT_EQ(ps_GetParticleSystem(handle), nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(ps_GetScript(ps_FindScript("smoke"))->registered);
    // The client's end also drops the scripts and the shared buffers.
    ps_Init();
    ReleaseParticleResources();
    EXPECT_EQ(ps_FindScript("smoke"), 0);
    // One deletion from the flush, plus two for the shared buffers.
    EXPECT_EQ(deleted, 3);
}

} // namespace
