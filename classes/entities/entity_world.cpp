/*
 * Resolves entity ids against either the world manager's table or a world's own, and does the
 * integer arithmetic of the cell grid. A point becomes a column and row, which become an index
 * into cells stored row by row. The spiral turns a step number directly into a cell, without
 * keeping state between calls.
 */
#include "classes/entities/entity_world.h"

#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"

namespace {

constexpr std::uint32_t kGlobalIdBit = 0x80000000u;

} // namespace

Entity* FindEntityOfWorld(const EntityWorld* world, std::uint32_t id) {
    if (id == 0) {
        return nullptr;
    }
    Entity* entity = nullptr;
    if ((id & kGlobalIdBit) != 0) {
        // The id is passed on with bit 31 still set. This branch needs no world, so a null one
        // matters only for the world's own ids.
        entity = entity_services::GetEntityById(id);
    } else if (world != nullptr) {
        entity = world->FindOwnEntity(id);
    }
    return entity != nullptr && !entity->IsDeleted() ? entity : nullptr;
}

std::uint16_t* CellGrid::CellAtIndex(std::int32_t column, std::int32_t row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows) {
        return nullptr;
    }
    const auto index =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
    // Checked against the real size too, as the cell vector can be shorter than columns times
    // rows.
    return index < cells.size() ? &cells[index] : nullptr;
}

std::uint16_t* CellGrid::CellAt(float x, float y) {
    // Written as negated range tests so that NaN fails them too; converting such a value to an
    // integer would be undefined.
    if (cellSize == 0 || !(x > -2147483648.0f && x < 2147483647.0f) || !(y > -2147483648.0f && y < 2147483647.0f)) {
        return nullptr;
    }
    const std::int64_t dx = static_cast<std::int64_t>(static_cast<std::int32_t>(x)) - originX;
    const std::int64_t dy = static_cast<std::int64_t>(static_cast<std::int32_t>(y)) - originY;
    // Tested before dividing, because division rounds towards zero and would put a point just left
    // of or below the origin into cell 0.
    if (dx < 0 || dy < 0) {
        return nullptr;
    }
    return CellAtIndex(static_cast<std::int32_t>(dx / cellSize), static_cast<std::int32_t>(dy / cellSize));
}

engine::Vec3 CellGrid::CellCentre(std::int32_t column, std::int32_t row) const {
    const std::int64_t cell = cellSize;
    // With origin 100 and cell size 5, column 2 gives 10 + 2 + 100 = 112. The column is not
    // checked against the grid.
    const std::int64_t x = column * cell + cell / 2 + originX;
    const std::int64_t y = row * cell + cell / 2 + originY;
    return {static_cast<float>(x), static_cast<float>(y), 0.0f};
}

GridCell EntityWorld::SpiralCell(GridCell centre, std::int32_t i) {
    static constexpr std::int32_t kStepX[4] = {1, 0, -1, 0};
    static constexpr std::int32_t kStepY[4] = {0, -1, 0, 1};
    GridCell cell = centre;
    std::int32_t direction = 0;
    std::int32_t run = 1;
    while (i > 0) {
        for (int twice = 0; twice < 2 && i > 0; ++twice) {
            // Takes a whole run at once, cut short when fewer steps remain. For i = 4 the moves
            // are +1 column, -1 row, then -2 columns, ending at (-1, -1) from the centre.
            const std::int32_t steps = i < run ? i : run;
            cell.column += kStepX[direction] * steps;
            cell.row += kStepY[direction] * steps;
            i -= steps;
            direction = (direction + 1) % 4;
        }
        ++run;
    }
    return cell;
}
