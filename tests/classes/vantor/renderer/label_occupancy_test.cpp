/*
 * Checks a bitmap of taken screen pixels that accepts a rectangle only where nothing is marked
 * yet. A test allocates a size, reserves rectangles and then counts the marked pixels one by one,
 * so a pixel too many or too few shows. A reservation writes the placed rectangle back into its
 * arguments, and the tests compare those afterwards. Without an allocation nothing is stored, and
 * reservations succeed with their arguments unchanged.
 */
#include "classes/vantor/renderer/label_occupancy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Rect {
    std::int32_t x, y, width, height;
};

// Counts the marked pixels by asking for each one.
std::int64_t markedPixels(const LabelOccupancy& occupancy) {
    std::int64_t count = 0;
    for (std::int32_t row = 0; row < occupancy.Height(); ++row)
        for (std::int32_t column = 0; column < occupancy.Width(); ++column)
            count += occupancy.IsSet(column, row) ? 1 : 0;
    return count;
}

TEST(LabelOccupancyTest, TheBitmapHoldsOneBitAPixelAndSpareBytes) {
    LabelOccupancy occupancy;
    ASSERT_TRUE(occupancy.Allocate(100, 30));
    // 100 x 30 pixels are 3000 bits or 375 bytes, so with the 8 spare ones the size is 383.
    EXPECT_EQ(occupancy.SizeBytes(), 100u * 30u / 8u + 8u);
    EXPECT_EQ(markedPixels(occupancy), 0);
}

TEST(LabelOccupancyTest, RectanglesAreCutPlacedOrRefusedAtTheEdges) {
    const struct {
        const char* name;
        Rect in;
        bool placed;
        Rect out; // as written back
        std::int64_t marked;
    } cases[] = {
        {"inside", {3, 4, 10, 2}, true, {3, 4, 10, 2}, 20},
        {"partly off the right edge is cut", {95, 0, 20, 3}, true, {95, 0, 5, 3}, 15},
        {"partly off the bottom edge is cut", {0, 28, 4, 9}, true, {0, 28, 4, 2}, 8},
        {"starting at the right edge is refused", {100, 0, 5, 5}, false, {100, 0, 5, 5}, 0},
        {"starting below the bottom is refused", {0, 31, 5, 5}, false, {0, 31, 5, 5}, 0},
        {"a negative corner moves to 0 without changing the size", {-5, -2, 8, 3}, true, {0, 0, 8, 3}, 24},
        {"a whole row of aligned bytes", {0, 1, 100, 1}, true, {0, 1, 100, 1}, 100},
        {"an empty rectangle marks nothing", {10, 10, 0, 4}, true, {10, 10, 0, 4}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelOccupancy occupancy;
        ASSERT_TRUE(occupancy.Allocate(100, 30));
        // A copy, because the call takes its arguments by reference and corrects them.
        Rect r = c.in;
        EXPECT_EQ(occupancy.ReserveScreenRect(r.x, r.y, r.width, r.height), c.placed);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
        EXPECT_EQ(markedPixels(occupancy), c.marked);
        if (c.placed && c.marked > 0) {
            EXPECT_TRUE(occupancy.IsSet(r.x, r.y));
            // The far corner is inclusive: x 95 and width 5 end at column 99, the last of 100.
            EXPECT_TRUE(occupancy.IsSet(r.x + r.width - 1, r.y + r.height - 1));
        }
    }
}

TEST(LabelOccupancyTest, AnOverlapIsRefusedWithoutMarkingUntilCleared) {
    LabelOccupancy occupancy;
    ASSERT_TRUE(occupancy.Allocate(64, 16));
    // Covers columns 5 to 15 and rows 5 to 7, which is 11 x 3 = 33 pixels.
    Rect first{5, 5, 11, 3};
    ASSERT_TRUE(occupancy.ReserveScreenRect(first.x, first.y, first.width, first.height));
    Rect same = first;
    EXPECT_FALSE(occupancy.ReserveScreenRect(same.x, same.y, same.width, same.height));
    // Touches the first only at its last pixel; the rest must stay clear.
    Rect corner{15, 7, 20, 5};
    EXPECT_FALSE(occupancy.ReserveScreenRect(corner.x, corner.y, corner.width, corner.height));
    // Still the first rectangle's pixels: the refused one shared only column 15, row 7, and must
    // not leave part of itself behind.
    EXPECT_EQ(markedPixels(occupancy), 33);
    Rect beside{16, 5, 8, 3};
    EXPECT_TRUE(occupancy.ReserveScreenRect(beside.x, beside.y, beside.width, beside.height)) << "adjacent, no overlap";
    occupancy.Clear();
    EXPECT_TRUE(occupancy.ReserveScreenRect(same.x, same.y, same.width, same.height));
}

TEST(LabelOccupancyTest, WithoutABitmapEveryRectangleIsAccepted) {
    LabelOccupancy occupancy;
    for (int i = 0; i < 2; ++i) {
        // The same rectangle is asked for twice, so a mark left by the first round would refuse
        // the second.
        Rect r{-10, 5000, 30, 30};
        EXPECT_TRUE(occupancy.ReserveScreenRect(r.x, r.y, r.width, r.height));
        EXPECT_EQ(r.x, -10) << "nothing is adjusted";
    }
    EXPECT_FALSE(occupancy.HasBitmap());
}

} // namespace
