// The terrain editor's tools: the pictures they write are read back and
// compared with values computed apart from the code (the normals of a 3 x 3
// height field by a short script), and their refusals are checked by the
// robot messages they answer with.

#include "classes/entities/entity_services.h"
#include "classes/world/passability_grid.h"
#include "classes/world/terrain.h"
#include "classes/world/terrain_layers.h"
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "os/file_chooser.h"
#include "tests/classes/world/editor_pictures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

class TerrainEditorTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        EntityServices services;
        services.addRobotMessage = [this](const std::string& text) { said.push_back(text); };
        SetEntityServices(std::move(services));
    }
    void TearDown() override { SetEntityServices({}); }

    // A 3 x 3 grid of 128-unit cells whose heights the file holds.
    void WriteHeights(const std::array<std::uint16_t, 9>& raw) {
        std::string bytes;
        for (std::uint16_t value : raw) {
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>(value >> 8));
        }
        temp.write("Terrain.kq", bytes);
        terrain.sizeX = 3;
        terrain.sizeY = 3;
        terrain.cell = 128.0f;
        terrain.worldRadius = 256;
        terrain.heightFilePath = temp.file("Terrain.kq");
    }

    using Picture = editor_pictures::Picture;
    static Picture Read(const std::string& path) { return editor_pictures::ReadPicture(path); }
    void WritePicture(const std::string& name, std::int32_t width, std::int32_t height,
                      const std::vector<editor_pictures::Rgba>& pixels) {
        temp.write(name, editor_pictures::TgaBytes(width, height, pixels));
    }
    // A layer's mask: grey 77 with the weights as alpha.
    void WriteMask(const std::string& name, std::int32_t width, std::int32_t height,
                   const std::vector<std::uint8_t>& alpha) {
        constexpr std::uint8_t kGrey = 77;
        std::vector<editor_pictures::Rgba> pixels;
        for (const std::uint8_t weight : alpha) {
            pixels.push_back({kGrey, kGrey, kGrey, weight});
        }
        WritePicture(name, width, height, pixels);
    }

    Terrain terrain;
    std::vector<std::string> said;
};

// Five layers over a 2 x 2 mask; each mask's weights from the top row, left
// to right. Top left: layer 1 is opaque and hides layer 0. Top right: five
// weights for four places; layers 0 and 3 tie for the last one, and the
// lower index takes it. Bottom left: layer 4 alone. Bottom right: layer 0
// alone.
constexpr std::size_t kLayers = 5;
const std::array<std::vector<std::uint8_t>, kLayers> kMaskWeights = {{
    {10, 50, 0, 255},
    {255, 80, 0, 0},
    {40, 80, 0, 0},
    {0, 50, 0, 0},
    {0, 80, 255, 0},
}};
// What the blend picture holds, worked out by hand from the rule above:
// per slice (four layers each, slice 1 below slice 0) and pixel, the RGBA
// weights of layers 4s .. 4s + 3.
using Weights = std::array<std::uint8_t, 4>;
const std::array<std::array<Weights, 4>, 2> kBlends = {{
    {{{0, 255, 40, 0}, {50, 80, 80, 0}, {0, 0, 0, 0}, {255, 0, 0, 0}}},
    {{{0, 0, 0, 0}, {80, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}}},
}};
// The splat-import markers of layers 0 .. 4.
const std::array<std::array<std::uint8_t, 3>, kLayers> kMarkers = {{
    {255, 255, 0},
    {255, 0, 255},
    {0, 255, 255},
    {0, 255, 0},
    {0, 0, 255},
}};

TEST_F(TerrainEditorTest, TheNormalMapHoldsTheVertexNormalsWithRowZeroAtTheBottom) {
    // Grid rows 0, 1, 2 (row 0 a slope of 1 along x once flattened by 5).
    WriteHeights({0, 640, 1280, 0, 640, 2000, 500, 640, 1280});
    ASSERT_TRUE(terrain.BuildNormalMapFromTerrainHeight());
    const Picture picture = Read(temp.file("Terrain_normal.png"));
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 3);
    EXPECT_EQ(picture.channels, 3);
    // Picture rows from the top, computed by the script in double
    // precision; the code works in single precision, so a channel may land
    // one below or above where the product sits next to a whole number.
    const std::array<std::array<std::array<int, 3>, 3>, 3> expected = {{
        {{{70, 94, 236}, {46, 157, 221}, {56, 206, 198}}},
        {{{38, 106, 216}, {36, 106, 214}, {18, 136, 192}}},
        {{{37, 127, 217}, {37, 127, 217}, {26, 98, 199}}},
    }};
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            const auto pixel = picture.At(x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(pixel[c], expected[y][x][c], 1) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(TerrainEditorTest, FlatGroundIsOneColourAndAMissingFileWritesNothing) {
    WriteHeights({300, 300, 300, 300, 300, 300, 300, 300, 300});
    ASSERT_TRUE(terrain.BuildNormalMapFromTerrainHeight());
    const Picture picture = Read(temp.file("Terrain_normal.png"));
    ASSERT_EQ(picture.width, 3);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(picture.At(x, y), (std::array<std::uint8_t, 3>{127, 127, 255})) << x << "," << y;
        }
    }
    terrain.heightFilePath = temp.file("missing/Terrain.kq");
    EXPECT_FALSE(terrain.BuildNormalMapFromTerrainHeight());
    temp.write("Short.kq", "ab");
    terrain.heightFilePath = temp.file("Short.kq");
    EXPECT_FALSE(terrain.BuildNormalMapFromTerrainHeight());
}

TEST_F(TerrainEditorTest, ThePassabilityPictureShowsTheCellsWithTheBit) {
    WriteHeights({});
    PassabilityGrid grid;
    grid.originX = -256;
    grid.originY = -256;
    grid.cellSize = 128;
    grid.columns = 5;
    grid.rows = 5;
    grid.extentX = 640;
    grid.extentY = 640;
    grid.cells.assign(25, 0x1);
    const struct {
        std::int32_t bit;
        bool inverted;
        std::uint8_t colour;
    } cases[] = {{0, false, 255},
                 {0, true, 0},
                 {1, false, 0},
                 {1, true, 255},
                 // Bits typed past the cell's 16, or below 0, are never set.
                 {16, false, 0},
                 {32, false, 0},
                 {33, true, 255},
                 {-1, false, 0},
                 {-32, true, 255}};
    for (const auto& c : cases) {
        ASSERT_TRUE(terrain.BuildPassabilityImage(grid, c.bit, c.inverted));
        const Picture picture = Read(temp.file("passibility.tga"));
        ASSERT_EQ(picture.width, 16);
        ASSERT_EQ(picture.height, 16);
        for (std::int32_t y = 0; y < 16; ++y) {
            for (std::int32_t x = 0; x < 16; ++x) {
                ASSERT_EQ(picture.At(x, y)[0], c.colour) << c.bit << " " << c.inverted << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(said.front().rfind("Build = ", 0), 0u);
}

TEST_F(TerrainEditorTest, LayerPicturesRefuseTooFewOrTooManyLayers) {
    WriteHeights({});
    terrain.layersAllowed = true;
    const struct {
        std::size_t layers;
        const char* answer;
    } cases[] = {{1, "Доступно только для режима нескольких слоев"}, {17, "На данный момент поддерживаетеся 16 слоев"}};
    for (const auto& c : cases) {
        said.clear();
        terrain.layers.assign(c.layers, TerrainLayer{});
        EXPECT_FALSE(terrain.BuildLayerImages(true, false, false, 0, false)) << c.layers;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), c.answer);
    }
    said.clear();
    terrain.layers.assign(2, TerrainLayer{});
    EXPECT_FALSE(terrain.BuildLayerImages(false, false, false, 0, false));
    EXPECT_EQ(said, std::vector<std::string>{
                        "Построить terrain.tga для слабых устройств можно только в режиме отключенных слоев"});
    EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("blends.tga")));
}

TEST_F(TerrainEditorTest, TheLayerEditorChecksItsLayerAndValues) {
    terrain.layers.assign(8, TerrainLayer{});
    terrain.layers[2].info = "rock";
    terrain.layers[2].uvScale = 3.0f;
    const struct {
        const char* type;
        std::int32_t layer;
        const char* parameter;
        std::vector<std::string> answers;
    } cases[] = {
        {"uvscale", 2, "0", {"Scale должен быть больше 0", "Reload для  слоя #2 'rock' типа 'uvscale'. Param '0'"}},
        {"uvscale", 9, "2", {"!!!Слоя #9 не существует!!!"}},
        {"texture", -1, "open", {"Укажите корректный номер слоя"}},
        {"bogus", 1, "", {"Не корректный тип 'bogus'"}},
        {"shininess", 2, "4", {"Reload для  слоя #2 'rock' типа 'shininess'. Param '4'"}},
    };
    for (const auto& c : cases) {
        said.clear();
        terrain.ReloadLayer(c.type, c.layer, c.parameter);
        EXPECT_EQ(said, c.answers) << c.type << " " << c.layer;
    }
    EXPECT_FLOAT_EQ(terrain.layers[2].uvScale, 3.0f);
    EXPECT_FLOAT_EQ(terrain.layers[2].shininess, 4.0f);
}

// The chooser runs on the pool's worker of other tasks: once a task queued
// after it has run, its answer waits for the next scheduler update.
void WaitForTheLayerChooser() {
    auto ran = std::make_shared<std::promise<void>>();
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER, [ran] { ran->set_value(); }, [](void*) {}, nullptr);
    ASSERT_EQ(ran->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The layer texture chooser answers in a later frame: a terrain that went
// meanwhile (its world unloaded) takes no answer; one still there does.
TEST_F(TerrainEditorTest, ALayerTextureChosenAfterTheTerrainWentIsDropped) {
    os::setFileChooserHandler([](const os::FileChooserRequest&) { return std::string("/game/rock_albedo.png"); });
    for (const bool goesFirst : {true, false}) {
        auto chooser = std::make_unique<Terrain>();
        chooser->layers.assign(1, TerrainLayer{});
        said.clear();
        chooser->ReloadLayer("texture", 0, "open");
        WaitForTheLayerChooser();
        if (goesFirst) {
            chooser.reset();
        }
        engine::Director::getInstance()->getScheduler()->update(0.0f);
        EXPECT_EQ(said.empty(), goesFirst) << (said.empty() ? "" : said.front());
        if (!goesFirst) {
            EXPECT_EQ(chooser->layers[0].albedoName.rfind("rock", 0), 0u) << chooser->layers[0].albedoName;
        }
    }
    os::setFileChooserHandler(nullptr);
}

TEST_F(TerrainEditorTest, ATextureForALayerOfATerrainWithoutLayersNamesTheMissingLayer) {
    ASSERT_TRUE(terrain.layers.empty());
    const struct {
        std::int32_t layer;
        const char* parameter;
        const char* answer;
    } cases[] = {
        {0, "open", "!!!Слоя #0 не существует!!!"},
        {3, "open", "!!!Слоя #3 не существует!!!"},
        {0, "textures/rock", "!!!Слоя #0 не существует!!!"},
        {-1, "open", "Укажите корректный номер слоя"},
    };
    for (const auto& c : cases) {
        said.clear();
        terrain.ReloadLayer("texture", c.layer, c.parameter);
        EXPECT_EQ(said, std::vector<std::string>{c.answer}) << c.layer << " " << c.parameter;
    }
}

TEST_F(TerrainEditorTest, TheBlendPictureKeepsTheTopFourVisibleWeightsOfEachPixel) {
    WriteHeights({});
    terrain.layers.assign(kLayers, TerrainLayer{});
    terrain.maskSlices = MaskSlicesForLayers(kLayers);
    for (std::size_t k = 0; k < kLayers; ++k) {
        WriteMask("mask_as_layer/layer_" + std::to_string(k) + ".tga", 2, 2, kMaskWeights[k]);
    }
    ASSERT_TRUE(terrain.BuildLayerImages(true, false, false, 0, false));
    const Picture blends = Read(temp.file("blends.tga"));
    ASSERT_EQ(blends.width, 2);
    ASSERT_EQ(blends.height, 4) << "two slices stacked";
    ASSERT_EQ(blends.channels, 4);
    for (std::int32_t slice = 0; slice < 2; ++slice) {
        for (std::int32_t pixel = 0; pixel < 4; ++pixel) {
            const std::int32_t x = pixel % 2;
            const std::int32_t y = slice * 2 + pixel / 2;
            const auto rgb = blends.At(x, y);
            const Weights got{rgb[0], rgb[1], rgb[2], blends.Alpha(x, y)};
            EXPECT_EQ(got, kBlends[static_cast<std::size_t>(slice)][static_cast<std::size_t>(pixel)])
                << "slice " << slice << " pixel " << pixel;
        }
    }
    EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("terrain.tga")))
        << "no colour picture while layers are on";
}

TEST_F(TerrainEditorTest, SplatMapsExportedAndImportedGiveEachLayerItsMarkerAndWeights) {
    WriteHeights({});
    terrain.layers.assign(kLayers, TerrainLayer{});
    terrain.maskSlices = MaskSlicesForLayers(kLayers);
    for (std::size_t k = 0; k < kLayers; ++k) {
        WriteMask("mask_as_layer/layer_" + std::to_string(k) + ".tga", 2, 2, kMaskWeights[k]);
    }
    // The export writes one picture per slice, as the blend picture's
    // slices, into the folder the designer keeps for them.
    std::filesystem::create_directories(temp.file("unity"));
    ASSERT_TRUE(terrain.BuildLayerImages(true, false, true, 0, false));
    for (std::int32_t slice = 0; slice < 2; ++slice) {
        const Picture splat = Read(temp.file("unity/Terrain_splatmap_" + std::to_string(slice) + ".tga"));
        ASSERT_EQ(splat.width, 2) << slice;
        ASSERT_EQ(splat.height, 2) << slice;
        ASSERT_EQ(splat.channels, 4) << slice;
        for (std::int32_t pixel = 0; pixel < 4; ++pixel) {
            const auto rgb = splat.At(pixel % 2, pixel / 2);
            const Weights got{rgb[0], rgb[1], rgb[2], splat.Alpha(pixel % 2, pixel / 2)};
            EXPECT_EQ(got, kBlends[static_cast<std::size_t>(slice)][static_cast<std::size_t>(pixel)])
                << "slice " << slice << " pixel " << pixel;
        }
    }
    // The import makes each layer's mask again from its channel: the
    // layer's marker colour with the exported weight (a hidden or dropped
    // weight comes back as 0).
    said.clear();
    ASSERT_TRUE(terrain.BuildLayerImages(true, false, false, 2, false));
    for (std::size_t k = 0; k < kLayers; ++k) {
        const Picture mask = Read(temp.file("mask_as_layer/layer_" + std::to_string(k) + ".tga"));
        ASSERT_EQ(mask.width, 2) << k;
        ASSERT_EQ(mask.height, 2) << k;
        ASSERT_EQ(mask.channels, 4) << k;
        for (std::int32_t pixel = 0; pixel < 4; ++pixel) {
            const std::int32_t x = pixel % 2;
            const std::int32_t y = pixel / 2;
            EXPECT_EQ(mask.At(x, y), kMarkers[k]) << "layer " << k << " pixel " << pixel;
            EXPECT_EQ(mask.Alpha(x, y), kBlends[k / 4][static_cast<std::size_t>(pixel)][k % 4])
                << "layer " << k << " pixel " << pixel;
        }
    }
    EXPECT_EQ(said.front().rfind("LoadSplats = ", 0), 0u);
}

TEST_F(TerrainEditorTest, TheColourPictureLaysTheLayersOverEachOtherByTheirWeights) {
    // Layer 0 red, its low colour (0, 200, 0) at alpha 102 (0.4) mixed in:
    // (153, 80, 0); opaque everywhere. Layer 1 blue, weights 0, 128, 255
    // and 64 over the picture's quarters (top left, top right, bottom left,
    // bottom right); where it is opaque it hides layer 0.
    WriteHeights({});
    terrain.layersAllowed = false;
    terrain.layers.assign(2, TerrainLayer{});
    WritePicture("red.tga", 1, 1, {{255, 0, 0, 255}});
    WritePicture("blue.tga", 1, 1, {{0, 0, 255, 255}});
    terrain.layers[0].albedoName = temp.file("red");
    terrain.layers[1].albedoName = temp.file("blue");
    const std::uint8_t low[4] = {0, 200, 0, 102};
    std::copy(std::begin(low), std::end(low), terrain.layers[0].lowColorBytes);
    WriteMask("mask_as_layer/layer_0.tga", 2, 2, {255, 255, 255, 255});
    WriteMask("mask_as_layer/layer_1.tga", 2, 2, {0, 128, 255, 64});
    using Rgb = std::array<int, 3>;
    const struct {
        const char* what;
        bool additive;
        std::array<Rgb, 4> quarters;
    } cases[] = {
        // Over black: layer 0, then blue at w / 255 over it.
        {"laid over", false, {{{153, 80, 0}, {76, 39, 128}, {0, 0, 255}, {114, 59, 64}}}},
        // From the base colour (10, 20, 30) up, each layer's share added;
        // a sum past 255 keeps its low 8 bits (30 + 255 = 285 gives 29).
        {"added", true, {{{163, 100, 30}, {163, 100, 158}, {10, 20, 29}, {163, 100, 94}}}},
    };
    terrain.baseColor[0] = 10;
    terrain.baseColor[1] = 20;
    terrain.baseColor[2] = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(terrain.BuildLayerImages(false, false, false, 0, c.additive));
        const Picture picture = Read(temp.file("terrain.tga"));
        ASSERT_EQ(picture.width, 2048);
        ASSERT_EQ(picture.height, 2048);
        EXPECT_EQ(picture.channels, 3);
        const std::int32_t corners[4][2] = {{0, 0}, {2047, 0}, {0, 2047}, {2047, 2047}};
        for (std::size_t q = 0; q < 4; ++q) {
            const auto pixel = picture.At(corners[q][0], corners[q][1]);
            for (std::size_t channel = 0; channel < 3; ++channel) {
                // The code works in single precision: a product next to a
                // whole number may land one below it.
                EXPECT_NEAR(pixel[channel], c.quarters[q][channel], 1) << "quarter " << q << " channel " << channel;
            }
        }
    }
    EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("blends.tga")))
        << "no blend picture while layers are off";
}

} // namespace
