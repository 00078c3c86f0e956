/*
 * Checks where the quad tree files objects, how it finds, moves and removes them, and in which
 * order a rectangle query returns them. An object belongs to the smallest node that contains its
 * ground rectangle, so one lying across a split stays in the parent. The tree works from the
 * object's stored rectangle, which makes the order of updates matter: a move tells the tree first
 * and changes the object afterwards. ListsHolding walks the whole tree to confirm that an object
 * is in one list and no more.
 */
#include "classes/world/quad_tree.h"

#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Counts the lists of the tree that hold the object.
int ListsHolding(const QTNode& node, Object* object) {
    // Looks in every node and not just where the rectangle points, so a leftover entry in another
    // node is counted too.
    int count = node.Objects().Contains(object) ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        if (node.Child(i) != nullptr) {
            count += ListsHolding(*node.Child(i), object);
        }
    }
    return count;
}

TEST(QuadTreeTest, TheWorldTreeHasSixLevelsOfNodesWithChildrenInTheirOrder) {
    QuadTree tree;
    // 1 + 4 + 16 + 64 + 256 + 1024 = 1365. The root is 131072 wide, so five halvings give leaves
    // of 4096.
    EXPECT_EQ(tree.Root().NodeCount(), 1365u);
    // Children go clockwise from the upper left: upper left, upper right, lower right, lower left.
    // Queries return their hits in this order as well.
    const GroundRect expected[4] = {
        {-65536, 0, 0, 65536}, {0, 0, 65536, 65536}, {0, -65536, 65536, 0}, {-65536, -65536, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.Root().Child(i)->Bounds(), expected[i]) << i;
    }
}

// The x extent sets the split of both axes, so a taller node splits at the
// x half on y too.
TEST(QuadTreeTest, TheSplitComesFromTheXExtentOnBothAxes) {
    QTNode node(1, {0, 0, 100, 300});
    // Half of the x extent is 50, so y splits at 50 and not at 150. The upper children get 250 of
    // the height and the lower ones 50.
    EXPECT_EQ(node.Child(0)->Bounds(), (GroundRect{0, 50, 50, 300}));
    EXPECT_EQ(node.Child(2)->Bounds(), (GroundRect{50, 0, 100, 50}));
}

TEST(QuadTreeTest, FindNodeContainsWithEdgesAndOverlapsStrictly) {
    QuadTree tree;
    struct Case {
        const char* what;
        GroundRect rect;
        QuadFit fit;
        GroundRect node; // when found
    };
    // A child takes a rectangle that it contains, shared edges included; if none does but one
    // strictly overlaps it, the parent keeps it. A flat rectangle on a split line that crosses the
    // other split is contained by no child and has no area to overlap one, so it counts as outside
    // although the root surrounds it. {4000, 10, 4100, 20} crosses the leaf edge at 4096 and so
    // stays in the 8192 node.
    const Case cases[] = {
        {"inside a leaf", {10, 10, 20, 20}, QuadFit::kFound, {0, 0, 4096, 4096}},
        {"edge on the x = 0 boundary: the first child that contains it",
         {-10, 5, 0, 10},
         QuadFit::kFound,
         {-4096, 0, 0, 4096}},
        {"zero width on x = 0: child 0 before child 1", {0, 5, 0, 10}, QuadFit::kFound, {-4096, 0, 0, 4096}},
        {"straddles the root's centre", {-10, -10, 10, 10}, QuadFit::kFound, {-65536, -65536, 65536, 65536}},
        {"straddles a leaf boundary deep down", {4000, 10, 4100, 20}, QuadFit::kFound, {0, 0, 8192, 8192}},
        {"zero height on y = 0 crossing x = 0: no child takes or touches it", {-10, 0, 10, 0}, QuadFit::kOutside, {}},
        {"zero width on x = 0 crossing y = 0", {0, -10, 0, 10}, QuadFit::kOutside, {}},
        {"reaching past the world's edge", {65000, 0, 66000, 10}, QuadFit::kStraddles, {}},
        {"wholly outside the world", {70000, 0, 71000, 10}, QuadFit::kOutside, {}},
    };
    for (const Case& c : cases) {
        QTNode* node = nullptr;
        EXPECT_EQ(tree.Root().FindNode(c.rect, node), c.fit) << c.what;
        if (c.fit == QuadFit::kFound) {
            ASSERT_NE(node, nullptr) << c.what;
            EXPECT_EQ(node->Bounds(), c.node) << c.what;
        }
    }
}

TEST(QuadTreeTest, AddFilesOnceAndRefusesWhatNoNodeTakes) {
    QuadTree tree;
    TestObject inside;
    inside.SetGroundRect({10, 10, 20, 20});
    EXPECT_TRUE(tree.Add(inside));
    EXPECT_FALSE(tree.Add(inside));
    EXPECT_EQ(ListsHolding(tree.Root(), &inside), 1);

    // The first rectangle falls between the children as kOutside, and the second is kStraddles at
    // the root. Add refuses both and must leave no entry behind.
    for (const GroundRect& rect : {GroundRect{-10, 0, 10, 0}, GroundRect{65000, 0, 66000, 10}}) {
        TestObject outside;
        outside.SetGroundRect(rect);
        EXPECT_FALSE(tree.Add(outside));
        EXPECT_EQ(tree.Root().FindHolding(&outside), nullptr);
    }
}

TEST(QuadTreeTest, RemoveFindsTheObjectWhereverItIsFiled) {
    QuadTree tree;
    TestObject object;
    // The rectangle changed without the tree being told: it names another
    // node, or no node at all.
    for (const GroundRect& stale : {GroundRect{-5000, -5000, -4990, -4990}, GroundRect{-10, 0, 10, 0}}) {
        // Set again on each pass, because the stale rectangle of the previous pass would put the
        // object elsewhere or get it refused.
        object.SetGroundRect({10, 10, 20, 20});
        ASSERT_TRUE(tree.Add(object));
        object.SetGroundRect(stale);
        // The stale rectangle leads to the wrong node or to none, so removal has to search the
        // tree for the object itself. An entry left behind would point to an object that may be
        // gone.
        EXPECT_TRUE(tree.Remove(object));
        EXPECT_EQ(ListsHolding(tree.Root(), &object), 0);
    }
    EXPECT_FALSE(tree.Remove(object));
}

class QuadTreeMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        object.SetPrototype(&prototype);
        object.SetPosition({100.0f, 100.0f, 0.0f}, true);
        // The box reaches 5 units to each side of the position; the moves below depend on that
        // size.
        ASSERT_EQ(object.GetGroundRect(), (GroundRect{95, 95, 105, 105}));
        ASSERT_TRUE(tree.Add(object));
    }
    // As an object moves: the tree first, then the stored position.
    bool Move(float x, float y) {
        const engine::Vec3 to(x, y, 0.0f);
        // The tree finds the current node from the old rectangle. Storing the new position first
        // would make it look in the wrong node and refuse the move.
        if (!tree.MoveObject(object, to)) {
            return false;
        }
        object.SetPosition(to, true);
        return true;
    }
    QTNode* Holder() { return tree.Root().FindHolding(&object); }

    TestPrototype prototype{1, 0};
    TestObject object;
    QuadTree tree;
};

TEST_F(QuadTreeMoveTest, MovingWithinOneNodeChangesNothing) {
    QTNode* before = Holder();
    // The new box, {195, 295, 205, 305}, is still inside the leaf from 0 to 4096, so the object
    // keeps its node.
    EXPECT_TRUE(Move(200.0f, 300.0f));
    EXPECT_EQ(Holder(), before);
    EXPECT_EQ(ListsHolding(tree.Root(), &object), 1);
}

TEST_F(QuadTreeMoveTest, MovingAcrossNodesKeepsItInExactlyOneList) {
    EXPECT_TRUE(Move(-3000.0f, 5000.0f));
    EXPECT_EQ(ListsHolding(tree.Root(), &object), 1);
    EXPECT_EQ(Holder()->Bounds(), (GroundRect{-4096, 4096, 0, 8192}));
    std::vector<Object*> found;
    // A query of 2 x 2 units inside the object's box, with the corners given as upper left and
    // lower right.
    tree.QueryRect({-3001.0f, 5001.0f, 0.0f}, {-2999.0f, 4999.0f, 0.0f}, found);
    EXPECT_EQ(found, std::vector<Object*>{&object});
}

TEST_F(QuadTreeMoveTest, AMoveNoNodeTakesChangesNothing) {
    QTNode* before = Holder();
    // The box would reach past the world's edge.
    EXPECT_FALSE(Move(65534.0f, 0.0f));
    EXPECT_EQ(Holder(), before);
    EXPECT_EQ(ListsHolding(tree.Root(), &object), 1);
    // Filed somewhere else than its rectangle says: the move refuses too.
    object.SetGroundRect({-5000, -5000, -4990, -4990});
    // The destination is valid, so the refusal comes from the lookup of the old node. Remove
    // searches on in this situation, but MoveObject gives up.
    EXPECT_FALSE(tree.MoveObject(object, {-3000.0f, 5000.0f, 0.0f}));
    EXPECT_EQ(Holder(), before);
}

TEST(QuadTreeQueryTest, ChildrenComeBeforeTheirNodeAndOverlapIsStrict) {
    // One level below a root of 100 gives four leaves of 50, and the rectangle from 40 to 60
    // crosses both splits.
    QuadTree tree(1, {0, 0, 100, 100});
    TestObject straddler, upperLeft, upperRight, lowerLeft;
    straddler.SetGroundRect({40, 40, 60, 60});
    upperLeft.SetGroundRect({10, 60, 20, 70});
    upperRight.SetGroundRect({60, 60, 70, 70});
    lowerLeft.SetGroundRect({10, 10, 20, 20});
    for (TestObject* object : {&straddler, &upperLeft, &upperRight, &lowerLeft}) {
        ASSERT_TRUE(tree.Add(*object));
    }
    ASSERT_EQ(tree.Root().FindHolding(&straddler), &tree.Root());
    struct Case {
        const char* what;
        engine::Vec3 a;
        engine::Vec3 b;
        std::vector<Object*> expected;
    };
    // The expected order follows the children's order and not the order of adding, in which the
    // straddler came first. A query ending at 10 only touches lowerLeft, which begins at 10, and
    // does not count it.
    const Case cases[] = {
        {"everything, post-order", {0, 0, 0}, {100, 100, 0}, {&upperLeft, &upperRight, &lowerLeft, &straddler}},
        {"corners in any order", {100, 100, 0}, {0, 0, 0}, {&upperLeft, &upperRight, &lowerLeft, &straddler}},
        {"left half", {0, 0, 0}, {45, 100, 0}, {&upperLeft, &lowerLeft, &straddler}},
        {"touching an edge only", {0, 0, 0}, {10, 10, 0}, {}},
        {"truncated towards zero", {20.9f, 20.9f, 0}, {30, 30, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Object*> found;
        tree.QueryRect(c.a, c.b, found);
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

// Many objects in each node, more than the query reads ahead: the hits are
// appended after what the list already held, each node's hits in address
// order after its children's, none lost or repeated.
TEST(QuadTreeQueryTest, ManyObjectsAreAppendedInTreeOrder) {
    QuadTree tree(1, {0, 0, 1000, 1000});
    // 20 objects side by side in the lower left quarter, and 20 above each
    // other straddling the middle (filed in the root).
    std::array<TestObject, 20> lowerLeft;
    std::array<TestObject, 20> middle;
    for (std::int32_t i = 0; i < 20; ++i) {
        lowerLeft[static_cast<std::size_t>(i)].SetGroundRect({i * 20, 100, i * 20 + 10, 110});
        middle[static_cast<std::size_t>(i)].SetGroundRect({490, i * 20, 510, i * 20 + 10});
    }
    for (std::size_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(tree.Add(lowerLeft[i]));
        ASSERT_TRUE(tree.Add(middle[i]));
    }
    TestObject earlier;
    struct Case {
        const char* what;
        engine::Vec3 a;
        engine::Vec3 b;
        std::vector<std::size_t> lowerLeftHits;
        std::vector<std::size_t> middleHits;
    };
    // An object is hit when both ranges really overlap. Below 105, middle objects starting at 20 x
    // i qualify up to i = 5 (100). Right of 325, lower-left objects ending at 20 x i + 10 qualify
    // from i = 16 (330). Above 200, middle objects qualify from i = 10 (210), while the quarter's
    // objects end at 110.
    const Case cases[] = {
        {"every one",
         {0, 0, 0},
         {1000, 1000, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"a low strip",
         {0, 0, 0},
         {500, 105, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         {0, 1, 2, 3, 4, 5}},
        {"the last ones only", {325, 0, 0}, {1000, 105, 0}, {16, 17, 18, 19}, {0, 1, 2, 3, 4, 5}},
        {"none of the quarter", {0, 200, 0}, {1000, 395, 0}, {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"above every object", {0, 600, 0}, {1000, 1000, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        // The earlier object is in no node, so it stays in front only if the query appends without
        // clearing. The quarter's hits follow, then the root's.
        std::vector<Object*> expected{&earlier};
        for (std::size_t i : c.lowerLeftHits) {
            expected.push_back(&lowerLeft[i]);
        }
        for (std::size_t i : c.middleHits) {
            expected.push_back(&middle[i]);
        }
        std::vector<Object*> found{&earlier};
        tree.QueryRect(c.a, c.b, found);
        EXPECT_EQ(found, expected) << c.what;
    }
}

TEST(SortedPtrVectorTest, KeepsAddressOrderWithoutDuplicates) {
    // Addresses within one array have a defined order, which makes the expected sequence certain.
    int values[4] = {};
    SortedPtrVector<int> set;
    EXPECT_TRUE(set.Insert(&values[2]));
    EXPECT_TRUE(set.Insert(&values[0]));
    EXPECT_TRUE(set.Insert(&values[3]));
    // A duplicate is refused and not stored twice; erasing an absent pointer likewise returns
    // false and changes nothing.
    EXPECT_FALSE(set.Insert(&values[0]));
    EXPECT_EQ(set.Items(), (std::vector<int*>{&values[0], &values[2], &values[3]}));
    EXPECT_FALSE(set.Erase(&values[1]));
    EXPECT_TRUE(set.Erase(&values[2]));
    EXPECT_EQ(set.Items(), (std::vector<int*>{&values[0], &values[3]}));
}

} // namespace
