/*
 * Builds, combines and takes apart 4x4 float matrices. The static builders write into a caller's
 * matrix, while scale and translate pass a temporary matrix to multiply as the right-hand factor,
 * so the new transform acts on a point before the existing one does. Inversion computes one set of
 * 2x2 minors and uses it for both the determinant and the adjugate. getRotation divides the column
 * lengths out and turns the remaining axes into a quaternion.
 */
#include "engine/core/mat4.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace engine {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kHalfPi = 1.5707963705062866f;
constexpr float kAngleThreshold = 1e-6f;
constexpr float kTraceThreshold = 1e-6f;

// The twelve 2x2 sub-determinants of rows 0-1 (a) and rows 2-3 (b) from which
// both the determinant and the adjugate are built.
struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    // Both sets take the column pairs in the order 01, 02, 03, 12, 13, 23, so a minor a[k] and its
    // partner b[5 - k] together cover all four columns.
    explicit Minors(const Mat4& mat) {
        auto e = [&mat](int row, int column) { return mat.at(row, column); };
        a0 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
        a1 = e(0, 0) * e(1, 2) - e(0, 2) * e(1, 0);
        a2 = e(0, 0) * e(1, 3) - e(0, 3) * e(1, 0);
        a3 = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
        a4 = e(0, 1) * e(1, 3) - e(0, 3) * e(1, 1);
        a5 = e(0, 2) * e(1, 3) - e(0, 3) * e(1, 2);
        b0 = e(2, 0) * e(3, 1) - e(2, 1) * e(3, 0);
        b1 = e(2, 0) * e(3, 2) - e(2, 2) * e(3, 0);
        b2 = e(2, 0) * e(3, 3) - e(2, 3) * e(3, 0);
        b3 = e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1);
        b4 = e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1);
        b5 = e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2);
    }

    // Laplace expansion along rows 0-1: each a-minor times the b-minor of the other two columns.
    // Reordering the minors would break both the pairs and the signs.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

// Writes the adjugate of `mat` times `factor` into `out` (column-major).
void scaledAdjugate(const Mat4& mat, const Minors& k, float factor, float out[16]) {
    auto e = [&mat](int row, int column) { return mat.at(row, column); };
    // Elements of `mat` are still read after the first write, so `out` must not be the matrix's
    // own storage.
    auto put = [out, factor](int row, int column, float value) { out[column * 4 + row] = value * factor; };
    // The cofactors are placed transposed. Result columns 0-1 combine elements of rows 0-1 with
    // the b-minors, columns 2-3 combine rows 2-3 with the a-minors.
    put(0, 0, e(1, 1) * k.b5 - e(1, 2) * k.b4 + e(1, 3) * k.b3);
    put(0, 1, -e(0, 1) * k.b5 + e(0, 2) * k.b4 - e(0, 3) * k.b3);
    put(0, 2, e(3, 1) * k.a5 - e(3, 2) * k.a4 + e(3, 3) * k.a3);
    put(0, 3, -e(2, 1) * k.a5 + e(2, 2) * k.a4 - e(2, 3) * k.a3);
    put(1, 0, -e(1, 0) * k.b5 + e(1, 2) * k.b2 - e(1, 3) * k.b1);
    put(1, 1, e(0, 0) * k.b5 - e(0, 2) * k.b2 + e(0, 3) * k.b1);
    put(1, 2, -e(3, 0) * k.a5 + e(3, 2) * k.a2 - e(3, 3) * k.a1);
    put(1, 3, e(2, 0) * k.a5 - e(2, 2) * k.a2 + e(2, 3) * k.a1);
    put(2, 0, e(1, 0) * k.b4 - e(1, 1) * k.b2 + e(1, 3) * k.b0);
    put(2, 1, -e(0, 0) * k.b4 + e(0, 1) * k.b2 - e(0, 3) * k.b0);
    put(2, 2, e(3, 0) * k.a4 - e(3, 1) * k.a2 + e(3, 3) * k.a0);
    put(2, 3, -e(2, 0) * k.a4 + e(2, 1) * k.a2 - e(2, 3) * k.a0);
    put(3, 0, -e(1, 0) * k.b3 + e(1, 1) * k.b1 - e(1, 2) * k.b0);
    put(3, 1, e(0, 0) * k.b3 - e(0, 1) * k.b1 + e(0, 2) * k.b0);
    put(3, 2, -e(3, 0) * k.a3 + e(3, 1) * k.a1 - e(3, 2) * k.a0);
    put(3, 3, e(2, 0) * k.a3 - e(2, 1) * k.a1 + e(2, 2) * k.a0);
}

Vec3 column(const Mat4& mat, int index) {
    return {mat.m[index * 4], mat.m[index * 4 + 1], mat.m[index * 4 + 2]};
}

// The divisor must not be zero; getRotation tests the lengths before it calls this.
Vec3 divided(const Vec3& v, float divisor) {
    return {v.x / divisor, v.y / divisor, v.z / divisor};
}

// The quaternion of an orthonormal basis X, Y, Z (the matrix's columns),
// taken from the largest of the trace and the diagonal for stability.
Quaternion quaternionOfAxes(const Vec3& X, const Vec3& Y, const Vec3& Z) {
    // For a rotation this sum is 4w², so 0.25 / s below is w. The identity gives 4, s = 0.25 and
    // the quaternion (0, 0, 0, 1).
    const float trace = X.x + Y.y + Z.z + 1.0f;
    if (trace > kTraceThreshold) {
        const float s = 0.5f / std::sqrt(trace);
        return {(Y.z - Z.y) * s, (Z.x - X.z) * s, (X.y - Y.x) * s, 0.25f / s};
    }
    // Here w is close to zero and cannot serve as divisor, so the largest diagonal element picks
    // the component to divide by. A half turn about x has the diagonal 1, -1, -1: the root is 2, s
    // is 0.25 and x becomes 1.
    if (X.x > Y.y && X.x > Z.z) {
        const float s = 0.5f / std::sqrt(1.0f + X.x - Y.y - Z.z);
        return {0.25f / s, (Y.x + X.y) * s, (X.z + Z.x) * s, (Y.z - Z.y) * s};
    }
    if (Y.y > Z.z) {
        const float s = 0.5f / std::sqrt(1.0f + Y.y - X.x - Z.z);
        return {(Y.x + X.y) * s, 0.25f / s, (Z.y + Y.z) * s, (Z.x - X.z) * s};
    }
    const float s = 0.5f / std::sqrt(1.0f + Z.z - X.x - Y.y);
    return {(X.z + Z.x) * s, (Z.y + Y.z) * s, 0.25f / s, (X.y - Y.x) * s};
}

} // namespace

// constinit demands initialization at compile time, so static objects in other sources can use it
// whatever their construction order.
constinit const Mat4 Mat4::IDENTITY;

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    // Column j of the product is the sum over k of m1's column k times
    // m2[4j + k], added in the order k = 0..3. Both paths round alike, and
    // every input is read before dst is written, so dst may alias either.
#if defined(__SSE__)
    const __m128 c0 = _mm_loadu_ps(&m1.m[0]);
    // Mat4 holds plain floats without a 16-byte alignment guarantee, hence the unaligned loads and
    // stores.
    const __m128 c1 = _mm_loadu_ps(&m1.m[4]);
    const __m128 c2 = _mm_loadu_ps(&m1.m[8]);
    const __m128 c3 = _mm_loadu_ps(&m1.m[12]);
    __m128 result[4];
    for (int j = 0; j < 4; ++j) {
        const float* b = &m2.m[j * 4];
        __m128 sum = _mm_mul_ps(c0, _mm_set1_ps(b[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(c1, _mm_set1_ps(b[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(b[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(b[3])));
        result[j] = sum;
    }
    for (int j = 0; j < 4; ++j) {
        _mm_storeu_ps(&dst->m[j * 4], result[j]);
    }
#else
    float product[16];
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float sum = m1.m[i] * m2.m[j * 4];
            sum = sum + m1.m[4 + i] * m2.m[j * 4 + 1];
            sum = sum + m1.m[8 + i] * m2.m[j * 4 + 2];
            sum = sum + m1.m[12 + i] * m2.m[j * 4 + 3];
            product[j * 4 + i] = sum;
        }
    }
    std::memcpy(dst->m, product, sizeof(product));
#endif
}

// The eye and the target must differ and `up` must not be parallel to the line between them, or a
// cross product has no direction to normalize.
void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
    Vec3 upAxis = up;
    upAxis.normalize();
    Vec3 zAxis(eye.x - target.x, eye.y - target.y, eye.z - target.z);
    zAxis.normalize();
    Vec3 xAxis = upAxis.cross(zAxis);
    xAxis.normalize();
    Vec3 yAxis = zAxis.cross(xAxis);
    yAxis.normalize();
    // Each line is a column, so the axes end up as rows, the inverse of the camera's rotation; the
    // last column then moves the eye to the origin. With the eye at (0, 0, 5), the target at the
    // origin and up along y, the translation is (0, 0, -5).
    const float values[16] = {
        xAxis.x,         yAxis.x,         zAxis.x,         0.0f, //
        xAxis.y,         yAxis.y,         zAxis.y,         0.0f, //
        xAxis.z,         yAxis.z,         zAxis.z,         0.0f, //
        -xAxis.dot(eye), -yAxis.dot(eye), -zAxis.dot(eye), 1.0f,
    };
    std::memcpy(dst->m, values, sizeof(values));
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst) {
    const float theta = fieldOfView * kDegreesToRadians * 0.5f;
    // The half angle is tested against quarter turns, where the tangent is zero or has no bound.
    // 180 degrees gives a theta of kHalfPi and a remainder of 0.
    if (std::fabs(std::fmod(theta, kHalfPi)) < kAngleThreshold) {
        return;
    }
    const float f = 1.0f / std::tan(theta);
    // zNear and zFar must differ, and the aspect ratio must not be zero.
    const float d = 1.0f / (zFar - zNear);
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = (1.0f / aspectRatio) * f;
    dst->m[5] = f;
    dst->m[10] = -(zNear + zFar) * d;
    // Puts -z into w, so that the later division by w shrinks distant points; m[15] has to stay 0
    // for this.
    dst->m[11] = -1.0f;
    // Together with m[10] this maps the near plane to depth -1 and the far plane to 1. For zNear 1
    // and zFar 3, m[10] is -2 and m[14] is -3: z = -3 gives 3, divided by w = 3 is 1.
    dst->m[14] = -2.0f * zFar * zNear * d;
}

void Mat4::createOrthographicBounds(float left, float right, float bottom, float top, float zNear, float zFar,
                                    Mat4* dst) {
    std::memset(dst->m, 0, sizeof(dst->m));
    // Each axis is scaled to a width of 2 and then shifted to -1..1. For left 0 and right 800,
    // m[0] is 0.0025 and m[12] is -1, so x = 800 lands on 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (bottom + top) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

// The quaternion must have unit length, as nothing normalizes it here. A quarter turn about z (z
// and w about 0.7071) makes zz2 and wz2 1, so the first column becomes (0, 1, 0).
void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx2 = q.x * x2, yy2 = q.y * y2, zz2 = q.z * z2;
    const float xy2 = q.x * y2, xz2 = q.x * z2, yz2 = q.y * z2;
    const float wx2 = q.w * x2, wy2 = q.w * y2, wz2 = q.w * z2;
    const float values[16] = {
        1.0f - yy2 - zz2,
        xy2 + wz2,
        xz2 - wy2,
        0.0f, //
        xy2 - wz2,
        1.0f - xx2 - zz2,
        yz2 + wx2,
        0.0f, //
        xz2 + wy2,
        yz2 - wx2,
        1.0f - xx2 - yy2,
        0.0f, //
        0.0f,
        0.0f,
        0.0f,
        1.0f,
    };
    std::memcpy(dst->m, values, sizeof(values));
}

void Mat4::setIdentity() {
    *this = IDENTITY;
}

void Mat4::scale(float x, float y, float z) {
    Mat4 s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multiply(*this, s, this);
}

// The offset is measured in the matrix's own axes: an identity scaled by 2 and then translated by
// 3 along x has 6 in m[12].
void Mat4::translate(float x, float y, float z) {
    Mat4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiply(*this, t, this);
}

void Mat4::transpose() {
    for (int row = 0; row < 4; ++row) {
        // Starting right of the diagonal swaps each pair once; a full loop would swap everything
        // back.
        for (int col = row + 1; col < 4; ++col) {
            std::swap(m[col * 4 + row], m[row * 4 + col]);
        }
    }
}

float Mat4::determinant() const {
    return Minors(*this).determinant();
}

bool Mat4::invert() {
    const Minors minors(*this);
    const float det = minors.determinant();
    // The test is on absolute size, so small scales count: a uniform scale of 0.01 has a
    // determinant of only 0.000001.
    if (std::fabs(det) <= kMathTolerance) {
        return false;
    }
    // A separate buffer, because the adjugate still reads this matrix while it is being written.
    float inverse[16];
    scaledAdjugate(*this, minors, 1.0f / det, inverse);
    std::memcpy(m, inverse, sizeof(inverse));
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const {
    if (rotation == nullptr) {
        return true;
    }
    const Vec3 xColumn = column(*this, 0), yColumn = column(*this, 1), zColumn = column(*this, 2);
    const float sx = xColumn.length();
    const float sy = yColumn.length();
    // A mirrored matrix keeps its rotation; the mirror goes into sz.
    const float sz = determinant() < 0.0f ? -zColumn.length() : zColumn.length();
    // sz may be negative, hence fabs. Dividing by a negative sz turns the z axis round and makes
    // the basis right-handed: scale(1, 1, -1) gives sz = -1 and the identity rotation. On failure
    // `rotation` is not written.
    if (sx < kMathTolerance || sy < kMathTolerance || std::fabs(sz) < kMathTolerance) {
        return false;
    }
    *rotation = quaternionOfAxes(divided(xColumn, sx), divided(yColumn, sy), divided(zColumn, sz));
    return true;
}

// The axes are used as given, without normalizing, and the whole matrix is overwritten, its last
// row included.
void Mat4::setAxesScaleTranslation(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& translation,
                                   const Vec3& scale) {
    const float values[16] = {
        xAxis.x * scale.x, xAxis.y * scale.x, xAxis.z * scale.x, 0.0f, //
        yAxis.x * scale.y, yAxis.y * scale.y, yAxis.z * scale.y, 0.0f, //
        zAxis.x * scale.z, zAxis.y * scale.z, zAxis.z * scale.z, 0.0f, //
        translation.x,     translation.y,     translation.z,     1.0f,
    };
    std::memcpy(m, values, sizeof(values));
}

} // namespace engine
