// The sample data that the scripted world plays in, as the build writes it
// into data/game/: each robot's prototype names its model and shader by
// their places in the resource lists, the model is a box of the robot's
// size standing on the ground at the robot's network height, the shader maps
// the robot's flat texture, the ground is painted in its own colour; and the
// walkers' colour test tells them from the ground and the player's robot
// under every light the world view gives.

#include "classes/vantor/renderer/model_reader.h"
#include "classes/world/resource_list.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/world_fixtures/sample_robots.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace scripted_world;

const std::string kGame = TARNHOLD_DATA_DIR "/game/";

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = Bytes(path);
    return {bytes.begin(), bytes.end()};
}

std::string RgbText(const Rgb& colour) {
    return std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]);
}

class SampleDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({kGame});
    }
    void TearDown() override { files->setSearchPaths(savedPaths); }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
};

TEST_F(SampleDataTest, EachRobotPrototypeNamesItsBoxModelAndFlatShader) {
    Resources resources;
    ASSERT_TRUE(resources.LoadFile(Resources::kFileName, false));
    const std::string shaderScripts = Text(kGame + "shaders/shaders.all");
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
        EXPECT_NE(shaderScripts.find(std::string(look.box.name) +
                                     "\n{\n    cull back\n    {\n        tex map textures/robots/" + look.model + "\n"),
                  std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(kGame + "textures/robots/" + look.model + ".png"));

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

TEST_F(SampleDataTest, TheSampleWorldsGroundIsPaintedInItsColour) {
    const std::string world = Text(kGame + "worlds/Sample/World.xml");
    EXPECT_NE(world.find("<Layers BaseRGB=\"" + RgbText(kGroundColour) + "\" TextureMask=\"" +
                         world_fixtures::kSampleGroundTextures + "/ground_mask\">"),
              std::string::npos);
    for (const char* texture : {"ground_0.png", "ground_1.png", "ground_mask.png"}) {
        EXPECT_TRUE(std::filesystem::exists(kGame + world_fixtures::kSampleGroundTextures + "/" + texture)) << texture;
    }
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
