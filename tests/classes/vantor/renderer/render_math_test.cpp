/*
 * Pins down the renderer's matrix helpers and its bounded string copy by applying them to small
 * inputs with known results. Matrices are checked mainly by sending points through them, which
 * shows handedness and multiplication order better than raw elements do. The look-at and
 * perspective helpers multiply onto the matrix they are given, whereas the quaternion helper
 * overwrites it. The perspective helper also reads viewport size and near plane from the shared
 * layer state, so its tests run in a fixture that sets and resets that state.
 */
#include "classes/vantor/renderer/render_math.h"

#include "classes/vantor/renderer/render_layer_state.h"
#include "tests/classes/vantor/renderer/render_test_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

// Treats the matrix as column-major and the point as a column vector with w = 1: elements 12 to 14
// are the translation, and the bottom row is ignored. That suits rotations and views but not a
// projection, which needs the division in clipDepth.
Vec3 transformPoint(const Mat4& m, const Vec3& p) {
    return Vec3(m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]);
}

// Clip-space depth of a point (x, y, z, 1): z / w.
float clipDepth(const Mat4& m, const Vec3& p) {
    const float z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
    const float w = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
    return z / w;
}

void expectPoint(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// Compares exactly, without a tolerance. This holds only where both matrices come from the same
// arithmetic or where one must not have been touched at all.
void expectSameMatrix(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
    }
}

// Relies on a default Mat4 being the identity, so that the result holds nothing but the offset.
Mat4 translation(float x, float y, float z) {
    Mat4 m;
    m.translate(x, y, z);
    return m;
}

TEST(QuatToRotationMatrixTest, RotatesTheOppositeWayOfTheUsualConvention) {
    struct Case {
        const char* name;
        Quaternion rotation;
        Vec3 point;
        Vec3 expected;
    };
    // The sine and cosine of 45 degrees. A quaternion stores half the angle, so (0, 0, half, half)
    // is a turn of 90 degrees about z. The usual convention would take (1, 0, 0) to (0, 1, 0);
    // this one gives (0, -1, 0).
    const float half = 0.7071068f;
    const Case cases[] = {
        {"identity", Quaternion(0, 0, 0, 1), Vec3(1, 2, 3), Vec3(1, 2, 3)},
        {"90 degrees about z", Quaternion(0, 0, half, half), Vec3(1, 0, 0), Vec3(0, -1, 0)},
        {"90 degrees about x", Quaternion(half, 0, 0, half), Vec3(0, 1, 0), Vec3(0, 0, -1)},
        {"90 degrees about y", Quaternion(0, half, 0, half), Vec3(0, 0, 1), Vec3(-1, 0, 0)},
        {"180 degrees about z", Quaternion(0, 0, 1, 0), Vec3(1, 1, 0), Vec3(-1, -1, 0)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Mat4 m;
        m.m[12] = 5.0f; // the caller's translation is overwritten
        QuatToRotationMatrix(testCase.rotation, m);
        expectPoint(transformPoint(m, testCase.point), testCase.expected);
        // Elements 3 and 15 must be written too, since the helper replaces the whole matrix and
        // its result has to stay affine.
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
    }
}

TEST(QuatToRotationMatrixTest, IsTheTransposeOfTheEngineRotation) {
    // This is (1, 2, 3, 4) divided by its length, the square root of 30. Four different non-zero
    // components make a swapped index or a wrong sign visible, which turns about a single axis
    // could hide.
    const Quaternion rotation(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    Mat4 ours;
    QuatToRotationMatrix(rotation, ours);
    Mat4 engineRotation;
    Mat4::createRotation(rotation, &engineRotation);
    // For a pure rotation the transpose is also the inverse, so this agrees with the opposite
    // turning direction tested above.
    engineRotation.transpose();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(ours.m[i], engineRotation.m[i], kTolerance) << "element " << i;
    }
}

TEST(MatrixLookAtTest, ViewFromAlongZMovesTheOriginInFront) {
    Mat4 m;
    // The arguments are eye, target and up. The origin lies 10 units ahead of the eye and so ends
    // at z = -10, while (1, 0, 10) is one unit to the right of the eye and ends at (1, 0, 0).
    MatrixLookAt(m, Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    expectPoint(transformPoint(m, Vec3(0, 0, 0)), Vec3(0, 0, -10));
    expectPoint(transformPoint(m, Vec3(1, 0, 10)), Vec3(1, 0, 0));
}

TEST(MatrixLookAtTest, SideViewMapsTheTargetDownMinusZ) {
    Mat4 m;
    // With z as the up direction, (5, 0, 1) is one unit above the eye and must come out on the
    // view's y axis.
    MatrixLookAt(m, Vec3(5, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 1));
    expectPoint(transformPoint(m, Vec3(0, 0, 0)), Vec3(0, 0, -5));
    expectPoint(transformPoint(m, Vec3(5, 0, 1)), Vec3(0, 1, 0));
}

TEST(MatrixLookAtTest, MultipliesOntoTheGivenMatrixFromTheRight) {
    // The view alone takes the origin to (0, 0, -10); adding the offset (1, 2, 3) gives (1, 2,
    // -7). With the factors swapped, the offset would be applied before the view.
    Mat4 m = translation(1, 2, 3);
    MatrixLookAt(m, Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    // M x V: the view first, then the translation that was there.
    expectPoint(transformPoint(m, Vec3(0, 0, 0)), Vec3(1, 2, -7));
}

TEST(MatrixLookAtTest, UpAlongTheViewLeavesZeroAxesInsteadOfFailing) {
    Mat4 m;
    // Up is parallel to the view direction, so their cross product is zero. Normalising it by
    // plain division would be 0 / 0 and fill the matrix with NaN.
    MatrixLookAt(m, Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 0, 1));
    // Elements 0, 4, 8 are the side axis and 1, 5, 9 the up axis, one matrix row each. The view
    // axis in the third row does not depend on up and stays correct, as elements 10 and 14 show.
    for (int i : {0, 4, 8, 1, 5, 9}) {
        EXPECT_EQ(m.m[i], 0.0f) << "element " << i;
    }
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[14], -10.0f);
    for (float element : m.m) {
        EXPECT_FALSE(std::isnan(element));
    }
}

class MatrixPerspectiveTest : public ::testing::Test {
protected:
    // MatrixPerspective takes its aspect ratio from these two fields: 800 / 600 is 4 / 3.
    void SetUp() override {
        ResetRenderLayerState();
        GetRenderLayerState().viewportWidth = 800;
        GetRenderLayerState().viewportHeight = 600;
    }
    void TearDown() override { ResetRenderLayerState(); }
};

TEST_F(MatrixPerspectiveTest, MapsNearAndFarToTheClipDepthRange) {
    Mat4 m;
    MatrixPerspective(m, 90.0f, 1000.0f);
    // The tangent of half of 90 degrees is 1, so element 5 is 1 and element 0 is 1 divided by 4 /
    // 3, which is 0.75.
    EXPECT_NEAR(m.m[0], 0.75f, kTolerance); // 1 / aspect at 90 degrees
    EXPECT_NEAR(m.m[5], 1.0f, kTolerance);
    // -1 here and 0 in element 15 make w equal to -z, the distance in front of the eye that
    // clipDepth divides by.
    EXPECT_EQ(m.m[11], -1.0f);
    EXPECT_EQ(m.m[15], 0.0f);
    EXPECT_NEAR(clipDepth(m, Vec3(0, 0, -RenderLayerState::kDefaultNearPlane)), -1.0f, kTolerance);
    EXPECT_NEAR(clipDepth(m, Vec3(0, 0, -1000.0f)), 1.0f, kTolerance);
}

TEST_F(MatrixPerspectiveTest, UsesTheLayersNearPlane) {
    // A near plane and field of view other than in the previous test show that depth -1 follows
    // the layer's field and not a constant.
    GetRenderLayerState().nearPlane = 2.0f;
    Mat4 m;
    MatrixPerspective(m, 60.0f, 500.0f);
    EXPECT_NEAR(clipDepth(m, Vec3(0, 0, -2.0f)), -1.0f, kTolerance);
    EXPECT_NEAR(clipDepth(m, Vec3(0, 0, -500.0f)), 1.0f, kTolerance);
}

TEST_F(MatrixPerspectiveTest, MultipliesOntoTheGivenMatrixFromTheRight) {
    Mat4 projected;
    MatrixPerspective(projected, 90.0f, 1000.0f);
    Mat4 expected;
    // Builds the product by hand with the given matrix on the left, so a point is projected first
    // and moved afterwards.
    Mat4::multiply(translation(0, 0, -3), projected, &expected);

    Mat4 m = translation(0, 0, -3);
    MatrixPerspective(m, 90.0f, 1000.0f);
    expectSameMatrix(m, expected);
}

TEST_F(MatrixPerspectiveTest, DegenerateInputsLeaveTheMatrixUnchanged) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        float nearPlane;
        float fieldOfView;
        float farDistance;
    };
    // A zero height, zero width, zero field of view, or a far distance equal to the near one would
    // put a zero into a divisor of the projection. Negative distances are refused in the same way.
    const Case cases[] = {
        {"viewport height 0", 800, 0, 10.0f, 90.0f, 1000.0f},   {"viewport width 0", 0, 600, 10.0f, 90.0f, 1000.0f},
        {"empty viewport", 0, 0, 10.0f, 90.0f, 1000.0f},        {"far equal to near", 800, 600, 10.0f, 90.0f, 10.0f},
        {"negative far", 800, 600, 10.0f, 90.0f, -1.0f},        {"negative near", 800, 600, -1.0f, 90.0f, 1000.0f},
        {"zero field of view", 800, 600, 10.0f, 0.0f, 1000.0f},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // This is the shared state itself, so each case sets all three fields again and inherits
        // nothing from the case before.
        RenderLayerState& layer = GetRenderLayerState();
        layer.viewportWidth = testCase.width;
        layer.viewportHeight = testCase.height;
        layer.nearPlane = testCase.nearPlane;
        // A matrix other than the identity tells "left alone" apart from "reset to the identity".
        const Mat4 before = translation(1, 2, 3);
        Mat4 m = before;
        MatrixPerspective(m, testCase.fieldOfView, testCase.farDistance);
        expectSameMatrix(m, before);
    }
}

TEST(CopyStringBoundedTest, CopiesAtMostSizeMinusOneAndTerminates) {
    struct Case {
        const char* source;
        std::size_t size;
        const char* expected;
    };
    // The size counts the terminator: size 4 leaves room for "abc", and size 1 for the terminator
    // alone. "abc" into 4 is the exact fit.
    const Case cases[] = {
        {"abcdef", 4, "abc"}, {"abcdef", 1, ""}, {"abc", 4, "abc"}, {"abc", 16, "abc"}, {"", 8, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << testCase.source << " into " << testCase.size);
        // Guard bytes on both sides catch writes outside the given size.
        std::array<char, 20> buffer;
        // The largest case has size 16, which occupies bytes 1 to 16 and puts the rear guard at
        // 17, still inside the 20.
        buffer.fill('#');
        CopyStringBounded(buffer.data() + 1, testCase.source, testCase.size);
        EXPECT_STREQ(buffer.data() + 1, testCase.expected);
        EXPECT_EQ(buffer[0], '#');
        EXPECT_EQ(buffer[1 + testCase.size], '#');
    }
}

TEST(CopyStringBoundedTest, SizeZeroWritesNothing) {
    // With size 0 there is no room even for the terminator. Computing size - 1 on an unsigned 0
    // would wrap round to a huge count, so this case must be handled first.
    std::array<char, 4> buffer = {'#', '#', '#', '#'};
    CopyStringBounded(buffer.data() + 2, "abc", 0);
    EXPECT_EQ(buffer, (std::array<char, 4>{'#', '#', '#', '#'}));
}

} // namespace
