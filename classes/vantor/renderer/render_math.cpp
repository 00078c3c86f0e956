/*
 * Builds the camera and pose matrices of the render layer and holds a few scalar and string
 * helpers. The look-at and perspective functions each fill a zeroed local matrix and multiply it
 * onto the caller's, so the caller's starting matrix and the order of the calls matter. The
 * quaternion conversion instead overwrites its target. The perspective also depends on the
 * viewport and near plane in the shared layer state, so r_Init must have stored a size first.
 */
#include "classes/vantor/renderer/render_math.h"

#include "classes/vantor/renderer/render_layer_state.h"

#include <cmath>

namespace {

// Axes shorter than this are left as they are rather than divided by ~0.
constexpr float kMinNormalisableLength = 2e-37f;
constexpr float kRadiansPerDegree = 0.017453292f;

engine::Vec3 normalisedIfPossible(const engine::Vec3& vector) {
    const float length = std::sqrt(vector.dot(vector));
    if (length < kMinNormalisableLength) {
        return vector;
    }
    return engine::Vec3(vector.x / length, vector.y / length, vector.z / length);
}

engine::Vec3 crossProduct(const engine::Vec3& a, const engine::Vec3& b) {
    return engine::Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

engine::Mat4 zeroMatrix() {
    engine::Mat4 matrix;
    for (float& element : matrix.m) {
        element = 0.0f;
    }
    return matrix;
}

// The target is also the left operand, so Mat4::multiply has to cope with a result that overlaps
// its input.
void multiplyOnto(engine::Mat4& matrix, const engine::Mat4& factor) {
    engine::Mat4::multiply(matrix, factor, &matrix);
}

} // namespace

// For (0.7071068, 0, 0, 0.7071068), m[6] = 2 * (0 - 0.5) = -1 and m[9] = 2 * (0 + 0.5) = 1, while
// m[5] and m[10] come to 0. Swapping the signs of the w terms would turn every pose the other way.
void QuatToRotationMatrix(const engine::Quaternion& q, engine::Mat4& m) {
    m.m[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m.m[1] = 2.0f * (q.x * q.y - q.w * q.z);
    m.m[2] = 2.0f * (q.x * q.z + q.w * q.y);
    m.m[3] = 0.0f;
    m.m[4] = 2.0f * (q.x * q.y + q.w * q.z);
    m.m[5] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m.m[6] = 2.0f * (q.y * q.z - q.w * q.x);
    m.m[7] = 0.0f;
    m.m[8] = 2.0f * (q.x * q.z - q.w * q.y);
    m.m[9] = 2.0f * (q.y * q.z + q.w * q.x);
    m.m[10] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    m.m[11] = 0.0f;
    m.m[12] = 0.0f;
    m.m[13] = 0.0f;
    m.m[14] = 0.0f;
    m.m[15] = 1.0f;
}

void MatrixLookAt(engine::Mat4& matrix, const engine::Vec3& eye, const engine::Vec3& centre, const engine::Vec3& up) {
    // Points from the centre back to the eye, because the camera looks down -z. With the eye at
    // (0, 0, 5), the centre at the origin and up (0, 1, 0), f is (0, 0, 1), s is (1, 0, 0) and u
    // is (0, 1, 0).
    const engine::Vec3 f = normalisedIfPossible(engine::Vec3(eye.x - centre.x, eye.y - centre.y, eye.z - centre.z));
    const engine::Vec3 s = normalisedIfPossible(crossProduct(up, f));
    const engine::Vec3 u = normalisedIfPossible(crossProduct(f, s));

    engine::Mat4 view = zeroMatrix();
    view.m[0] = s.x;
    view.m[4] = s.y;
    view.m[8] = s.z;
    view.m[1] = u.x;
    view.m[5] = u.y;
    view.m[9] = u.z;
    view.m[2] = f.x;
    view.m[6] = f.y;
    view.m[10] = f.z;
    view.m[15] = 1.0f;
    // Points have to be moved by -eye before the axes turn them, so the translation goes onto the
    // finished rotation. In the example above the origin lands at (0, 0, -5).
    view.translate(-eye.x, -eye.y, -eye.z);
    multiplyOnto(matrix, view);
}

void MatrixPerspective(engine::Mat4& matrix, float fieldOfViewDegrees, float farDistance) {
    const RenderLayerState& layer = GetRenderLayerState();
    // A zero height would make the aspect infinite and the matrix NaN.
    if (layer.viewportHeight <= 0) {
        return;
    }
    const float n = layer.nearPlane;
    // Half the height of the near plane: 90 degrees and n = 10 give t = 10. A 1600 x 900 viewport
    // then gives r = 17.78, so m[0] is 0.5625 and m[5] is 1.
    const float t = n * std::tan(fieldOfViewDegrees * kRadiansPerDegree * 0.5f);
    const float b = -t;
    const float aspect = static_cast<float>(layer.viewportWidth) / static_cast<float>(layer.viewportHeight);
    const float r = aspect * t;
    const float l = aspect * b;
    // A near plane or field of view of 0 makes t equal b, and a zero width makes r equal l, so
    // these cases also leave before the divisions below.
    if (n < 0.0f || farDistance < 0.0f || r - l == 0.0f || t - b == 0.0f || farDistance - n == 0.0f) {
        return;
    }
    engine::Mat4 frustum = zeroMatrix();
    frustum.m[0] = 2.0f * n / (r - l);
    frustum.m[5] = 2.0f * n / (t - b);
    frustum.m[8] = (r + l) / (r - l);
    frustum.m[9] = (t + b) / (t - b);
    // Maps the near plane to depth -1 and the far plane to 1. With n = 10 and far 1010, m[10] =
    // -1.02 and m[14] = -20.2, so z = -10 gives (10.2 - 20.2) / 10 = -1.
    frustum.m[10] = -(farDistance + n) / (farDistance - n);
    frustum.m[11] = -1.0f;
    frustum.m[14] = -2.0f * n * farDistance / (farDistance - n);
    multiplyOnto(matrix, frustum);
}

// Gives NaN outside -1..1, so a dot product that rounding pushed past 1 must be clamped by the
// caller.
float AcosFloat(float value) {
    return static_cast<float>(std::acos(static_cast<double>(value)));
}

float SqrtFloat(float value) {
    return static_cast<float>(std::sqrt(static_cast<double>(value)));
}

float CosFloat(float value) {
    return static_cast<float>(std::cos(static_cast<double>(value)));
}

float SinFloat(float value) {
    return static_cast<float>(std::sin(static_cast<double>(value)));
}

float FabsFloat(float value) {
    return static_cast<float>(std::fabs(static_cast<double>(value)));
}

void CopyStringBounded(char* destination, const char* source, std::size_t size) {
    // size - 1 would wrap around and the terminator land before the buffer.
    if (size == 0) {
        return;
    }
    std::size_t copied = 0;
    // The + 1 keeps room for the terminator: size 4 and "hello" store "hel" and a zero. Bytes
    // after the terminator are left untouched.
    while (copied + 1 < size && source[copied] != '\0') {
        destination[copied] = source[copied];
        ++copied;
    }
    destination[copied] = '\0';
}
