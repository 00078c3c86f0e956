/*
 * Checks the affine transform functions with small hand-computed cases that need neither a scene
 * nor a GL context. Rectangles go through RectApplyAffineTransform and are compared by origin and
 * size, while points go through concatenated and inverted transforms. The last test fills a matrix
 * with distinct numbers to show which elements end up in the transform. The tests share no state,
 * so they can run in any order.
 */
#include "engine/core/mat4.h"
#include "engine/scene/affine_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace engine;

// The tolerance is absolute, which suits the single-digit and low two-digit values used here; much
// larger rectangles would need a wider one.
void expectRect(const Rect& actual, float x, float y, float width, float height) {
    constexpr float kTolerance = 1e-5f;
    EXPECT_NEAR(actual.origin.x, x, kTolerance);
    EXPECT_NEAR(actual.origin.y, y, kTolerance);
    EXPECT_NEAR(actual.size.width, width, kTolerance);
    EXPECT_NEAR(actual.size.height, height, kTolerance);
}

TEST(RectApplyAffineTransformTest, BoundsTheTransformedCorners) {
    struct Case {
        const char* what;
        AffineTransform transform;
        Rect expected;
    };
    const Case cases[] = {
        {"identity", AffineTransform::IDENTITY, Rect(1, 2, 3, 4)},
        {"translation", AffineTransform(1, 0, 0, 1, 10, -5), Rect(11, -3, 3, 4)},
        // A quarter turn counter-clockwise: (x, y) -> (-y, x).
        {"quarter turn", AffineTransform(0, 1, -1, 0, 0, 0), Rect(-6, 1, 4, 3)},
        // Mirrored in both axes: the size stays positive.
        {"negative scale", AffineTransform(-2, 0, 0, -1, 0, 0), Rect(-8, -6, 6, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the quarter turn the corners (1,2), (4,2), (4,6), (1,6) become (-2,1), (-2,4),
        // (-6,4), (-6,1), so the bounds start at (-6,1) and measure 4 by 3.
        Rect actual = RectApplyAffineTransform(Rect(1, 2, 3, 4), c.transform);
        expectRect(actual, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
}

TEST(RectApplyAffineTransformTest, QuarterTurnSwapsWidthAndHeight) {
    // In float arithmetic this cosine is tiny but not exactly zero, so the sizes below are
    // compared with a tolerance.
    const float c = std::cos(static_cast<float>(M_PI) / 2.0f);
    const float s = std::sin(static_cast<float>(M_PI) / 2.0f);
    Rect turned = RectApplyAffineTransform(Rect(0, 0, 2, 1), AffineTransform(c, s, -s, c, 0, 0));
    EXPECT_NEAR(turned.size.width, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.size.height, 2.0f, 1e-6f);
}

TEST(AffineTransformTest, ConcatAppliesTheFirstThenTheSecond) {
    const AffineTransform scale(2, 0, 0, 3, 0, 0);
    const AffineTransform move(1, 0, 0, 1, 5, 7);
    const Vec2 p(1, 1);
    // Scaling takes (1,1) to (2,3), and the move then gives (7,10).
    Vec2 scaledThenMoved = PointApplyAffineTransform(p, AffineTransformConcat(scale, move));
    EXPECT_FLOAT_EQ(scaledThenMoved.x, 7.0f);
    EXPECT_FLOAT_EQ(scaledThenMoved.y, 10.0f);
    // Here the move comes first, (1,1) to (6,8), and the scale then gives (12,24), so swapping the
    // arguments shows in the result.
    Vec2 movedThenScaled = PointApplyAffineTransform(p, AffineTransformConcat(move, scale));
    EXPECT_FLOAT_EQ(movedThenScaled.x, 12.0f);
    EXPECT_FLOAT_EQ(movedThenScaled.y, 24.0f);
}

TEST(AffineTransformTest, InverseUndoesTheTransform) {
    // The determinant is 0.5 * 3 - 1 * (-2) = 3.5; it must not be zero, or there would be no
    // inverse to test.
    const AffineTransform t(0.5f, 1.0f, -2.0f, 3.0f, 4.0f, -6.0f);
    const Vec2 p(3.5f, -1.25f);
    Vec2 back = PointApplyAffineTransform(PointApplyAffineTransform(p, t), AffineTransformInvert(t));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
}

TEST(AffineTransformTest, ReadsTheTwoDimensionalPartOfAMatrix) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) {
        m.m[i] = static_cast<float>(i + 1);
    }
    // Each element holds its index plus one, so the expected values name the indices 0, 1, 4, 5,
    // 12 and 13.
    EXPECT_EQ(AffineTransformFromMat4(m), AffineTransform(1, 2, 5, 6, 13, 14));
}

} // namespace
