#pragma once

#include "classes/entities/entity_world.h"
#include "classes/entities/object.h"
#include "classes/world/passability_grid.h"
#include "classes/world/sorted_ptr_vector.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The spatial index of a world's global objects (prototype flag 0x1): a grid
// with the geometry of the world's passability grid whose cells appear with
// their first object and go with their last, each keeping its objects in six
// lists by category. A failure logs its text and leaves the index as it was.
class ActivePositionDispatcher {
public:
    enum List : std::int32_t {
        kPlainActives = 0, // Active whose prototype has flag 0x100
        kLocations = 1,
        kEmitters = 2,
        kDeposits = 3,
        kRobots = 4,
        kOthers = 5, // persons, heroes, items, groups, quests, plain actives
    };
    static constexpr std::size_t kListCount = 6;

    struct Cell {
        std::array<SortedPtrVector<Object>, kListCount> lists;
        bool Empty() const;
    };

    // A rectangle in world units, corners in any order of size.
    struct Rect {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
    };

    ActivePositionDispatcher() = default;
    ~ActivePositionDispatcher();
    ActivePositionDispatcher(const ActivePositionDispatcher&) = delete;
    ActivePositionDispatcher& operator=(const ActivePositionDispatcher&) = delete;

    // Takes the grid's geometry (the grid stays the caller's) and starts with
    // no cells; null leaves no cell at all.
    void SetGrid(const PassabilityGrid* grid);
    // Deletes every cell and the cell array.
    void FreeCells();

    // The cell of a point, created empty when it does not exist yet; null
    // outside the grid.
    Cell* GetCell(float x, float y);
    // The cell of a point when it exists, else null.
    Cell* FindCell(float x, float y) const;
    static List ListOf(const Object& object);
    static SortedPtrVector<Object>& GetCellList(const Object& object, Cell& cell);

    // Files the object by its stored position; false when the position lies
    // outside the grid or it is filed already.
    bool Add(Object& object);
    // Takes the object out of the cell of its stored position, or out of
    // whatever cell holds it when it is not there; false when none does.
    bool Del(Object& object);
    // Refiles the object for the new position; nothing to do within one cell
    // or outside the grid both times. False, changing nothing, when only one
    // of the positions lies outside the grid or the object is missing.
    bool Move(Object& object, const engine::Vec3& newPosition);

    // Rectangle queries: the chosen lists of every existing cell, row by row.
    void GetViewActives(const Rect& rect, std::vector<Object*>& out) const;
    void GetLocationsInRect(const Rect& rect, std::vector<Object*>& out) const;
    void GetPlainActivesInRect(const Rect& rect, std::vector<Object*>& out) const;
    void GetDepositsInRect(const Rect& rect, std::vector<Object*>& out) const;
    void GetRobotsInRect(const Rect& rect, std::vector<Object*>& out) const;
    // Every list of one cell, when it exists.
    void AppendCell(std::int32_t column, std::int32_t row, std::vector<Object*>& out) const;

    std::size_t LiveCellCount() const;
    std::int32_t Columns() const { return columns_; }
    std::int32_t Rows() const { return rows_; }

private:
    // The cell index of a point, or -1 outside the grid.
    std::int64_t IndexOf(float x, float y) const;
    void Collect(const Rect& rect, std::initializer_list<List> lists, std::vector<Object*>& out) const;
    // Erases the object from the cell at `index` (and frees an emptied cell).
    bool EraseFrom(std::int64_t index, Object& object);
    // The index of the cell that holds the object anywhere, or -1.
    std::int64_t FindHolding(Object& object) const;
    // Keeps the live-cell bit of `index` in step with its cell pointer.
    void MarkLive(std::int64_t index, bool live);

    std::int32_t originX_ = 0;
    std::int32_t originY_ = 0;
    std::uint32_t cellSize_ = 1;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::vector<std::unique_ptr<Cell>> cells_;
    // One bit a cell, set while its cell exists, each row starting a word:
    // a rectangle query skips the empty cells of a row a word at a time
    // instead of loading every cell pointer.
    std::vector<std::uint64_t> liveBits_;
    std::size_t wordsPerRow_ = 0;
};
