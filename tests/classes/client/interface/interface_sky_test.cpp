// The interface's scenery: the sky box's choice and cross-fade against the
// render layer's real shader table (its texture loads recorded), the sky's
// layers and the objects that follow the camera, and the world-loading step
// of the loading screens.

#include "classes/client/client.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/vantor/renderer/render_settings.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/world/resource_list.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "tests/classes/client/interface/interface_test_units.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::GameWorldPopulation;

// The sky prototype of a world without one in "World.xml", and the shader
// resource it names.
constexpr std::int32_t kSkyPrototype = World::kDefaultSkyPrototype;
// The order of the entries gives the ids used below: sky_day is 1, which SetUp gives to the sky
// prototype, and named_by_id is 2, which the second anomaly uses.
constexpr const char* kLists = R"(<Resources>
  <Shaders><Resource Name="sky_day"/><Resource Name="named_by_id"/></Shaders>
</Resources>)";
// The sky block yields two stages. After a switch the first holds the new picture and the second
// the old one.
constexpr const char* kSkyShaders = "sky_day\n{\n    sky\n    {\n        tex map dark\n    }\n}\n";
// Prototypes of the sample table the layers and followers are made of.
constexpr std::int32_t kLayerPrototype = 3937;
constexpr std::int32_t kOtherLayerPrototype = 1644;

// Derives all of a sky's light from one shade, so that two skies differ in every value. A shade of
// 0.2 gives fog 0.2, light 0.1 and an angle of 0.02.
SkyEntry Sky(const char* texture, float shade, std::vector<EffectEntry> layers = {}) {
    SkyEntry entry;
    entry.textureName = texture;
    entry.fogColour = {shade, shade, shade};
    entry.lightColour = {shade / 2.0f, shade / 2.0f, shade / 2.0f};
    entry.lightDelta = shade / 10.0f;
    entry.effects = std::move(layers);
    return entry;
}

// Copies the array into a vector because EXPECT_EQ would compare two plain arrays by address, not
// by content.
std::vector<float> Values(const float (&values)[LightFade::kLightValues]) {
    return std::vector<float>(std::begin(values), std::end(values));
}

// The order, three fog values and then three light values, must match that of the LightFade arrays
// it is compared with.
std::vector<float> ValuesOf(const SkyEntry& entry) {
    return {entry.fogColour[0],   entry.fogColour[1],   entry.fogColour[2],
            entry.lightColour[0], entry.lightColour[1], entry.lightColour[2]};
}

// Enters a game with a populated world, one shader script and a client sky list of two clear skies
// and two anomalies. Some of this is global state (prototypes, shaders, entity services, default
// sky settings), which TearDown has to undo for the next test.
class InterfaceSkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEntityServices({});
        client.worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client.worldManager, temp.path()));
        testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.path(), {"Game", "Login"});
        world = &testing_support::AddCurrentWorld(*client.worldManager);
        population = testing_support::PopulateGameWorld(*client.worldManager, *world);
        ASSERT_NE(population.robot, nullptr);
        // The hero's id is set before entering the game, and the assertion below makes sure that
        // the game state was really reached.
        ui.player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui.OnEnterGame();
        ASSERT_EQ(ui.IsInGame(), Interface::kInGame);

        ASSERT_TRUE(client.GetResourceLists().LoadText(kLists, false));
        auto* sky = static_cast<ObjectPrototype*>(PrototypesManager::Instance().GetPrototypeByIndex(kSkyPrototype));
        ASSERT_NE(sky, nullptr);
        // Id 1 is sky_day in kLists, the shader whose stages the tests read.
        sky->shader = 1;
        shader_Read(kSkyShaders);
        shader = shader_FindShader("sky_day");
        // The handle 0 stands for a shader that was not found.
        ASSERT_NE(shader, 0);
        // The loader notes each name and returns no texture, so no picture file is needed. It
        // captures the fixture, which is why TearDown removes it before the fixture is destroyed.
        shader_SetTextureLoader(
            [this](const std::string& name, std::uint32_t) {
                loads.push_back(name);
                return nullptr;
            },
            [](engine::Texture2D*) { return 0; });
        // Only the first sky has a layer, so choosing it in a new game gives exactly one layer
        // object.
        clientSky.skies = {Sky("client_clear_0", 0.2f, {{kLayerPrototype, 500}}), Sky("client_clear_1", 0.6f)};
        SkyEntry byId = Sky("", 0.4f);
        // Resource 2 in kLists, so the picture expected for this record is named_by_id.
        byId.textureIndex = 2;
        clientSky.anomalies = {Sky("client_anomaly_0", 0.8f), byId};
        clientSky.loaded = true;
        // Hands over the address of a fixture member; TearDown sets it back to null while the
        // member still exists.
        SetDefaultSkyBoxSettings(&clientSky);
    }
    void TearDown() override {
        SetDefaultSkyBoxSettings(nullptr);
        shader_SetTextureLoader(nullptr, nullptr);
        shader_FreeAll();
        client.dialogSystem->CloseAllDialogs();
        testing_support::RestoreSearchPaths();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    // The texture names of the sky shader's first two stages.
    std::vector<std::string> Stages() const {
        std::vector<std::string> names;
        for (const ShaderStage& stage : shader_GetShader(shader)->stages) {
            // A stage without frames still adds an entry, so a name's position in the result is
            // its stage number.
            names.push_back(stage.frameNames.empty() ? "" : stage.frameNames.front());
        }
        return names;
    }
    // The cast is unchecked: use it only for followers made from object prototypes, not for the
    // QueuedObject entries below, which derive from Entity directly.
    static engine::Vec3 PositionOf(const CameraObject& follower) {
        return static_cast<Object&>(*follower.object).GetPosition();
    }

    // Declared before the client and therefore destroyed after it, so the directory outlasts the
    // client set up with its path.
    testing_support::TempDir temp;
    Client client;
    Interface& ui = client.GetInterface();
    World* world = nullptr;
    GameWorldPopulation population;
    SkyBoxSettings clientSky;
    std::int32_t shader = 0;
    std::vector<std::string> loads;
};

// ----- the sky box

TEST_F(InterfaceSkyTest, TheSkyComesFromTheWorldsOwnListOfItsKindElseFromTheClients) {
    // The flag chooses the list: true for the clear skies, false for the anomalies. An index wraps
    // by the length of the list chosen, so 5 in the client's two skies gives 5 % 2 = 1, and 3 in
    // the world's two gives 1 as well.
    world->skyBox.skies = {Sky("world_clear_0", 0.1f), Sky("world_clear_1", 0.3f)};
    const struct {
        const char* name;
        bool worldOwnSettings;
        bool listFlag;
        std::uint32_t index;
        const char* texture;
    } cases[] = {
        {"the client's clear sky", false, true, 0, "client_clear_0"},
        {"the client's anomaly", false, false, 0, "client_anomaly_0"},
        {"an index past the end wraps round", false, true, 5, "client_clear_1"},
        {"the world's own clear sky", true, true, 3, "world_clear_1"},
        {"the world has no anomaly of its own", true, false, 0, "client_anomaly_0"},
        {"a record without a name names its picture by id", false, false, 1, "named_by_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world's list stays filled in every case. While this flag is false it must be ignored
        // in favour of the client's.
        world->skyBox.loaded = c.worldOwnSettings;
        // Forgets the last choice, so that each case counts as the first sky of a game. Otherwise
        // the second stage would keep the picture of the case before.
        ui.sky = SkyChoice{};
        loads.clear();
        ui.SetSkyBox(c.listFlag, c.index);
        // The first sky of a game shows in both stages: nothing to fade from.
        EXPECT_EQ(Stages(), (std::vector<std::string>{c.texture, c.texture}));
        EXPECT_EQ(loads, (std::vector<std::string>{c.texture, c.texture})) << "the stages load the new picture";
        EXPECT_TRUE(ui.sky.setOnce);
        EXPECT_EQ(ui.sky.listFlag, c.listFlag);
        // The index is stored as it was asked for, not wrapped: 5 stays 5 although entry 1 is
        // shown.
        EXPECT_EQ(ui.sky.index, c.index);
    }
    // Without a world nothing is chosen.
    std::vector<WorldListEntry> worlds = std::move(client.worldManager->worlds);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. The worlds are
    // put back at the end, before TearDown runs.
    client.worldManager->worlds.clear();
    ui.sky = SkyChoice{};
    ui.SetSkyBox(true, 0);
    EXPECT_FALSE(ui.sky.setOnce);
    client.worldManager->worlds = std::move(worlds);
}

TEST_F(InterfaceSkyTest, TheFirstSkyComesAtOnceAndALaterOneFadesOverThirtySeconds) {
    // One entry for each call of setLights: the six light values in order, with the angle as a
    // seventh.
    std::vector<std::vector<float>> handed;
    // Works on a copy of the current services and replaces one of them, so the others stay in
    // place.
    InterfaceServices services = ui.GetServices();
    services.setLights = [&handed](const float(&values)[LightFade::kLightValues], float angle) {
        std::vector<float> seen = Values(values);
        seen.push_back(angle);
        handed.push_back(seen);
    };
    ui.SetServices(services);
    const SkyEntry& day = clientSky.skies[0];
    const SkyEntry& dusk = clientSky.skies[1];

    // Before any sky the render layer keeps the light it starts with: its
    // sky shade and the environment's light colour.
    ui.Update(0.02f);
    ASSERT_FALSE(handed.empty());
    const std::vector<float> start = {0.67999f, 0.67999f, 0.67999f, 1.0f, 0.957f, 0.839f};
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_NEAR(handed.back()[i], start[i], kTolerance) << i;
    }

    ui.SetSkyBox(true, 0);
    // A timer at kSeconds means a finished fade. With old and new values equal as well, the first
    // sky shows at full strength without any transition.
    EXPECT_FLOAT_EQ(ui.lightFade.timer, LightFade::kSeconds);
    EXPECT_EQ(Values(ui.lightFade.oldValues), ValuesOf(day));
    EXPECT_EQ(Values(ui.lightFade.newValues), ValuesOf(day));
    EXPECT_FLOAT_EQ(ui.lightFade.oldAngle, day.lightDelta);
    EXPECT_FLOAT_EQ(ui.lightFade.newAngle, day.lightDelta);
    ui.Update(0.02f);
    std::vector<float> expected = ValuesOf(day);
    expected.push_back(day.lightDelta);
    EXPECT_EQ(handed.back(), expected) << "the render layer has the first sky's light at once";

    // The same choice again changes nothing, not even the fade.
    ui.lightFade.timer = 12.0f;
    ui.SetSkyBox(true, 0);
    EXPECT_FLOAT_EQ(ui.lightFade.timer, 12.0f);
    EXPECT_EQ(ui.skyLayerObjects.size(), 1u);
    // Puts the fade back at its end, so that the next switch starts from the first sky fully
    // reached.
    ui.lightFade.timer = LightFade::kSeconds;

    ui.SetSkyBox(true, 1);
    EXPECT_FLOAT_EQ(ui.lightFade.timer, 0.0f);
    EXPECT_EQ(Stages(), (std::vector<std::string>{"client_clear_1", "client_clear_0"})) << "the old picture fades out";
    EXPECT_EQ(Values(ui.lightFade.oldValues), ValuesOf(day)) << "from the light the render layer had";
    EXPECT_EQ(Values(ui.lightFade.newValues), ValuesOf(dusk));
    EXPECT_FLOAT_EQ(ui.lightFade.oldAngle, day.lightDelta);
    EXPECT_FLOAT_EQ(ui.lightFade.newAngle, dusk.lightDelta);
    // Half of the thirty seconds, so every value is the mean of both skies: fog (0.2 + 0.6) / 2 =
    // 0.4, light (0.1 + 0.3) / 2 = 0.2 and angle (0.02 + 0.06) / 2 = 0.04.
    ui.Update(15.0f);
    ASSERT_EQ(handed.back().size(), LightFade::kLightValues + 1);
    for (std::size_t i = 0; i < LightFade::kLightValues; ++i) {
        EXPECT_NEAR(handed.back()[i], (ValuesOf(day)[i] + ValuesOf(dusk)[i]) / 2.0f, kTolerance) << i;
    }
    EXPECT_NEAR(handed.back()[LightFade::kLightValues], (day.lightDelta + dusk.lightDelta) / 2.0f, kTolerance);
}

TEST_F(InterfaceSkyTest, ASkySwitchFadesTheOldLayersOutAndMakesTheNewOnesAtTheEye) {
    // One offset below the eye and one above. With the eye at a height of 300 the layers must
    // stand at 260 and 1200.
    clientSky.skies[1].effects = {{kOtherLayerPrototype, -40}, {kLayerPrototype, 900}};
    // Set by hand, with no Update in this test, so the eye stays here for the position checks.
    ui.camera.eye = engine::Vec3(100.0f, 200.0f, 300.0f);
    ui.SetSkyBox(true, 0);
    ASSERT_EQ(ui.skyLayerObjects.size(), 1u);
    EXPECT_FALSE(ui.skyLayerObjects[0].fading);
    ui.SetSkyBox(true, 1);
    // The old layer keeps its place at the front and the two new ones are appended behind it.
    ASSERT_EQ(ui.skyLayerObjects.size(), 3u);
    EXPECT_TRUE(ui.skyLayerObjects[0].fading);
    EXPECT_EQ(ui.skyLayerObjects[0].fadeCounter, CameraObject::kFadeSteps);
    for (std::size_t i = 1; i < 3; ++i) {
        const CameraObject& layer = ui.skyLayerObjects[i];
        // Entry 0 of the list is the old layer, so the new layers match the effects shifted by
        // one, in the order of the sky's list.
        const EffectEntry& made = clientSky.skies[1].effects[i - 1];
        EXPECT_FALSE(layer.fading);
        EXPECT_EQ(layer.object->GetPrototype()->GetId(), made.prototypeId);
        EXPECT_EQ(layer.object->GetWorld(), nullptr) << "the interface's own";
        const engine::Vec3 at = PositionOf(layer);
        EXPECT_FLOAT_EQ(at.x, 100.0f);
        EXPECT_FLOAT_EQ(at.y, 200.0f);
        EXPECT_FLOAT_EQ(at.z, 300.0f + static_cast<float>(made.deltaZ));
    }

    // A world step at a time: the old layer lasts its 375 steps; the new
    // ones stay while the light fades and after.
    for (std::int32_t step = 1; step < CameraObject::kFadeSteps; ++step) {
        ui.TickObjects();
    }
    EXPECT_EQ(ui.skyLayerObjects.size(), 3u);
    ui.TickObjects();
    ASSERT_EQ(ui.skyLayerObjects.size(), 2u);
    // The one left at the front is a new layer, so it was the fading one that was removed.
    EXPECT_FALSE(ui.skyLayerObjects[0].fading);
    ui.lightFade.timer = LightFade::kSeconds;
    ui.TickObjects();
    EXPECT_EQ(ui.skyLayerObjects.size(), 2u);
}

// An object of the interface that notes each time the pass queues it.
class QueuedObject : public Entity {
public:
    QueuedObject(std::vector<std::string>& queued, std::string name) : queued_(queued), name_(std::move(name)) {}
    // Notes the name instead of drawing, so the order of the names is the order in which the list
    // was walked.
    void Draw(std::intptr_t, std::intptr_t) override { queued_.push_back(name_); }

private:
    std::vector<std::string>& queued_;
    std::string name_;
};

TEST_F(InterfaceSkyTest, OldLayersShowWhileTheyFadeAndNewOnesOnceTheLightHasCome) {
    std::vector<std::string> queued;
    ui.skyLayerObjects.push_back(CameraObject{std::make_unique<QueuedObject>(queued, "old"), 0.0f, true, 12});
    ui.skyLayerObjects.push_back(CameraObject{std::make_unique<QueuedObject>(queued, "gone"), 0.0f, true, 0});
    // Left at the defaults, which means not fading: the state of a layer of the current sky.
    ui.skyLayerObjects.push_back(CameraObject{std::make_unique<QueuedObject>(queued, "new"), 0.0f});
    const struct {
        float fadeSeconds;
        std::vector<std::string> queued;
    } cases[] = {
        {0.0f, {"old"}},
        {29.9f, {"old"}},
        {30.0f, {"old", "gone", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fadeSeconds);
        queued.clear();
        ui.lightFade.timer = c.fadeSeconds;
        ui.DrawSnowAndCameraObjects(false);
        EXPECT_EQ(queued, c.queued);
    }
}

// ----- the sky object and the camera's followers

TEST_F(InterfaceSkyTest, TheSkyObjectStandsOnTheGroundAndTurnsByTheWorldOrItsFixedAngles) {
    // The ground is put below zero, so the expected height, this value plus the prototype's own
    // height, cannot be met by an object left at the origin.
    world->terrain.minHeight = -120.0f;
    const float remnantHeight =
        static_cast<ObjectPrototype*>(PrototypesManager::Instance().GetPrototypeByIndex(kSkyPrototype))->size.z;
    // Angles are in turns, not radians. Without fixed angles the given 0.25 must be ignored: 7/21
    // + 0.7 is about 1.033 turns, which points 12 degrees past a full turn. In the last case no
    // angle is above zero, so the object keeps its forward axis along x.
    const struct {
        const char* name;
        bool rotate;
        std::array<float, 3> angles;
        float expectedTurnAboutZ;
    } cases[] = {
        // World 7: 7/21 + 0.7 turns.
        {"no fixed angles", false, {0.0f, 0.0f, 0.25f}, 7.0f / 21.0f + 0.7f},
        {"a fixed quarter turn", true, {0.0f, 0.0f, 0.25f}, 0.25f},
        {"angles of zero or below leave it as it is", true, {0.0f, -0.5f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->skyBox.loaded = true;
        world->skyBox.rotate = c.rotate;
        world->skyBox.rotation = c.angles;
        // CreateSkyObject keeps an object that already exists, so without this the later cases
        // would check the first case's object.
        ui.skyObject.reset();
        ui.CreateSkyObject();
        ASSERT_NE(ui.skyObject, nullptr);
        auto& sky = static_cast<Object&>(*ui.skyObject);
        EXPECT_EQ(sky.GetPrototype()->GetId(), kSkyPrototype);
        EXPECT_EQ(sky.GetWorld(), nullptr);
        EXPECT_FLOAT_EQ(sky.GetStoredPosition().z, -120.0f + remnantHeight);
        // Turns to radians: a quarter turn is about 1.571, which swings the forward axis from x to
        // y. The rotation is about z alone, so the axis stays level.
        const float radians = c.expectedTurnAboutZ * 2.0f * 3.14159265f;
        const engine::Vec3 forward = sky.GetBasis()[0];
        EXPECT_NEAR(forward.x, std::cos(radians), kTolerance);
        EXPECT_NEAR(forward.y, std::sin(radians), kTolerance);
        EXPECT_NEAR(forward.z, 0.0f, kTolerance);
    }
    Entity* made = ui.skyObject.get();
    // A second call must keep the same object, not replace it with an equal one; hence the
    // comparison of addresses.
    ui.CreateSkyObject();
    EXPECT_EQ(ui.skyObject.get(), made) << "made once";
}

// Two lists follow the eye: the terrain's effects, whose objects appear during Update, and the
// sky's layers, made by SetSkyBox before the first frame.
TEST_F(InterfaceSkyTest, TheTerrainsFollowersAndTheSkyLayersKeepToTheEyeEveryFrame) {
    world->terrain.effects = {{kLayerPrototype, 5}, {kOtherLayerPrototype, -20}};
    clientSky.skies[0].effects = {{kLayerPrototype, 700}};
    ui.SetSkyBox(true, 0);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The robot moves 400 units along x each frame. The followers are compared with the eye as
        // it is after Update, so the test does not depend on how the camera trails the robot.
        population.robot->SetPosition(engine::Vec3(400.0f * frame, 100.0f, 0.0f), true);
        ui.Update(0.02f);
        ASSERT_EQ(ui.worldCameraObjects.size(), 2u) << "made once, then moved";
        ASSERT_EQ(ui.skyLayerObjects.size(), 1u);
        for (const auto* list : {&ui.worldCameraObjects, &ui.skyLayerObjects}) {
            for (const CameraObject& follower : *list) {
                const engine::Vec3 at = PositionOf(follower);
                EXPECT_NEAR(at.x, ui.camera.eye.x, kTolerance);
                EXPECT_NEAR(at.y, ui.camera.eye.y, kTolerance);
                // Only the height differs from the eye, by the offset of each follower, whichever
                // list it is in.
                EXPECT_NEAR(at.z, ui.camera.eye.z + follower.offset, kTolerance);
            }
        }
    }
    // The objects keep the order of the terrain's list, so the second one has the offset -20.
    EXPECT_FLOAT_EQ(ui.worldCameraObjects[1].offset, -20.0f);
    EXPECT_EQ(ui.worldCameraObjects[1].object->GetWorld(), nullptr);
}

// ----- the world-loading step

TEST(WorldLoadingStepTest, TheWorldShowsOnceItsPrototypesTerrainAndLoadsAreDone) {
    const struct {
        const char* name;
        bool prototypesReady;
        bool terrainStepNeeded;
        bool waitSkipped;
        bool loadsPending;
        bool ready;
        bool terrainAsked;
    } cases[] = {
        {"everything done", true, false, false, false, true, true},
        {"prototypes still loading", false, false, false, false, false, false},
        {"the terrain still builds", true, true, false, false, false, true},
        {"a texture or model still loads", true, false, false, true, false, true},
        {"loads pending, waiting skipped", true, false, true, true, true, true},
        {"waiting skipped, the terrain still builds", true, true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each case, so a terrain step made in an earlier case cannot count for
        // this one.
        bool terrainAsked = false;
        WorldLoadingChecks checks;
        checks.prototypesReady = [&c] { return c.prototypesReady; };
        // Returns true while the terrain still needs building, so here true means not ready,
        // unlike prototypesReady.
        checks.terrainBuildStep = [&] {
            terrainAsked = true;
            return c.terrainStepNeeded;
        };
        checks.waitSkipped = [&c] { return c.waitSkipped; };
        checks.loadsPending = [&c] { return c.loadsPending; };
        EXPECT_EQ(StepWorldLoading(checks), c.ready);
        EXPECT_EQ(terrainAsked, c.terrainAsked) << "one terrain step, and only for ready prototypes";
    }
    // The cast selects the overload that takes a world. Without a world the step reports not
    // ready.
    EXPECT_FALSE(StepWorldLoading(static_cast<World*>(nullptr)));
}

} // namespace
