/*
 * Sets placement values on nodes and compares the resulting matrices with points worked out by
 * hand, then checks whether a screen point hits a node's rectangle. A typical case sets a few
 * properties, maps a point with apply and compares it with expectPoint. The node-to-parent matrix
 * takes a point through minus anchor, skew, scale, rotation and position, in that order, and the
 * expected numbers depend on it. The hit tests at the end go the other way, from the screen
 * through a camera and a world-to-node matrix into the node's own plane.
 */
#include "engine/core/mat4.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace engine;
using scene_testing::SceneGraphTest;

// An absolute bound: the compared values stay within a few hundred, where float rounding after
// several sines and products is still smaller than this.
constexpr float kTolerance = 1e-4f;

// The matrix is stored by columns, so the element at a row and column is m[row + 4 * column], and
// m[12] to m[14] are added unscaled because the point counts as having w = 1. The bottom row is
// left out and nothing is divided by w, so this is right for affine matrices only, not for a
// projection.
Vec3 apply(const Mat4& matrix, const Vec3& p) {
    const float* m = matrix.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void expectPoint(const Vec3& actual, float x, float y, float z = 0.0f) {
    EXPECT_NEAR(actual.x, x, kTolerance);
    EXPECT_NEAR(actual.y, y, kTolerance);
    EXPECT_NEAR(actual.z, z, kTolerance);
}

class NodeTransformTest : public SceneGraphTest {
protected:
    Node* node = nullptr;

    void SetUp() override {
        SceneGraphTest::SetUp();
        node = Node::create();
    }

    // Maps a point from the node's own space into its parent's. The matrix is fetched again on
    // each call, so a setter used between two calls shows in the second.
    Vec3 local(float x, float y, float z = 0.0f) { return apply(node->getNodeToParentTransform(), Vec3(x, y, z)); }
};

// Expected points below are worked out by hand from the placement.
TEST_F(NodeTransformTest, RotationTurnsClockwiseAboutTheAnchor) {
    node->setContentSize(Size(4, 2));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(10, 20);
    node->setRotation(90);
    // (0, 0) - anchor = (-2, -1); clockwise quarter turn: (x, y) -> (y, -x).
    expectPoint(local(0, 0), 9, 22);
    // (4, 2) - anchor = (2, 1), turned to (1, -2), plus the position (10, 20).
    expectPoint(local(4, 2), 11, 18);
    EXPECT_EQ(node->getAnchorPointInPoints().x, 2.0f);
}

TEST_F(NodeTransformTest, SkewComesBeforeScale) {
    // The point (0, 1) tells the two orders apart: skew first gives (1, 1) and then (2, 1), while
    // scale first would leave (0, 1) and end at (1, 1).
    node->setSkewX(45);
    node->setScale(2, 1);
    // Skew X shears x by y * tan(45) = y; then x doubles.
    expectPoint(local(0, 1), 2, 1);
    // With y = 0 the shear adds nothing, so only the doubling shows.
    expectPoint(local(1, 0), 2, 0);
    // Cleared so that the next point sees a single shear; the scale of (2, 1) stays in force.
    node->setSkewX(0);
    node->setSkewY(45);
    // Skew Y shears y by x; then x doubles.
    expectPoint(local(1, 0), 2, 1);
}

TEST_F(NodeTransformTest, DifferentZAnglesTurnTheAxesApart) {
    // Z-X turns the Y axis clockwise, Z-Y the X axis.
    node->setRotationSkewX(90);
    expectPoint(local(0, 1), 1, 0);
    // The X axis still has angle 0, so both axes now land on (1, 0) and the matrix is no longer a
    // pure rotation.
    expectPoint(local(1, 0), 1, 0);
    // Back to 0 first, or the Y axis would stay turned and the last check below would give (1, 0).
    node->setRotationSkewX(0);
    node->setRotationSkewY(90);
    expectPoint(local(1, 0), 0, -1);
    expectPoint(local(0, 1), 0, 1);
}

TEST_F(NodeTransformTest, SetRotationReturnsEarlyOnAnEqualZXAngleAndKeepsTheSkew) {
    node->setRotation(30);
    node->setRotationSkewY(40);
    // The Z-X angle is 30 and the Z-Y angle 40. Unequal angles cannot be held by a quaternion, so
    // it stays at identity and the matrix takes the turn from the two angles.
    const Quaternion q = node->getRotationQuat();
    EXPECT_FLOAT_EQ(q.z, 0.0f); // a skew, not a rotation
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    EXPECT_EQ(node->getRotation(), 30.0f);
    // Only the Z-X angle is compared, and it is already 30, so the call returns before it could
    // overwrite the 40.
    node->setRotation(30);
    EXPECT_EQ(node->getRotationSkewY(), 40.0f);
    // 31 differs from 30, so both angles are written; being equal again, they go back into the
    // quaternion.
    node->setRotation(31);
    EXPECT_EQ(node->getRotationSkewY(), 31.0f);
    EXPECT_NE(node->getRotationQuat().z, 0.0f);
}

TEST_F(NodeTransformTest, EverythingTogetherMatchesTheProductOfTheSteps) {
    node->setContentSize(Size(100, 50));
    // In points the anchor is (0.25 * 100, 0.5 * 50) = (25, 25), the amount the lambda below
    // subtracts.
    node->setAnchorPoint(Vec2(0.25f, 0.5f));
    node->setPosition(10, 20);
    node->setPositionZ(3);
    node->setScale(2, 3);
    node->setSkewX(10);
    node->setSkewY(20);
    node->setRotationSkewX(30);
    node->setRotationSkewY(50);

    // By hand, one step at a time: minus anchor, skew, scale, Z-skew rotation
    // (the Y axis turned by Z-X, the X axis by Z-Y, both clockwise), plus
    // position.
    auto expected = [](float x, float y) {
        const float radians = 0.017453292f;
        x -= 25.0f;
        y -= 25.0f;
        const float skewedX = x + y * std::tan(10 * radians);
        // Uses x, not skewedX: both shears read the unskewed point, as a single matrix would.
        // Chaining them would add an extra y * tan(10) * tan(20).
        const float skewedY = y + x * std::tan(20 * radians);
        const float scaledX = skewedX * 2.0f;
        const float scaledY = skewedY * 3.0f;
        const float turnedX = scaledX * std::cos(50 * radians) + scaledY * std::sin(30 * radians);
        const float turnedY = -scaledX * std::sin(50 * radians) + scaledY * std::cos(30 * radians);
        return Vec3(turnedX + 10.0f, turnedY + 20.0f, 3.0f);
    };
    // The origin and one corner along each axis fix the mapping of the plane z = 0, and (37, 11)
    // mixes both axes. The input z is 0 throughout, so the matrix's Z column is not covered.
    for (const Vec2& p : {Vec2(0, 0), Vec2(100, 0), Vec2(0, 50), Vec2(37, 11)}) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        const Vec3 want = expected(p.x, p.y);
        expectPoint(local(p.x, p.y), want.x, want.y, want.z);
    }
    // The translation sits in elements 12 to 14.
    const Vec3 origin = expected(0, 0);
    // The anchor shift runs through skew, scale and rotation before the position is added, so
    // elements 12 and 13 are about -78.96 and -23.54, not 10 and 20.
    const Mat4& m = node->getNodeToParentTransform();
    EXPECT_NEAR(m.m[12], origin.x, kTolerance);
    EXPECT_NEAR(m.m[13], origin.y, kTolerance);
    EXPECT_NEAR(m.m[14], 3.0f, kTolerance);
}

// An unturned node skips building its rotation; its matrix must still be
// the product's, bit for bit, including the sign of a zero and what a
// non-finite offset spreads into the other columns.
TEST_F(NodeTransformTest, UnturnedNodeMatchesTheTranslationTimesItsRotationExactly) {
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Vec3 position;
        // An angle to set, build a matrix with and then undo; 0 leaves the node unturned from the
        // start.
        float turnedAndBack;
    };
    const Case cases[] = {
        {"plain", {10.5f, -20.25f, 3.0f}, 0.0f},
        {"negative zeros", {-0.0f, -0.0f, -0.0f}, 0.0f},
        {"turned and back", {-0.0f, 7.0f, 0.0f}, 90.0f},
        {"infinite", {infinity, 1.0f, 0.0f}, 0.0f},
        {"not a number", {1.0f, std::nanf(""), 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* subject = Node::create();
        if (c.turnedAndBack != 0.0f) {
            subject->setRotation(c.turnedAndBack);
            // Reading the matrix here makes the node really build its turned state, so the later
            // result has to come from going back to 0 and not from a node that was never turned.
            subject->getNodeToParentTransform();
            subject->setRotation(0.0f);
        }
        subject->setPosition3D(c.position);
        // Only the offset is filled in below, which relies on a default Mat4 being the identity.
        Mat4 translation;
        translation.m[12] = c.position.x;
        translation.m[13] = c.position.y;
        translation.m[14] = c.position.z;
        Mat4 rotation;
        // Built from the node's own quaternion, so any trace the turn and its undoing leave there
        // goes into the expected product too.
        Mat4::createRotation(subject->getRotationQuat(), &rotation);
        Mat4 expected;
        // The full product matters for the infinite offset: it meets zeros of the rotation, and
        // infinity * 0 is not a number. Copying the offset into place would miss that.
        Mat4::multiply(translation, rotation, &expected);
        const Mat4& actual = subject->getNodeToParentTransform();
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            // Not-a-number never equals itself, so its presence is compared apart from the values.
            EXPECT_EQ(std::isnan(actual.m[i]), std::isnan(expected.m[i]));
            if (!std::isnan(expected.m[i])) {
                EXPECT_EQ(actual.m[i], expected.m[i]);
                // 0.0f == -0.0f holds, so the line above cannot see a lost minus sign.
                EXPECT_EQ(std::signbit(actual.m[i]), std::signbit(expected.m[i]));
            }
        }
    }
}

TEST_F(NodeTransformTest, RotationAboutXTurnsYIntoZ) {
    node->setRotation3D(Vec3(90, 0, 0));
    // A positive X angle takes +Y to +Z, a right-handed turn, whereas a positive Z angle turns
    // clockwise.
    expectPoint(local(0, 1, 0), 0, 0, 1);
    // The quaternion gives the Euler angles back.
    Node* other = Node::create();
    other->setRotationQuat(node->getRotationQuat());
    EXPECT_NEAR(other->getRotation3D().x, 90.0f, kTolerance);
    EXPECT_NEAR(other->getRotation3D().z, 0.0f, kTolerance);
}

TEST_F(NodeTransformTest, IgnoringTheAnchorPlacesTheLowerLeftCorner) {
    node->setContentSize(Size(4, 2));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(10, 20);
    node->setIgnoreAnchorPointForPosition(true);
    // With the anchor in play this corner would land on (10 - 2, 20 - 1) = (8, 19).
    expectPoint(local(0, 0), 10, 20);
}

TEST_F(NodeTransformTest, EqualValuesWithinToleranceChangeNothing) {
    // Builds the pending matrix now, so that it is not counted after the baseline is taken.
    node->getNodeToParentTransform();
    // The count is shared by the whole class, so only differences mean something, and no other
    // node may build a matrix in between.
    const std::uint64_t before = Node::getMatrixRebuildCount();
    node->setAnchorPoint(Vec2(1e-8f, 0.0f));
    node->setContentSize(Size(0.0f, 1e-8f));
    node->setPosition(0.0f, 0.0f);
    node->setScale(1.0f);
    node->setRotation(0.0f);
    node->getNodeToParentTransform();
    EXPECT_EQ(Node::getMatrixRebuildCount(), before);
    // The 1e-8 was dropped, not stored, so many tiny steps would not add up.
    EXPECT_EQ(node->getAnchorPoint().x, 0.0f);

    node->setPosition(1e-8f, 0.0f); // positions compare exactly
    node->getNodeToParentTransform();
    EXPECT_EQ(Node::getMatrixRebuildCount(), before + 1);
}

TEST_F(NodeTransformTest, TransformsUpTheTreeAndBack) {
    Node* root = Node::create();
    root->setPosition(100, 0);
    root->setScale(2);
    Node* middle = Node::create();
    middle->setPosition(10, 10);
    middle->setRotation(90);
    root->addChild(middle);
    middle->addChild(node);
    node->setPosition(1, 0);

    // node (0,0) -> middle (1,0) -> turned (0,-1) + (10,10) = (10,9) -> root (120,18).
    expectPoint(apply(node->getNodeToWorldTransform(), Vec3()), 120, 18);
    // Stops below the given ancestor: root's own scale and position are left out, hence (10, 9)
    // and not (120, 18).
    expectPoint(apply(node->getNodeToParentTransform(root), Vec3()), 10, 9);
    const Vec2 affine = PointApplyAffineTransform(Vec2(), node->getNodeToWorldAffineTransform());
    EXPECT_NEAR(affine.x, 120, kTolerance);
    EXPECT_NEAR(affine.y, 18, kTolerance);
    expectPoint(apply(node->getWorldToNodeTransform(), Vec3(120, 18, 0)), 0, 0);
    const Vec2 back = PointApplyAffineTransform(Vec2(120, 18), node->getWorldToNodeAffineTransform());
    EXPECT_NEAR(back.x, 0, kTolerance);
    EXPECT_NEAR(back.y, 0, kTolerance);
    // (10, 9) - (10, 10) = (0, -1), and undoing the clockwise quarter turn gives (1, 0).
    expectPoint(apply(middle->getParentToNodeTransform(), Vec3(10, 9, 0)), 1, 0);
}

TEST_F(NodeTransformTest, SingularLocalMatrixIsItsOwnInverse) {
    // A zero scale makes the determinant 0, so no inverse exists and the local matrix comes back
    // unchanged: element 12 is 3, where an inverse of the position alone would hold -3.
    node->setScale(0.0f);
    node->setPosition(3, 4);
    const Mat4& inverse = node->getParentToNodeTransform();
    EXPECT_EQ(inverse.m[12], 3.0f);
    EXPECT_EQ(inverse.m[0], 0.0f);
}

TEST_F(NodeTransformTest, AdditionalTransformAppliesUntilRemoved) {
    node->setPosition(5, 0);
    Mat4 shift;
    shift.m[13] = 7.0f;
    node->setAdditionalTransform(&shift);
    expectPoint(local(0, 0), 5, 7);
    // Moving the node rebuilds its matrix, and the stored shift has to be put in again. Both parts
    // are plain translations here, so the sums do not show which of them applies first.
    node->setPosition(6, 0);
    expectPoint(local(0, 0), 6, 7);
    node->setAdditionalTransform(nullptr);
    expectPoint(local(0, 0), 6, 0);
}

TEST_F(NodeTransformTest, BoundingBoxBoundsTheTurnedContent) {
    node->setContentSize(Size(2, 1));
    node->setRotation(90);
    // Clockwise about (0, 0), (x, y) becomes (y, -x), so the corners span x 0..1 and y -2..0:
    // width and height swap and the origin drops to -2.
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.size.width, 1.0f, kTolerance);
    EXPECT_NEAR(box.size.height, 2.0f, kTolerance);
    EXPECT_NEAR(box.origin.y, -2.0f, kTolerance);
}

TEST_F(NodeTransformTest, NormalizedPositionFollowsTheParentsSize) {
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    parent->addChild(node);
    node->setPositionNormalized(Vec2(0.5f, 0.25f));
    // The visit turns the fraction into a position: (0.5 * 200, 0.25 * 100) = (100, 25). After the
    // parent is resized, the next visit does it again.
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(node->getPosition().x, 100.0f);
    EXPECT_EQ(node->getPosition().y, 25.0f);
    parent->setContentSize(Size(400, 100));
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(node->getPosition().x, 200.0f);
    node->setPosition(1, 1); // a plain position ends it
    parent->setContentSize(Size(800, 100));
    parent->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    // Were the fraction still in force, this would be 0.5 * 800 = 400.
    EXPECT_EQ(node->getPosition().x, 1.0f);
}

// ---- hit test -------------------------------------------------------------------

class HitTest : public SceneGraphTest {};

TEST_F(HitTest, ScreenPointsThroughTheDefaultCamera) {
    // With a view of this size, a point on the plane z = 0 has the same coordinates on the screen,
    // so the numbers below can be read as either.
    attachView(1280, 720);
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    Node* button = Node::create();
    button->setPosition(100, 200);
    button->setContentSize(Size(50, 40));
    scene->addChild(button);
    // A copy, so it goes on describing the unturned button after the rotation further down.
    const Mat4 worldToNode = button->getWorldToNodeTransform();
    const Rect rect(0, 0, 50, 40);

    struct Case {
        Vec2 point;
        bool inside;
    };
    // The button covers x 100..150 and y 200..240. The second point lies one unit inside a corner;
    // the next two lie one unit outside the left and top edges.
    for (const Case& c : {Case{{125, 220}, true}, Case{{101, 239}, true}, Case{{99, 220}, false},
                          Case{{125, 241}, false}, Case{{640, 360}, false}}) {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(isScreenPointInRect(c.point, camera, worldToNode, rect), c.inside);
    }
    // The point is over the button, so the missing camera alone makes this false, as the zero
    // width does in the next call.
    EXPECT_FALSE(isScreenPointInRect(Vec2(125, 220), nullptr, worldToNode, rect));
    EXPECT_FALSE(isScreenPointInRect(Vec2(125, 220), camera, worldToNode, Rect(0, 0, 0, 40)));

    // Turned a quarter clockwise about its corner, the button covers
    // x 100..140 and y 150..200 on the screen.
    button->setRotation(90);
    // (130, 160) - (100, 200) = (30, -40), which turns back to (40, 30), inside 50 x 40. The
    // earlier hit (125, 220) becomes (-20, 25), outside.
    const Mat4 turned = button->getWorldToNodeTransform();
    EXPECT_TRUE(isScreenPointInRect(Vec2(130, 160), camera, turned, rect));
    EXPECT_FALSE(isScreenPointInRect(Vec2(125, 220), camera, turned, rect));
}

TEST_F(HitTest, RayParallelToTheNodeMissesIt) {
    attachView(1280, 720);
    Scene* scene = Scene::create();
    Node* wall = Node::create();
    wall->setRotation3D(Vec3(0, 90, 0)); // seen edge-on from the camera
    // The middle of the view: the ray through it runs straight ahead, along the wall's plane, and
    // has no single crossing point to test against the rectangle.
    wall->setPosition(640, 360);
    scene->addChild(wall);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_FALSE(isScreenPointInRect(Vec2(640, 360), camera, wall->getWorldToNodeTransform(), Rect(0, 0, 10, 10)));
}

} // namespace
