/*
 * Implements the plane rotation and the 3D vector operations that need more than a line, working
 * in single precision.
 */
#include "engine/core/vec.h"

#include <cmath>

namespace engine {

void Vec2::rotate(const Vec2& pivot, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    if (pivot.x == 0.0f && pivot.y == 0.0f) {
        // Kept aside because y still needs the old x. Turning (1, 0) by a quarter turn gives about
        // (0, 1).
        const float rotatedX = x * c - y * s;
        y = x * s + y * c;
        x = rotatedX;
        return;
    }
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    x = dx * c - dy * s + pivot.x;
    y = dy * c + dx * s + pivot.y;
}

Vec3 Vec3::cross(const Vec3& other) const {
    return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
}

float Vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vec3::normalize() {
    const float squared = x * x + y * y + z * z;
    if (squared == 1.0f) {
        return;
    }
    // The length is taken once, before any component changes.
    const float size = std::sqrt(squared);
    if (size < kMathTolerance) {
        return;
    }
    x /= size;
    y /= size;
    z /= size;
}

} // namespace engine
