/*
 * Files objects by position in a sparse grid and answers rectangle queries from it. Points become
 * row-major cell indices, and an object's type and prototype pick the list inside the cell. Cells
 * are created on the first filing and freed when their last object is erased, and a bitmap of
 * existing cells changes with them so that queries can skip gaps. Removal and moving look an
 * object up by its stored position, so that position may change only after the index has been
 * told.
 */
#include "classes/world/active_position_dispatcher.h"

#include "classes/entities/entity.h"

#include "engine/core/log.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::int64_t kBitsPerWord = 64;
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// The bits of word `w` of a row that stand for columns c0..c1.
std::uint64_t ColumnMask(std::int64_t w, std::int64_t c0, std::int64_t c1) {
    const std::int64_t low = std::max<std::int64_t>(c0 - w * kBitsPerWord, 0);
    const std::int64_t high = std::min<std::int64_t>(c1 - w * kBitsPerWord, kBitsPerWord - 1);
    return (kAllBits >> (kBitsPerWord - 1 - high)) & (kAllBits << low);
}

std::int32_t Truncate(float value) {
    // Converting a float outside the int range is undefined, so such values saturate. The negated
    // test also catches NaN, which ends up as the minimum.
    if (!(value > -2147483648.0f && value < 2147483647.0f)) {
        return value > 0.0f ? 2147483647 : -2147483647 - 1;
    }
    return static_cast<std::int32_t>(value);
}

void LogFailure(const char* what, float x, float y, const Object& object) {
    const EntityPrototype* prototype = object.GetPrototype();
    engine::log("ActivePositionDispatcher::%s x:%d y:%d  prot:%s name:%s index:%d", what, Truncate(x), Truncate(y),
                prototype != nullptr ? prototype->GetName().c_str() : "", object.GetDisplayName().c_str(),
                static_cast<std::int32_t>(object.GetId()));
}

} // namespace

// All six lists count, since a cell freed while one still held objects would lose them from the
// index.
bool ActivePositionDispatcher::Cell::Empty() const {
    return std::all_of(lists.begin(), lists.end(), [](const auto& list) { return list.Empty(); });
}

ActivePositionDispatcher::~ActivePositionDispatcher() = default;

void ActivePositionDispatcher::SetGrid(const PassabilityGrid* grid) {
    // Everything filed so far is dropped, even if the new geometry equals the old; objects have to
    // be added again.
    FreeCells();
    if (grid == nullptr || grid->cellSize == 0 || grid->columns <= 0 || grid->rows <= 0) {
        columns_ = 0;
        rows_ = 0;
        return;
    }
    originX_ = grid->originX;
    originY_ = grid->originY;
    cellSize_ = grid->cellSize;
    columns_ = grid->columns;
    rows_ = grid->rows;
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    // Rounds up to whole words, so no word is shared by two rows: 100 columns take 2 words a row.
    wordsPerRow_ = static_cast<std::size_t>((columns_ + kBitsPerWord - 1) / kBitsPerWord);
    liveBits_.assign(wordsPerRow_ * static_cast<std::size_t>(rows_), 0);
}

// The column and row counts keep their values here, which is why lookups and queries test for an
// empty cell array instead of relying on the counts.
void ActivePositionDispatcher::FreeCells() {
    cells_.clear();
    cells_.shrink_to_fit();
    liveBits_.clear();
    liveBits_.shrink_to_fit();
}

// With 100 columns, index 130 is row 1, column 30: bit 30 of word 2. This has to follow every
// creation or release of a cell, because Collect dereferences the cell of each set bit without a
// null test.
void ActivePositionDispatcher::MarkLive(std::int64_t index, bool live) {
    const auto row = static_cast<std::size_t>(index / columns_);
    const std::int64_t column = index % columns_;
    std::uint64_t& word = liveBits_[row * wordsPerRow_ + static_cast<std::size_t>(column / kBitsPerWord)];
    const std::uint64_t bit = std::uint64_t{1} << (column % kBitsPerWord);
    word = live ? word | bit : word & ~bit;
}

// Unsigned arithmetic puts points left of or below the origin outside.
std::int64_t ActivePositionDispatcher::IndexOf(float x, float y) const {
    if (cells_.empty()) {
        return -1;
    }
    // Wrapping turns a coordinate below the origin into a huge offset: with origin 0 and cell size
    // 32, x = -1 gives column 134217727, which the single upper-bound test rejects.
    const std::uint32_t column =
        (static_cast<std::uint32_t>(Truncate(x)) - static_cast<std::uint32_t>(originX_)) / cellSize_;
    const std::uint32_t row =
        (static_cast<std::uint32_t>(Truncate(y)) - static_cast<std::uint32_t>(originY_)) / cellSize_;
    if (column >= static_cast<std::uint32_t>(columns_) || row >= static_cast<std::uint32_t>(rows_)) {
        return -1;
    }
    return static_cast<std::int64_t>(row) * columns_ + column;
}

// A cell made here stays until an erase empties it, so callers that only want to look should use
// FindCell.
ActivePositionDispatcher::Cell* ActivePositionDispatcher::GetCell(float x, float y) {
    const std::int64_t index = IndexOf(x, y);
    if (index < 0) {
        return nullptr;
    }
    auto& cell = cells_[static_cast<std::size_t>(index)];
    if (!cell) {
        cell = std::make_unique<Cell>();
        MarkLive(index, true);
    }
    return cell.get();
}

ActivePositionDispatcher::Cell* ActivePositionDispatcher::FindCell(float x, float y) const {
    const std::int64_t index = IndexOf(x, y);
    return index < 0 ? nullptr : cells_[static_cast<std::size_t>(index)].get();
}

// The category is worked out afresh on each call and not stored with the object. Type and
// prototype flag must therefore stay the same while an object is filed, or a later erase searches
// the wrong list.
ActivePositionDispatcher::List ActivePositionDispatcher::ListOf(const Object& object) {
    switch (object.GetType()) {
    case class_code::kActive:
        return object.GetPrototype() != nullptr && object.GetPrototype()->HasFlag(prototype_flag::kPlainWhileFree)
                   ? kPlainActives
                   : kOthers;
    case class_code::kLocation:
        return kLocations;
    case class_code::kEmitter:
        return kEmitters;
    case class_code::kDeposit:
        return kDeposits;
    case class_code::kRobot:
        return kRobots;
    default:
        return kOthers;
    }
}

SortedPtrVector<Object>& ActivePositionDispatcher::GetCellList(const Object& object, Cell& cell) {
    return cell.lists[static_cast<std::size_t>(ListOf(object))];
}

bool ActivePositionDispatcher::Add(Object& object) {
    const engine::Vec3& p = object.GetStoredPosition();
    // Checking first guarantees that GetCell below returns a cell, so its result can be
    // dereferenced.
    if (IndexOf(p.x, p.y) < 0) {
        LogFailure("Add bad position", p.x, p.y, object);
        return false;
    }
    return GetCellList(object, *GetCell(p.x, p.y)).Insert(&object);
}

bool ActivePositionDispatcher::EraseFrom(std::int64_t index, Object& object) {
    auto& cell = cells_[static_cast<std::size_t>(index)];
    if (!cell || !GetCellList(object, *cell).Erase(&object)) {
        return false;
    }
    // Freeing the cell and clearing its bit belong together; a bit left set would send the next
    // query through a null pointer.
    if (cell->Empty()) {
        cell.reset();
        MarkLive(index, false);
    }
    return true;
}

// A linear scan over the whole grid, used by Del once the direct lookup has failed. It searches
// only the list of the object's present category.
std::int64_t ActivePositionDispatcher::FindHolding(Object& object) const {
    const std::size_t list = static_cast<std::size_t>(ListOf(object));
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cells_[i] && cells_[i]->lists[list].Contains(&object)) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

bool ActivePositionDispatcher::Del(Object& object) {
    const engine::Vec3& p = object.GetStoredPosition();
    const std::int64_t index = IndexOf(p.x, p.y);
    if (index >= 0 && EraseFrom(index, object)) {
        return true;
    }
    // The failure is logged even when the scan below then finds and removes the object, so a
    // logged Del can still return true.
    LogFailure(index < 0 ? "Del bad position" : "Del bad find", p.x, p.y, object);
    // Wherever it is filed, a removed object must not stay in the grid.
    const std::int64_t holder = FindHolding(object);
    return holder >= 0 && EraseFrom(holder, object);
}

// Call this before storing the new position in the object: the old cell is derived from the stored
// one, and this method does not update it.
bool ActivePositionDispatcher::Move(Object& object, const engine::Vec3& newPosition) {
    const engine::Vec3& p = object.GetStoredPosition();
    const std::int64_t from = IndexOf(p.x, p.y);
    const std::int64_t to = IndexOf(newPosition.x, newPosition.y);
    // This shortcut does not check that the object is filed at all, so true is no proof of
    // membership.
    if (from == to) {
        return true; // the same cell, or outside the grid both times
    }
    if (from < 0) {
        LogFailure("Move bad position del", p.x, p.y, object);
        return false;
    }
    if (to < 0) {
        LogFailure("Move bad position insert", newPosition.x, newPosition.y, object);
        return false;
    }
    // Both cells are checked before either is touched, so a refused move leaves the index
    // unchanged.
    const auto& fromCell = cells_[static_cast<std::size_t>(from)];
    if (!fromCell || !GetCellList(object, *fromCell).Contains(&object)) {
        LogFailure("Move bad find", p.x, p.y, object);
        return false;
    }
    if (const auto& toCell = cells_[static_cast<std::size_t>(to)];
        toCell && GetCellList(object, *toCell).Contains(&object)) {
        LogFailure("Move bad insert", newPosition.x, newPosition.y, object);
        return false;
    }
    // This may free the old cell, after which `fromCell` refers to a null pointer and must not be
    // used.
    EraseFrom(from, object);
    GetCellList(object, *GetCell(newPosition.x, newPosition.y)).Insert(&object);
    return true;
}

// Appends to `out` without clearing it. Selection is by whole cells, so objects of a touched cell
// are returned even if they lie outside the rectangle; callers needing exact bounds must test
// positions themselves.
void ActivePositionDispatcher::Collect(const Rect& rect, std::initializer_list<List> lists,
                                       std::vector<Object*>& out) const {
    if (cells_.empty()) {
        return;
    }
    const std::int64_t width = static_cast<std::int64_t>(columns_) * cellSize_;
    const std::int64_t height = static_cast<std::int64_t>(rows_) * cellSize_;
    // Clamping happens in double before the integer conversion, so far-off corners cannot
    // overflow. A rectangle wholly outside the grid therefore still yields the nearest edge cells.
    const auto clampedOffset = [](float value, std::int32_t origin, std::int64_t extent) {
        const double offset = static_cast<double>(value) - origin;
        return static_cast<std::int64_t>(std::clamp(offset, 0.0, static_cast<double>(extent)));
    };
    const auto cellOf = [this](std::int64_t offset, std::int32_t count) {
        // An offset equal to the full extent would land one past the end: 100 cells of size 32
        // give 3200 / 32 = 100, which is capped to 99.
        return std::min<std::int64_t>(offset / cellSize_, count - 1);
    };
    const std::int64_t c0 = cellOf(clampedOffset(std::min(rect.x0, rect.x1), originX_, width), columns_);
    const std::int64_t c1 = cellOf(clampedOffset(std::max(rect.x0, rect.x1), originX_, width), columns_);
    const std::int64_t r0 = cellOf(clampedOffset(std::min(rect.y0, rect.y1), originY_, height), rows_);
    const std::int64_t r1 = cellOf(clampedOffset(std::max(rect.y0, rect.y1), originY_, height), rows_);
    const std::int64_t firstWord = c0 / kBitsPerWord;
    const std::int64_t lastWord = c1 / kBitsPerWord;
    for (std::int64_t row = r0; row <= r1; ++row) {
        const std::uint64_t* words = liveBits_.data() + static_cast<std::size_t>(row) * wordsPerRow_;
        for (std::int64_t w = firstWord; w <= lastWord; ++w) {
            std::uint64_t live = words[w] & ColumnMask(w, c0, c1);
            // Visits set bits from the lowest up: for binary 1010 the first pass takes column 1 of
            // the word and clears its bit, the second takes column 3.
            while (live != 0) {
                const std::int64_t column = w * kBitsPerWord + std::countr_zero(live);
                live &= live - 1;
                const Cell& cell = *cells_[static_cast<std::size_t>(row * columns_ + column)];
                for (List list : lists) {
                    const auto& items = cell.lists[static_cast<std::size_t>(list)].Items();
                    out.insert(out.end(), items.begin(), items.end());
                }
            }
        }
    }
}

// Plain actives and emitters are left out. Within each cell the results follow the order of the
// lists given here.
void ActivePositionDispatcher::GetViewActives(const Rect& rect, std::vector<Object*>& out) const {
    Collect(rect, {kLocations, kDeposits, kRobots, kOthers}, out);
}

void ActivePositionDispatcher::GetLocationsInRect(const Rect& rect, std::vector<Object*>& out) const {
    Collect(rect, {kLocations}, out);
}

void ActivePositionDispatcher::GetPlainActivesInRect(const Rect& rect, std::vector<Object*>& out) const {
    Collect(rect, {kPlainActives}, out);
}

void ActivePositionDispatcher::GetDepositsInRect(const Rect& rect, std::vector<Object*>& out) const {
    Collect(rect, {kDeposits}, out);
}

void ActivePositionDispatcher::GetRobotsInRect(const Rect& rect, std::vector<Object*>& out) const {
    Collect(rect, {kRobots}, out);
}

// Takes cell coordinates, not world units, and ignores those outside the grid where the rectangle
// queries would clamp them. Emitters and plain actives are included.
void ActivePositionDispatcher::AppendCell(std::int32_t column, std::int32_t row, std::vector<Object*>& out) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_ || cells_.empty()) {
        return;
    }
    const Cell* cell =
        cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)]
            .get();
    if (cell == nullptr) {
        return;
    }
    for (const auto& list : cell->lists) {
        out.insert(out.end(), list.begin(), list.end());
    }
}

// Counts the cell pointers themselves, not the bitmap, so the cost grows with the size of the
// grid.
std::size_t ActivePositionDispatcher::LiveCellCount() const {
    return static_cast<std::size_t>(
        std::count_if(cells_.begin(), cells_.end(), [](const auto& c) { return c != nullptr; }));
}
