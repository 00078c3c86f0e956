/*
 * Runs the grid's searches on a fixture filled in memory: routes between two positions, the
 * nearest free cell and straight walks. Each test paints walls or occupied cells with Set, calls a
 * search with world positions and turns the answer back into cells for comparison. Routes are
 * listed from the target back and leave out the start cell, and an empty route means that none was
 * found. The fixture bypasses loading, so its cells must already be in the form that a load
 * produces.
 */
#include "classes/world/passability_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bit 0 is walkable, bit 9 means no object stands there, and bit 12 allows straight walks. kWall
// has bit 9 but not bit 0, so it fails for being unwalkable and not for being occupied.
constexpr std::uint16_t kOpen = 0x1201;
constexpr std::uint16_t kWall = 0x0200;

// A 120 x 120 grid of open cells 100 units wide with its origin at (0, 0),
// so cell (c, r) has its centre at (100 c + 50, 100 r + 50).
class PathSearchTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kSide = 120;

    // The fields are set one by one, so they must agree with each other: extent = side x cell
    // size, and columns x rows cells in the list.
    PathSearchTest() {
        grid.originX = 0;
        grid.originY = 0;
        grid.extentX = kSide * 100;
        grid.extentY = kSide * 100;
        grid.cellSize = 100;
        grid.columns = kSide;
        grid.rows = kSide;
        grid.cells.assign(kSide * kSide, kOpen);
    }

    static engine::Vec3 Centre(std::uint32_t column, std::uint32_t row) {
        return {static_cast<float>(column * 100 + 50), static_cast<float>(row * 100 + 50), 0.0f};
    }
    // Cells are stored row by row. There is no range check, so both arguments must stay below
    // kSide.
    void Set(std::uint32_t column, std::uint32_t row, std::uint16_t value) { grid.cells[row * kSide + column] = value; }
    std::vector<engine::Vec3> Path(GridPos from, GridPos to) const {
        std::vector<engine::Vec3> route;
        grid.FindPath(Centre(from.column, from.row), Centre(to.column, to.row), route);
        return route;
    }
    std::vector<GridPos> Cells(const std::vector<engine::Vec3>& route) const {
        std::vector<GridPos> cells;
        for (const engine::Vec3& point : route) {
            cells.push_back(grid.PositionToCell(point.x, point.y));
        }
        return cells;
    }
    // A route runs from the target back to a cell next to the start, each
    // step to a neighbouring passable cell.
    void ExpectConnected(const std::vector<engine::Vec3>& route, GridPos from, GridPos to) const {
        const std::vector<GridPos> cells = Cells(route);
        // Stops the helper before front() and back() are used on an empty route.
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.front(), to);
        EXPECT_NE(grid.GetCellDirection(Centre(from.column, from.row), route.back()), kNotAdjacent);
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            EXPECT_NE(grid.GetCellDirection(route[i], route[i + 1]), kNotAdjacent) << i;
            EXPECT_TRUE(grid.TestCell(cells[i])) << i;
        }
    }

    PassabilityGrid grid;
};

TEST_F(PathSearchTest, OpenFieldRunsStraightFromTheTargetBack) {
    // Three columns apart gives three points: the target comes first and the start is left out. A
    // diagonal step counts as one, so (47, 47) takes three as well.
    EXPECT_EQ(Cells(Path({50, 50}, {53, 50})), (std::vector<GridPos>{{53, 50}, {52, 50}, {51, 50}}));
    EXPECT_EQ(Cells(Path({50, 50}, {47, 47})), (std::vector<GridPos>{{47, 47}, {48, 48}, {49, 49}}));
    const std::vector<engine::Vec3> route = Path({50, 50}, {51, 50});
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route[0].x, 5150.0f);
    EXPECT_EQ(route[0].y, 5050.0f);
}

TEST_F(PathSearchTest, ReachAndWindowLimits) {
    struct Case {
        const char* what;
        GridPos to;
        std::size_t length;
    };
    // The reach is the same on both axes and in both directions: 47 cells is the longest route
    // here. (3, 3) is 47 away on each axis and still takes 47 steps, all of them diagonal.
    const Case cases[] = {
        {"start cell", {50, 50}, 0},
        {"47 away", {97, 50}, 47},
        {"47 away below and left", {3, 3}, 47},
        {"48 away: the walk back meets the border", {98, 50}, 0},
        {"48 away in y", {50, 2}, 0},
        {"49 away: on the window border", {99, 50}, 0},
        {"49 away in y", {50, 99}, 0},
        {"far away", {119, 119}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path({50, 50}, c.to).size(), c.length) << c.what;
    }
}

TEST_F(PathSearchTest, RouteGoesAroundAWall) {
    for (std::uint32_t row = 40; row <= 60; ++row) {
        Set(55, row, kWall);
    }
    const std::vector<engine::Vec3> route = Path({50, 50}, {60, 50});
    ExpectConnected(route, {50, 50}, {60, 50});
    // Round an end of the wall: 11 steps to row 39 or 61 and 11 back.
    EXPECT_EQ(route.size(), 22u);
}

TEST_F(PathSearchTest, OccupiedCellsBlockLikeWalls) {
    // Walkable but with an object on it: bit 9 clear.
    for (std::uint32_t row = 0; row < kSide; ++row) {
        // The value becomes 0x1001, still walkable and straight. The column is blocked from edge
        // to edge, so there is no way round.
        Set(52, row, kOpen & ~0x0200);
    }
    EXPECT_TRUE(Path({50, 50}, {54, 50}).empty());
}

TEST_F(PathSearchTest, EnclosedTargetOrStartGivesNoRoute) {
    // Closes all eight neighbours of an open cell. The wave can then neither enter it as a target
    // nor leave it as a start, diagonals included.
    for (std::int32_t direction = 0; direction < kDirectionCount; ++direction) {
        const GridPos ring = StepInDirection(direction, {60, 60});
        Set(ring.column, ring.row, kWall);
    }
    EXPECT_TRUE(Path({50, 50}, {60, 60}).empty());
    EXPECT_TRUE(Path({60, 60}, {50, 50}).empty());
}

TEST_F(PathSearchTest, GridEdgesBoundTheWave) {
    ExpectConnected(Path({0, 0}, {5, 0}), {0, 0}, {5, 0});
    ExpectConnected(Path({119, 119}, {119, 100}), {119, 119}, {119, 100});
    // A start outside the grid has no passable neighbours.
    std::vector<engine::Vec3> route;
    grid.FindPath({-50.0f, 50.0f, 0.0f}, Centre(1, 0), route);
    EXPECT_TRUE(route.empty());
}

TEST_F(PathSearchTest, CellDirections) {
    struct Case {
        engine::Vec3 to;
        std::int32_t direction;
    };
    const engine::Vec3 from{5050.0f, 5050.0f, 0.0f};
    // Directions 0 to 7 match the order of StepInDirection. 8 is returned for the same cell, but
    // also for the cell two columns to the right, so 8 alone does not prove that both points share
    // a cell. Two rows down gives kNotAdjacent.
    const Case cases[] = {
        {{5050, 5150, 0}, 0},
        {{5150, 5150, 0}, 1},
        {{5150, 5050, 0}, 2},
        {{5150, 4950, 0}, 3},
        {{5050, 4950, 0}, 4},
        {{4950, 4950, 0}, 5},
        {{4950, 5050, 0}, 6},
        {{4950, 5150, 0}, 7},
        {{5099, 5001, 0}, 8},
        {{5250, 5050, 0}, 8},
        {{5050, 4850, 0}, kNotAdjacent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.GetCellDirection(from, c.to), c.direction) << c.to.x << "," << c.to.y;
    }
}

TEST_F(PathSearchTest, FreeCellIsTheStartWhenItIsPassable) {
    engine::Vec3 point{5012.0f, 5077.0f, 3.0f};
    EXPECT_TRUE(grid.FindReachableFreeCell(point, 10, false));
    // Even a free start is moved to the centre of its cell; the height stays.
    EXPECT_EQ(point.x, 5050.0f);
    EXPECT_EQ(point.y, 5050.0f);
    EXPECT_EQ(point.z, 3.0f);
}

TEST_F(PathSearchTest, FreeCellFollowsTheSpiral) {
    struct Case {
        const char* what;
        std::uint16_t right; // cell (51, 50), spiral step 1
        bool straight;
        GridPos answer;
    };
    // The start cell (50, 50) is occupied; (51, 49), step 2, is open.
    const Case cases[] = {
        {"first passable cell", 0x0201, false, {51, 50}},
        {"straight skips a cell without the straight bit", 0x0201, true, {51, 49}},
        {"wall skipped", kWall, false, {51, 49}},
    };
    for (const Case& c : cases) {
        // The cases share one grid, so both cells are written again on each pass. 0x0201 is
        // passable but has no straight bit.
        Set(50, 50, kOpen & ~0x0200);
        Set(51, 50, c.right);
        engine::Vec3 point = Centre(50, 50);
        EXPECT_TRUE(grid.FindReachableFreeCell(point, 32, c.straight)) << c.what;
        EXPECT_EQ(grid.PositionToCell(point.x, point.y), c.answer) << c.what;
    }
}

TEST_F(PathSearchTest, StraightSearchFallsBackToAnyFreeCell) {
    // Every cell passable but none walkable in a straight line.
    grid.cells.assign(kSide * kSide, 0x0201);
    Set(50, 50, kWall);
    engine::Vec3 point = Centre(50, 50);
    // No cell meets the straight condition, so the answer comes from passability alone: the first
    // free cell on the spiral, step 1.
    EXPECT_TRUE(grid.FindReachableFreeCell(point, 32, true));
    EXPECT_EQ(grid.PositionToCell(point.x, point.y), (GridPos{51, 50}));
}

TEST_F(PathSearchTest, NoFreeCellLeavesThePointOnTheLastCellExamined) {
    grid.cells.assign(kSide * kSide, kWall);
    engine::Vec3 point = Centre(50, 50);
    EXPECT_FALSE(grid.FindReachableFreeCell(point, 10, false));
    // Ten tries use steps 0 to 9, and step 9 is cell (52, 51). With a limit of 0 no cell is
    // examined, and the point still moves, to cell (0, 0). Callers must not rely on the point
    // after a false result.
    EXPECT_EQ(grid.PositionToCell(point.x, point.y), SpiralCell({50, 50}, 9));
    point = Centre(50, 50);
    EXPECT_FALSE(grid.FindReachableFreeCell(point, 0, false));
    EXPECT_EQ(grid.PositionToCell(point.x, point.y), (GridPos{0, 0}));
}

TEST_F(PathSearchTest, StraightWalks) {
    struct Case {
        const char* what;
        engine::Vec3 from;
        engine::Vec3 to;
        float step;
        float start;
        bool result;
        GridPos lastCell;
    };
    Set(55, 50, 0x0201); // passable, but not for straight walks
    // The first probe lies the start distance along the line and later ones follow at step
    // intervals. From 11650 with 300 and 500, the probes are at 11950 (column 119) and 12450
    // (column 124, outside), having jumped over the target. With a step of 0 the walk stays on its
    // first probe, column 41, and gives false. A target outside the grid is refused with the
    // result still on the start, column 118.
    const Case cases[] = {
        {"open row", Centre(40, 40), Centre(45, 40), 50.0f, 100.0f, true, {45, 40}},
        {"diagonal", Centre(40, 40), Centre(44, 44), 50.0f, 100.0f, true, {44, 44}},
        {"same cell", {5010, 5010, 0}, {5090, 5090, 0}, 50.0f, 100.0f, true, {50, 50}},
        {"through a cell without the straight bit", Centre(50, 50), Centre(58, 50), 50.0f, 100.0f, false, {55, 50}},
        {"from outside", {-10, 10, 0}, Centre(3, 0), 50.0f, 100.0f, false, {0xFFFFFFFFu / 100u, 0}},
        {"to outside", Centre(118, 50), {12500, 5050, 0}, 50.0f, 100.0f, false, {118, 50}},
        {"steps past the target and out", Centre(116, 50), Centre(117, 50), 500.0f, 300.0f, false, {124, 50}},
        {"a step of 0 never ends", Centre(40, 40), Centre(45, 40), 0.0f, 100.0f, false, {41, 40}},
    };
    for (const Case& c : cases) {
        engine::Vec3 out;
        EXPECT_EQ(grid.CanWalkStraight(c.from, c.to, out, c.step, c.start), c.result) << c.what;
        EXPECT_EQ(grid.PositionToCell(out.x, out.y), c.lastCell) << c.what;
        EXPECT_EQ(out.z, c.from.z) << c.what;
    }
}

} // namespace
