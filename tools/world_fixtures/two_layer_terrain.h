#pragma once

#include <array>
#include <cstdint>
#include <string>

// A flat 65 x 65 terrain painted the layer way with two layers, for tests
// and fuzzing seeds: its "Terrain" element and the files it names. The
// blend mask is one slice whose left half weighs layer 0 (red channel) and
// whose right half weighs layer 1 (green channel); each layer's albedo is
// one solid colour.
namespace world_fixtures {

struct TwoLayerTerrain {
    static constexpr int kSide = 65;
    static constexpr float kCell = 128.0f;
    static constexpr int kRadius = 4096;
    static constexpr int kDeltaHeight = 30000; // every raw sample: height 0
    static constexpr int kMaskSide = 8;        // pixels a side of the one mask slice
    static constexpr int kAlbedoSide = 4;
    static constexpr std::array<std::uint8_t, 3> kLayer0{200, 60, 20};
    static constexpr std::array<std::uint8_t, 3> kLayer1{20, 80, 220};
    // The atlas variant's two slices.
    static constexpr std::array<std::uint8_t, 3> kAtlas0{250, 200, 0};
    static constexpr std::array<std::uint8_t, 3> kAtlas1{0, 200, 100};
};

// The "Terrain" element; its textures are named under `textureFolder`
// (relative to the game folder, no final "/").
std::string TwoLayerTerrainXml(const std::string& textureFolder);
// Writes the flat "Terrain.kq" into `worldFolder` and the mask and albedos
// into `textureFolderPath`; false when a file cannot be written.
bool WriteTwoLayerTerrain(const std::string& worldFolder, const std::string& textureFolderPath);
// The same layers stacked into one texture-array picture, "atlas.png" in
// `textureFolderPath`: slice 0 above slice 1, each kAlbedoSide square.
bool WriteTwoLayerAtlas(const std::string& textureFolderPath);

} // namespace world_fixtures
