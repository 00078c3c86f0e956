#pragma once

#include "engine/core/vec.h"

// The few vector sums the terrain's planes and normals need beside the
// engine's dot, cross and normalize (which leaves vectors shorter than
// engine::kMathTolerance as they are).
namespace terrain_vectors {

using engine::Vec3;

inline Vec3 plus(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 times(const Vec3& a, float factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}
inline Vec3 normalized(Vec3 a) {
    a.normalize();
    return a;
}

} // namespace terrain_vectors
