#pragma once

#include "classes/entities/entity_world.h"
#include "engine/core/vec.h"

#include <cstdint>
#include <string>
#include <vector>

class FileReader;

// Cell bits of the passability grid.
namespace cell_bit {
inline constexpr std::uint16_t kWalkable = 0x0001;         // from the file
inline constexpr std::uint16_t kZoneArea = 0x0010;         // part of a zone area
inline constexpr std::uint16_t kNoObject = 0x0200;         // no object stands here
inline constexpr std::uint16_t kStraightWalkable = 0x1000; // copy of kWalkable for straight walks
inline constexpr std::uint16_t kPassable = kWalkable | kNoObject;
} // namespace cell_bit

// Direction codes between neighbouring cells, clockwise from +y (y grows
// upward); kNotAdjacent is only ever a result.
inline constexpr std::int32_t kDirectionCount = 8;
inline constexpr std::int32_t kNotAdjacent = 8;

// A cell of the grid in the unsigned arithmetic of the position-to-cell rule:
// a position left of or below the origin wraps to a huge column or row, which
// counts as outside, and steps from it wrap the same way.
struct GridPos {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool operator==(const GridPos&) const = default;
};

// A cell as the walk requests send it: column and row cut to 16 bits.
struct GridPos16 {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    bool operator==(const GridPos16&) const = default;
};

// Moves the cell one step in direction 0..7.
GridPos StepInDirection(std::int32_t direction, GridPos cell);
// The k-th cell of the square spiral around a cell: k = 0 is the cell itself,
// then runs of 1, 1, 2, 2, 3, 3, ... cells towards +x, -y, -x, +y in turn.
GridPos SpiralCell(GridPos centre, std::int32_t k);

// The grid of 16-bit cells over a world's ground that says where robots may
// walk, read from the world's "Layer.kq"; the same geometry places the
// world's active objects. Before loading it covers the whole map with cells
// that are never passable.
class PassabilityGrid : public CellGrid {
public:
    static constexpr std::int32_t kDefaultOrigin = -65400;  // world units
    static constexpr std::int32_t kDefaultExtent = 130800;  // world units
    static constexpr std::uint32_t kDefaultCellSize = 200;  // world units
    static constexpr std::uint32_t kDefaultSideCells = 655; // columns and rows
    static constexpr std::uint16_t kUnloadedCell = 1;
    // The most cells a loaded grid may have: 2048 x 2048 covers the whole
    // 131072-unit map with 64-unit cells (8 MiB of cells, and one cell
    // pointer each in the world's active grid).
    static constexpr std::uint64_t kMaxCells = 2048ull * 2048ull;
    // A loaded grid lies within +-2^24 world units, where a float holds every
    // whole coordinate: cell centres then turn back into their own cells.
    static constexpr std::int64_t kMaxGridCoordinate = 1 << 24;
    // Bytes of the "Layer.kq" header: seven int32.
    static constexpr std::int32_t kHeaderBytes = 28;

    std::int32_t extentX = kDefaultExtent;
    std::int32_t extentY = kDefaultExtent;

    PassabilityGrid();

    // Reads "Layer.kq" from a found file. A file that cannot be found or
    // opened, or whose header is unusable, leaves the grid as it was; true
    // when the grid was replaced.
    bool Load(const std::string& path);
    // The same over bytes already held by a reader.
    bool Load(FileReader& reader);

    // The cell of a position (truncated to int32 first), by unsigned
    // division; outside cells have a column or row past the grid.
    GridPos PositionToCell(float x, float y) const;
    bool IsInside(GridPos cell) const;
    // The cell of a position with its column and row cut to their low 16 bits.
    GridPos16 PositionToCell16(const engine::Vec3& position) const;
    // Null outside the grid.
    std::uint16_t* GetCell(std::int32_t x, std::int32_t y);
    std::uint16_t* GetCell(GridPos cell);
    const std::uint16_t* GetCell(GridPos cell) const;
    // Inside the grid and passable (bits 0 and 9 set).
    bool TestCell(GridPos cell) const;
    // The centre of a cell in integer arithmetic, z 0.
    engine::Vec3 CellCenter(GridPos cell) const;
    // x and y become the centre of the source's cell; z is copied.
    void SnapToCellCenter(const engine::Vec3& source, engine::Vec3& out) const;

    // Path search (path_search.cpp).

    // A breadth-first wave over the 99 x 99 cells around the start; appends
    // the route from the target cell back to the cell next to the start,
    // each point a cell centre. Reachable targets lie at most 48 columns and
    // 48 rows away; otherwise, or when the target is the start cell, the
    // route stays as it was.
    void FindPath(const engine::Vec3& start, const engine::Vec3& target, std::vector<engine::Vec3>& route) const;
    // 0..7 for a neighbouring cell, kNotAdjacent for the same cell or one
    // further away.
    std::int32_t GetCellDirection(const engine::Vec3& from, const engine::Vec3& to) const;
    // Searches the first `count` cells of the spiral around the point for a
    // passable one (with `straight`, first one that can be walked to in a
    // straight line); the point moves to the centre of the answer, or of the
    // last cell examined. True when a cell was found.
    bool FindReachableFreeCell(engine::Vec3& point, std::int32_t count, bool straight) const;
    // Walks from `from` towards `to` in steps of `step` starting `start` units
    // out; false at the first cell without the straight-walk bit or outside
    // the grid, `out` holding the last point tried.
    bool CanWalkStraight(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out, float step,
                         float start) const;

private:
    struct Header;
    bool Accepts(const Header& header) const;
};
