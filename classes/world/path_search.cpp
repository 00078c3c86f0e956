// Route planning over the passability grid: the breadth-first wave of
// FindPath, cell directions, the free-cell spiral and the straight-walk test.

#include "classes/world/passability_grid.h"
#include "classes/world/world.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// The wave runs in a square window centred on the start cell.
constexpr std::int32_t kWindowSide = 99; // cells
constexpr std::int32_t kWindowHalf = kWindowSide / 2;
constexpr std::int32_t kWindowCells = kWindowSide * kWindowSide;
// Distance of the start cell; also the value of the window's border, so a
// walk back that reaches the border stops there.
constexpr std::int32_t kStartDistance = 1;
// Steps of FindReachableFreeCell's straight-walk test, in world units.
constexpr float kFreeCellWalkStep = 50.0f;
constexpr float kFreeCellWalkStart = 100.0f;

using Window = std::array<std::int32_t, kWindowCells>;

struct WindowPos {
    std::int32_t x;
    std::int32_t y;
};

// Neighbours in the order the wave appends them.
constexpr WindowPos kWaveOrder[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Neighbours in the order the walk back tests them.
constexpr WindowPos kWalkBackOrder[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// Direction code by (column step + 1, row step + 1).
constexpr std::int32_t kDirectionByStep[3][3] = {
    {5, 6, 7},
    {4, kNotAdjacent, 0},
    {3, 2, 1},
};

// Border cells 1, the inside 0: built once and copied for each search.
const Window& WindowTemplate() {
    static const Window window = [] {
        Window cells{};
        for (std::int32_t i = 0; i < kWindowSide; ++i) {
            cells[i] = kStartDistance;
            cells[(kWindowSide - 1) * kWindowSide + i] = kStartDistance;
            cells[i * kWindowSide] = kStartDistance;
            cells[i * kWindowSide + kWindowSide - 1] = kStartDistance;
        }
        return cells;
    }();
    return window;
}

std::int32_t& At(Window& window, WindowPos pos) {
    return window[pos.y * kWindowSide + pos.x];
}

bool InWindow(WindowPos pos) {
    return pos.x >= 0 && pos.x < kWindowSide && pos.y >= 0 && pos.y < kWindowSide;
}

struct WaveEntry {
    WindowPos pos;
    std::int32_t distance;
};

class Wave {
public:
    Wave(const PassabilityGrid& grid, GridPos start) : grid_(grid), start_(start), window_(WindowTemplate()) {}

    // Runs the wave from the start until the target is taken; false when it
    // runs out first.
    bool Reach(WindowPos target) {
        std::vector<WaveEntry> work;
        work.reserve(kWindowCells);
        work.push_back({{kWindowHalf, kWindowHalf}, kStartDistance});
        for (std::size_t next = 0; next < work.size(); ++next) {
            const WaveEntry entry = work[next];
            std::int32_t& value = At(window_, entry.pos);
            if (value != 0) {
                continue; // settled by an earlier entry, or border
            }
            value = entry.distance;
            if (entry.pos.x == target.x && entry.pos.y == target.y) {
                return true;
            }
            for (const WindowPos& step : kWaveOrder) {
                const WindowPos neighbour{entry.pos.x + step.x, entry.pos.y + step.y};
                if (At(window_, neighbour) == 0 && grid_.TestCell(ToGrid(neighbour))) {
                    work.push_back({neighbour, entry.distance + 1});
                }
            }
        }
        return false;
    }

    // From the taken target down the distances to the cell next to the start
    // (or to the border), appending each cell's centre.
    void WalkBack(WindowPos pos, std::vector<engine::Vec3>& route) {
        std::int32_t best = At(window_, pos);
        while (best != kStartDistance) {
            route.push_back(grid_.CellCenter(ToGrid(pos)));
            WindowPos chosen = pos;
            for (const WindowPos& step : kWalkBackOrder) {
                const WindowPos neighbour{pos.x + step.x, pos.y + step.y};
                if (!InWindow(neighbour)) {
                    continue;
                }
                const std::int32_t value = At(window_, neighbour);
                if (value != 0 && value < best) {
                    best = value;
                    chosen = neighbour;
                }
            }
            if (chosen.x == pos.x && chosen.y == pos.y) {
                return; // no lower neighbour: cannot happen after a wave
            }
            pos = chosen;
        }
    }

private:
    GridPos ToGrid(WindowPos pos) const {
        return {start_.column + static_cast<std::uint32_t>(pos.x - kWindowHalf),
                start_.row + static_cast<std::uint32_t>(pos.y - kWindowHalf)};
    }

    const PassabilityGrid& grid_;
    GridPos start_;
    Window window_;
};

} // namespace

void PassabilityGrid::FindPath(const engine::Vec3& start, const engine::Vec3& target,
                               std::vector<engine::Vec3>& route) const {
    const GridPos startCell = PositionToCell(start.x, start.y);
    const GridPos targetCell = PositionToCell(target.x, target.y);
    const std::uint32_t wx = targetCell.column - startCell.column + kWindowHalf;
    const std::uint32_t wy = targetCell.row - startCell.row + kWindowHalf;
    if (wx >= static_cast<std::uint32_t>(kWindowSide) || wy >= static_cast<std::uint32_t>(kWindowSide)) {
        return;
    }
    const WindowPos targetPos{static_cast<std::int32_t>(wx), static_cast<std::int32_t>(wy)};
    // The window is 39 KiB: on the heap, not on a worker's stack.
    auto wave = std::make_unique<Wave>(*this, startCell);
    if (wave->Reach(targetPos)) {
        wave->WalkBack(targetPos, route);
    }
    if (!route.empty() && GetCellDirection(start, route.back()) == kNotAdjacent) {
        route.clear(); // the walk back ended on the border, not beside the start
    }
}

std::int32_t PassabilityGrid::GetCellDirection(const engine::Vec3& from, const engine::Vec3& to) const {
    const GridPos fromCell = PositionToCell(from.x, from.y);
    const GridPos toCell = PositionToCell(to.x, to.y);
    const auto dc = static_cast<std::int32_t>(toCell.column - fromCell.column);
    const auto dr = static_cast<std::int32_t>(toCell.row - fromCell.row);
    if (dc < -1 || dc > 1 || dr < -1 || dr > 1) {
        return kNotAdjacent;
    }
    return kDirectionByStep[dc + 1][dr + 1];
}

bool PassabilityGrid::FindReachableFreeCell(engine::Vec3& point, std::int32_t count, bool straight) const {
    const GridPos centre = PositionToCell(point.x, point.y);
    GridPos last{0, 0};
    auto search = [&](bool walkStraight) {
        for (std::int32_t k = 0; k < count; ++k) {
            last = SpiralCell(centre, k);
            if (!TestCell(last)) {
                continue;
            }
            if (!walkStraight) {
                return true;
            }
            engine::Vec3 target = CellCenter(last);
            target.z = point.z;
            engine::Vec3 reached;
            if (CanWalkStraight(point, target, reached, kFreeCellWalkStep, kFreeCellWalkStart)) {
                return true;
            }
        }
        return false;
    };
    const bool found = search(straight) || (straight && search(false));
    const engine::Vec3 answer = CellCenter(last);
    point.x = answer.x;
    point.y = answer.y;
    return found;
}

bool PassabilityGrid::CanWalkStraight(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out, float step,
                                      float start) const {
    engine::Vec3 direction{to.x - from.x, to.y - from.y, 0.0f};
    direction.normalize(); // shorter than the tolerance: left as it is
    GridPos current = PositionToCell(from.x, from.y);
    const GridPos goal = PositionToCell(to.x, to.y);
    out = from;
    if (!IsInside(current) || !IsInside(goal)) {
        return false;
    }
    if (current == goal) {
        return true;
    }
    float t = start;
    while (true) {
        out = {from.x + t * direction.x, from.y + t * direction.y, from.z};
        const GridPos cell = PositionToCell(out.x, out.y);
        const std::uint16_t* value = GetCell(cell);
        if (value == nullptr) {
            return false;
        }
        if (!(cell == current)) {
            if ((*value & cell_bit::kStraightWalkable) == 0) {
                return false;
            }
            current = cell;
            if (current == goal) {
                return true;
            }
        }
        // A step that does not advance the walk would never end it.
        const float next = t + step;
        if (!(next > t)) {
            return false;
        }
        t = next;
    }
}

// ----- the world's path search over its grid -----

void World::FindPath(const engine::Vec3& start, const engine::Vec3& target, std::vector<engine::Vec3>& route) const {
    passability.FindPath(start, target, route);
}

std::int32_t World::GetCellDirection(const engine::Vec3& from, const engine::Vec3& to) const {
    return passability.GetCellDirection(from, to);
}

bool World::TestCellBit15(float x, float y) const {
    constexpr std::uint16_t kBit15 = 0x8000;
    const std::uint16_t* cell = passability.GetCell(passability.PositionToCell(x, y));
    return cell != nullptr && (*cell & kBit15) != 0;
}

bool World::FindReachableFreeCell(engine::Vec3& point, std::int32_t count, bool straight) const {
    return passability.FindReachableFreeCell(point, count, straight);
}

bool World::CanWalkStraight(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out, float step,
                            float start) const {
    return passability.CanWalkStraight(from, to, out, step, start);
}
