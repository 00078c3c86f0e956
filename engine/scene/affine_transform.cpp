/*
 * Takes 2-D affine transforms out of 4x4 matrices, applies them to points and rectangles, chains
 * two and inverts one. The functions work on values alone and keep no state between calls.
 */
#include "engine/scene/affine_transform.h"

#include "engine/core/mat4.h"

#include <algorithm>

namespace engine {

const AffineTransform AffineTransform::IDENTITY;

AffineTransform AffineTransformFromMat4(const Mat4& matrix) {
    return {matrix.m[0], matrix.m[1], matrix.m[4], matrix.m[5], matrix.m[12], matrix.m[13]};
}

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t) {
    return {t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    // The translation of t1 runs through the linear part of t2, so the order matters: a move by 3
    // and then a scale by 2 gives tx = 3 * 2 + 0 = 6, the reverse order 3.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
    // With a = 2, d = 4, tx = 6 and the rest 0, k is 1/8, giving a = 0.5, d = 0.25 and tx = -24 /
    // 8 = -3.
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return {t.d * k, -t.b * k, -t.c * k, t.a * k, (t.c * t.ty - t.d * t.tx) * k, (t.b * t.tx - t.a * t.ty) * k};
}

namespace {

Vec2 corner(const AffineTransform& t, float x, float y) {
    const double px = static_cast<double>(t.a) * x + static_cast<double>(t.c) * y + t.tx;
    const double py = static_cast<double>(t.b) * x + static_cast<double>(t.d) * y + t.ty;
    return {static_cast<float>(px), static_cast<float>(py)};
}

} // namespace

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
    const float left = rect.origin.x;
    const float right = rect.origin.x + rect.size.width;
    const float bottom = rect.origin.y;
    const float top = rect.origin.y + rect.size.height;
    const Vec2 corners[] = {corner(t, left, bottom), corner(t, right, bottom), corner(t, left, top),
                            corner(t, right, top)};
    // Starting from a real corner rather than zero keeps the origin out of the bounds.
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (const Vec2& point : corners) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace engine
