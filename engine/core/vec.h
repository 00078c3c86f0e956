#pragma once

namespace engine {

// Vectors below this length count as zero: normalising, inverting and
// decomposing leave them alone instead of dividing by them.
constexpr float kMathTolerance = 2e-37f;

// A point or direction in the plane.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    Vec2() = default;
    Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

    // Rotates the point in place about `pivot` by `angle` radians
    // (counter-clockwise for a positive angle).
    void rotate(const Vec2& pivot, float angle);
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    float dot(const Vec3& other) const { return x * other.x + y * other.y + z * other.z; }
    Vec3 cross(const Vec3& other) const;
    float length() const;
    // Scales to length 1; a vector already of length 1 or shorter than
    // kMathTolerance stays as it is.
    void normalize();
};

// A rotation as a unit quaternion; w is the scalar part.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion() = default;
    Quaternion(float xValue, float yValue, float zValue, float wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}
};

} // namespace engine
