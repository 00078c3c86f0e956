// The sample data that the scripted world plays in, as the build writes it
// into data/game/: each robot's prototype names its model and shader by
// their places in the resource lists, the model is a box of the robot's
// size standing on the ground at the robot's network height, the shader maps
// the robot's flat texture; every other shader the lists name, in summer and
// winter alike, maps a flat texture that the texture loader finds; the
// ground is painted in its own colour; and the
// walkers' colour test tells them from the ground and the player's robot
// under every light the world view gives.

#include "classes/common/file_helper.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/location.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/vantor/renderer/model_reader.h"
#include "classes/vantor/renderer/render_settings.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/world/resource_list.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/world_fixtures/sample_robots.h"
#include "tools/world_fixtures/sample_shaders.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using scripted_world::CellCentreX;
using scripted_world::IsWalkerPixel;
using scripted_world::kCityCell;
using scripted_world::kCityName;
using scripted_world::kCityPrototype;
using scripted_world::kGroundColour;
using scripted_world::kHeroRobotColour;
using scripted_world::kSecondWorldName;
using scripted_world::kSkyPrototype;
using scripted_world::kSkyShader;
using scripted_world::kTeleportCloudPrototype;
using scripted_world::kWalkerColour;
using scripted_world::kWorldName;
using scripted_world::Rgb;

const std::string kGame = TARNHOLD_DATA_DIR "/game/";

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = Bytes(path);
    return {bytes.begin(), bytes.end()};
}

// The colour of a picture all of whose pixels have the same colour; nullopt
// for a file that does not decode or holds more than one colour.
std::optional<Rgb> PictureColour(const std::string& path) {
    auto* image = new engine::Image();
    std::optional<Rgb> colour;
    if (image->initWithImageFileFullPath(path) && image->getWidth() > 0 && image->getHeight() > 0) {
        const std::int64_t count = std::int64_t(image->getWidth()) * image->getHeight();
        const std::int64_t stride = image->getDataLen() / count;
        const std::uint8_t* data = image->getData();
        colour = Rgb{data[0], data[1], data[2]};
        for (std::int64_t i = 1; stride >= 3 && i < count && colour; ++i) {
            if (!std::equal(data + i * stride, data + i * stride + 3, colour->begin())) {
                colour.reset();
            }
        }
    }
    image->release();
    return colour;
}

std::string RgbText(const Rgb& colour) {
    return std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]);
}

// The sample's shader scripts are read as the client reads them; a shader
// registers as the client registers it, and each texture it loads is looked
// for as the texture loader looks for it.
class SampleDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({kGame});
        shader_SetTextureLoader(
            [this](const std::string& name, std::uint32_t flags) {
                loads.emplace_back(name, flags);
                return nullptr;
            },
            [](engine::Texture2D*) { return texture_state::kReady; });
        shader_Read(Text(kGame + "shaders/shaders.all"));
    }
    void TearDown() override {
        shader_FreeAll();
        shader_SetTextureLoader({}, {});
        files->setSearchPaths(savedPaths);
    }

    // The files the shader's registration loads its textures from, in load
    // order; "(none)" for a texture no file is found for, and nothing at
    // all for a name without a script.
    std::vector<std::string> RegisteredTextureFiles(const std::string& shader) {
        // A shader registers once until a flush: flush, so that it loads again.
        shader_UnregisterAll();
        loads.clear();
        std::vector<std::string> found;
        if (r_RegisterShader(shader, 0) == 0) {
            return found;
        }
        for (const auto& [name, flags] : loads) {
            const std::string path = r_TextureFilePath(name, flags);
            found.push_back(path.empty() ? "(none) " + name : path);
        }
        return found;
    }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    std::vector<std::pair<std::string, std::uint32_t>> loads;
};

TEST_F(SampleDataTest, EachRobotPrototypeNamesItsBoxModelAndFlatShader) {
    Resources resources;
    ASSERT_TRUE(resources.LoadFile(Resources::kFileName, false));
    const std::vector<entity_fixtures::PrototypeSpec> prototypes = entity_fixtures::SampleRobotPrototypes();
    const std::vector<world_fixtures::SampleRobotLook> looks = world_fixtures::SampleRobotLooks();
    ASSERT_EQ(prototypes.size(), looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const entity_fixtures::PrototypeSpec& prototype = prototypes[i];
        const world_fixtures::SampleRobotLook& look = looks[i];
        SCOPED_TRACE(look.model);
        EXPECT_EQ(prototype.id, look.box.prototypeId);
        const ResourceListEntry* model = resources.models.GetEntry(prototype.model);
        const ResourceListEntry* shader = resources.shaders.GetEntry(prototype.shader);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(model->name, "models/" + look.model);
        EXPECT_EQ(shader->name, look.box.name);
        EXPECT_EQ(RegisteredTextureFiles(look.box.name),
                  std::vector<std::string>{kGame + "textures/robots/" + look.model + ".png"});

        // The model: one surface of the shader, as tall as the prototype,
        // centred on its origin in height (a robot's network position stands
        // half its height above the ground).
        ModelRecord record;
        std::string fault;
        ASSERT_TRUE(ParseModelFile(Bytes(kGame + model->name + ".mdl"), record, {}, {}, fault)) << fault;
        ASSERT_FALSE(record.lods.empty());
        ASSERT_EQ(record.lods[0].surfaces.size(), 1u);
        EXPECT_EQ(record.lods[0].surfaces[0].shaderName, look.box.name);
        EXPECT_FLOAT_EQ(record.lods[0].bounds.minimum[2], -prototype.size[2] / 2.0f);
        EXPECT_FLOAT_EQ(record.lods[0].bounds.maximum[2], prototype.size[2] / 2.0f);
        EXPECT_FLOAT_EQ(record.lods[0].bounds.maximum[0], prototype.size[0] / 2.0f);
    }
    EXPECT_EQ(looks[0].box.colour, kWalkerColour);
    EXPECT_EQ(looks[1].box.colour, kHeroRobotColour);
}

// The sample world names its sky prototype; the table's prototype names the
// sky box's model and the sky shader by their places in the lists; the
// model is one surface of that shader round the whole world (the terrain's
// radius, 4096) and the shader is a sky shader.
TEST_F(SampleDataTest, TheSampleWorldsSkyIsABoxRoundTheWorldWithTheSkyShader) {
    const std::string world = Text(kGame + "worlds/Sample/World.xml");
    EXPECT_NE(world.find("<SkyBox ProtID=\"" + std::to_string(kSkyPrototype) + "\""), std::string::npos);
    FileReader table;
    ASSERT_TRUE(table.Open("worlds/EntityPrototypes.bin"));
    PrototypesManager::Instance().Clear();
    ASSERT_TRUE(PrototypesManager::Instance().Load(table).Ok());
    const auto* sky = dynamic_cast<ObjectPrototype*>(PrototypesManager::Instance().GetPrototypeByIndex(kSkyPrototype));
    ASSERT_NE(sky, nullptr);
    Resources resources;
    ASSERT_TRUE(resources.LoadFile(Resources::kFileName, false));
    const ResourceListEntry* model = resources.models.GetEntry(sky->model);
    const ResourceListEntry* shader = resources.shaders.GetEntry(sky->shader);
    PrototypesManager::Instance().Clear();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->name, kSkyShader);
    const ShaderScript* script = shader_GetShader(shader_FindShader(shader->name));
    ASSERT_NE(script, nullptr);
    EXPECT_NE(script->flags & shader_flag::kSky, 0u);

    ModelRecord record;
    std::string fault;
    ASSERT_TRUE(ParseModelFile(Bytes(kGame + model->name + ".mdl"), record, {}, {}, fault)) << fault;
    ASSERT_FALSE(record.lods.empty());
    ASSERT_EQ(record.lods[0].surfaces.size(), 1u);
    EXPECT_EQ(record.lods[0].surfaces[0].shaderName, kSkyShader);
    constexpr float kWorldRadius = 4096.0f;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_LT(record.lods[0].bounds.minimum[axis], -kWorldRadius) << axis;
        EXPECT_GT(record.lods[0].bounds.maximum[axis], kWorldRadius) << axis;
    }
}

// A sky box switch loads the picture a record names by its path: every sky
// record of the sample render settings names a file that is there.
TEST_F(SampleDataTest, EverySkyOfTheRenderSettingsNamesAPictureByItsPath) {
    RenderSettingsRecord settings;
    ASSERT_TRUE(ReadRenderSettings(Text(kGame + "ClientRenderSettings.xml"), 0, settings));
    ASSERT_FALSE(settings.skyBox.skies.empty());
    for (const auto* list : {&settings.skyBox.skies, &settings.skyBox.anomalies}) {
        for (const SkyEntry& sky : *list) {
            EXPECT_FALSE(r_TextureFilePath(sky.textureName, texture_flag::kPath).empty()) << sky.textureName;
        }
    }
}

// Whatever the season: every shader of the lists, summer and winter, has a
// script whose one texture is a file of a flat colour, and a winter shader
// has the colour of the summer shader it replaces.
TEST_F(SampleDataTest, EveryListedShaderOfEitherSeasonMapsAFlatTextureOfTheSameColour) {
    std::vector<std::optional<Rgb>> summer;
    for (const bool winter : {false, true}) {
        Resources resources;
        ASSERT_TRUE(resources.LoadFile(Resources::kFileName, winter));
        ASSERT_GT(resources.shaders.Count(), 0);
        for (std::int32_t i = 1; i <= resources.shaders.Count(); ++i) {
            const std::string& name = resources.shaders.GetEntry(i)->name;
            SCOPED_TRACE(name);
            const std::vector<std::string> textures = RegisteredTextureFiles(name);
            ASSERT_EQ(textures.size(), 1u);
            const std::optional<Rgb> colour = PictureColour(textures[0]);
            EXPECT_TRUE(colour.has_value()) << textures[0];
            if (!winter) {
                summer.push_back(colour);
            } else {
                EXPECT_EQ(colour, summer[static_cast<std::size_t>(i - 1)]);
            }
        }
    }
    // The list's generator and the scripts agree.
    for (const world_fixtures::SampleFlatShader& shader : world_fixtures::SampleFlatShaders()) {
        EXPECT_EQ(RegisteredTextureFiles(shader.name),
                  std::vector<std::string>{kGame + "textures/" + shader.texture + ".png"});
    }
}

// The ground's layer textures, as the terrain loads them (by path), and its
// winter snow are files of the ground's colour; the second world, where the
// teleport leads, has a ground of its own colour.
TEST_F(SampleDataTest, TheSampleWorldsGroundIsPaintedInItsColour) {
    const struct {
        const char* world;
        const char* folder;
        Rgb colour;
    } worlds[] = {
        {kWorldName, world_fixtures::kSampleGroundTextures, kGroundColour},
        {kSecondWorldName, world_fixtures::kSecondGroundTextures, world_fixtures::kSecondGroundColour},
    };
    for (const auto& w : worlds) {
        SCOPED_TRACE(w.world);
        const std::string world = Text(kGame + "worlds/" + w.world + "/World.xml");
        const std::string folder = w.folder;
        EXPECT_NE(
            world.find("<Layers BaseRGB=\"" + RgbText(w.colour) + "\" TextureMask=\"" + folder + "/ground_mask\">"),
            std::string::npos);
        for (const char* texture : {"ground_0", "ground_1"}) {
            SCOPED_TRACE(texture);
            EXPECT_NE(world.find("Texture=\"" + folder + "/" + texture + "\""), std::string::npos);
            const std::string path = r_TextureFilePath(folder + "/" + texture, texture_flag::kPath);
            EXPECT_EQ(PictureColour(path), std::optional<Rgb>(w.colour)) << path;
        }
        EXPECT_FALSE(r_TextureFilePath(folder + "/ground_mask", texture_flag::kPath).empty());
    }
    const std::string world = Text(kGame + "worlds/Sample/World.xml");
    // The snow the terrain lays over the ground in winter (named below
    // "textures/") is of the ground's colour too.
    EXPECT_NE(world.find(std::string("<Texture_Snow Name=\"") + world_fixtures::kSampleGroundSnow + "\"/>"),
              std::string::npos);
    const std::string snow = r_TextureFilePath(world_fixtures::kSampleGroundSnow, 0);
    EXPECT_EQ(PictureColour(snow), std::optional<Rgb>(kGroundColour)) << snow;
}

// The sample table and world, read as the client reads them, hold one
// entity of each kind the scripted world shows beyond its robots, each of
// its prototype's class: the city by its name, the others where the
// scenario puts them.
TEST_F(SampleDataTest, TheSampleWorldHoldsAPlaceOrThingOfEveryFurtherKind) {
    FileReader table;
    ASSERT_TRUE(table.Open("worlds/EntityPrototypes.bin"));
    PrototypesManager::Instance().Clear();
    const PrototypeTableResult loaded = PrototypesManager::Instance().Load(table);
    ASSERT_TRUE(loaded.Ok()) << static_cast<int>(loaded.status) << " at " << loaded.offset;
    FileReader world;
    ASSERT_TRUE(world.Open("worlds/Sample/PassiveEntities.bin"));
    EntityStorage storage;
    ASSERT_TRUE(storage.Load(world, EntityLoadContext{nullptr, 2}).Ok());
    std::set<std::uint32_t> kinds;
    const Entity* city = nullptr;
    for (std::size_t i = 0; i < storage.Size(); ++i) {
        const Entity* entity = storage.At(i);
        if (entity == nullptr) {
            continue;
        }
        EXPECT_EQ(class_code::PrototypeCodeOf(entity->GetType()), entity->GetPrototype()->GetType());
        kinds.insert(entity->GetType());
        if (entity->GetPrototype()->GetId() == kCityPrototype) {
            city = entity;
        }
    }
    for (std::uint32_t kind :
         {class_code::kLocation, class_code::kDeposit, class_code::kGroup, class_code::kQuest, class_code::kEffect,
          class_code::kEmitter, class_code::kFlare, class_code::kLight, class_code::kObjectComposite}) {
        EXPECT_EQ(kinds.count(kind), 1u) << std::hex << kind;
    }
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->GetName(), kCityName);
    EXPECT_EQ(LocationKindOf(*city), location_kind::kCity);
    EXPECT_EQ(static_cast<const Object*>(city)->GetStoredPosition().x, CellCentreX(kCityCell));
    // The teleport cloud a robot makes is a group of the table.
    ASSERT_NE(GetPrototypeByIndex(kTeleportCloudPrototype), nullptr);
    EXPECT_EQ(GetPrototypeByIndex(kTeleportCloudPrototype)->GetType(), class_code::PrototypeCodeOf(class_code::kGroup));
    PrototypesManager::Instance().Clear();
}

// The world view shades a flat colour by its light colour and by ambient
// (0.6) up to fully lit (1.0).
TEST(WalkerColourTest, TellsTheWalkersFromTheGroundAndThePlayersRobotUnderEveryLight) {
    constexpr float kLightColour[3] = {1.0f, 0.957f, 0.839f};
    const auto shaded = [&](const Rgb& colour, float light, int channel) {
        return static_cast<std::uint8_t>(static_cast<float>(colour[channel]) * kLightColour[channel] * light);
    };
    for (float light = 0.6f; light <= 1.0f; light += 0.05f) {
        const auto passes = [&](const Rgb& colour) {
            return IsWalkerPixel(shaded(colour, light, 0), shaded(colour, light, 1), shaded(colour, light, 2));
        };
        EXPECT_TRUE(passes(kWalkerColour)) << light;
        EXPECT_FALSE(passes(kGroundColour)) << light;
        EXPECT_FALSE(passes(kHeroRobotColour)) << light;
    }
}

} // namespace
