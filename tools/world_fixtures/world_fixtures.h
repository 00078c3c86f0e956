#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of a world's files for tests, fuzzing seeds and the sample game:
// "World.xml", the height files, the passability grid "Layer.kq" and the
// passive entities. The sample world is a 65 x 65 grid with a hill in the
// middle and a slope along its east side.
namespace world_fixtures {

// What a generated world folder holds; the variants leave things out or
// compress them, as the load must cope with each.
struct WorldOptions {
    std::string name = "Sample";
    bool renderSetting = true;   // "RenderSetting" in "World.xml"
    bool worldXml = true;        // write "World.xml" at all
    bool heights = true;         // "Terrain.kq" and "TerrainX2.kq"
    bool layer = true;           // "Layer.kq"
    bool passiveEntities = true; // "PassiveEntities.bin"
    bool compressed = false;     // store every file as its ".gz" copy only
    // The terrain painted in one colour by flat layer textures (which
    // WriteWorld writes below the game folder, beside "worlds/"), in place
    // of its single texture name.
    bool groundLayers = false;
    // The layered ground's colour and the folder of its textures in the
    // game folder; empty: the sample world's (kSampleGroundTextures, the
    // scripted world's ground colour).
    std::string groundTextures;
    std::array<std::uint8_t, 3> groundColour{};
    bool ownGroundColour = false;
    // The scripted world's places and things, one entity of each further
    // kind, after the passive entities (their prototypes are the sample
    // table's, entity_fixtures::SampleWorldKindPrototypes).
    bool sampleKinds = false;
    // A "SkyBox" naming the sample sky's prototype (its far clip the sample
    // render settings').
    bool sky = false;
};

// The second sample world, which the scripted world's teleport leads to: the
// same terrain under a ground of its own colour.
constexpr const char* kSecondSampleWorld = "Outpost";
constexpr const char* kSecondGroundTextures = "textures/outpost_ground";
constexpr std::array<std::uint8_t, 3> kSecondGroundColour{200, 170, 100};
// Its options: the sample world's, but its name, ground and no places.
WorldOptions SecondSampleWorldOptions();

// The sample world's ground: its colour (the scripted world's) and the
// folder of its layer textures in the game folder.
constexpr const char* kSampleGroundTextures = "textures/sample_ground";
// The layered ground's snow texture (named below "textures/"), of the
// ground's colour, so that the ground looks the same in winter: the flat
// texture of the "terrain/grass_snow" shader (sample_shaders.h).
constexpr const char* kSampleGroundSnow = "sample_shaders/terrain/grass_snow";

constexpr int kSampleSide = 65;           // samples a side of "Terrain.kq"
constexpr float kSampleCell = 128.0f;     // world units between samples
constexpr int kSampleRadius = 4096;       // sample (0, 0) lies at (-4096, -4096)
constexpr int kSampleDeltaHeight = 30000; // subtracted from every raw sample

// The raw sample of column c, row r of the sample terrain.
std::uint16_t SampleRawHeight(int column, int row);
// Samples row after row, little-endian, for a grid of side x side samples
// taken every `stride` samples of the full grid.
std::vector<std::uint8_t> HeightFile(int side, int stride);

// "Layer.kq": the header, then only `storedRows` rows of cells (the reader
// repeats the last cell for the rest); the cells of `blocked` (column, row)
// have bit 0 clear, every other stored cell is 1, and the stored cells of
// the block from `repairFirst` to `repairLast` (column, row, both
// included) carry the repair-area bit 0x4 besides.
struct LayerSpec {
    std::int32_t originX = -4000, originY = -4000, extentX = 8000, extentY = 8000;
    std::int32_t cellSize = 200, columns = 40, rows = 40;
    std::int32_t storedRows = 4;
    std::vector<std::pair<int, int>> blocked = {{3, 1}, {4, 1}, {5, 2}};
    std::pair<int, int> repairFirst{-1, -1};
    std::pair<int, int> repairLast{-1, -1};
};
std::vector<std::uint8_t> LayerFile(const LayerSpec& spec);
// The sample world's: every row stored, with the scenario's repair area.
LayerSpec SampleLayerSpec();

// The text of the sample "World.xml".
std::string WorldXml(const WorldOptions& options);

// Writes the world folder `folder` (its files directly in it); false when a
// file cannot be written.
bool WriteWorld(const std::string& folder, const WorldOptions& options);

// A crowded world for the visible-object collection: passive objects and
// actives strewn over a square around the origin by a fixed generator, so
// that every run places the same objects. Sizes (an object's bounding size,
// whose half is its sphere radius) come in three bands: small (below 500),
// middle (500 to 1000) and large (1000 to 3000), so that every distance
// rule meets its objects.
struct CrowdObject {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f; // height above the ground
    float size = 0.0f;
};

struct CrowdSpec {
    int passives = 10000;
    int actives = 500;
    float halfExtent = 40000.0f; // objects lie within +-halfExtent in x and y
    std::uint32_t seed = 43;
};

struct Crowd {
    std::vector<CrowdObject> passives;
    std::vector<CrowdObject> actives;
};

Crowd MakeCrowd(const CrowdSpec& spec = CrowdSpec{});

} // namespace world_fixtures
