/*
 * Produces a small flat terrain with two painted layers: the XML element, the raw heights and the
 * mask and albedo pictures that the element names. Pixels are built in memory, encoded as PNG and
 * written out. The XML takes a folder relative to the game while the writer takes a real path, so
 * a caller must pass two spellings of one folder. The atlas is written by a separate call and has
 * its own colours.
 */
#include "tools/world_fixtures/two_layer_terrain.h"

#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace world_fixtures {

namespace {

constexpr int kRgba = 6; // PNG colour type
constexpr int kRgb = 2;
constexpr int kBitDepth = 8;

std::vector<std::uint8_t> flatHeights() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < TwoLayerTerrain::kSide * TwoLayerTerrain::kSide; ++i) {
        // Each sample is stored low byte first: 30000 is 0x7530, so the bytes are 0x30 and 0x75,
        // and 65 x 65 samples take 8450 bytes.
        bytes.push_back(std::uint8_t(TwoLayerTerrain::kDeltaHeight & 0xFF));
        bytes.push_back(std::uint8_t(TwoLayerTerrain::kDeltaHeight >> 8));
    }
    return bytes;
}

// Opaque, so that no premultiplication touches the weights.
std::vector<std::uint8_t> maskPixels() {
    const int side = TwoLayerTerrain::kMaskSide;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // With a side of 8, columns 0 to 3 become (255, 0, 0, 255) and columns 4 to 7 (0, 255,
            // 0, 255), so the two weights add up to 255 at every pixel.
            const bool left = x < side / 2;
            pixels.insert(pixels.end(), {std::uint8_t(left ? 255 : 0), std::uint8_t(left ? 0 : 255), 0, 255});
        }
    }
    return pixels;
}

std::vector<std::uint8_t> solid(const std::array<std::uint8_t, 3>& colour) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < TwoLayerTerrain::kAlbedoSide * TwoLayerTerrain::kAlbedoSide; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    return pixels;
}

} // namespace

std::string TwoLayerTerrainXml(const std::string& textureFolder) {
    // The size values are literal text and do not follow the constants of TwoLayerTerrain, so a
    // change there has to be repeated here. They also fit each other: 64 cells of 128 span 8192,
    // twice the radius.
    return "<Terrain Use=\"1\">\n"
           "  <Size X=\"65\" Y=\"65\" Cell=\"128\" RadiusWorld=\"4096\" DeltaHeight=\"30000\"/>\n"
           "  <Layers BaseRGB=\"0 0 0\" TextureMask=\"" +
           textureFolder +
           "/layer_mask\">\n"
           "    <Layer Info=\"clay\" Texture=\"" +
           textureFolder +
           "/clay_albedo\" UVScale=\"1\" Shininess=\"1\" RGBALow=\"200 60 20 255\"/>\n"
           "    <Layer Info=\"water\" Texture=\"" +
           textureFolder + "/water_albedo\" UVScale=\"1\" Shininess=\"1\" RGBALow=\"20 80\"/>\n" +
           "  </Layers>\n"
           "</Terrain>\n";
}

bool WriteTwoLayerTerrain(const std::string& worldFolder, const std::string& textureFolderPath) {
    using entity_fixtures::WriteFileBytes;
    // The error code only keeps create_directories from throwing; success is judged by the file
    // writes alone.
    std::error_code ignored;
    std::filesystem::create_directories(worldFolder, ignored);
    std::filesystem::create_directories(textureFolderPath, ignored);
    const int mask = TwoLayerTerrain::kMaskSide;
    const int albedo = TwoLayerTerrain::kAlbedoSide;
    bool written = WriteFileBytes(worldFolder + "/Terrain.kq", flatHeights());
    written = WriteFileBytes(textureFolderPath + "/layer_mask.png",
                             image_fixtures::png(mask, mask, kRgba, kBitDepth, maskPixels())) &&
              written;
    written = WriteFileBytes(textureFolderPath + "/clay_albedo.png",
                             image_fixtures::png(albedo, albedo, kRgb, kBitDepth, solid(TwoLayerTerrain::kLayer0))) &&
              written;
    written = WriteFileBytes(textureFolderPath + "/water_albedo.png",
                             image_fixtures::png(albedo, albedo, kRgb, kBitDepth, solid(TwoLayerTerrain::kLayer1))) &&
              written;
    return written;
}

bool WriteTwoLayerAtlas(const std::string& textureFolderPath) {
    std::vector<std::uint8_t> pixels = solid(TwoLayerTerrain::kAtlas0);
    const std::vector<std::uint8_t> second = solid(TwoLayerTerrain::kAtlas1);
    // Rows run from the top, so appending the second 4 x 4 square puts it below the first: a 4 x 8
    // picture of 96 RGB bytes.
    pixels.insert(pixels.end(), second.begin(), second.end());
    const int side = TwoLayerTerrain::kAlbedoSide;
    std::error_code ignored;
    std::filesystem::create_directories(textureFolderPath, ignored);
    return entity_fixtures::WriteFileBytes(textureFolderPath + "/atlas.png",
                                           image_fixtures::png(side, 2 * side, kRgb, kBitDepth, pixels));
}

} // namespace world_fixtures
