#pragma once

#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The render layer's small math: camera matrices multiplied onto a matrix
// (M := M x X, column-major, right-handed, looking down -z), the skinning's
// quaternion conversion, single-precision wrappers, a bounded string copy and
// the "-log" switch. The math is safe on any thread.

// Writes the rotation of a unit quaternion (not normalised here) in the
// layout the poses are built for: the rotation by (0, 0, 0.7071068, 0.7071068)
// maps (1, 0, 0) to (0, -1, 0), the transpose of the usual convention. The
// translation m12..m14 is zero, for the caller to fill.
void QuatToRotationMatrix(const engine::Quaternion& rotation, engine::Mat4& matrix);

// Multiplies the matrix by the view from `eye` toward `centre`; a degenerate
// axis (up along the view direction) stays as it came instead of failing.
void MatrixLookAt(engine::Mat4& matrix, const engine::Vec3& eye, const engine::Vec3& centre, const engine::Vec3& up);

// Multiplies the matrix by the perspective of the layer's viewport and near
// plane (RenderLayerState); leaves it unchanged when the viewport is empty or
// the frustum degenerate.
void MatrixPerspective(engine::Mat4& matrix, float fieldOfViewDegrees, float farDistance);

// Single precision, computed in double and rounded.
float AcosFloat(float value);
float SqrtFloat(float value);
float CosFloat(float value);
float SinFloat(float value);
float FabsFloat(float value);

// Copies at most size - 1 bytes of the zero-terminated source and
// zero-terminates; with size 0 nothing is written.
void CopyStringBounded(char* destination, const char* source, std::size_t size);
