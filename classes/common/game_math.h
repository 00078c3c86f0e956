#pragma once

#include "engine/core/vec.h"

#include <cstdint>

// The unit direction in the plane from one point to another, z = 0; left
// unnormalised when the points are closer than engine::kMathTolerance.
void DirectionXY(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out);

// A value from the server or the data files as an int32: NaN gives 0, values
// beyond the range the nearest end.
std::int32_t SaturatingInt(float value);
