/*
 * Builds layer files byte by byte, loads them into a PassabilityGrid and checks the header rules,
 * the change each cell goes through on loading, and the mapping between positions and cells.
 * LayerFile produces the bytes and LoadBytes passes them to the grid through a FileReader, so most
 * cases need no disk. A load either replaces the grid or returns false and leaves it as it was.
 * The last tests cover the free functions that step from one cell to another, which need no grid.
 */
#include "classes/world/passability_grid.h"

#include "classes/common/file_helper.h"
#include "tests/support/temp_dir.h"

#include "engine/core/data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// A "Layer.kq" built field by field.
class LayerFile {
public:
    // Appends four bytes, lowest first: -100 is 0xFFFFFF9C and becomes 9C FF FF FF. The cast to
    // unsigned makes the shifts work on the plain bit pattern of a negative value.
    LayerFile& Int32(std::int32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    LayerFile& Cell(std::uint16_t value) {
        bytes_.push_back(static_cast<char>(value & 0xFF));
        bytes_.push_back(static_cast<char>(value >> 8));
        return *this;
    }
    // Uses one origin for both axes and derives the extents from the counts. The products are
    // formed in 64 bits and then cut to 32, because some of the unusable headers below have a
    // product that does not fit an int32.
    LayerFile& Header(std::int32_t origin, std::int32_t cellSize, std::int32_t columns, std::int32_t rows) {
        return Int32(origin)
            .Int32(origin)
            .Int32(static_cast<std::int32_t>(static_cast<std::int64_t>(columns) * cellSize))
            .Int32(static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * cellSize))
            .Int32(cellSize)
            .Int32(columns)
            .Int32(rows);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

bool LoadBytes(PassabilityGrid& grid, const std::string& bytes) {
    FileReader reader;
    engine::Data data;
    // An empty string skips the copy, so the reader gets a Data that holds nothing.
    if (!bytes.empty()) {
        data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    }
    reader.SetData(std::move(data));
    return grid.Load(reader);
}

// The default grid runs from -65400 to 65400 on both axes. It has 655 x 655 = 429025 cells, one
// more per side than 130800 / 200 = 654. Each holds 1: walkable, but without bit 0x0200, so
// TestCell refuses it.
void ExpectUnloadedDefaults(const PassabilityGrid& grid) {
    EXPECT_EQ(grid.originX, -65400);
    EXPECT_EQ(grid.originY, -65400);
    EXPECT_EQ(grid.extentX, 130800);
    EXPECT_EQ(grid.extentY, 130800);
    EXPECT_EQ(grid.cellSize, 200u);
    EXPECT_EQ(grid.columns, 655);
    EXPECT_EQ(grid.rows, 655);
    ASSERT_EQ(grid.cells.size(), 429025u);
    EXPECT_EQ(std::count(grid.cells.begin(), grid.cells.end(), std::uint16_t{1}), 429025);
}

TEST(PassabilityGridTest, UnloadedGridCoversTheMapAndNothingIsPassable) {
    const PassabilityGrid grid;
    ExpectUnloadedDefaults(grid);
    EXPECT_FALSE(grid.TestCell(grid.PositionToCell(0.0f, 0.0f)));
}

TEST(PassabilityGridTest, HeaderOnlyFileFillsEveryCellWith0x1201) {
    PassabilityGrid grid;
    ASSERT_TRUE(LoadBytes(
        grid, LayerFile().Int32(-100).Int32(-200).Int32(300).Int32(400).Int32(100).Int32(3).Int32(4).Bytes()));
    EXPECT_EQ(grid.originX, -100);
    EXPECT_EQ(grid.originY, -200);
    EXPECT_EQ(grid.extentX, 300);
    EXPECT_EQ(grid.extentY, 400);
    EXPECT_EQ(grid.cellSize, 100u);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 4);
    // With no cell in the file, the fill is what a stored 0x0001 turns into on loading.
    EXPECT_EQ(grid.cells, std::vector<std::uint16_t>(12, 0x1201));
}

TEST(PassabilityGridTest, ShortHeaderKeepsTheFieldsItLacks) {
    PassabilityGrid grid;
    // Three bytes of the third field: too short for it, enough for one cell.
    ASSERT_TRUE(LoadBytes(grid, LayerFile().Int32(-1000).Int32(-2000).Bytes() + std::string("\x07\x00\x00", 3)));
    EXPECT_EQ(grid.originX, -1000);
    EXPECT_EQ(grid.originY, -2000);
    EXPECT_EQ(grid.extentX, 130800);
    EXPECT_EQ(grid.cellSize, 200u);
    EXPECT_EQ(grid.columns, 655);
    ASSERT_EQ(grid.cells.size(), 429025u);
    EXPECT_EQ(grid.cells.front(), 0x1207);
    EXPECT_EQ(grid.cells.back(), 0x1207);
}

TEST(PassabilityGridTest, CellsGainTheObjectBitAndCopyWalkableIntoTheStraightBit) {
    struct Case {
        std::uint16_t stored;
        std::uint16_t loaded;
    };
    // Loading sets 0x0200 and makes 0x1000 a copy of bit 0, whatever was stored there: 0x1000
    // loses the bit and 0x0001 gains it. The other bits pass through, as 0x8010 to 0x8210 shows.
    const Case cases[] = {
        {0x0000, 0x0200}, {0x0001, 0x1201}, {0x1000, 0x0200}, {0x1001, 0x1201}, {0x8010, 0x8210}, {0xFFFE, 0xEFFE},
    };
    for (const Case& c : cases) {
        PassabilityGrid grid;
        ASSERT_TRUE(LoadBytes(grid, LayerFile().Header(0, 10, 1, 1).Cell(c.stored).Bytes()));
        ASSERT_EQ(grid.cells.size(), 1u);
        EXPECT_EQ(grid.cells[0], c.loaded) << std::hex << c.stored;
    }
}

TEST(PassabilityGridTest, CellsPastTheEndRepeatTheLastOneRead) {
    PassabilityGrid grid;
    std::string bytes = LayerFile().Header(0, 10, 4, 1).Cell(0x0000).Cell(0x0001).Bytes();
    bytes.push_back('\x01'); // half a cell: not read
    ASSERT_TRUE(LoadBytes(grid, bytes));
    EXPECT_EQ(grid.cells, (std::vector<std::uint16_t>{0x0200, 0x1201, 0x1201, 0x1201}));
}

TEST(PassabilityGridTest, MissingFileKeepsTheUnloadedGrid) {
    testing_support::TempDir temp;
    PassabilityGrid grid;
    EXPECT_FALSE(grid.Load(temp.file("worlds/none/Layer.kq")));
    ExpectUnloadedDefaults(grid);
}

TEST(PassabilityGridTest, LoadsAFoundFile) {
    testing_support::TempDir temp;
    const std::string path =
        temp.write("worlds/w/Layer.kq", LayerFile().Header(0, 50, 2, 1).Cell(0x0001).Cell(0x0000).Bytes());
    PassabilityGrid grid;
    ASSERT_TRUE(grid.Load(path));
    EXPECT_EQ(grid.cells, (std::vector<std::uint16_t>{0x1201, 0x0200}));
}

TEST(PassabilityGridTest, UnusableHeadersKeepTheGridAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each header breaks one limit. 2049 x 2048 is 2048 cells over the maximum of 2048 x 2048. -1
    // x -1 gives a harmless-looking 1, so the signs matter apart from the product. Three cells of
    // 2^23 end at 3 x 2^23, beyond 2^24.
    const Case cases[] = {
        {"cell size 0", LayerFile().Header(0, 0, 2, 2).Bytes()},
        {"negative cell size", LayerFile().Header(0, -200, 2, 2).Bytes()},
        {"columns x rows over the limit", LayerFile().Header(0, 10, 2049, 2048).Bytes()},
        {"negative columns and rows", LayerFile().Header(0, 10, -1, -1).Bytes()},
        {"negative rows", LayerFile().Header(0, 10, 3, -2).Bytes()},
        {"reaching past 2^24 to the right", LayerFile().Header(0, 1 << 23, 3, 1).Bytes()},
        {"starting below -2^24", LayerFile().Header(-(1 << 24) - 1, 10, 3, 1).Bytes()},
        {"cells wider than the map", LayerFile().Header(0, 0x6d6d6d6d, 109, 4).Bytes()},
    };
    for (const Case& c : cases) {
        PassabilityGrid grid;
        // A good load comes first, so that "as it was" means this 2 x 1 grid and not the defaults,
        // which a rejected load could otherwise have restored unnoticed.
        ASSERT_TRUE(LoadBytes(grid, LayerFile().Header(-10, 10, 2, 1).Cell(1).Cell(0).Bytes()));
        const PassabilityGrid before = grid;
        EXPECT_FALSE(LoadBytes(grid, c.bytes)) << c.what;
        EXPECT_EQ(grid.originX, before.originX) << c.what;
        EXPECT_EQ(grid.cellSize, before.cellSize) << c.what;
        EXPECT_EQ(grid.columns, before.columns) << c.what;
        EXPECT_EQ(grid.rows, before.rows) << c.what;
        EXPECT_EQ(grid.cells, before.cells) << c.what;
    }
}

TEST(PassabilityGridTest, GridAtTheCellLimitLoads) {
    PassabilityGrid grid;
    ASSERT_TRUE(LoadBytes(grid, LayerFile().Header(0, 10, 2048, 2048).Bytes()));
    EXPECT_EQ(grid.cells.size(), PassabilityGrid::kMaxCells);
}

TEST(PassabilityGridTest, GridMayFillTheWholeFloatExactRange) {
    PassabilityGrid grid;
    // Four cells of 2^23 from -2^24 end exactly at 2^24. Up to that size a float holds every whole
    // number, so the centre of cell (3, 3), 3 x 2^22, comes back to the same cell.
    ASSERT_TRUE(LoadBytes(grid, LayerFile().Header(-(1 << 24), 1 << 23, 4, 4).Bytes()));
    const engine::Vec3 centre = grid.CellCenter({3, 3});
    EXPECT_EQ(grid.PositionToCell(centre.x, centre.y), (GridPos{3, 3}));
}

TEST(PassabilityGridTest, EmptyGridHasNoCells) {
    PassabilityGrid grid;
    // Zero columns is accepted, unlike a negative count: the load succeeds with an empty cell
    // list, and lookups must answer null.
    ASSERT_TRUE(LoadBytes(grid, LayerFile().Header(0, 10, 0, 5).Bytes()));
    EXPECT_TRUE(grid.cells.empty());
    EXPECT_EQ(grid.GetCell(0, 0), nullptr);
}

// Origin (-100, -100), cells 100 wide, 3 x 2.
class SmallGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadBytes(
            grid, LayerFile().Header(-100, 100, 3, 2).Cell(1).Cell(2).Cell(3).Cell(4).Cell(5).Cell(6).Bytes()));
    }
    PassabilityGrid grid;
};

TEST_F(SmallGridTest, PositionsMapToCellsByUnsignedDivision) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::int32_t index; // -1 outside
    };
    // The index is row x 3 + column. (199, 99) lies 299 and 199 from the origin, so column 2, row
    // 1, index 5. (200, -100) gives column 3, one too many. One unit left of the origin wraps to
    // 0xFFFFFFFF before the division, so a single upper bound check also catches the low side.
    const Case cases[] = {
        {-100, -100, 0}, {-1, -1, 0},     {0, -100, 1},     {199, -100, 2},   {200, -100, -1},    {-100, 0, 3},
        {199, 99, 5},    {-100, 100, -1}, {-101, -100, -1}, {-100, -101, -1}, {INT32_MIN, 0, -1}, {INT32_MAX, 0, -1},
    };
    for (const Case& c : cases) {
        const std::uint16_t* cell = grid.GetCell(c.x, c.y);
        if (c.index < 0) {
            EXPECT_EQ(cell, nullptr) << c.x << "," << c.y;
        } else {
            // Comparing addresses shows that GetCell returns the grid's own element and not a
            // copy.
            EXPECT_EQ(cell, &grid.cells[static_cast<std::size_t>(c.index)]) << c.x << "," << c.y;
        }
    }
}

TEST_F(SmallGridTest, PositionLeftOfTheOriginWrapsToAHugeColumn) {
    const GridPos cell = grid.PositionToCell(-101.0f, -50.0f);
    EXPECT_EQ(cell.column, (0xFFFFFFFFu) / 100u);
    EXPECT_EQ(cell.row, 0u);
    EXPECT_FALSE(grid.IsInside(cell));
    // C++ leaves the conversion of NaN or 3e9 to a 32-bit int undefined, so such positions need a
    // defined answer outside the grid.
    EXPECT_FALSE(grid.IsInside(grid.PositionToCell(std::numeric_limits<float>::quiet_NaN(), 0.0f)));
    EXPECT_FALSE(grid.IsInside(grid.PositionToCell(3e9f, 0.0f)));
}

TEST_F(SmallGridTest, SixteenBitCellsKeepTheLowBits) {
    EXPECT_EQ(grid.PositionToCell16({150.0f, 50.0f, 0.0f}), (GridPos16{2, 1}));
    // Left of the origin: the wrapped column's low 16 bits.
    const GridPos wrapped = grid.PositionToCell(-101.0f, 0.0f);
    // The wrapped column is 42949672, whose low 16 bits are 23592. A 16-bit cell can therefore no
    // longer show by itself how far outside the position was.
    EXPECT_EQ(grid.PositionToCell16({-101.0f, 0.0f, 0.0f}),
              (GridPos16{static_cast<std::uint16_t>(wrapped.column & 0xFFFF), 1}));
}

TEST_F(SmallGridTest, CellCentresAndSnapping) {
    const engine::Vec3 centre = grid.CellCenter({2, 1});
    EXPECT_EQ(centre.x, 150.0f);
    EXPECT_EQ(centre.y, 50.0f);
    engine::Vec3 snapped;
    // The fraction is dropped first: 99 + 100 = 199 falls in row 1, with its centre at 50.
    // Rounding 99.9 up would give row 2, outside the grid. The height is passed on unchanged.
    grid.SnapToCellCenter({-37.5f, 99.9f, 7.0f}, snapped);
    EXPECT_EQ(snapped.x, -50.0f);
    EXPECT_EQ(snapped.y, 50.0f);
    EXPECT_EQ(snapped.z, 7.0f);
}

TEST_F(SmallGridTest, PassableNeedsWalkableAndNoObject) {
    // 0x0201 lacks the straight bit 0x1000 and still passes: TestCell looks at bit 0 and bit 9
    // only. Cell (3, 0) fails because the grid has just three columns.
    grid.cells[0] = 0x0201;
    grid.cells[1] = 0x0001;
    grid.cells[2] = 0x0200;
    EXPECT_TRUE(grid.TestCell({0, 0}));
    EXPECT_FALSE(grid.TestCell({1, 0}));
    EXPECT_FALSE(grid.TestCell({2, 0}));
    EXPECT_FALSE(grid.TestCell({3, 0}));
}

TEST(GridStepTest, StepInDirectionRunsClockwiseFromUp) {
    const GridPos from{10, 10};
    // Up means a higher row. Even directions are straight and odd ones diagonal.
    const GridPos expected[] = {{10, 11}, {11, 11}, {11, 10}, {11, 9}, {10, 9}, {9, 9}, {9, 10}, {9, 11}};
    for (std::int32_t direction = 0; direction < kDirectionCount; ++direction) {
        EXPECT_EQ(StepInDirection(direction, from), expected[direction]) << direction;
    }
}

TEST(GridStepTest, SpiralCellZeroToNine) {
    // The runs grow as 1, 1, 2, 2, 3: right, down, left, up, right. Step 6 ends the upward run at
    // (4, 6), and steps 7 to 9 go right to (7, 6).
    const GridPos expected[] = {{5, 5}, {6, 5}, {6, 4}, {5, 4}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}, {7, 6}};
    for (std::int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(SpiralCell({5, 5}, k), expected[k]) << k;
    }
}

TEST(GridStepTest, SpiralVisitsEachCellOfItsSquareOnce) {
    // 25 steps cover the 5 x 5 square around the centre exactly.
    std::vector<bool> seen(25, false);
    for (std::int32_t k = 0; k < 25; ++k) {
        const GridPos cell = SpiralCell({2, 2}, k);
        // Columns and rows are unsigned, so a step below 0 would wrap to a huge value and fail
        // this check too.
        ASSERT_LT(cell.column, 5u) << k;
        ASSERT_LT(cell.row, 5u) << k;
        const std::size_t index = cell.row * 5 + cell.column;
        EXPECT_FALSE(seen[index]) << k;
        seen[index] = true;
    }
}

} // namespace
