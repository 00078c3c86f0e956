/*
 * Checks how the render settings XML becomes a RenderSettingsRecord, and how the shadow entry in
 * effect is picked from it. One group reads a generated file that fills the sections and compares
 * field by field; another feeds small fragments, each for one fallback or limit. Further tests
 * cover rejected text, reading twice into one record, and the class a sky prototype must have.
 * Prototypes and the client's shadow quality are shared state, so the tests that change them undo
 * it.
 */
#include "classes/vantor/renderer/render_settings.h"

#include "classes/entities/entity.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/render_client_state.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Scales a colour number of 0 to 255 to the 0 to 1 range of ArgbColour.
constexpr float kByte = 1.0f / 255.0f;

// Reads into a new record, so a field the text does not mention shows its start value. A failed
// read is reported but does not stop the test, and the record is returned as it stands.
RenderSettingsRecord readText(const std::string& text, std::int32_t maxTextureSize = 0) {
    RenderSettingsRecord record;
    EXPECT_TRUE(ReadRenderSettings(text, maxTextureSize, record)) << text;
    return record;
}

// An empty body still yields a valid file with the root element alone, which is how start values
// are tested.
std::string wrap(const std::string& body) {
    return "<RenderSettings>" + body + "</RenderSettings>";
}

// Alpha comes first, as in the ColorARGB attribute, and the arguments are on the 0 to 255 scale.
// The comparison allows for float rounding.
void expectArgb(const ArgbColour& colour, float a, float r, float g, float b) {
    EXPECT_FLOAT_EQ(colour[0], a * kByte);
    EXPECT_FLOAT_EQ(colour[1], r * kByte);
    EXPECT_FLOAT_EQ(colour[2], g * kByte);
    EXPECT_FLOAT_EQ(colour[3], b * kByte);
}

// Unlike expectArgb, alpha comes last here and the components are compared as whole numbers
// without scaling.
void expectRgba(const ColorRGBA& colour, int r, int g, int b, int a) {
    EXPECT_EQ(colour.r, r);
    EXPECT_EQ(colour.g, g);
    EXPECT_EQ(colour.b, b);
    EXPECT_EQ(colour.a, a);
}

// --- the generated file, field by field (the writer states each value)

TEST(RenderSettingsTest, TheGeneratedFileFillsTheLabelAndMapSettings) {
    const RenderSettingsRecord record = readText(render_fixtures::clientRenderSettings());
    for (std::size_t i = 0; i < record.relationColours.size(); ++i) {
        SCOPED_TRACE(i);
        // The values depend on the index, so an entry stored in the wrong slot is noticed: slot 1
        // must hold 201, 11, 21, 31.
        const float n = static_cast<float>(i);
        expectArgb(record.relationColours[i], 200 + n, 10 + n, 20 + n, 30 + n);
    }
    EXPECT_EQ(record.name.font, "font_name");
    EXPECT_EQ(record.name.height, 10.0f);
    EXPECT_EQ(record.circleShader, 21);
    EXPECT_EQ(record.clanName.font, "font_clan");
    EXPECT_EQ(record.upgradeName.height, 12.0f);
    EXPECT_EQ(record.monsterName.font, "font_monster");
    EXPECT_EQ(record.bigMonsterName.font, "font_monster_big");
    EXPECT_EQ(record.bigMonsterName.height, 14.0f);
    EXPECT_EQ(record.healthBar.height, 6.0f);
    EXPECT_EQ(record.healthBar.widthPixels, 40) << "pixel sizes are cut to whole numbers";
    EXPECT_EQ(record.healthBar.heightPixels, 5);
    EXPECT_EQ(record.healthBar.fullShader, 22);
    EXPECT_EQ(record.healthBar.midShader, 23);
    EXPECT_EQ(record.healthBar.smallShader, 24);
    // Both indicators have the same layout and differ by k. For the extraction at k = 1 the box
    // shader is 31, the indicator shader 33 and the background shader 35, so reading one element
    // into both would fail.
    const IndicatorSettings* indicators[] = {&record.teleportation, &record.extraction};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const IndicatorSettings& indicator = *indicators[k];
        EXPECT_EQ(indicator.boxShader, 30 + k);
        EXPECT_EQ(indicator.indicatorShader, 32 + k);
        EXPECT_EQ(indicator.backgroundShader, 34 + k);
        EXPECT_EQ(indicator.boxHeight, 20.0f + k);
        EXPECT_EQ(indicator.textHeight, 8.0f + k);
        EXPECT_EQ(indicator.indicatorHeight, 4.0f + k);
        EXPECT_EQ(indicator.indicatorWidthPixels, 50 + k);
        EXPECT_EQ(indicator.indicatorHeightPixels, 6 + k);
        expectArgb(indicator.textColour, 255, 1, 2, 3);
    }
    EXPECT_EQ(record.teleportation.font, "font_tele");
    EXPECT_EQ(record.extraction.font, "font_extr");
    for (std::size_t i = 0; i < record.mapSymbols.size(); ++i) {
        SCOPED_TRACE(i);
        const MapSymbolSettings& symbol = record.mapSymbols[i];
        // Symbol 3, for example, has shader 103, a size of 13 x 23 pixels and the colour 3, 6, 9.
        // These colour numbers stay unscaled, unlike the ARGB ones.
        const int n = static_cast<int>(i);
        EXPECT_EQ(symbol.shader, 100 + n);
        EXPECT_EQ(symbol.widthPixels, 10 + n);
        EXPECT_EQ(symbol.heightPixels, 20 + n);
        EXPECT_TRUE(symbol.hasColour);
        EXPECT_EQ(symbol.colour[0], n);
        EXPECT_EQ(symbol.colour[1], 2 * n);
        EXPECT_EQ(symbol.colour[2], 3 * n);
    }
}

TEST(RenderSettingsTest, TheGeneratedFileFillsTheGameAndChatData) {
    const RenderSettingsRecord record = readText(render_fixtures::clientRenderSettings());
    EXPECT_EQ(record.capacityShaders, (std::array<std::int32_t, 3>{41, 42, 43}));
    expectRgba(record.outlineColour, 10, 20, 30, 127);
    // The map is keyed by the item's type and not by its position: types 1 and 3 are present and 2
    // is not. That is why the largest type is 3 although there are only two entries.
    ASSERT_EQ(record.uniqueItems.size(), 2u);
    expectRgba(record.uniqueItems.at(1).colour, 1, 2, 3, 4);
    EXPECT_EQ(record.uniqueItems.at(1).scale, 1.5f);
    EXPECT_EQ(record.uniqueItems.at(1).scaleBlack, 2.5f);
    EXPECT_EQ(record.uniqueItems.at(1).scaleBase, 3.5f);
    expectRgba(record.uniqueItems.at(3).colour, 5, 6, 7, 8);
    EXPECT_EQ(record.largestUniqueType, 3);
    EXPECT_EQ(record.uniqueModifierIds, (std::vector<std::int32_t>{5, 77})) << "0 and 10000 are out of bounds";
    ASSERT_EQ(record.itemDesigns.count(9), 1u);
    EXPECT_EQ(record.itemDesigns.at(9).scale, 0.75f);
    expectRgba(record.itemDesigns.at(9).colour, 9, 9, 9, 9);
    EXPECT_EQ(record.weaponShaders, (std::array<std::int32_t, 6>{51, 52, 53, 54, 55, 56}));
    // Slot 0 is the normal shader, followed by five pairs: 62, 61 for City, 64, 63 for Teleport,
    // then 66, 65 three times. In a pair ShaderA comes before Shader, so the higher number leads.
    EXPECT_EQ(record.actionShaders, (std::array<std::int32_t, 11>{60, 62, 61, 64, 63, 66, 65, 66, 65, 66, 65}))
        << "Normal, then (ShaderA, Shader) of City, Teleport and Deposit, and Deposit twice more";
    for (int id = 1; id <= 11; ++id) {
        SCOPED_TRACE(id);
        // Channel ids start at 1 and the array at 0, so id 11 sits in slot 10.
        const ChatChannelStyle& channel = record.chatChannels[static_cast<std::size_t>(id - 1)];
        EXPECT_EQ(channel.title, "title_" + std::to_string(id));
        EXPECT_EQ(channel.info, "info_" + std::to_string(id));
        EXPECT_EQ(channel.backShader, 70 + id);
        expectArgb(channel.colour, 255, static_cast<float>(id), 0, 0);
    }
    // The styles are keyed by the element's name, so looking one up needs the exact spelling.
    ASSERT_EQ(record.chatStyleColours.size(), 5u);
    expectArgb(record.chatStyleColours.at("My"), 255, 10, 0, 0);
    expectArgb(record.chatStyleColours.at("Private"), 255, 50, 0, 0);
    expectArgb(record.separatorColour, 255, 0, 0, 255);
}

TEST(RenderSettingsTest, TheGeneratedFileFillsTheSkyBoxAndDesktopShadows) {
    // The second argument is the largest texture size allowed, and it limits the shadow map sizes
    // checked further down.
    const RenderSettingsRecord record = readText(render_fixtures::clientRenderSettings(), 8192);
    const SkyBoxSettings& sky = record.skyBox;
    EXPECT_TRUE(sky.loaded);
    EXPECT_EQ(sky.skyPrototypeIndex, 0) << "ProtID 0 is no prototype";
    // The far clip and the far distance are separate fields: the first is filled from the file,
    // while the second keeps its default.
    EXPECT_EQ(sky.farClip, 9000.0f);
    EXPECT_EQ(sky.farDistance, SkyBoxSettings::kDefaultFarDistance);
    EXPECT_TRUE(sky.rotate);
    EXPECT_EQ(sky.rotation, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(sky.lightBaseDelta, 0.25f);
    ASSERT_EQ(sky.skies.size(), 1u);
    const SkyEntry& day = sky.skies[0];
    EXPECT_EQ(day.textureIndex, 7);
    EXPECT_EQ(day.textureName, "sky_day");
    // The file gives the delta as 0.1. Code using the stored value must not invert it a second
    // time.
    EXPECT_FLOAT_EQ(day.lightDelta, -0.1f) << "stored with its sign inverted";
    EXPECT_EQ(day.fogColour, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(day.lightColour, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    ASSERT_EQ(day.effects.size(), 1u) << "an effect without a prototype is skipped";
    EXPECT_EQ(day.effects[0].prototypeId, 200);
    EXPECT_EQ(day.effects[0].deltaZ, 10);
    // Anomalies go into a list of their own, so they do not count among the skies.
    ASSERT_EQ(sky.anomalies.size(), 1u);
    EXPECT_EQ(sky.anomalies[0].textureName, "sky_storm");

    ASSERT_EQ(record.shadows.qualities.size(), 2u) << "the Mobile entries are not read";
    const ShadowQuality& first = record.shadows.qualities[0];
    EXPECT_EQ(first.mapSize, 1024);
    EXPECT_EQ(first.mapDistance, 3000.0f);
    EXPECT_EQ(first.lowMapSize, 512);
    EXPECT_EQ(first.nearPlane, 100.0f);
    EXPECT_EQ(first.farPlane, 9000.0f);
    EXPECT_EQ(first.bias, 0.001f);
    EXPECT_EQ(first.lowBias, 0.002f);
    EXPECT_TRUE(first.useAddedLowMap);
    EXPECT_TRUE(first.lowMapOnObjects);
    EXPECT_FALSE(first.onlyTerrain);
    EXPECT_EQ(first.smoothing, 2);
    const ShadowQuality& second = record.shadows.qualities[1];
    EXPECT_EQ(second.mapSize, 8192) << "capped at the GL maximum";
    EXPECT_FALSE(second.lowMapOnObjects) << "no low map on objects without the added low map";
    EXPECT_TRUE(second.onlyTerrain);
}

// --- fallbacks and rules, one small text each

TEST(RenderSettingsTest, ElementsReadByTheirStatedRules) {
    // Each case is a name, a fragment to put inside the root element, and a check on the record
    // read from it. No case sees the result of another.
    const struct {
        const char* name;
        std::string body;
        std::function<void(const RenderSettingsRecord&)> check;
    } cases[] = {
        {"ColorMonsterBig falls back to ColorMonster",
         R"(<RobotHead><ColorMonster ColorARGB="255 9 8 7"/></RobotHead>)",
         [](const RenderSettingsRecord& r) {
             // Only ColorMonster is given, yet the big monster's slot must be filled with it.
             expectArgb(r.relationColours[RenderSettingsRecord::kMonsterBig], 255, 9, 8, 7);
         }},
        {"NameMonsterBig falls back to Name", R"(<RobotHead><Name FontSet="f" Height="3"/></RobotHead>)",
         [](const RenderSettingsRecord& r) {
             EXPECT_EQ(r.bigMonsterName.font, "f");
             EXPECT_EQ(r.bigMonsterName.height, 3.0f);
         }},
        {"a short colour reads the missing numbers as 0", R"(<ChatData><Separator ColorARGB="255 51"/></ChatData>)",
         [](const RenderSettingsRecord& r) { expectArgb(r.separatorColour, 255, 51, 0, 0); }},
        {"the outline starts grey", "",
         [](const RenderSettingsRecord& r) { expectRgba(r.outlineColour, 150, 150, 150, 102); }},
        {"an outline without MaxAlpha is transparent", R"(<GameData><RobotTrafaret CorrectRGB="1 2 3"/></GameData>)",
         [](const RenderSettingsRecord& r) { expectRgba(r.outlineColour, 1, 2, 3, 0); }},
        {"an outline alpha above 1 stays within a byte", R"(<GameData><RobotTrafaret MaxAlpha="7"/></GameData>)",
         [](const RenderSettingsRecord& r) { expectRgba(r.outlineColour, 150, 150, 150, 255); }},
        {"a repeated unique type replaces the earlier",
         R"(<GameData><ItemUnique Type="2" Scale="1"/><ItemUnique Type="2" Scale="4"/></GameData>)",
         [](const RenderSettingsRecord& r) {
             // The check is a void function, as a fatal assertion requires. On failure it leaves
             // only this check, before at() could throw for the missing key, and the remaining
             // cases still run.
             ASSERT_EQ(r.uniqueItems.size(), 1u);
             EXPECT_EQ(r.uniqueItems.at(2).scale, 4.0f);
         }},
        {"a style without a colour takes the previous one; the first without one is 0",
         R"(<ChatData><Names><My/><Party ColorARGB="255 1 1 1"/><Team/></Names></ChatData>)",
         [](const RenderSettingsRecord& r) {
             // The styles are read in order: My has nothing before it and becomes 0 in all four
             // numbers, alpha included; Party sets 255 1 1 1; Team then takes Party's colour.
             expectArgb(r.chatStyleColours.at("My"), 0, 0, 0, 0);
             expectArgb(r.chatStyleColours.at("Team"), 255, 1, 1, 1);
         }},
        {"channel ids outside 1 to 11 are ignored",
         R"(<ChatData><Channels><Channel Id="0" Title="x"/><Channel Id="12" Title="y"/></Channels></ChatData>)",
         [](const RenderSettingsRecord& r) {
             // An id is stored in slot id - 1, so 0 and 12 would land in slots -1 and 11, outside
             // the slots 0 to 10 that valid ids use.
             for (const ChatChannelStyle& channel : r.chatChannels)
                 EXPECT_EQ(channel.title, "");
         }},
        {"a sky box without Rotate keeps the rotate flag off", R"(<SkyBox/>)",
         [](const RenderSettingsRecord& r) {
             // The element's presence alone marks the sky box as loaded, and the far clip then
             // falls back to the same default as the far distance.
             EXPECT_TRUE(r.skyBox.loaded);
             EXPECT_FALSE(r.skyBox.rotate);
             EXPECT_EQ(r.skyBox.farClip, SkyBoxSettings::kDefaultFarDistance);
         }},
        {"no sky box element leaves it unloaded", "",
         [](const RenderSettingsRecord& r) { EXPECT_FALSE(r.skyBox.loaded); }},
        {"a non-numeric pixel size keeps the start value", R"(<RobotHead><ProgressHP W="wide" H="nan"/></RobotHead>)",
         [](const RenderSettingsRecord& r) {
             // "nan" is the harder text, as common number parsers accept it as a float, and
             // converting such a value to an integer is undefined in C++. It has to be refused
             // like "wide".
             EXPECT_EQ(r.healthBar.widthPixels, 0);
             EXPECT_EQ(r.healthBar.heightPixels, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(readText(wrap(c.body)));
    }
}

TEST(RenderSettingsTest, ATextThatIsNoSettingsFileChangesNothing) {
    // The four texts are an empty one, a tag that is cut off, well-formed XML with another root,
    // and bytes that are no XML.
    for (const char* text : {"", "<RenderSettings", "<Other/>", "\x01\x02"}) {
        SCOPED_TRACE(text);
        RenderSettingsRecord record;
        // A value put in beforehand shows that a failed read neither clears the record nor adds to
        // it.
        record.uniqueModifierIds.push_back(8);
        EXPECT_FALSE(ReadRenderSettings(text, 0, record));
        EXPECT_EQ(record.uniqueModifierIds, (std::vector<std::int32_t>{8}));
        EXPECT_FALSE(record.skyBox.loaded);
    }
}

// Reading appends to lists and overwrites map entries. The file holds two valid modifier ids, one
// sky and two shadow qualities, so a second read gives 4, 2 and 4, while the unique items stay at
// 2. A caller that wants a replacement must start from a new record.
TEST(RenderSettingsTest, ASecondReadGrowsTheLists) {
    const std::string text = render_fixtures::clientRenderSettings();
    RenderSettingsRecord record;
    ASSERT_TRUE(ReadRenderSettings(text, 0, record));
    ASSERT_TRUE(ReadRenderSettings(text, 0, record));
    EXPECT_EQ(record.uniqueModifierIds.size(), 4u);
    EXPECT_EQ(record.skyBox.skies.size(), 2u);
    EXPECT_EQ(record.shadows.qualities.size(), 4u);
    EXPECT_EQ(record.uniqueItems.size(), 2u) << "a map keeps one entry per type";
}

// --- the sky prototype's class

TEST(RenderSettingsTest, OnlyAPrototypeOfTheObjectClassBecomesTheSkyPrototype) {
    // Both indices must be free beforehand, otherwise the lookups below could find a prototype
    // from elsewhere.
    ASSERT_EQ(GetPrototypeByIndex(41), nullptr);
    ASSERT_EQ(GetPrototypeByIndex(42), nullptr);
    auto object = std::make_unique<ObjectPrototype>();
    object->SetId(41);
    auto plain = std::make_unique<EntityPrototype>();
    plain->SetId(42);
    // The manager takes over ownership, so the two pointers are empty from here on.
    ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(object)));
    ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(plain)));
    const struct {
        const char* id;
        // 41 is an ObjectPrototype and is accepted. 42 exists but is a plain EntityPrototype, and
        // 43 does not exist; 10041 and -41 must not be mapped onto 41. All of these keep the
        // earlier index 5.
        std::int32_t expected;
    } cases[] = {{"41", 41}, {"42", 5}, {"43", 5}, {"10041", 5}, {"-41", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RenderSettingsRecord record;
        // Starting from 5 instead of 0 tells "kept as it was" apart from "reset to none".
        record.skyBox.skyPrototypeIndex = 5;
        ASSERT_TRUE(ReadRenderSettings(wrap(std::string("<SkyBox ProtID=\"") + c.id + "\"/>"), 0, record));
        EXPECT_EQ(record.skyBox.skyPrototypeIndex, c.expected);
    }
    // The manager outlives this test, so the stored prototypes are dropped to leave 41 and 42 free
    // again.
    PrototypesManager::Instance().Clear();
}

TEST(RenderSettingsTest, SkyBoxClearEmptiesTheListsAndTheFlags) {
    // The generated file fills the lists and sets both flags, so Clear has something to undo.
    RenderSettingsRecord record = readText(render_fixtures::clientRenderSettings());
    record.skyBox.Clear();
    EXPECT_TRUE(record.skyBox.skies.empty());
    EXPECT_TRUE(record.skyBox.anomalies.empty());
    EXPECT_FALSE(record.skyBox.loaded);
    EXPECT_FALSE(record.skyBox.rotate);
}

TEST(RenderSettingsTest, ReadXmlVec3GivesZeroForAMissingElement) {
    // The sevens prove that a missing element writes zeros even though the call returns false. A
    // caller that wants to keep its old vector must save it first.
    std::array<float, 3> vector{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(ReadXmlVec3(nullptr, vector));
    EXPECT_EQ(vector, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

// --- the shadow entry in use

TEST(RenderSettingsTest, GetCurrentChoosesTheEntryOfTheQualityInEffect) {
    const struct {
        std::int32_t quality;
        std::size_t entries;
        // Qualities count from 1, so quality 2 of 3 takes entry 1, whose map size is 2. A quality
        // of 9, 0 or -1 falls back to the first entry with size 1, and an empty list gives the
        // default entry with size 256.
        std::int32_t expectedMapSize; // entry i has map size i + 1
    } cases[] = {{2, 3, 2}, {3, 3, 3}, {9, 3, 1}, {0, 3, 1}, {-1, 3, 1}, {1, 0, 256}, {4, 0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " of " << c.entries);
        ShadowSettings shadows;
        for (std::size_t i = 0; i < c.entries; ++i) {
            shadows.qualities.push_back(ShadowQuality{});
            shadows.qualities.back().mapSize = static_cast<std::int32_t>(i + 1);
        }
        EXPECT_EQ(shadows.GetCurrent(c.quality).mapSize, c.expectedMapSize);
        // GetCurrent changes an empty list by appending the default entry, so the size goes from 0
        // to 1. A list that already has entries keeps its length, even for a quality out of range.
        EXPECT_EQ(shadows.qualities.size(), std::max<std::size_t>(c.entries, 1)) << "never empty afterwards";
    }
}

TEST(RenderSettingsTest, TheAppendedDefaultEntryHasTheStatedValues) {
    ShadowSettings shadows;
    // Without an argument GetCurrent uses the quality in the shared client state. The old value is
    // put back right after the call, before the checks.
    const std::int32_t saved = GetRenderClientState().shadowQuality;
    // Quality 2 points past the single entry that gets appended, so the default must be found
    // through the fallback to the first entry.
    GetRenderClientState().shadowQuality = 2;
    const ShadowQuality current = shadows.GetCurrent();
    GetRenderClientState().shadowQuality = saved;
    EXPECT_EQ(current.mapSize, 256);
    EXPECT_EQ(current.mapDistance, 6000.0f);
    EXPECT_EQ(current.lowMapSize, 256);
    EXPECT_EQ(current.nearPlane, 2000.0f);
    EXPECT_EQ(current.farPlane, 15000.0f);
    EXPECT_EQ(current.bias, 0.005f);
    EXPECT_EQ(current.lowBias, 0.005f);
    // The default entry uses no low map, and so none on objects either, although it still carries
    // a low map size and bias.
    EXPECT_FALSE(current.useAddedLowMap);
    EXPECT_FALSE(current.lowMapOnObjects);
    EXPECT_TRUE(current.onlyTerrain);
    EXPECT_EQ(current.smoothing, 0);
}

} // namespace
