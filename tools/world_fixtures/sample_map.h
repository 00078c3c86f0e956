#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample world's map picture, rendered from its terrain: the whole
// world (-R..R on both axes) seen from above, north (+y) at the top, each
// pixel shaded by the height of the ground under it, lower ground darker.
namespace world_fixtures {

constexpr int kSampleMapSide = 256; // pixels a side

// The picture's pixels, RGB row after row from the top.
std::vector<std::uint8_t> SampleMapPixels(int side);
// The same as a PNG file's bytes.
std::vector<std::uint8_t> SampleMapPicture(int side);
// Writes it as the world's "GlobalMap" picture ("map.png" in the world
// folder); false when the file cannot be written.
bool WriteSampleMap(const std::string& worldFolder);

} // namespace world_fixtures
