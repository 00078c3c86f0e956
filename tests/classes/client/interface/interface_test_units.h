#pragma once

#include <cmath>

// The units the interface tests compare the camera and the sky in.

// Radians in a degree: the tests state their angles in degrees.
inline constexpr float kDegree = static_cast<float>(M_PI) / 180.0f;

// Float round-off allowed where a position or a value is worked out exactly.
inline constexpr float kTolerance = 1e-3f;
