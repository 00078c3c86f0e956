#pragma once

#include "engine/core/vec.h"

// The unit direction in the plane from one point to another, z = 0; left
// unnormalised when the points are closer than engine::kMathTolerance.
void DirectionXY(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out);
