// Feeds arbitrary bytes to the terrain as a "Terrain" element of "World.xml"
// (the text up to the first zero byte) and as its height samples (the bytes
// after it), then asks heights and ray picks at points taken from the input.

#include "classes/world/terrain.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Grids above this many samples are only configured: the mesh data of a
// large grid would take the fuzzer's memory, not find faults.
constexpr std::size_t kMaxFuzzSamples = 128 * 128;

float floatAt(const std::uint8_t* data, std::size_t size, std::size_t index) {
    float value = 0.0f;
    if (size >= sizeof(float) * (index + 1))
        std::memcpy(&value, data + sizeof(float) * index, sizeof(float));
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t textSize = zero != nullptr ? std::size_t(zero - data) : size;
    std::string text(reinterpret_cast<const char*>(data), textSize);
    const std::uint8_t* samples = zero != nullptr ? zero + 1 : data + size;
    std::size_t sampleBytes = std::size_t(data + size - samples);

    tinyxml2::XMLDocument document;
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    Terrain terrain;
    Terrain::LoadSettings settings;
    settings.graphicsQuality = sampleBytes > 0 ? samples[0] % 5 : 3;
    settings.lightingDisabled = sampleBytes > 1 && (samples[1] & 1) != 0;
    settings.normalMapping = sampleBytes > 1 && (samples[1] & 2) != 0;
    terrain.LoadConfig(document.FirstChildElement("Terrain"), "Fuzz", settings);

    std::size_t count = std::size_t(terrain.sizeX) * terrain.sizeY;
    if (terrain.enabled && count > 0 && count <= kMaxFuzzSamples) {
        terrain.heights.assign(count, 0);
        std::memcpy(terrain.heights.data(), samples, std::min(sampleBytes, count * 2) & ~std::size_t(1));
        terrain.BuildPreCalculateData();
    }
    for (std::size_t i = 0; i + 1 < 8; i += 2) {
        float x = floatAt(samples, sampleBytes, i);
        float y = floatAt(samples, sampleBytes, i + 1);
        float height = 0.0f;
        terrain.GetChangedHeight(x, y, height);
        terrain.GetHeight(x, y);
    }
    engine::Vec3 hit;
    terrain.IntersectRay({floatAt(samples, sampleBytes, 0), floatAt(samples, sampleBytes, 1), 100.0f},
                         {floatAt(samples, sampleBytes, 2), floatAt(samples, sampleBytes, 3), -1.0f}, hit);
    return 0;
}
