/*
 * Exercises a spatial index that files world objects into grid cells and, inside a cell, into
 * lists chosen by the object's class and flags. The fixture supplies a small grid and builds
 * placed but unfiled objects. Objects carry their own position: a test sets the grid, adds the
 * object, tells the index of a move and then stores the new position in the object. Queries read
 * the lists back by rectangle, and the live cell count shows whether cells appear and vanish with
 * their contents. A separate test uses a wide grid to check the bits that mark live cells.
 */
#include "classes/world/active_position_dispatcher.h"

#include "tests/classes/world/world_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <list>

namespace {

using Rect = ActivePositionDispatcher::Rect;

// A grid of 4 x 3 cells of 100 units from (1000, 2000).
class ActivePositionDispatcherTest : public ::testing::Test {
protected:
    // The 12 entries are 4 columns times 3 rows. Valid positions run from x 1000 up to but not
    // including 1400, and from y 2000 up to but not including 2300.
    void SetUp() override {
        grid.originX = 1000;
        grid.originY = 2000;
        grid.cellSize = 100;
        grid.columns = 4;
        grid.rows = 3;
        grid.cells.assign(12, 1);
        dispatcher.SetGrid(&grid);
    }

    // Gives the new object a prototype of its own, numbered from 1, and places it without filing
    // it, so a test decides when or whether to call Add.
    TestObject& Make(std::uint32_t type, float x, float y, std::uint32_t prototypeFlags = prototype_flag::kGlobal) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), prototypeFlags);
        objects.emplace_back(type);
        TestObject& object = objects.back();
        object.SetPrototype(&prototypes.back());
        object.PlaceAt(x, y);
        return object;
    }

    PassabilityGrid grid;
    ActivePositionDispatcher dispatcher;
    // Lists keep the addresses of their elements while they grow, which the prototype pointers,
    // the index and the expected results rely on. The objects are declared last and so are
    // destroyed before the prototypes they point to.
    std::list<TestPrototype> prototypes;
    std::list<TestObject> objects;
};

TEST_F(ActivePositionDispatcherTest, EachClassGoesToItsList) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::uint32_t flags;
        ActivePositionDispatcher::List list;
    };
    const Case cases[] = {
        {"active with flag 0x100", class_code::kActive, 0x101, ActivePositionDispatcher::kPlainActives},
        {"active without it", class_code::kActive, 0x1, ActivePositionDispatcher::kOthers},
        {"location", class_code::kLocation, 0x1, ActivePositionDispatcher::kLocations},
        {"emitter", class_code::kEmitter, 0x1, ActivePositionDispatcher::kEmitters},
        {"deposit", class_code::kDeposit, 0x1, ActivePositionDispatcher::kDeposits},
        {"robot", class_code::kRobot, 0x1, ActivePositionDispatcher::kRobots},
        {"hero: not a robot", class_code::kHero, 0x1, ActivePositionDispatcher::kOthers},
        {"person", class_code::kPerson, 0x1, ActivePositionDispatcher::kOthers},
        {"item", class_code::kItem, 0x1, ActivePositionDispatcher::kOthers},
    };
    for (const Case& c : cases) {
        // The rows put their objects at one spot without removing them, so the later rows also
        // show that a cell can hold several lists side by side.
        TestObject& object = Make(c.type, 1050.0f, 2050.0f, c.flags);
        EXPECT_EQ(ActivePositionDispatcher::ListOf(object), c.list) << c.what;
        ASSERT_TRUE(dispatcher.Add(object)) << c.what;
        EXPECT_TRUE(dispatcher.FindCell(1050.0f, 2050.0f)->lists[c.list].Contains(&object)) << c.what;
    }
}

TEST_F(ActivePositionDispatcherTest, PositionsOutsideTheGridAreRefused) {
    // Left of and below the origin fall outside through unsigned arithmetic.
    const std::pair<float, float> outside[] = {
        {999.0f, 2050.0f}, {1050.0f, 1999.0f}, {1400.0f, 2050.0f}, {1050.0f, 2300.0f}, {-1e30f, 2050.0f}};
    // The upper edges are exclusive: x 1400 gives (1400 - 1000) / 100 = 4, one past the last
    // column 3, and y 2300 gives row 3 where the last is 2. The value -1e30 is far beyond what a
    // 32-bit integer can hold.
    for (const auto& [x, y] : outside) {
        TestObject& object = Make(class_code::kRobot, x, y);
        EXPECT_FALSE(dispatcher.Add(object)) << x << " " << y;
        EXPECT_EQ(dispatcher.GetCell(x, y), nullptr) << x << " " << y;
    }
    // GetCell makes a cell where a valid position has none, so this also checks that the refused
    // lookups left nothing behind.
    EXPECT_EQ(dispatcher.LiveCellCount(), 0u);
    TestObject& lastCell = Make(class_code::kRobot, 1399.9f, 2299.0f);
    EXPECT_TRUE(dispatcher.Add(lastCell));
    // The position is valid, in column 3 and row 2, so this second call is refused because the
    // object is filed already.
    EXPECT_FALSE(dispatcher.Add(lastCell));
}

TEST_F(ActivePositionDispatcherTest, CellsComeAndGoWithTheirObjects) {
    TestObject& robot = Make(class_code::kRobot, 1150.0f, 2150.0f);
    ASSERT_TRUE(dispatcher.Add(robot));
    EXPECT_EQ(dispatcher.LiveCellCount(), 1u);
    EXPECT_TRUE(dispatcher.Del(robot));
    // The cell goes with its last object, so the query below covers a rectangle whose one cell no
    // longer exists.
    EXPECT_EQ(dispatcher.LiveCellCount(), 0u);
    std::vector<Object*> found;
    dispatcher.GetRobotsInRect({1100.0f, 2100.0f, 1199.0f, 2199.0f}, found);
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(dispatcher.Del(robot));
}

TEST_F(ActivePositionDispatcherTest, MovesRefileOnlyAcrossCells) {
    TestObject& robot = Make(class_code::kRobot, 1150.0f, 2150.0f);
    ASSERT_TRUE(dispatcher.Add(robot));
    const ActivePositionDispatcher::Cell* cell = dispatcher.FindCell(1150.0f, 2150.0f);
    // x 1199 and y 2100 still give column 1, row 1. The same cell pointer afterwards shows that
    // the cell was kept, not dropped and made again.
    EXPECT_TRUE(dispatcher.Move(robot, {1199.0f, 2100.0f, 0.0f}));
    EXPECT_EQ(dispatcher.FindCell(1150.0f, 2150.0f), cell);
    EXPECT_TRUE(dispatcher.Move(robot, {1350.0f, 2250.0f, 0.0f}));
    // Stored after the move, because Move works from the object's current position to the target;
    // storing it first would hide the cell being left.
    robot.PlaceAt(1350.0f, 2250.0f);
    EXPECT_EQ(dispatcher.FindCell(1150.0f, 2150.0f), nullptr);
    EXPECT_TRUE(dispatcher.FindCell(1350.0f, 2250.0f)->lists[ActivePositionDispatcher::kRobots].Contains(&robot));
    EXPECT_EQ(dispatcher.LiveCellCount(), 1u);
}

TEST_F(ActivePositionDispatcherTest, AFailedMoveLeavesTheIndexAsItWas) {
    TestObject& robot = Make(class_code::kRobot, 1150.0f, 2150.0f);
    ASSERT_TRUE(dispatcher.Add(robot));
    EXPECT_FALSE(dispatcher.Move(robot, {5000.0f, 2150.0f, 0.0f}));
    // Outside the grid before and after: nothing to refile.
    TestObject& outside = Make(class_code::kRobot, 5000.0f, 2150.0f);
    EXPECT_TRUE(dispatcher.Move(outside, {6000.0f, 2150.0f, 0.0f}));
    // The target is valid, but the object starts outside the grid and was never filed, so the call
    // fails instead of acting as an Add.
    EXPECT_FALSE(dispatcher.Move(outside, {1150.0f, 2150.0f, 0.0f}));
    EXPECT_TRUE(dispatcher.FindCell(1150.0f, 2150.0f)->lists[ActivePositionDispatcher::kRobots].Contains(&robot));
    // Filed where the target is already: a double insert is refused before
    // anything is erased.
    TestObject& unfiled = Make(class_code::kRobot, 1050.0f, 2050.0f);
    // The object's own position has no cell either, and the failed move must not leave one: the
    // count stays at the robot's single cell.
    EXPECT_FALSE(dispatcher.Move(unfiled, {1150.0f, 2150.0f, 0.0f}));
    EXPECT_EQ(dispatcher.LiveCellCount(), 1u);
}

TEST_F(ActivePositionDispatcherTest, RemovalFindsAnObjectFiledElsewhere) {
    TestObject& robot = Make(class_code::kRobot, 1150.0f, 2150.0f);
    ASSERT_TRUE(dispatcher.Add(robot));
    for (const auto& [x, y] : {std::pair{1350.0f, 2250.0f}, std::pair{-50000.0f, 0.0f}}) {
        robot.PlaceAt(1150.0f, 2150.0f);
        // On the first pass the robot is filed already and this is refused; on the second it files
        // the robot again after the earlier Del. The result therefore differs between passes and
        // is not checked.
        dispatcher.Add(robot);
        robot.PlaceAt(x, y); // stored without the index being told
        // The stored position now leads to a cell without the robot, or to no cell, so Del has to
        // find the entry where it was really filed and drop that cell too.
        EXPECT_TRUE(dispatcher.Del(robot));
        EXPECT_EQ(dispatcher.LiveCellCount(), 0u);
    }
}

TEST_F(ActivePositionDispatcherTest, QueriesPickTheirListsRowByRow) {
    TestObject& plain = Make(class_code::kActive, 1050.0f, 2050.0f, 0x101);
    TestObject& location = Make(class_code::kLocation, 1350.0f, 2050.0f);
    TestObject& emitter = Make(class_code::kEmitter, 1050.0f, 2250.0f);
    TestObject& deposit = Make(class_code::kDeposit, 1150.0f, 2150.0f);
    TestObject& robot = Make(class_code::kRobot, 1351.0f, 2299.0f);
    TestObject& hero = Make(class_code::kHero, 1051.0f, 2051.0f);
    // The hero is filed last yet comes first in the view, and the location in column 3, row 0
    // comes before the deposit in column 1, row 1. Cell order decides the result, not filing
    // order.
    for (TestObject* object : {&plain, &location, &emitter, &deposit, &robot, &hero}) {
        ASSERT_TRUE(dispatcher.Add(*object));
    }
    using Query = void (ActivePositionDispatcher::*)(const Rect&, std::vector<Object*>&) const;
    // Reaches far past the grid on its four sides, so a query has to clip the rectangle to
    // existing columns and rows.
    const Rect everywhere{-1e6f, -1e6f, 1e6f, 1e6f};
    struct Case {
        const char* what;
        Query query;
        // Matched against whole cells, not exact positions: the point rectangle at (1100, 2100)
        // returns the deposit standing at (1150, 2150), because both fall in column 1, row 1.
        Rect rect;
        std::vector<Object*> expected;
    };
    const Case cases[] = {
        {"view: lists 1, 3, 4, 5 per cell, cells row by row",
         &ActivePositionDispatcher::GetViewActives,
         everywhere,
         {&hero, &location, &deposit, &robot}},
        {"locations", &ActivePositionDispatcher::GetLocationsInRect, everywhere, {&location}},
        {"plain actives", &ActivePositionDispatcher::GetPlainActivesInRect, everywhere, {&plain}},
        {"deposits", &ActivePositionDispatcher::GetDepositsInRect, everywhere, {&deposit}},
        {"robots", &ActivePositionDispatcher::GetRobotsInRect, everywhere, {&robot}},
        {"corners in any order",
         &ActivePositionDispatcher::GetViewActives,
         {1199.0f, 2199.0f, 1000.0f, 2000.0f},
         {&hero, &deposit}},
        {"both ends included",
         &ActivePositionDispatcher::GetViewActives,
         {1100.0f, 2100.0f, 1100.0f, 2100.0f},
         {&deposit}},
    };
    for (const Case& c : cases) {
        std::vector<Object*> found;
        (dispatcher.*c.query)(c.rect, found);
        EXPECT_EQ(found, c.expected) << c.what;
    }
    std::vector<Object*> cell;
    dispatcher.AppendCell(0, 0, cell);
    // Unlike the view query, this takes in the plain active, whose list comes before the hero's.
    EXPECT_EQ(cell, (std::vector<Object*>{&plain, &hero}));
    // Indices past either end add nothing and leave the vector's earlier contents alone, so the
    // two objects remain.
    dispatcher.AppendCell(4, 0, cell);
    dispatcher.AppendCell(-1, 0, cell);
    EXPECT_EQ(cell.size(), 2u);
}

// A grid wider than one word of live-cell bits: a query finds the objects of
// cells on either side of each word boundary, and forgets a cell once its
// last object leaves.
TEST(ActivePositionDispatcherWideTest, QueriesSeeCellsAcrossWordBoundaries) {
    PassabilityGrid grid;
    grid.originX = 0;
    grid.originY = 0;
    grid.cellSize = 10;
    grid.columns = 130;
    grid.rows = 2;
    grid.cells.assign(260, 1);
    ActivePositionDispatcher dispatcher;
    dispatcher.SetGrid(&grid);
    TestPrototype prototype{1, prototype_flag::kGlobal};
    // A word holds 64 cells of a row, so 63 and 64, and 127 and 128, are neighbours across a
    // boundary. With 130 columns the third word has just two cells in use.
    constexpr std::array<std::int32_t, 6> kColumns = {0, 63, 64, 127, 128, 129};
    std::array<TestObject, kColumns.size()> robots{TestObject(class_code::kRobot), TestObject(class_code::kRobot),
                                                   TestObject(class_code::kRobot), TestObject(class_code::kRobot),
                                                   TestObject(class_code::kRobot), TestObject(class_code::kRobot)};
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        robots[i].SetPrototype(&prototype);
        // The middle of the cell: column 63 gives x 635, and y 15 falls in row 1, so the bits
        // looked up are not those of the first row.
        robots[i].PlaceAt(static_cast<float>(kColumns[i] * 10 + 5), 15.0f);
        ASSERT_TRUE(dispatcher.Add(robots[i]));
    }
    // A cell made and left empty holds nothing for a query.
    ASSERT_NE(dispatcher.GetCell(655.0f, 15.0f), nullptr);
    // The y range 0 to 19 spans both rows, though the robots are all in row 1.
    auto robotsBetween = [&](float x0, float x1) {
        std::vector<Object*> found;
        dispatcher.GetRobotsInRect({x0, 0.0f, x1, 19.0f}, found);
        return found;
    };
    struct Case {
        const char* what;
        float x0;
        float x1;
        std::vector<Object*> expected;
    };
    // Columns are x / 10, so 650 to 1269 covers columns 65 to 126. That takes in the empty cell
    // made at column 65 and leaves out the robots at 64 and 127.
    const Case cases[] = {
        {"the whole row", 0.0f, 1299.0f, {&robots[0], &robots[1], &robots[2], &robots[3], &robots[4], &robots[5]}},
        {"the two cells of the first boundary", 630.0f, 649.0f, {&robots[1], &robots[2]}},
        {"the first word only", 0.0f, 639.0f, {&robots[0], &robots[1]}},
        {"inside the second word", 650.0f, 1269.0f, {}},
        {"the last word, a part of one", 1290.0f, 1299.0f, {&robots[5]}},
        {"the last cell of one word and the first of the next", 1270.0f, 1280.0f, {&robots[3], &robots[4]}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(robotsBetween(c.x0, c.x1), c.expected) << c.what;
    }

    // Column 63 loses its cell here and gets one again when robots[2] moves over from column 64.
    // The moves there and back set and clear live bits on both sides of the boundary.
    ASSERT_TRUE(dispatcher.Del(robots[1]));
    ASSERT_TRUE(dispatcher.Move(robots[2], {635.0f, 15.0f, 0.0f}));
    robots[2].PlaceAt(635.0f, 15.0f);
    EXPECT_EQ(robotsBetween(630.0f, 649.0f), std::vector<Object*>{&robots[2]});
    ASSERT_TRUE(dispatcher.Move(robots[2], {645.0f, 15.0f, 0.0f}));
    EXPECT_EQ(robotsBetween(630.0f, 639.0f), std::vector<Object*>{});
    EXPECT_EQ(robotsBetween(640.0f, 649.0f), std::vector<Object*>{&robots[2]});
}

TEST_F(ActivePositionDispatcherTest, FreeCellsEmptiesTheGrid) {
    ASSERT_TRUE(dispatcher.Add(Make(class_code::kRobot, 1150.0f, 2150.0f)));
    dispatcher.FreeCells();
    EXPECT_EQ(dispatcher.LiveCellCount(), 0u);
    // FreeCells also lets go of the grid: a position that was valid before gives null until
    // SetGrid is called again. It is called here with an object still filed.
    EXPECT_EQ(dispatcher.GetCell(1150.0f, 2150.0f), nullptr);
    dispatcher.SetGrid(&grid);
    EXPECT_NE(dispatcher.GetCell(1150.0f, 2150.0f), nullptr);
}

} // namespace
