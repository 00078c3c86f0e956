/*
 * Checks what Terrain::LoadConfig makes of a "Terrain" element: the layer records, the atlas and
 * mask names, the number of blend mask slices and the lighting switches. Each test puts together
 * XML text, passes it through configure and then reads the terrain's public fields. The derived
 * names and the slice count are also checked through SetTextureNames and MaskSlicesForLayers
 * directly, so a wrong rule can be told apart from a wrong reading of the XML.
 */
#include "classes/world/terrain.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

// The XML document dies when this returns, so whatever a test reads from the terrain later must
// have been copied by LoadConfig. A failed parse ends only this helper: the calling test goes on
// with a terrain that was never configured.
void configure(Terrain& terrain, const std::string& inner, Terrain::LoadSettings settings = {}) {
    const std::string text = R"(<Terrain Use="1"><Size X="5" Y="5"/>)" + inner + "</Terrain>";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    terrain.LoadConfig(document.FirstChildElement("Terrain"), "Layers", settings);
}

// Layer i is named "l<i>_albedo" and has UVScale i + 1, so a name tells which layer of the list it
// came from. The attributes are pasted into the tag as they are and must already be valid XML.
std::string layerList(int count, const std::string& listAttributes = "") {
    std::string text = "<Layers " + listAttributes + ">";
    for (int i = 0; i < count; ++i)
        text += "<Layer Texture=\"l" + std::to_string(i) + "_albedo\" UVScale=\"" + std::to_string(i + 1) + "\"/>";
    return text + "</Layers>";
}

TEST(TerrainLayersTest, LayerAttributesReadWithTheirOwnDefaults) {
    Terrain terrain;
    configure(terrain, R"(<Layers UseAtlas="1" BaseRGB="10 20 30" TextureMask="m" TextureID="ids">)"
                       R"(<Layer Info="rock" Texture="rock_albedo" UVScale="4" UVScaleDetail="8" UVScaleLow="2")"
                       R"( BlendDetail="0.5" Shininess="12" RGBALow="1 2 3 4"/>)"
                       R"(<Layer Texture="sand"/>)"
                       R"(<Layer RGBALow="10 20"/></Layers>)");
    ASSERT_EQ(terrain.layers.size(), 3u);
    EXPECT_TRUE(terrain.useAtlas);
    EXPECT_EQ(terrain.baseColor[0], 10);
    EXPECT_EQ(terrain.baseColor[2], 30);
    EXPECT_EQ(terrain.textureMaskName, "m");
    EXPECT_EQ(terrain.textureIdName, "ids");

    const TerrainLayer& rock = terrain.layers[0];
    EXPECT_EQ(rock.info, "rock");
    EXPECT_EQ(rock.albedoName, "rock_albedo");
    EXPECT_FLOAT_EQ(rock.uvScale, 4.0f);
    EXPECT_FLOAT_EQ(rock.uvScaleDetail, 8.0f);
    EXPECT_FLOAT_EQ(rock.uvScaleLow, 2.0f);
    EXPECT_FLOAT_EQ(rock.blendDetail, 0.5f);
    EXPECT_FLOAT_EQ(rock.shininess, 12.0f);
    EXPECT_EQ(rock.lowColorBytes[3], 4);
    // The float colour is the byte divided by 255: the second of "1 2 3 4" becomes 2 / 255.
    EXPECT_FLOAT_EQ(rock.lowColor[1], 2.0f / 255.0f);

    // "UVScale" and "Shininess" absent read 0; the others keep 1 and 0;
    // no "RGBALow" keeps all 0.
    const TerrainLayer& sand = terrain.layers[1];
    EXPECT_EQ(sand.uvScale, 0.0f);
    EXPECT_EQ(sand.shininess, 0.0f);
    EXPECT_EQ(sand.uvScaleDetail, 1.0f);
    EXPECT_EQ(sand.uvScaleLow, 1.0f);
    EXPECT_EQ(sand.blendDetail, 0.0f);
    EXPECT_EQ(sand.lowColorBytes[0], 0);
    EXPECT_EQ(sand.lowColor[3], 0.0f);

    // A partial "RGBALow": the channels left out are 255, 255 and 0.
    const TerrainLayer& partial = terrain.layers[2];
    const std::uint8_t expected[4] = {10, 20, 255, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(partial.lowColorBytes[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(partial.lowColor[2], 1.0f);
    EXPECT_EQ(partial.albedoName, "");
}

// One "_albedo" is cut out of the name wherever it stands and the suffix goes at the very end, so
// "a_albedo.png" gives "a.png_normal" and "grass_albedo_albedo" keeps one "_albedo". A name
// without it, such as "stone", just gains the suffix.
TEST(TerrainLayersTest, NormalAndMaskNamesDeriveFromTheAlbedoWhenAtlasesAreNamed) {
    struct Case {
        const char* name;
        bool withNormal, withMask;
        const char* normal;
        const char* mask;
    };
    const Case cases[] = {
        {"grass_albedo", true, false, "grass_normal", "old_mask"},
        {"grass_albedo_albedo", true, true, "grass_albedo_normal", "grass_albedo_mask"},
        {"stone", false, true, "old_normal", "stone_mask"},
        {"a_albedo.png", true, true, "a.png_normal", "a.png_mask"},
    };
    for (const Case& test : cases) {
        TerrainLayer layer;
        // The names are filled beforehand to show that a false flag leaves the old name in place
        // instead of clearing it.
        layer.normalName = "old_normal";
        layer.maskName = "old_mask";
        TerrainLayer::SetTextureNames(layer, test.name, test.withNormal, test.withMask);
        EXPECT_EQ(layer.albedoName, test.name);
        EXPECT_EQ(layer.normalName, test.normal) << test.name;
        EXPECT_EQ(layer.maskName, test.mask) << test.name;
    }

    // In "World.xml" the atlas names decide; "UseAtlas" does not.
    Terrain terrain;
    // Only the normal atlas is named here, so "l1_albedo" yields "l1_normal" while the mask name
    // stays empty.
    configure(terrain, layerList(2, R"(UseAtlas="0" TextureAtlasNormal="n")"));
    EXPECT_EQ(terrain.layers[1].normalName, "l1_normal");
    EXPECT_EQ(terrain.layers[1].maskName, "");
}

TEST(TerrainLayersTest, MaskSlicesHoldFourLayersEach) {
    struct Case {
        int layers;
        int slices;
    };
    // A single layer has nothing to blend with and needs no mask. From two layers on, the count is
    // divided by four and rounded up, except that nine to twelve layers get four slices where
    // three would hold them.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 4}, {12, 4}, {16, 4}};
    for (const Case& test : cases) {
        Terrain terrain;
        configure(terrain, layerList(test.layers));
        EXPECT_EQ(terrain.maskSlices, test.slices) << test.layers;
        EXPECT_EQ(MaskSlicesForLayers(std::size_t(test.layers)), test.slices);
    }
}

// The slices are counted after the cut: 16 kept layers need 4, while all 20 would have needed 5.
TEST(TerrainLayersTest, MoreThanSixteenLayersKeepTheFirstSixteen) {
    Terrain terrain;
    configure(terrain, layerList(20));
    ASSERT_EQ(terrain.layers.size(), std::size_t(kMaxTerrainLayers));
    EXPECT_EQ(terrain.layers.back().albedoName, "l15_albedo");
    EXPECT_EQ(terrain.maskSlices, 4);
}

// Normal mapping needs lighting, its setting and a named normal texture together. PBR needs its
// own setting on top of working normal mapping, so it falls with any of those. Specular depends
// only on lighting and the "Specular" element, which is why it stays on in the rows without
// normals.
TEST(TerrainLayersTest, SwitchesFollowLightingNormalsAndPbr) {
    struct Case {
        const char* name;
        bool lightingDisabled, normalSetting, pbrSetting;
        const char* extra;
        bool normalMapping, pbr, specular;
    };
    const char* normal = R"(<TextureNormal Name="n"/>)";
    const char* shine = R"(<Specular Shininess="8" Strength="0.5"/>)";
    const Case cases[] = {
        {"all on", false, true, true, "both", true, true, true},
        {"no pbr setting", false, true, false, "both", true, false, true},
        {"no normal setting", false, false, true, "both", false, false, true},
        {"no normal name", false, true, true, "specular", false, false, true},
        {"lighting off", true, true, true, "both", false, false, false},
        {"no specular element", false, true, true, "normal", true, true, false},
    };
    for (const Case& test : cases) {
        const std::string extra = std::string(test.extra);
        std::string inner;
        if (extra == "both" || extra == "normal")
            inner += normal;
        if (extra == "both" || extra == "specular")
            inner += shine;
        Terrain::LoadSettings settings;
        settings.lightingDisabled = test.lightingDisabled;
        settings.normalMapping = test.normalSetting;
        settings.terrainPbr = test.pbrSetting;
        Terrain terrain;
        configure(terrain, inner, settings);
        EXPECT_EQ(terrain.normalMapping, test.normalMapping) << test.name;
        EXPECT_EQ(terrain.pbr, test.pbr) << test.name;
        EXPECT_EQ(terrain.specular, test.specular) << test.name;
    }
}

} // namespace
