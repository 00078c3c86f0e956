// libFuzzer target over the passability grid's "Layer.kq" reader, and the
// path search over whatever grid the bytes make: a grid loaded from any bytes
// must keep one cell per column and row, and every query over it must stay
// inside it.

#include "classes/common/file_helper.h"
#include "classes/world/passability_grid.h"

#include "engine/core/data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Grids up to the reader's limit take tens of milliseconds each to fill; the
// short run would spend itself on them. Larger headers are still read (the
// reader refuses them at once).
constexpr std::uint64_t kMaxFuzzedCells = 1u << 16;
// Straight walks advance 50 units a step, so over cells millions of units
// wide they take millions of steps: time, not a fault, and the short run
// skips them there.
constexpr std::uint32_t kMaxWalkedCellSize = 4096;

// Each input is read over the same small grid (the unloaded grid's 429,025
// cells would cost an allocation and a fill per input): a header that ends
// early keeps its fields.
constexpr std::uint32_t kStartingColumns = 4;
constexpr std::uint32_t kStartingRows = 3;
constexpr std::int32_t kStartingCellSize = 100;

void ResetToStartingGrid(PassabilityGrid& grid) {
    grid.originX = -200;
    grid.originY = -200;
    grid.extentX = kStartingColumns * kStartingCellSize;
    grid.extentY = kStartingRows * kStartingCellSize;
    grid.cellSize = kStartingCellSize;
    grid.columns = kStartingColumns;
    grid.rows = kStartingRows;
    grid.cells.assign(kStartingColumns * kStartingRows, PassabilityGrid::kUnloadedCell);
}

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A header field, or the starting grid's value when the bytes end before it.
std::uint32_t HeaderField(const std::uint8_t* data, std::size_t size, std::size_t offset, std::uint32_t before) {
    if (offset + 4 > size) {
        return before;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data[offset + i]) << (8 * i);
    }
    return value;
}

bool TooSlowToFill(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kColumnsOffset = 20;
    constexpr std::size_t kRowsOffset = 24;
    const std::uint64_t cells = static_cast<std::uint64_t>(HeaderField(data, size, kColumnsOffset, kStartingColumns)) *
                                HeaderField(data, size, kRowsOffset, kStartingRows);
    return cells > kMaxFuzzedCells && cells <= PassabilityGrid::kMaxCells;
}

// A point somewhere over the grid, from the grid's own numbers.
engine::Vec3 PointOver(const PassabilityGrid& grid, std::uint32_t column, std::uint32_t row) {
    return grid.CellCenter({column, row});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (TooSlowToFill(data, size)) {
        return 0;
    }
    FileReader reader;
    if (size > 0) {
        engine::Data bytes;
        bytes.copy(data, static_cast<std::int32_t>(size));
        reader.SetData(std::move(bytes));
    }
    static PassabilityGrid grid;
    ResetToStartingGrid(grid);
    grid.Load(reader);
    Require(grid.cellSize > 0);
    Require(grid.cells.size() ==
            static_cast<std::size_t>(static_cast<std::uint32_t>(grid.columns)) * static_cast<std::uint32_t>(grid.rows));

    const std::uint32_t columns = static_cast<std::uint32_t>(grid.columns);
    const std::uint32_t rows = static_cast<std::uint32_t>(grid.rows);
    const engine::Vec3 start = PointOver(grid, columns / 2, rows / 2);
    const engine::Vec3 targets[] = {PointOver(grid, 0, 0), PointOver(grid, columns - 1, rows - 1),
                                    PointOver(grid, columns / 2 + 3, rows / 2 - 2), PointOver(grid, columns, rows)};
    for (const engine::Vec3& target : targets) {
        std::vector<engine::Vec3> route;
        grid.FindPath(start, target, route);
        for (const engine::Vec3& point : route) {
            Require(grid.TestCell(grid.PositionToCell(point.x, point.y)));
        }
        engine::Vec3 free = target;
        const bool walk = grid.cellSize <= kMaxWalkedCellSize;
        grid.FindReachableFreeCell(free, 32, walk);
        if (walk) {
            engine::Vec3 reached;
            grid.CanWalkStraight(start, target, reached, 50.0f, 100.0f);
        }
        grid.GetCellDirection(start, target);
        grid.GetCell(static_cast<std::int32_t>(target.x), static_cast<std::int32_t>(target.y));
    }
    return 0;
}
