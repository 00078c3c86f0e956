// The terrain editor's stacked layer pictures, built from layer textures
// that a GL context holds: each layer's albedo, normal and PBR pictures are
// read from their files again and stacked, layer 0 on top, and the written
// files are read back and held against the pixels the test wrote.

#include "classes/entities/entity_services.h"
#include "classes/world/terrain.h"
#include "engine/renderer/texture_cache.h"
#include "tests/classes/world/editor_pictures.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using editor_pictures::Rgba;

constexpr std::int32_t kSide = 2;
constexpr std::size_t kLayers = 2;
// Per layer and kind (albedo, normal, PBR mask) the 2 x 2 pixels the test
// writes, from the top row; every one differs from the others.
const std::array<std::array<std::vector<Rgba>, 3>, kLayers> kTextures = {{
    {{
        {{{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}, {90, 90, 90, 255}}},
        {{{128, 128, 255, 255}, {120, 130, 250, 255}, {140, 110, 245, 255}, {127, 127, 200, 255}}},
        {{{1, 2, 3, 40}, {4, 5, 6, 80}, {7, 8, 9, 120}, {10, 11, 12, 160}}},
    }},
    {{
        {{{250, 250, 0, 255}, {0, 250, 250, 255}, {250, 0, 250, 255}, {30, 60, 90, 255}}},
        {{{100, 150, 230, 255}, {150, 100, 230, 255}, {128, 128, 128, 255}, {60, 200, 180, 255}}},
        {{{21, 22, 23, 200}, {24, 25, 26, 220}, {27, 28, 29, 240}, {30, 31, 32, 255}}},
    }},
}};

class TerrainEditorGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        EntityServices services;
        services.addRobotMessage = [this](const std::string& text) { said.push_back(text); };
        SetEntityServices(std::move(services));
        terrain.heightFilePath = temp.file("Terrain.kq");
    }
    void TearDown() override {
        SetEntityServices({});
        RendererGlTest::TearDown();
    }

    // The layer's texture of a kind, from a file the test writes.
    engine::Texture2D* Texture(std::size_t layer, std::size_t kind) {
        const std::string path = temp.write("layer" + std::to_string(layer) + "_" + std::to_string(kind) + ".tga",
                                            editor_pictures::TgaBytes(kSide, kSide, kTextures[layer][kind]));
        return director->getTextureCache()->addImage(path);
    }

    // Every layer with its three textures, PBR masks in use.
    void GiveEveryLayerItsTextures() {
        terrain.layersAllowed = true;
        terrain.textureAtlasPbrMaskName = "layers_pbr";
        terrain.layers.assign(kLayers, TerrainLayer{});
        for (std::size_t k = 0; k < kLayers; ++k) {
            TerrainLayer& layer = terrain.layers[k];
            layer.albedoTexture = Texture(k, 0);
            layer.normalMap = Texture(k, 1);
            layer.pbrMask = Texture(k, 2);
            ASSERT_NE(layer.albedoTexture, nullptr);
            ASSERT_NE(layer.normalMap, nullptr);
            ASSERT_NE(layer.pbrMask, nullptr);
        }
    }

    testing_support::TempDir temp;
    Terrain terrain;
    std::vector<std::string> said;
};

TEST_F(TerrainEditorGlTest, TheLayersPicturesAreStackedLayerZeroOnTop) {
    GiveEveryLayerItsTextures();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(terrain.BuildLayerArrays()) << (said.empty() ? "" : said.back());

    const struct {
        const char* file;
        std::size_t kind;
        std::int32_t channels;
    } outputs[] = {{"layers.png", 0, 3}, {"layers_normal.png", 1, 3}, {"layers_pbr.tga", 2, 4}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.file);
        const editor_pictures::Picture stack = editor_pictures::ReadPicture(temp.file(output.file));
        ASSERT_EQ(stack.width, kSide);
        ASSERT_EQ(stack.height, kSide * static_cast<std::int32_t>(kLayers));
        ASSERT_EQ(stack.channels, output.channels);
        for (std::size_t k = 0; k < kLayers; ++k) {
            for (std::int32_t pixel = 0; pixel < kSide * kSide; ++pixel) {
                const std::int32_t x = pixel % kSide;
                const std::int32_t y = static_cast<std::int32_t>(k) * kSide + pixel / kSide;
                const Rgba& wrote = kTextures[k][output.kind][static_cast<std::size_t>(pixel)];
                EXPECT_EQ(stack.At(x, y), (std::array<std::uint8_t, 3>{wrote[0], wrote[1], wrote[2]}))
                    << "layer " << k << " pixel " << pixel;
                if (output.channels == 4) {
                    EXPECT_EQ(stack.Alpha(x, y), wrote[3]) << "layer " << k << " pixel " << pixel;
                }
            }
        }
    }
}

// A save that fails ends the tool with the failure: the later pictures are
// not written, even where they could be.
TEST_F(TerrainEditorGlTest, AFailedSaveOfTheLayersPicturesEndsTheToolWithTheFailure) {
    GiveEveryLayerItsTextures();
    ASSERT_FALSE(HasFatalFailure());
    // A folder where the first picture goes: its save cannot replace it.
    std::filesystem::create_directory(temp.file("layers.png"));
    EXPECT_FALSE(terrain.BuildLayerArrays());
    EXPECT_NE(std::find(said.begin(), said.end(), "Не удалось сохранить layers.png в " + temp.file("layers.png")),
              said.end());
    EXPECT_FALSE(std::filesystem::exists(temp.file("layers_normal.png")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("layers_pbr.tga")));
}

TEST_F(TerrainEditorGlTest, ALayerTextureOfAnotherSizeIsNamedAndNothingIsWritten) {
    terrain.layers.assign(kLayers, TerrainLayer{});
    terrain.layers[0].albedoTexture = Texture(0, 0);
    terrain.layers[0].normalMap = Texture(0, 1);
    const std::string wide = temp.write("wide.tga", editor_pictures::TgaBytes(4, 2, std::vector<Rgba>(8)));
    terrain.layers[1].albedoTexture = director->getTextureCache()->addImage(wide);
    terrain.layers[1].albedoName = "rock";
    terrain.layers[1].normalMap = Texture(1, 1);
    EXPECT_FALSE(terrain.BuildLayerArrays());
    EXPECT_EQ(said, std::vector<std::string>{"У текстуры rock размер не 2x2"});
    EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("layers.png")));
}

} // namespace
