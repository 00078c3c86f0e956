#pragma once

#include "engine/core/vec.h"

namespace engine {

// A 4x4 float matrix in column-major order, handed to GL as it is: m[0..3]
// is the first column, m[12..14] the translation. Points are column vectors
// multiplied on the right (p' = M x p).
class Mat4 {
public:
    static const Mat4 IDENTITY;

    float m[16];

    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    // dst = m1 x m2; dst may be m1 or m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    // A right-handed view looking from `eye` toward `target` (along -z).
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    // A perspective projection; a field of view (degrees) that is a multiple
    // of 180 leaves dst as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    // An orthographic projection; the bounds must differ pairwise.
    static void createOrthographicBounds(float left, float right, float bottom, float top, float zNear, float zFar,
                                         Mat4* dst);
    static void createRotation(const Quaternion& rotation, Mat4* dst);

    void setIdentity();
    // The matrix becomes itself x S (scaling) or itself x T (translation).
    void scale(float x, float y, float z);
    void translate(float x, float y, float z);
    void transpose();
    // Inverts in place; false and no change when the matrix is singular
    // (absolute determinant at most kMathTolerance).
    bool invert();
    float determinant() const;
    // The rotation part as a quaternion, also of a mirrored matrix; false for
    // a degenerate one, true at once when `rotation` is null.
    bool getRotation(Quaternion* rotation) const;
    // Columns 0 to 2 become the axes scaled by `scale`, column 3 the translation.
    void setAxesScaleTranslation(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& translation,
                                 const Vec3& scale);

    // Element of row `row` and column `column`.
    float at(int row, int column) const { return m[column * 4 + row]; }
};

} // namespace engine
