/*
 * Drives a real client through the hooks by which the entity, world, scene and launcher code reach
 * it, and checks that the answers come from the client's own state. The fixture creates a client
 * for each test and shuts it down afterwards. A test changes the client's world manager,
 * interface, options or resource lists directly and then reads the effect through a hook. Several
 * hooks depend on the in-game state and on the list of worlds, so tests that loop over cases set
 * both anew for each case.
 */
#include "classes/client/program_services.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/world/resource_list.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/event_keyboard.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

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

bool NamesInclude(const std::vector<std::string>& names, const std::string& name) {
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
        // A test may have shut the client down itself, so only one that still exists is shut down
        // here.
        if (GetClient() != nullptr) {
            ShutdownClient();
        }
    }

    // Comes from CreateClient and goes through ShutdownClient; it is not deleted here. A test that
    // shuts the client down must assign a new one before it uses this pointer again.
    Client* client = nullptr;
};

// The first check compares the whole list, so one more unjoined service would fail it. After the
// shutdown only six samples are looked for, so the list may hold others as well.
TEST_F(ProgramServicesTest, TheClientJoinsEveryServiceAndTakesThemAlongWhenItGoes) {
    // The launcher's part is joined by the program above the client.
    EXPECT_EQ(FindUnjoinedServices(), (std::vector<std::string>{"ClientLauncherServices.CreateHeroShortcut",
                                                                "ClientLauncherServices.pendingDownloadInfo"}));
    ShutdownClient();
    const std::vector<std::string> left = FindUnjoinedServices();
    for (const char* name :
         {"EntityServices.getResource", "EntityServices.getOptions", "WorldServices.refreshDialogTexts",
          "ResourceLoaders.registerShaderOrTexture", "ResourceLoaders.loadModel", "CameraDistanceServices.store"}) {
        EXPECT_TRUE(NamesInclude(left, name)) << name;
    }
}

// Friend or foe for the click marker: the nation table's friend lists, the
// player's clan's war list (not its union list) and the party mark.
TEST_F(ProgramServicesTest, FriendOrFoeFollowsTheNationTableTheClansWarListAndThePartyMark) {
    // Taken before any nation or clan is loaded, so the hooks have to look into the tables at each
    // call and cannot work from a copy made when they were joined.
    const MarkerRelations& relations = client->GetInterface().GetServices().markerRelations;
    tinyxml2::XMLDocument nations;
    ASSERT_EQ(nations.Parse(R"(<NationList>
        <Nation Id="0" Name="North"><FriendList><Friend Name="South"/></FriendList></Nation>
        <Nation Id="1" Name="South"/><Nation Id="2" Name="East"/></NationList>)"),
              tinyxml2::XML_SUCCESS);
    client->worldManager->nations.Load(*nations.RootElement());
    EXPECT_TRUE(relations.friendlyNations(0, 1));
    EXPECT_FALSE(relations.friendlyNations(0, 2));
    EXPECT_FALSE(relations.friendlyNations(1, 0)) << "friendship is the own nation's list";
    EXPECT_FALSE(relations.friendlyNations(9, 0)) << "an unknown nation has no friends";

    // The clan comes into being by reading a header, so the fields must be written in this order:
    // the id 5, the name, then one more number. Its relations are filled in by hand afterwards.
    NetBitStream header;
    header.WriteInt32(5);
    header.WriteString("Wolves");
    header.WriteInt32(0);
    client->worldManager->clans.ReadClanOuter(header);
    Clan* wolves = client->worldManager->clans.GetClan(5);
    ASSERT_NE(wolves, nullptr);
    // This is the war list and secondRelations the union list: clan 7 is hostile to clan 5, while
    // clan 8 is not.
    wolves->firstRelations = {7};
    wolves->secondRelations = {8};
    EXPECT_TRUE(relations.clansHostile(5, 7));
    EXPECT_FALSE(relations.clansHostile(5, 8));
    EXPECT_FALSE(relations.clansHostile(6, 7)) << "an unknown clan is at war with nobody";

    Robot robot;
    EXPECT_FALSE(relations.hasPartyMark(robot));
    // For a robot the hide flag serves as the party mark; nothing else changes between the two
    // checks.
    robot.SetHideFlag(true);
    EXPECT_TRUE(relations.hasPartyMark(robot));
    Hero hero;
    EXPECT_FALSE(relations.hasPartyMark(hero));
    EXPECT_FALSE(relations.isInZone(hero));
}

TEST_F(ProgramServicesTest, TheEntityModelFindsTheClientsResourceLists) {
    ASSERT_TRUE(client->GetResourceLists().LoadText(kLists, false));
    EXPECT_EQ(entity_services::ResourceCount(ResourceKind::Shaders), 2);
    EXPECT_EQ(entity_services::ResourceCount(ResourceKind::Models), 1);
    // Resource numbers start at 1. With a single sound in the list, number 1 finds it and number 2
    // gives null.
    const ResourceEntry* sound = entity_services::GetResource(ResourceKind::Sounds, 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->name, "sounds/step.ogg");
    EXPECT_EQ(entity_services::GetResource(ResourceKind::Sounds, 2), nullptr);
}

TEST_F(ProgramServicesTest, TheWorldVariablesAndTheInGameStateAreTheClientsOwn) {
    EXPECT_FALSE(client->IsInGame());
    // Before a world is listed, a variable reads as 0 and not as an error. The same call gives 42
    // once the world below is listed and the player is in the game.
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

// A hero made in the game starts from the rules of the server's game entry
// and levels up by them; out of the game the built-in rules hold.
TEST_F(ProgramServicesTest, AHeroFollowsTheRulesOfTheGameItWasMadeIn) {
    GameEntrySettings& rules = client->worldManager->rules;
    rules.startFreePoints = 12;
    rules.defaultPercent = 40;
    rules.pointsPerLevel = 3;
    // A settings object as constructed holds the built-in rules. The second case takes its
    // expected values from it, so they follow when the defaults change.
    const GameEntrySettings builtIn;
    const struct {
        std::int32_t inGameState;
        float freePoints;
        float percent;
        // Each level adds pointsPerLevel free points, so in the game two levels turn 12 into 12 +
        // 2 * 3 = 18.
        float afterTwoLevels;
    } cases[] = {
        {Interface::kInGame, 12.0f, 40.0f, 12.0f + 2 * 3},
        {Interface::kNotInGame, static_cast<float>(builtIn.startFreePoints), static_cast<float>(builtIn.defaultPercent),
         static_cast<float>(builtIn.startFreePoints + 2 * builtIn.pointsPerLevel)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inGameState);
        // Has to be set before the hero is constructed, because the constructor already fills in
        // the starting points and the percentage.
        client->GetInterface().player.inGameState = c.inGameState;
        Hero hero;
        EXPECT_EQ(hero.GetParam(hero_param::kFreePoints), c.freePoints);
        EXPECT_EQ(hero.GetParam(hero_param::kPercent), c.percent);
        // 262 experience is level 3: two levels above the start.
        hero.SetParam(hero_param::kExperience, 262.0f, 1);
        EXPECT_EQ(hero.GetParam(hero_param::kFreePoints), c.afterTwoLevels);
    }
    client->GetInterface().player.inGameState = Interface::kNotInGame;
}

// An object of the interface that notes each time the pass queues it.
class QueuedObject : public Entity {
public:
    explicit QueuedObject(std::vector<std::string>& queued, std::string name)
        : queued_(queued), name_(std::move(name)) {}
    // Packs the order and both arguments into one string that can be compared: "sky+" is the sky
    // queued with a changed view, and " batched" would follow if it went to the world batch.
    void Draw(std::intptr_t viewChanged, std::intptr_t toWorldBatch) override {
        queued_.push_back(name_ + (viewChanged != 0 ? "+" : "") + (toWorldBatch != 0 ? " batched" : ""));
    }

private:
    // One list shared by all objects of the test, so that the entries stand in the order of
    // queueing across objects.
    std::vector<std::string>& queued_;
    std::string name_;
};

// The world view's pass queues the interface's own objects: the markers and
// the route only in the open world, the sky's layers once its light has
// faded over, the sky only with a world.
TEST_F(ProgramServicesTest, TheWorldViewQueuesTheInterfacesOwnObjects) {
    std::vector<std::string> queued;
    Interface& ui = client->GetInterface();
    const auto add = [&queued](const char* name) { return std::make_unique<QueuedObject>(queued, name); };
    ui.clickMarkers.push_back(add("click"));
    ui.routeObjects.push_back(add("route"));
    ui.skyObject = add("sky");
    ui.snowObject = add("snow");
    ui.worldCameraObjects.push_back(CameraObject{add("follower"), 10.0f});
    ui.skyLayerObjects.push_back(CameraObject{add("layer"), 20.0f});
    const WorldViewDraw::PassServices& pass = WorldViewDraw::GetPassServices();
    // Calls the hooks in one fixed order, which the expected lists rely on. The list is emptied
    // first, so each case sees only its own entries.
    const auto drawAll = [&](bool viewChanged) {
        queued.clear();
        pass.drawSkyObject(viewChanged);
        pass.drawRouteObjects(viewChanged);
        pass.drawSnowAndMarkers(viewChanged);
        pass.drawMarkers(viewChanged);
        pass.drawEnvironments();
        return queued;
    };
    // The fade has its limit at 30 seconds: at 29.9 the layer is missing, at 30.0 it is queued.
    // The snow and the follower appear in all four cases, whatever the state. No expected entry
    // says "batched", so an object sent to the world batch would fail the comparison.
    const struct {
        const char* name;
        std::int32_t inGameState;
        bool world;
        float fadeSeconds;
        bool viewChanged;
        std::vector<std::string> queued;
    } cases[] = {
        {"open world, faded",
         Interface::kInGame,
         true,
         30.0f,
         true,
         {"sky+", "route+", "snow+", "follower+", "layer+", "click+"}},
        {"open world, fading", Interface::kInGame, true, 29.9f, false, {"sky", "route", "snow", "follower", "click"}},
        {"in a location", Interface::kInLocation, true, 30.0f, false, {"sky", "snow", "follower", "layer"}},
        {"no world, out of the game", Interface::kNotInGame, false, 0.0f, false, {"snow", "follower"}},
    };
    for (const auto& c : cases) {
        ui.player.inGameState = c.inGameState;
        ui.lightFade.timer = c.fadeSeconds;
        if (c.world) {
            auto world = std::make_shared<World>(1, client->worldManager->entities);
            client->worldManager->worlds.push_back(WorldListEntry{"sky", world});
        }
        EXPECT_EQ(drawAll(c.viewChanged), c.queued) << c.name;
        // Without this the world of one case would still be listed in the next, and the last case
        // would not run without a world.
        client->worldManager->worlds.clear();
    }
    ui.player.inGameState = Interface::kNotInGame;
}

TEST_F(ProgramServicesTest, TheSceneSeesTheCurrentTerrainsLayersOnlyWithItsProgram) {
    // Asks the hook afresh at each use, since the count has to follow the world, the program and
    // the toggle while the test changes them.
    const auto layerCount = [] { return r_GetSceneBackendHooks().terrainLayerCount(); };
    EXPECT_EQ(layerCount(), 0); // no world
    auto world = std::make_shared<World>(1, client->worldManager->entities);
    world->terrain.layers.resize(3);
    client->worldManager->worlds.push_back(WorldListEntry{"layers", world});
    ShaderProgramManager& programs = GetShaderProgramManager();
    // The program manager is shared by the whole process, so the terrain program may be registered
    // already. In that case the check for a count of 0 without the program is left out, and the
    // manager is not reset at the end.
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
    // The handles are set by hand and nothing is loaded. After the reload 5 and 3 must have become
    // 0, while the sound keeps its 9.
    lists.shaders.GetEntry(1)->handle = 5;
    lists.models.GetEntry(1)->handle = 3;
    lists.sounds.GetEntry(1)->handle = 9;
    tinyxml2::XMLDocument nations;
    ASSERT_EQ(nations.Parse(R"(<NationList><Nation Id="0" Name="North" Shader="emblems/north"/>
        <Nation Id="1" Name="South" Shader="emblems/south"/></NationList>)"),
              tinyxml2::XML_SUCCESS);
    NationList& table = client->worldManager->nations;
    table.Load(*nations.RootElement());
    // Asking for both emblems makes a nation hold images, and the assertion confirms it. Otherwise
    // the check after the reload would also pass for nations that never held any.
    for (std::int32_t i = 0; i < 2; ++i) {
        table.GetNation(i)->GetShader();
        table.GetNation(i)->GetLeaderShader();
        ASSERT_TRUE(table.GetNation(i)->HoldsImages()) << i;
    }
    client->ReloadResources();
    EXPECT_EQ(lists.shaders.GetEntry(1)->handle, 0);
    EXPECT_EQ(lists.models.GetEntry(1)->handle, 0);
    EXPECT_EQ(lists.sounds.GetEntry(1)->handle, 9);
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(table.GetNation(i)->HoldsImages()) << "every nation's emblems go, " << i;
    }
}

// The world view's pass reads the interface: the near shadow map refreshes
// quickly while the sky's light fades over, the map view zooms by the digit
// keys held, and shadows reach twice as far only for an unlocked free camera.
TEST_F(ProgramServicesTest, TheWorldViewReadsTheSkyFadeTheHeldDigitsAndTheCameraClip) {
    const WorldViewDraw::PassServices& pass = WorldViewDraw::GetPassServices();
    Interface& ui = client->GetInterface();
    // The progress is the timer divided by 30 and stops at 1: 15 seconds give 0.5, 29.9 give about
    // 0.997, and 45 still give 1.
    const struct {
        float timer;
        float progress;
    } fades[] = {{0.0f, 0.0f}, {15.0f, 0.5f}, {29.9f, 29.9f / 30.0f}, {30.0f, 1.0f}, {45.0f, 1.0f}};
    for (const auto& fade : fades) {
        ui.lightFade.timer = fade.timer;
        EXPECT_FLOAT_EQ(pass.transitionProgress(), fade.progress) << fade.timer;
    }

    DialogSystem& dialogs = *client->dialogSystem;
    // The dialog system keeps held keys by the engine's key code, while the hook takes a
    // character, so '3' has to be matched to KEY_3. The neighbours '2' and '4' would show a shift
    // by one.
    dialogs.SetKeyDown(static_cast<std::int32_t>(engine::EventKeyboard::KeyCode::KEY_3), true);
    EXPECT_TRUE(pass.digitHeld('3'));
    EXPECT_FALSE(pass.digitHeld('2'));
    EXPECT_FALSE(pass.digitHeld('4'));
    EXPECT_FALSE(pass.digitHeld('C')) << "only digits";
    dialogs.SetKeyDown(static_cast<std::int32_t>(engine::EventKeyboard::KeyCode::KEY_3), false);
    EXPECT_FALSE(pass.digitHeld('3'));

    // The digit key is released again and nothing here unlocks a free camera, so these are the
    // answers of an idle client: the normal range, a move vector of length 0 and no direction
    // lines.
    EXPECT_FALSE(pass.farCameraRange());
    EXPECT_EQ(pass.moveVector().length(), 0.0f) << "no key held";
    EXPECT_TRUE(ui.MoveDirectionLines().empty());
}

// A loaded world opens the hero's chat history through the world's service,
// and the history the client kept is there again for the next client, as
// after a restart of the program.
TEST_F(ProgramServicesTest, TheHerosChatHistorySurvivesTheClient) {
    // A local of the test body, so the folder is removed before TearDown shuts the second client
    // down.
    testing_support::TempDir temp;
    const std::string hero = "-5001";
    client->GetInterface().chatHistory.SetFolder(temp.path());
    GetWorldServices().openChatHistory(hero);
    // Nothing here asks for the history to be saved; the line has to be stored by the time
    // ShutdownClient returns.
    client->GetInterface().chatHistory.Append(2, "said before the restart");
    ShutdownClient();

    client = CreateClient();
    ASSERT_NE(client, nullptr);
    ChatHistory& history = client->GetInterface().chatHistory;
    history.SetFolder(temp.path());
    // Choosing the folder loads nothing yet. The channel stays empty until the history is opened
    // for the hero, which also sets its owner.
    EXPECT_TRUE(history.GetChannel(2).empty());
    GetWorldServices().openChatHistory(hero);
    EXPECT_EQ(history.GetOwner(), hero);
    ASSERT_EQ(history.GetChannel(2).size(), 1u);
    EXPECT_EQ(history.GetChannel(2).front().text, "said before the restart");
    history.Clear(); // the folder goes before the client
}

} // namespace
