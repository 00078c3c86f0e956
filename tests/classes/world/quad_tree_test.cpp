#include "classes/world/quad_tree.h"

#include <gtest/gtest.h>

TEST(QuadTreeTest, WorldTreeHasSixLevels) {
    QuadTree tree;
    EXPECT_EQ(tree.Root().NodeCount(), 1365u);
}
