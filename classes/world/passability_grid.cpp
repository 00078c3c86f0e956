/*
 * Keeps the ground as rows of cells and converts between world positions and cells. Loading checks
 * the header before it allocates, gathers the cells in a local vector and replaces the members
 * last, so a refused header changes nothing. Lookups turn a position into an unsigned cell and
 * pass it through IsInside, where one comparison per axis rejects both sides of the grid. The
 * constructor and Accepts keep cellSize above zero, which the divisions need.
 */
#include "classes/world/passability_grid.h"

#include "classes/common/file_helper.h"
#include "classes/entities/file_read.h"
#include "engine/core/log.h"

#include <limits>

namespace {

struct Step {
    std::int32_t column;
    std::int32_t row;
};

// Indexed by direction code.
constexpr Step kDirectionSteps[kDirectionCount] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                                   {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

// Negative steps work through wrapping: column 5 plus -1 is 4, while column 0 plus -1 is
// 4294967295, outside any grid that Load accepts.
GridPos Offset(GridPos cell, std::int32_t columns, std::int32_t rows) {
    return {cell.column + static_cast<std::uint32_t>(columns), cell.row + static_cast<std::uint32_t>(rows)};
}

// A float position truncated to int32 as the processor does it: values out of
// range, and NaN, become the most negative int32, which lies outside any grid.
std::int32_t TruncateToInt32(float value) {
    // The test is negated so that NaN, which fails both comparisons, also enters this branch.
    // Casting such values directly would be undefined behaviour.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

GridPos StepInDirection(std::int32_t direction, GridPos cell) {
    // The direction is not checked: it must be 0..7, so a kNotAdjacent result must be filtered out
    // first.
    const Step& step = kDirectionSteps[direction];
    return Offset(cell, step.column, step.row);
}

GridPos SpiralCell(GridPos centre, std::int32_t k) {
    // The spiral is worked out around (0, 0) in signed cells, then shifted, so an outside centre
    // wraps like any other step.
    const GridCell offset = EntityWorld::SpiralCell({0, 0}, k);
    return Offset(centre, offset.column, offset.row);
}

// The header as read, before it is taken.
struct PassabilityGrid::Header {
    std::int32_t originX;
    std::int32_t originY;
    std::int32_t extentX;
    std::int32_t extentY;
    std::int32_t cellSize;
    std::uint32_t columns;
    std::uint32_t rows;
};

PassabilityGrid::PassabilityGrid() {
    originX = kDefaultOrigin;
    originY = kDefaultOrigin;
    cellSize = kDefaultCellSize;
    columns = static_cast<std::int32_t>(kDefaultSideCells);
    rows = static_cast<std::int32_t>(kDefaultSideCells);
    // The value 1 has the walkable bit but lacks kNoObject, so TestCell fails on all 655 x 655 =
    // 429025 cells until a file is loaded.
    cells.assign(static_cast<std::size_t>(kDefaultSideCells) * kDefaultSideCells, kUnloadedCell);
}

bool PassabilityGrid::Load(const std::string& path) {
    const std::string found = FindFileInSearchPaths(path);
    FileReader reader;
    if (found.empty() || !reader.Open(found)) {
        engine::log("PassabilityGrid::Load: %s not found, keeping the unloaded grid", path.c_str());
        return false;
    }
    return Load(reader);
}

bool PassabilityGrid::Load(FileReader& reader) {
    // A field missing from a short header keeps the grid's value.
    Header header{originX,
                  originY,
                  extentX,
                  extentY,
                  static_cast<std::int32_t>(cellSize),
                  static_cast<std::uint32_t>(columns),
                  static_cast<std::uint32_t>(rows)};
    // The order of these reads is the file's layout and must not change.
    ReadLe(reader, header.originX);
    ReadLe(reader, header.originY);
    ReadLe(reader, header.extentX);
    ReadLe(reader, header.extentY);
    ReadLe(reader, header.cellSize);
    ReadLe(reader, header.columns);
    ReadLe(reader, header.rows);
    // Must come before the cell count is used: it bounds the memory reserved below.
    if (!Accepts(header)) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(header.columns) * header.rows;
    std::vector<std::uint16_t> loaded;
    loaded.reserve(count);
    std::uint16_t value = kUnloadedCell;
    for (std::size_t i = 0; i < count; ++i) {
        ReadLe(reader, value); // past the end the previous value repeats
        // The file decides neither bit 0x0200 nor 0x1000: the first is forced on, the second
        // follows kWalkable. So 0x0001 becomes 0x1201, and 0x1000 becomes 0x0200.
        const std::uint16_t cell = (value | cell_bit::kNoObject) & ~cell_bit::kStraightWalkable;
        const bool walkable = (cell & cell_bit::kWalkable) != 0;
        loaded.push_back(static_cast<std::uint16_t>(walkable ? cell | cell_bit::kStraightWalkable : cell));
    }
    // Geometry and cells change together here, after the last check. Accepted columns and rows are
    // at most 2^25, so they fit int32.
    originX = header.originX;
    originY = header.originY;
    extentX = header.extentX;
    extentY = header.extentY;
    cellSize = static_cast<std::uint32_t>(header.cellSize);
    columns = static_cast<std::int32_t>(header.columns);
    rows = static_cast<std::int32_t>(header.rows);
    cells = std::move(loaded);
    return true;
}

bool PassabilityGrid::Accepts(const Header& header) const {
    if (header.cellSize <= 0) {
        engine::log("PassabilityGrid::Load: cell size %d, keeping the grid", header.cellSize);
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const std::uint64_t count = static_cast<std::uint64_t>(header.columns) * header.rows;
    if (count > kMaxCells) {
        engine::log("PassabilityGrid::Load: %u x %u cells exceed %llu, keeping the grid", header.columns, header.rows,
                    static_cast<unsigned long long>(kMaxCells));
        return false;
    }
    const auto within = [](std::int32_t origin, std::uint32_t cells, std::int32_t size) {
        // The cell size is already known to be positive, so testing the two ends covers the whole
        // span. The default grid would end at -65400 + 655 * 200 = 65600.
        const std::int64_t far = origin + static_cast<std::int64_t>(cells) * size;
        return origin >= -kMaxGridCoordinate && far <= kMaxGridCoordinate;
    };
    if (!within(header.originX, header.columns, header.cellSize) ||
        !within(header.originY, header.rows, header.cellSize)) {
        engine::log("PassabilityGrid::Load: grid from (%d, %d), %u x %u cells of %d, leaves the map, keeping the grid",
                    header.originX, header.originY, header.columns, header.rows, header.cellSize);
        return false;
    }
    return true;
}

GridPos PassabilityGrid::PositionToCell(float x, float y) const {
    // On the default grid x = -65399.5 truncates to -65399, giving dx 1 and column 0; x = -65401
    // wraps to 4294967295 and column 21474836.
    const std::uint32_t dx = static_cast<std::uint32_t>(TruncateToInt32(x)) - static_cast<std::uint32_t>(originX);
    const std::uint32_t dy = static_cast<std::uint32_t>(TruncateToInt32(y)) - static_cast<std::uint32_t>(originY);
    return {dx / cellSize, dy / cellSize};
}

bool PassabilityGrid::IsInside(GridPos cell) const {
    return cell.column < static_cast<std::uint32_t>(columns) && cell.row < static_cast<std::uint32_t>(rows);
}

GridPos16 PassabilityGrid::PositionToCell16(const engine::Vec3& position) const {
    const GridPos cell = PositionToCell(position.x, position.y);
    // Column 65537 becomes 1 here, so whether a position is inside can be told only from the uncut
    // cell.
    return {static_cast<std::uint16_t>(cell.column), static_cast<std::uint16_t>(cell.row)};
}

// Takes whole world coordinates, not a column and row.
std::uint16_t* PassabilityGrid::GetCell(std::int32_t x, std::int32_t y) {
    const std::uint32_t dx = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(originX);
    const std::uint32_t dy = static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(originY);
    return GetCell(GridPos{dx / cellSize, dy / cellSize});
}

std::uint16_t* PassabilityGrid::GetCell(GridPos cell) {
    return const_cast<std::uint16_t*>(static_cast<const PassabilityGrid*>(this)->GetCell(cell));
}

const std::uint16_t* PassabilityGrid::GetCell(GridPos cell) const {
    if (!IsInside(cell)) {
        return nullptr;
    }
    const std::size_t index = static_cast<std::size_t>(cell.column) + static_cast<std::size_t>(columns) * cell.row;
    // Rows follow one another: column 2 of row 1 is index 657 at 655 columns. The size test covers
    // a vector shorter than the geometry says.
    return index < cells.size() ? &cells[index] : nullptr;
}

bool PassabilityGrid::TestCell(GridPos cell) const {
    const std::uint16_t* value = GetCell(cell);
    // Compared with the whole mask because both bits are needed: 0x0201 passes, 0x0001 does not.
    return value != nullptr && (*value & cell_bit::kPassable) == cell_bit::kPassable;
}

engine::Vec3 PassabilityGrid::CellCenter(GridPos cell) const {
    // 32-bit arithmetic, so a wrapped cell just outside the origin has its
    // centre just outside too.
    const std::uint32_t x = cell.column * cellSize + static_cast<std::uint32_t>(originX) + cellSize / 2;
    const std::uint32_t y = cell.row * cellSize + static_cast<std::uint32_t>(originY) + cellSize / 2;
    // The int32 cast brings back the sign: on the default grid column 0 has its centre at -65300,
    // and the wrapped column 4294967295 at -65500.
    return {static_cast<float>(static_cast<std::int32_t>(x)), static_cast<float>(static_cast<std::int32_t>(y)), 0.0f};
}

void PassabilityGrid::SnapToCellCenter(const engine::Vec3& source, engine::Vec3& out) const {
    const engine::Vec3 centre = CellCenter(PositionToCell(source.x, source.y));
    // The centre is computed before out is written, so source and out may be the same vector.
    out = {centre.x, centre.y, source.z};
}
