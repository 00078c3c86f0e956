/*
 * Tests the spatial queries of World: actives in a rectangle, a flag bit of the cell under a
 * point, robots along a ray, and path search. The fixture gives the world a grid small enough to
 * work out cells by hand and files objects in it directly, without creating them through the
 * world. Rectangle and ray queries go by cells, so an object is found only through a cell it is
 * filed in. Rectangle queries append to the caller's list, while the ray query replaces its
 * content.
 */
#include "classes/world/world.h"

#include "classes/entities/entity_storage.h"
#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <vector>

namespace {

// A world whose grid is 10 x 10 cells of 100 units from (0, 0), with actives
// filed in its grid of actives directly.
class WorldQueriesTest : public ::testing::Test {
protected:
    WorldQueriesTest() : world(1, actives) {
        PassabilityGrid& grid = world.passability;
        grid.originX = 0;
        grid.originY = 0;
        grid.extentX = 1000;
        grid.extentY = 1000;
        grid.cellSize = 100;
        grid.columns = 10;
        grid.rows = 10;
        // Bit 15 is clear in 0x1201, so the test of that bit sees only the cells it marks itself.
        grid.cells.assign(100, 0x1201);
        // Comes after all the fields are filled in, because the grid of actives is laid out from
        // them.
        world.activeGrid.SetGrid(&grid);
    }

    // Cubes of side 10 centred on their ground position.
    TestObject& Add(std::uint32_t type, float x, float y) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), prototype_flag::kGlobal, type);
        objects.emplace_back(type);
        TestObject& object = objects.back();
        object.SetPrototype(&prototypes.back());
        // The place must be set before Add, which picks the cell from it. Add fails for a place
        // outside the grid, so tests must stay within 0 to 1000.
        object.PlaceAt(x, y);
        EXPECT_TRUE(world.activeGrid.Add(object));
        return object;
    }
    TestObject& AddRobot(float x, float y) { return Add(class_code::kRobot, x, y); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // world goes before the storage, objects and prototypes it refers to.
    std::list<TestPrototype> prototypes;
    std::list<TestObject> objects;
    EntityStorage actives;
    World world;
};

TEST_F(WorldQueriesTest, ActivesInRectComeRowByRowColumnByColumn) {
    TestObject& a = Add(class_code::kLocation, 250, 50); // cell (2, 0)
    TestObject& b = AddRobot(150, 150);                  // cell (1, 1)
    TestObject& c = Add(class_code::kPerson, 120, 50);   // cell (1, 0)
    TestObject& d = AddRobot(130, 60);                   // cell (1, 0)
    TestObject& e = Add(class_code::kEmitter, 950, 950); // outside the rectangle
    (void)e;
    std::vector<Object*> out;
    // The corners cover columns 1 to 2 and rows 0 to 1. Row 0 gives d and c from cell (1, 0), then
    // a from cell (2, 0), and row 1 gives b.
    EXPECT_EQ(world.GetActivesInRect({100, 0, 0}, {299, 199, 0}, out), 4);
    // Within a cell the lists come in their order: plain actives,
    // locations, emitters, deposits, robots, others.
    EXPECT_EQ(out, (std::vector<Object*>{&d, &c, &a, &b}));
}

TEST_F(WorldQueriesTest, ActivesInRectAppendsAndCountsEarlierContent) {
    TestObject& robot = AddRobot(50, 50);
    std::vector<Object*> out = {nullptr, nullptr};
    // The result is the size of the list afterwards, not the number found: two earlier entries and
    // one robot make 3.
    EXPECT_EQ(world.GetActivesInRect({0, 0, 0}, {99, 99, 0}, out), 3);
    EXPECT_EQ(out.back(), &robot);
}

TEST_F(WorldQueriesTest, ActivesInRectClampsCornersToTheGrid) {
    TestObject& left = AddRobot(10, 350);   // column 0
    TestObject& right = AddRobot(990, 350); // column 9
    TestObject& inner = AddRobot(500, 350); // column 5
    struct Case {
        const char* what;
        engine::Vec3 a;
        engine::Vec3 b;
        std::vector<Object*> found;
    };
    // Columns are clamped, and whole cells are taken without checking positions. From -500 to -400
    // both corners become column 0, so the robot at x 10 is found although it lies outside the
    // rectangle. Swapped corners give columns 6 to 4, an empty range. NaN ends up as column 0.
    const Case cases[] = {
        {"both corners left of the grid", {-500, 300, 0}, {-400, 399, 0}, {&left}},
        {"both corners right of the grid", {5000, 300, 0}, {6000, 399, 0}, {&right}},
        {"the whole map", {-1e9f, -1e9f, 0}, {1e9f, 1e9f, 0}, {&left, &inner, &right}},
        {"corners swapped: nothing", {600, 399, 0}, {400, 300, 0}, {}},
        {"not a number", {NAN, 300, 0}, {50, 399, 0}, {&left}},
    };
    for (const Case& c : cases) {
        std::vector<Object*> out;
        world.GetActivesInRect(c.a, c.b, out);
        EXPECT_EQ(out, c.found) << c.what;
    }
}

TEST_F(WorldQueriesTest, ExtentWiderThanTheCellsScansOnlyTheCells) {
    // Clamping to the extent alone would allow column 2000000000 / 100 = 20000000 where only 10
    // exist, so the cell count has to limit the scan as well. The far corner, 3e9, does not even
    // fit a signed 32-bit integer.
    world.passability.extentX = 2000000000;
    world.passability.extentY = 2000000000;
    TestObject& corner = AddRobot(990, 990);
    std::vector<Object*> out;
    EXPECT_EQ(world.GetActivesInRect({900, 900, 0}, {3e9f, 3e9f, 0}, out), 1);
    EXPECT_EQ(out[0], &corner);
}

TEST_F(WorldQueriesTest, CellBit15IsTestedUnderThePointAndNeverOutsideTheGrid) {
    // 100-unit cells from the origin, 10 columns: (350, 250) lies in column
    // 3 of row 2.
    world.passability.cells[2 * 10 + 3] |= 0x8000;
    world.passability.cells[9 * 10 + 9] |= 0x8000;
    struct Case {
        float x, y;
        bool set;
    };
    // The lower edges of a cell belong to it, so (300, 200) is in the marked cell. (1000, 999)
    // would work out as 9 * 10 + 10 = 100, one past the last cell, and must be refused before the
    // cells are read.
    const Case cases[] = {
        {350, 250, true}, {300, 200, true},   {399, 299, true},  {450, 250, false},   {350, 350, false},
        {999, 999, true}, {1000, 999, false}, {-50, 250, false}, {350, -1e9f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.TestCellBit15(c.x, c.y), c.set) << c.x << "," << c.y;
    }
}

TEST_F(WorldQueriesTest, RobotsInRectTakesOnlyRobots) {
    Add(class_code::kPerson, 150, 150);
    TestObject& robot = AddRobot(160, 160);
    std::vector<Object*> out = {nullptr};
    EXPECT_EQ(world.GetRobotsInRect({100, 100, 0}, {199, 199, 0}, out), 2);
    EXPECT_EQ(out[1], &robot);
}

TEST_F(WorldQueriesTest, RayPicksRobotsNearestFirst) {
    TestObject& far = AddRobot(600, 50);
    TestObject& near = AddRobot(300, 50);
    AddRobot(400, 80); // beside the ray
    std::vector<Object*> out = {nullptr};
    // The distance runs to the near face of the nearest box: 300 - 5 - 100 = 195. The far robot
    // was added first, so the order comes from sorting by distance, and the null entry is gone
    // from the list.
    EXPECT_FLOAT_EQ(world.PickRobotsOnRay({100, 50, 0}, {700, 50, 0}, out), 195.0f);
    EXPECT_EQ(out, (std::vector<Object*>{&near, &far}));
}

TEST_F(WorldQueriesTest, RayStartingInsideABoxDoesNotPickIt) {
    TestObject& inside = AddRobot(300, 50);
    TestObject& ahead = AddRobot(500, 50);
    (void)inside;
    std::vector<Object*> out;
    // The start at 301 lies inside the first box, which spans 295 to 305. The next face is at 495,
    // and 495 - 301 = 194.
    EXPECT_FLOAT_EQ(world.PickRobotsOnRay({301, 50, 0}, {700, 50, 0}, out), 194.0f);
    EXPECT_EQ(out, (std::vector<Object*>{&ahead}));
}

TEST_F(WorldQueriesTest, RaySeeksRobotsInTheSegmentsCellsButRunsPastItsEnd) {
    TestObject& beyondEnd = AddRobot(290, 50); // in the cell of the end point
    AddRobot(550, 50);                         // on the line, in no cell of the segment
    std::vector<Object*> out;
    // The segment crosses columns 1 and 2. The robot at 290 is filed in column 2, and its face at
    // 285 is hit beyond the end at 250, giving 185. The robot at 550 is in column 5, which is not
    // searched.
    EXPECT_FLOAT_EQ(world.PickRobotsOnRay({100, 50, 0}, {250, 50, 0}, out), 185.0f);
    EXPECT_EQ(out, (std::vector<Object*>{&beyondEnd}));
}

TEST_F(WorldQueriesTest, BoxFollowsTheRobotsTurnScaleAndHeight) {
    struct Case {
        const char* what;
        float angle;    // about z, radians
        float scale;    // own scale; 0 for none
        float height;   // stored height
        float distance; // 0: no pick
    };
    // The box reaches 5 units from its centre. Turned by 45 degrees it reaches 5 * sqrt(2), about
    // 7.07, and at scale 2 it reaches 10. At height 20 it spans 15 to 25 and the ray at 0 passes
    // below; at height 4 it spans -1 to 9 and is hit.
    const Case cases[] = {
        {"square on", 0.0f, 0.0f, 0.0f, 195.0f},
        {"turned 45 degrees: its corner comes first", 0.785398163f, 0.0f, 0.0f, 200.0f - 5.0f * std::sqrt(2.0f)},
        {"own scale 2", 0.0f, 2.0f, 0.0f, 190.0f},
        {"raised above the ray", 0.0f, 0.0f, 20.0f, 0.0f},
        {"raised, the ray still within its half height", 0.0f, 0.0f, 4.0f, 195.0f},
    };
    for (const Case& c : cases) {
        // Empties the grid of actives before objects.clear() destroys the robot of the previous
        // case, so no cell is left pointing at it.
        world.activeGrid.SetGrid(&world.passability);
        objects.clear();
        TestObject& robot = AddRobot(300, 50);
        // AddRobot has already filed the robot with its plain box. It is taken out, changed and
        // filed again, so that the grid works with the final box.
        world.activeGrid.Del(robot);
        const float cosine = std::cos(c.angle);
        const float sine = std::sin(c.angle);
        robot.SetPositionAndOrientation(
            {300, 50, c.height}, {engine::Vec3(cosine, sine, 0), engine::Vec3(-sine, cosine, 0), engine::Vec3(0, 0, 1)},
            true);
        if (c.scale != 0.0f) {
            robot.SetScale({c.scale, c.scale, c.scale});
            robot.AddFlags(entity_flag::kOwnScale);
        }
        ASSERT_TRUE(world.activeGrid.Add(robot)) << c.what;
        std::vector<Object*> out;
        EXPECT_NEAR(world.PickRobotsOnRay({100, 50, 0}, {700, 50, 0}, out), c.distance, 1e-3f) << c.what;
        EXPECT_EQ(out.size(), c.distance > 0.0f ? 1u : 0u) << c.what;
    }
}

TEST_F(WorldQueriesTest, RayOfNoLengthPicksNothing) {
    AddRobot(300, 50);
    std::vector<Object*> out = {nullptr};
    // Equal ends give no direction, so nothing is picked even though the point is in the middle of
    // a robot, and the list is still emptied.
    EXPECT_EQ(world.PickRobotsOnRay({300, 50, 0}, {300, 50, 0}, out), 0.0f);
    EXPECT_TRUE(out.empty());
}

TEST_F(WorldQueriesTest, PathSearchRunsOnTheWorldsGrid) {
    std::vector<engine::Vec3> route;
    world.FindPath({150, 150, 0}, {350, 150, 0}, route);
    ASSERT_EQ(route.size(), 2u);
    // The route runs backwards, from the goal at 350 to the first step at 250, and leaves out the
    // start.
    EXPECT_EQ(route[0].x, 350.0f);
    EXPECT_EQ(route[1].x, 250.0f);
    EXPECT_EQ(world.GetCellDirection({150, 150, 0}, {250, 250, 0}), 1);
}

} // namespace
