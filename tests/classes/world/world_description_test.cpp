/*
 * Checks how a world takes its settings from its XML description, either loaded from a folder
 * through the file search path or parsed from a short text. Every read goes into a fresh World,
 * whose fields are then compared with expected values or with the world's own defaults. The sky
 * box tests also depend on two pieces of process-wide state, the prototype table and the client's
 * default sky settings, which they set before the read and clear again afterwards.
 */
#include "classes/world/world.h"

#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// "World.xml" read into a fresh world, from a text or from a generated
// world folder in a search path of its own.
class WorldDescriptionTest : public testing_support::TempDirTest {
protected:
    // The temporary folder is the only search path, so "worlds/Test" can resolve nowhere but
    // inside it.
    void SetUp() override { engine::FileUtils::getInstance()->setSearchPaths({temp.path()}); }
    // The search paths live in a singleton; destroying it keeps them from reaching the next test.
    void TearDown() override { engine::FileUtils::destroyInstance(); }

    // Skips the file lookup and hands the parsed text over under the folder name "Test". A failed
    // ASSERT leaves only this helper, so the calling test still runs on.
    void read(World& world, const std::string& text) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
        world.ReadDescription(document, "Test");
    }

    // Outlives the worlds, which are locals of the test bodies.
    EntityStorage actives;
};

// The height file is expected as a full path below the temporary folder, the global map path as
// one relative to the search path.
TEST_F(WorldDescriptionTest, TheGeneratedDescriptionFillsEveryField) {
    world_fixtures::WorldOptions options;
    options.name = "Test";
    ASSERT_TRUE(world_fixtures::WriteWorld(temp.file("worlds/Test"), options));
    World world(1, actives);
    world.LoadDescription("Test");
    EXPECT_EQ(world.worldName, "Test");
    EXPECT_EQ(world.nation, 2);
    EXPECT_TRUE(world.useWorldNationOnly);
    EXPECT_EQ(world.worldMaxLevel, 40);
    EXPECT_TRUE(world.terrain.enabled);
    EXPECT_EQ(world.terrain.sizeX, 65);
    EXPECT_EQ(world.terrain.heightFilePath, temp.file("worlds/Test/Terrain.kq"));
    EXPECT_EQ(world.renderDistance, 12000.0f);
    EXPECT_EQ(world.renderRange, 1.5f);
    ASSERT_EQ(world.fileMapper.size(), 1u) << "a File with only a Path maps nothing";
    EXPECT_EQ(world.fileMapper.at("textures/ground.png"), "textures/sample_ground.png");
    EXPECT_EQ(world.globalMapPath, "worlds/Test/map");
    EXPECT_FLOAT_EQ(world.screenshotGamma, 0.8f);
    EXPECT_EQ(world.screenshotLight[0], 200);
    EXPECT_EQ(world.screenshotLight[2], 180);
    ASSERT_EQ(world.marks.size(), 2u);
    EXPECT_EQ(world.marks[0].name, "Harbour");
    EXPECT_EQ(world.marks[0].x, -3000);
    EXPECT_EQ(world.marks[1].name, "") << "a Mark without a Name";
    EXPECT_EQ(world.marks[1].type, 2);
    EXPECT_EQ(world.skyBox.skyPrototypeIndex, World::kDefaultSkyPrototype);
}

// The rows separate an absent element from a present one that lacks an attribute: without
// WorldNation the nation is 3, with an empty WorldNation it reads as 0.
TEST_F(WorldDescriptionTest, MissingPartsKeepOrReadTheirStatedValues) {
    const struct {
        const char* name;
        const char* text;
        std::function<void(const World&)> check;
    } cases[] = {
        {"no RenderSetting", "<World/><GlobalMap/>",
         [](const World& w) {
             EXPECT_EQ(w.renderDistance, 0.0f);
             EXPECT_EQ(w.renderRange, 0.0f);
         }},
        {"no WorldNation", "<World/><GlobalMap/>", [](const World& w) { EXPECT_EQ(w.nation, 3); }},
        {"WorldNation without Nation", "<World><WorldNation/></World>", [](const World& w) { EXPECT_EQ(w.nation, 0); }},
        {"Screenshot without Gamma", R"(<World/><GlobalMap><Screenshot/></GlobalMap>)",
         [](const World& w) {
             // An empty Screenshot reads its gamma as 0, while a missing one gives 0.7; the light
             // is 180 either way.
             EXPECT_EQ(w.screenshotGamma, 0.0f);
             EXPECT_EQ(w.screenshotLight[1], 180);
         }},
        {"GlobalMap without Screenshot", "<World/><GlobalMap/>",
         [](const World& w) {
             EXPECT_FLOAT_EQ(w.screenshotGamma, 0.7f);
             EXPECT_EQ(w.screenshotLight[0], 180);
             // Built from the folder name passed to ReadDescription, as no Path is given.
             EXPECT_EQ(w.globalMapPath, "worlds/Test/map");
         }},
        {"no World element", R"(<GlobalMap Path="maps/x"/>)",
         [](const World& w) {
             EXPECT_EQ(w.nation, World::kDefaultNation);
             EXPECT_FALSE(w.terrain.enabled);
             // GlobalMap is read even though World is missing.
             EXPECT_EQ(w.globalMapPath, "maps/x");
         }},
        {"no GlobalMap element", R"(<World><WorldName Name="N"/></World>)",
         [](const World& w) {
             EXPECT_EQ(w.worldName, "N");
             // The 180 of the other rows appears only once a GlobalMap element exists.
             EXPECT_EQ(w.screenshotLight[0], 255) << "the world's own default stays";
             EXPECT_TRUE(w.marks.empty());
         }},
        {"a sky prototype the table does not hold", R"(<World><SkyBox ProtID="4000"/></World>)",
         [](const World& w) {
             EXPECT_EQ(w.skyBox.skyPrototypeIndex, World::kDefaultSkyPrototype);
             EXPECT_TRUE(w.skyBox.loaded);
         }},
        {"a partial light colour", R"(<World/><GlobalMap><Screenshot LightColorRGB="12 x"/></GlobalMap>)",
         [](const World& w) {
             // The first number is taken; parsing stops at the "x", and the second component keeps
             // 180.
             EXPECT_EQ(w.screenshotLight[0], 12);
             EXPECT_EQ(w.screenshotLight[1], 180);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world(1, actives);
        read(world, c.text);
        c.check(world);
    }
}

TEST_F(WorldDescriptionTest, ASkyPrototypeOfTheObjectClassReplacesTheDefault) {
    ASSERT_EQ(GetPrototypeByIndex(4000), nullptr);
    auto sky = std::make_unique<ObjectPrototype>();
    sky->SetId(4000);
    ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(sky)));
    World world(1, actives);
    read(world, R"(<World><SkyBox ProtID="4000" FarClip="5000"><Clear Texture="day"/></SkyBox></World>)");
    // The table is shared by all tests, and the row above about prototype 4000 needs it absent.
    // Clearing comes before the checks because a failed ASSERT would leave the test early.
    PrototypesManager::Instance().Clear();
    EXPECT_EQ(world.skyBox.skyPrototypeIndex, 4000);
    EXPECT_EQ(world.skyBox.farClip, 5000.0f);
    ASSERT_EQ(world.GetSkyBoxSettings().skies.size(), 1u) << "the world's own sky box is loaded";
    EXPECT_EQ(world.GetSkyBoxSettings().skies[0].textureName, "day");
}

TEST_F(WorldDescriptionTest, WithoutASkyBoxOfItsOwnTheWorldUsesTheClientDefault) {
    SkyBoxSettings fallback;
    fallback.farClip = 7.0f;
    SetDefaultSkyBoxSettings(&fallback);
    World world(1, actives);
    read(world, "<World/>");
    const SkyBoxSettings& chosen = world.GetSkyBoxSettings();
    // The default is a pointer to a local, so it is withdrawn before the test ends. The reference
    // taken above still names what was chosen while it was set.
    SetDefaultSkyBoxSettings(nullptr);
    EXPECT_EQ(&chosen, &fallback);
    EXPECT_EQ(&world.GetSkyBoxSettings(), &world.skyBox) << "without a default the world's own start values";
}

TEST_F(WorldDescriptionTest, AMissingOrBrokenFileLeavesTheDefaults) {
    // The text breaks off inside WorldName, so the parse fails and not even the readable name "X"
    // may be taken over.
    temp.write("worlds/Broken/World.xml", "<World><WorldName Name=\"X\"");
    for (const char* name : {"Missing", "Broken"}) {
        World world(1, actives);
        world.LoadDescription(name);
        EXPECT_EQ(world.worldName, "") << name;
        EXPECT_EQ(world.nation, World::kDefaultNation) << name;
        EXPECT_EQ(world.globalMapPath, "") << name;
    }
}

} // namespace
