#include "classes/client/program_services.h"

#include "classes/client/client.h"
#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/world/resource_list.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kLists = R"(<Resources>
  <Models><Resource Name="models/robot.mdl"/></Models>
  <Shaders><Resource Name="objects/metal"/><Resource Name="objects/glass"/></Shaders>
  <Sounds><Resource Name="sounds/step.ogg"/></Sounds>
</Resources>)";

bool Names(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The program's own client, made the way the main scene makes it.
class ProgramServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClientFactory({});
        client = CreateClient();
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override {
        if (GetClient() != nullptr) {
            ShutdownClient();
        }
    }

    Client* client = nullptr;
};

TEST_F(ProgramServicesTest, TheClientJoinsEveryServiceAndTakesThemAlongWhenItGoes) {
    // The launcher's part is joined by the program above the client.
    EXPECT_EQ(FindUnjoinedServices(), (std::vector<std::string>{"ClientLauncherServices.CreateHeroShortcut",
                                                                "ClientLauncherServices.pendingDownloadInfo"}));
    ShutdownClient();
    const std::vector<std::string> left = FindUnjoinedServices();
    for (const char* name :
         {"EntityServices.getResource", "EntityServices.getOptions", "WorldServices.refreshDialogTexts",
          "ResourceLoaders.registerShaderOrTexture", "ResourceLoaders.loadModel", "CameraDistanceServices.store"}) {
        EXPECT_TRUE(Names(left, name)) << name;
    }
}

TEST_F(ProgramServicesTest, TheEntityModelFindsTheClientsResourceLists) {
    ASSERT_TRUE(client->GetResourceLists().LoadText(kLists, false));
    EXPECT_EQ(entity_services::ResourceCount(ResourceKind::Shaders), 2);
    EXPECT_EQ(entity_services::ResourceCount(ResourceKind::Models), 1);
    const ResourceEntry* sound = entity_services::GetResource(ResourceKind::Sounds, 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name, "sounds/step.ogg");
    EXPECT_EQ(entity_services::GetResource(ResourceKind::Sounds, 2), nullptr);
}

TEST_F(ProgramServicesTest, TheWorldVariablesAndTheInGameStateAreTheClientsOwn) {
    EXPECT_FALSE(client->IsInGame());
    EXPECT_EQ(client->GetWorldVariable(7), 0);
    auto world = std::make_shared<World>(1, client->worldManager->entities);
    world->variables.Set(7, 42);
    client->worldManager->worlds.push_back(WorldListEntry{"variables", world});
    client->GetInterface().player.inGameState = Interface::kInGame;
    EXPECT_TRUE(client->IsInGame());
    EXPECT_EQ(client->GetWorldVariable(7), 42);
    // The entity model sees the server's rules only while in the game.
    EXPECT_EQ(entity_services::GetGameEntrySettings(), &client->worldManager->rules);
    client->GetInterface().player.inGameState = Interface::kNotInGame;
    EXPECT_EQ(entity_services::GetGameEntrySettings(), nullptr);
    client->worldManager->worlds.clear();
}

TEST_F(ProgramServicesTest, TheSceneSeesTheCurrentTerrainsLayersOnlyWithItsProgram) {
    const auto layerCount = [] { return r_GetSceneBackendHooks().terrainLayerCount(); };
    EXPECT_EQ(layerCount(), 0); // no world
    auto world = std::make_shared<World>(1, client->worldManager->entities);
    world->terrain.layers.resize(3);
    client->worldManager->worlds.push_back(WorldListEntry{"layers", world});
    ShaderProgramManager& programs = GetShaderProgramManager();
    const bool registered = programs.HasRecipe(kShaderTerrain);
    if (!registered) {
        EXPECT_EQ(layerCount(), 0); // no layered terrain program
        programs.RegisterProgram(kShaderTerrain, "terrain.vert", "terrain.frag", "", "", false);
    }
    EXPECT_EQ(layerCount(), 3);
    // The map view's debug toggle draws without layers.
    client->GetOptions().debugToggles[13] = 1;
    EXPECT_EQ(layerCount(), 0);
    client->GetOptions().debugToggles[13] = 0;
    if (!registered) {
        // The built-in programs register together: none was there before.
        programs.ResetForTest();
    }
    client->worldManager->worlds.clear();
}

TEST_F(ProgramServicesTest, ReloadingTheResourcesForgetsEveryHandleButTheSounds) {
    Resources& lists = client->GetResourceLists();
    ASSERT_TRUE(lists.LoadText(kLists, false));
    lists.shaders.GetEntry(1)->handle = 5;
    lists.models.GetEntry(1)->handle = 3;
    lists.sounds.GetEntry(1)->handle = 9;
    client->ReloadResources();
    EXPECT_EQ(lists.shaders.GetEntry(1)->handle, 0);
    EXPECT_EQ(lists.models.GetEntry(1)->handle, 0);
    EXPECT_EQ(lists.sounds.GetEntry(1)->handle, 9);
}

} // namespace
