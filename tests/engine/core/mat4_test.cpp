/*
 * Checks 4x4 float matrices whose sixteen elements are stored column by column, with the
 * translation in elements 12 to 14, plus a few in-place vector operations. The matrix tests fill
 * inputs from literals or a repeatable sine pattern, run an operation and compare elements,
 * exactly where the arithmetic is exact and within a tolerance elsewhere. Products are checked
 * against a second, plainly written computation, which ties the expected rounding to one order of
 * additions. The tests share no state, so they may run in any order.
 */
#include "engine/core/mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

// Where a value comes out of tan, sqrt or a division chain, it is compared
// within 4 ULPs (EXPECT_FLOAT_EQ); sums and products of exact inputs are
// compared exactly.

Mat4 fromValues(std::initializer_list<float> values) {
    Mat4 mat;
    // Copies as many values as the list holds, so callers pass exactly sixteen, in storage order:
    // each group of four literals is one column, not one row.
    std::copy(values.begin(), values.end(), mat.m);
    return mat;
}

Mat4 sampleMatrix(float seed) {
    Mat4 mat;
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal. The sine term lies within -3 and 3, so adding
        // 4 keeps the diagonal between 1 and 7, while every other element stays within -3 and 3.
        mat.m[i] = std::sin(seed * static_cast<float>(i + 1)) * 3.0f + (i % 5 == 0 ? 4.0f : 0.0f);
    }
    return mat;
}

// The product written out with plain float arithmetic in the same order of
// additions; without contraction it must agree bit for bit.
Mat4 referenceProduct(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // Row i of a meets column j of b. The row is read with a stride of four (i, 4 + i, 8 +
            // i, 12 + i), while the column is the four neighbouring floats from j * 4.
            float sum = a.m[i] * b.m[j * 4];
            sum = sum + a.m[4 + i] * b.m[j * 4 + 1];
            sum = sum + a.m[8 + i] * b.m[j * 4 + 2];
            sum = sum + a.m[12 + i] * b.m[j * 4 + 3];
            out.m[j * 4 + i] = sum;
        }
    }
    return out;
}

void expectSame(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        // Float equality treats 0 and -0 as equal, so a plain 0 in the expected values also
        // matches a negated zero. The check does not abort, so one run lists every element that
        // differs.
        EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
    }
}

void expectNear(const Mat4& actual, const Mat4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

TEST(Mat4Test, MultiplyIsTheColumnMajorProduct) {
    const Mat4 a = sampleMatrix(0.7f), b = sampleMatrix(1.3f);
    Mat4 product;
    Mat4::multiply(a, b, &product);
    expectSame(product, referenceProduct(a, b));
    // A translation applied after a scale moves by the unscaled amount.
    Mat4 translation = fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    Mat4 scale = fromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    // The right operand acts first: the point (1, 1, 1) is scaled to (2, 3, 4) and then moved to
    // (7, 9, 11). The offsets 5, 6, 7 therefore reach the product unscaled.
    Mat4::multiply(translation, scale, &product);
    expectSame(product, fromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
}

TEST(Mat4Test, MultiplyIntoAnOperandGivesTheSameResult) {
    const Mat4 a = sampleMatrix(0.7f), b = sampleMatrix(1.3f);
    Mat4 separate;
    Mat4::multiply(a, b, &separate);
    Mat4 intoFirst = a;
    // The output is also an input here. A product written element by element straight into the
    // output would read values it had already replaced.
    Mat4::multiply(intoFirst, b, &intoFirst);
    expectSame(intoFirst, separate);
    Mat4 intoSecond = b;
    Mat4::multiply(a, intoSecond, &intoSecond);
    expectSame(intoSecond, separate);
    // The hardest overlap: both operands and the output are the same matrix.
    Mat4 square = a, squareExpected;
    Mat4::multiply(a, a, &squareExpected);
    Mat4::multiply(square, square, &square);
    expectSame(square, squareExpected);
}

TEST(Mat4Test, ScaleAndTranslateMultiplyOnTheRight) {
    Mat4 mat;
    // The expected result is a bare scale, which holds only if a default-constructed matrix starts
    // as the identity.
    mat.scale(2, 3, 4);
    expectSame(mat, fromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    // Multiplying on the right puts the move inside the scaled space, so (1, 1, 1) is stored as
    // (2, 3, 4). Multiplying on the left would store 1, 1, 1.
    mat.translate(1, 1, 1);
    expectSame(mat, fromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}));
    mat.setIdentity();
    expectSame(mat, Mat4::IDENTITY);
}

TEST(Mat4Test, TransposeSwapsRowsAndColumns) {
    // Each element holds its own index, so a misplaced one names its source: element 1 must become
    // 4 and element 4 must become 1.
    Mat4 mat = fromValues({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    mat.transpose();
    expectSame(mat, fromValues({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
}

TEST(Mat4Test, InvertOfATranslationNegatesIt) {
    Mat4 mat;
    mat.translate(1, 2, 3);
    ASSERT_TRUE(mat.invert());
    expectSame(mat, fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}));
}

TEST(Mat4Test, InvertTimesOriginalIsTheIdentity) {
    const Mat4 original = sampleMatrix(0.9f);
    Mat4 inverse = original;
    ASSERT_TRUE(inverse.invert());
    Mat4 product;
    // Both orders are tried, since each product combines different rows and columns of the
    // inverse.
    Mat4::multiply(original, inverse, &product);
    expectNear(product, Mat4::IDENTITY, 1e-5f);
    Mat4::multiply(inverse, original, &product);
    expectNear(product, Mat4::IDENTITY, 1e-5f);
    // Powers of two have exact reciprocals, and the determinant is 64, so this inverse can be
    // compared without a tolerance.
    Mat4 diagonal = fromValues({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
    ASSERT_TRUE(diagonal.invert());
    expectSame(diagonal, fromValues({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}));
}

TEST(Mat4Test, SingularMatrixIsLeftUnchanged) {
    // Row 1 (elements 1, 5, 9, 13) is zero.
    const Mat4 singular = fromValues({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 1});
    Mat4 mat = singular;
    EXPECT_FALSE(mat.invert());
    expectSame(mat, singular);
    // This matrix has an inverse on paper, but its determinant is about 1e-40, below the smallest
    // normal float, and invert must refuse it like a singular one.
    Mat4 tiny = fromValues({1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f});
    EXPECT_FALSE(tiny.invert());
}

TEST(Mat4Test, LookAtDownTheZAxis) {
    // Starting from a filled matrix shows that all sixteen elements are written, not just the ones
    // that differ from the identity.
    Mat4 view = sampleMatrix(2.0f);
    Mat4::createLookAt(Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0), &view);
    expectSame(view, fromValues({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1}));
}

TEST(Mat4Test, LookAtFromTheSideMapsTheTargetOntoMinusZ) {
    Mat4 view;
    // The up vector has length 2, yet the expected y axis is (0, 1, 0), so the axes must be
    // normalized. The target at the origin lands at (0, 0, -10), ten units ahead along minus z.
    Mat4::createLookAt(Vec3(10, 0, 0), Vec3(0, 0, 0), Vec3(0, 2, 0), &view);
    // Rows: x axis (0, 0, -1), y axis (0, 1, 0), z axis (1, 0, 0).
    expectSame(view, fromValues({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -10, 1}));
}

TEST(Mat4Test, PerspectiveProjection) {
    Mat4 projection;
    // The angle is the full vertical one in degrees: 1 / tan(30) is 1.7320508, and the aspect
    // ratio 2 halves it for x. With near 1 and far 3, element 10 is 4 / -2 = -2 and element 14 is
    // 6 / -2 = -3, so z = -1 maps to depth -1 and z = -3 to depth 1.
    Mat4::createPerspective(60.0f, 2.0f, 1.0f, 3.0f, &projection);
    EXPECT_FLOAT_EQ(projection.m[5], 1.7320508f);
    EXPECT_FLOAT_EQ(projection.m[0], 1.7320508f / 2.0f);
    EXPECT_EQ(projection.m[10], -2.0f);
    EXPECT_EQ(projection.m[11], -1.0f);
    EXPECT_EQ(projection.m[14], -3.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
        EXPECT_EQ(projection.m[i], 0.0f) << i;
    }
}

TEST(Mat4Test, PerspectiveWithADegenerateAngleWritesNothing) {
    // Half of these angles are 0, 90 and 180 degrees, where the tangent is zero or has no finite
    // value, so its reciprocal gives no usable scale. The caller's matrix must keep its old
    // contents.
    for (float fieldOfView : {0.0f, 180.0f, 360.0f}) {
        const Mat4 before = sampleMatrix(3.0f);
        Mat4 projection = before;
        Mat4::createPerspective(fieldOfView, 1.5f, 1.0f, 100.0f, &projection);
        expectSame(projection, before);
    }
}

TEST(Mat4Test, OrthographicProjectionOfAScreen) {
    Mat4 projection = sampleMatrix(1.0f);
    Mat4::createOrthographicBounds(0, 800, 0, 600, -1024, 1024, &projection);
    // x runs from 0 to 800, so it is scaled by 2 / 800 and shifted by -1: 0 maps to -1 and 800 to
    // 1. The depth range is symmetric about 0, so it needs no shift.
    expectSame(projection, fromValues({2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, 2.0f / -2048, 0, -1, -1, 0, 1}));
}

TEST(Mat4Test, RotationFromAQuaternion) {
    const float half = std::sqrt(0.5f);
    Mat4 rotation;
    Mat4::createRotation(Quaternion(0, 0, half, half), &rotation); // 90 degrees about z
    expectNear(rotation, fromValues({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1e-6f);
}

void expectSameRotation(const Quaternion& actual, const Quaternion& expected) {
    // q and -q are the same rotation.
    const float sign = actual.w * expected.w + actual.x * expected.x < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y * sign, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z * sign, expected.z, 1e-6f);
    EXPECT_NEAR(actual.w * sign, expected.w, 1e-6f);
}

TEST(Mat4Test, GetRotationOfScaledAndMirroredMatrices) {
    const float half = std::sqrt(0.5f);
    const Quaternion quarterTurn(0, 0, half, half);
    Mat4 mat;
    Mat4::createRotation(quarterTurn, &mat);
    // Scaling on the right stretches the rotation's columns to lengths 2, 3 and 4. These must be
    // divided out before the quaternion is read, and the translation must not matter.
    mat.scale(2, 3, 4);
    mat.translate(5, 6, 7);
    Quaternion found;
    ASSERT_TRUE(mat.getRotation(&found));
    expectSameRotation(found, quarterTurn);

    Mat4 mirrored;
    Mat4::createRotation(quarterTurn, &mirrored);
    // A mirrored matrix is no pure rotation, so one axis has to be negated first. The quarter turn
    // comes back only if that axis is z; negating x or y would give another rotation.
    mirrored.scale(1, 1, -1);
    ASSERT_LT(mirrored.determinant(), 0.0f);
    ASSERT_TRUE(mirrored.getRotation(&found));
    expectSameRotation(found, quarterTurn);
}

TEST(Mat4Test, GetRotationBranchesForSmallTraces) {
    // Half turns about x, y and z: the trace is 0 and each diagonal branch runs.
    for (const Quaternion& halfTurn : {Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), Quaternion(0, 0, 1, 0)}) {
        Mat4 mat;
        Mat4::createRotation(halfTurn, &mat);
        Quaternion found;
        ASSERT_TRUE(mat.getRotation(&found));
        expectSameRotation(found, halfTurn);
    }
}

TEST(Mat4Test, GetRotationOfADegenerateMatrixFails) {
    Mat4 flat;
    // The y axis collapses to length zero, so it has no direction from which to recover a
    // rotation.
    flat.scale(1, 0, 1);
    Quaternion found;
    EXPECT_FALSE(flat.getRotation(&found));
    // With no output asked for, the call reports success even for this flattened matrix.
    EXPECT_TRUE(flat.getRotation(nullptr));
}

TEST(Mat4Test, AxesScaleTranslation) {
    Mat4 mat;
    // Each axis becomes a column times its own scale, so (0, 1, 0) times 2 is stored as 0, 2, 0.
    // The translation is stored unscaled.
    mat.setAxesScaleTranslation(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(7, 8, 9), Vec3(2, 3, 4));
    expectSame(mat, fromValues({0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1}));
}

TEST(Vec2Test, RotatesAboutTheOriginAndAboutAPivot) {
    engine::Vec2 point(1, 0);
    point.rotate(engine::Vec2(0, 0), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(point.y, 1.0f, 1e-6f);
    engine::Vec2 around(2, 1);
    // The offset from the pivot is (1, 0). A quarter turn makes it (0, 1), and adding the pivot
    // back gives (1, 2).
    around.rotate(engine::Vec2(1, 1), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(around.x, 1.0f, 1e-6f);
    EXPECT_NEAR(around.y, 2.0f, 1e-6f);
}

TEST(Vec3Test, NormalizeLeavesUnitAndTinyVectorsAlone) {
    Vec3 v(3, 0, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // The square of 1e-38 underflows to 0 in float, so dividing by the computed length would not
    // give a unit vector. The component must come back bit for bit.
    Vec3 tiny(1e-38f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-38f);
}

} // namespace
