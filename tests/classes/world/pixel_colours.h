#pragma once

#include <array>
#include <cstdint>

// A pixel read back from the view, red, green, blue and alpha, and the
// colours the GL tests draw exactly.
using Pixel = std::array<std::uint8_t, 4>;

inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kBlack{0, 0, 0, 255};
