#include "tools/world_fixtures/sample_map.h"

#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/image_fixtures/image_fixtures.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace world_fixtures {

namespace {

constexpr int kRgb = 2; // PNG colour type
constexpr int kBitDepth = 8;
// The colours of the lowest and of the highest ground: a map's blue-grey
// lowland, unlike any ground of the world itself.
constexpr std::array<float, 3> kLow = {58.0f, 84.0f, 112.0f};
constexpr std::array<float, 3> kHigh = {214.0f, 198.0f, 150.0f};
// The height (raw units above the flat ground) that gets the highest colour.
constexpr float kHighest = 880.0f;

// The terrain's height at a point between the samples, as the terrain
// interpolates it.
float HeightAt(float x, float y) {
    const float column = (x + static_cast<float>(kSampleRadius)) / kSampleCell;
    const float row = (y + static_cast<float>(kSampleRadius)) / kSampleCell;
    const int c0 = std::clamp(static_cast<int>(std::floor(column)), 0, kSampleSide - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor(row)), 0, kSampleSide - 1);
    const int c1 = std::min(c0 + 1, kSampleSide - 1);
    const int r1 = std::min(r0 + 1, kSampleSide - 1);
    const float fx = std::clamp(column - static_cast<float>(c0), 0.0f, 1.0f);
    const float fy = std::clamp(row - static_cast<float>(r0), 0.0f, 1.0f);
    const auto raw = [](int c, int r) { return static_cast<float>(SampleRawHeight(c, r) - kSampleDeltaHeight); };
    const float bottom = raw(c0, r0) * (1.0f - fx) + raw(c1, r0) * fx;
    const float top = raw(c0, r1) * (1.0f - fx) + raw(c1, r1) * fx;
    return bottom * (1.0f - fy) + top * fy;
}

} // namespace

std::vector<std::uint8_t> SampleMapPixels(int side) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3);
    const float span = 2.0f * static_cast<float>(kSampleRadius);
    for (int py = 0; py < side; ++py) {
        const float y =
            static_cast<float>(kSampleRadius) - (static_cast<float>(py) + 0.5f) * span / static_cast<float>(side);
        for (int px = 0; px < side; ++px) {
            const float x =
                (static_cast<float>(px) + 0.5f) * span / static_cast<float>(side) - static_cast<float>(kSampleRadius);
            const float t = std::clamp(HeightAt(x, y) / kHighest, 0.0f, 1.0f);
            for (std::size_t channel = 0; channel < 3; ++channel) {
                pixels.push_back(
                    static_cast<std::uint8_t>(std::lround(kLow[channel] + (kHigh[channel] - kLow[channel]) * t)));
            }
        }
    }
    return pixels;
}

std::vector<std::uint8_t> SampleMapPicture(int side) {
    return image_fixtures::png(side, side, kRgb, kBitDepth, SampleMapPixels(side));
}

bool WriteSampleMap(const std::string& worldFolder) {
    return entity_fixtures::WriteFileBytes(worldFolder + "/map.png", SampleMapPicture(kSampleMapSide));
}

} // namespace world_fixtures
