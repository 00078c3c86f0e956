#pragma once

#include <array>
#include <numbers>

// The vectors, constants and tolerance the render layer's maths tests share.

using Vec3f = std::array<float, 3>;

inline constexpr float kPi = std::numbers::pi_v<float>;

// Single-precision rounding of the products.
inline constexpr float kTolerance = 1e-5f;
