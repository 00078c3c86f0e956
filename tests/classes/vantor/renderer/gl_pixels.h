#pragma once

#include <array>
#include <cstdint>

// The pixels the render layer's GL tests draw and read back.

// Red, green, blue and alpha, as textures and pictures hold them.
using Rgba = std::array<std::uint8_t, 4>;

// Red, green and blue, wide enough to take differences.
using Rgb = std::array<int, 3>;

// The edge of the square pictures the scene is drawn into and compared with:
// the test window's.
inline constexpr int kSize = 64;
