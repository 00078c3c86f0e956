#pragma once

#include "engine/core/geometry.h"
#include "engine/core/vec.h"

namespace engine {

class Mat4;

// A 2-D affine transform: the point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static const AffineTransform IDENTITY;

    AffineTransform() = default;
    AffineTransform(float aValue, float bValue, float cValue, float dValue, float txValue, float tyValue)
        : a(aValue), b(bValue), c(cValue), d(dValue), tx(txValue), ty(tyValue) {}

    bool operator==(const AffineTransform&) const = default;
};

// The 2-D part of a matrix: a = m[0], b = m[1], c = m[4], d = m[5],
// tx = m[12], ty = m[13].
AffineTransform AffineTransformFromMat4(const Mat4& matrix);
Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
// The transform that applies t1 first, then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// The inverse of t; a singular t gives infinities or NaNs, as its determinant
// would.
AffineTransform AffineTransformInvert(const AffineTransform& t);

// The axis-aligned bounds of the four corners of rect under t. Every corner
// coordinate is computed in double precision and rounded once.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t);

} // namespace engine
