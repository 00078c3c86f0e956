// What a player waits for after clicking a far point on the ground: one
// PassabilityGrid::FindPath across its whole 99 x 99-cell window, on open
// ground and through a maze of walls. Each runs beside a plain breadth-first
// search of the same cells (a queue, a distance array, the same passability
// test and the same walk back), so that the cost of the wave's own
// bookkeeping (the window copy, a work list that keeps every append) shows.

#include "classes/world/passability_grid.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 160;    // cells of the bench grid per side
constexpr std::int32_t kCellSize = 100; // world units
constexpr std::uint32_t kStart = 80;    // start cell, column and row
constexpr std::uint32_t kReach = 47;    // farthest distance the wave can route
constexpr std::uint16_t kOpen = 0x1201;
constexpr std::uint16_t kWall = 0x0200;
constexpr std::int32_t kWindow = 99;
constexpr std::int32_t kHalf = kWindow / 2;

PassabilityGrid MakeGrid(bool maze) {
    PassabilityGrid grid;
    grid.originX = 0;
    grid.originY = 0;
    grid.extentX = kSide * kCellSize;
    grid.extentY = kSide * kCellSize;
    grid.cellSize = kCellSize;
    grid.columns = kSide;
    grid.rows = kSide;
    grid.cells.assign(kSide * kSide, kOpen);
    if (maze) {
        // Walls every third column across the window, each open at one end,
        // the ends alternating: the route snakes up and down.
        for (std::uint32_t column = kStart + 2, n = 0; column < kStart + kReach; column += 3, ++n) {
            const std::uint32_t gap = n % 2 == 0 ? kStart + 40 : kStart - 40;
            for (std::uint32_t row = kStart - 40; row <= kStart + 40; ++row) {
                if (row != gap) {
                    grid.cells[row * kSide + column] = kWall;
                }
            }
        }
    }
    return grid;
}

engine::Vec3 Centre(std::uint32_t column, std::uint32_t row) {
    return {static_cast<float>(column * kCellSize + kCellSize / 2), static_cast<float>(row * kCellSize + kCellSize / 2),
            0.0f};
}

void FindPath(benchmark::State& state, bool maze) {
    const PassabilityGrid grid = MakeGrid(maze);
    const engine::Vec3 start = Centre(kStart, kStart);
    const engine::Vec3 target = Centre(kStart + kReach, kStart);
    std::vector<engine::Vec3> route;
    for (auto _ : state) {
        route.clear();
        grid.FindPath(start, target, route);
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["route_cells"] = static_cast<double>(route.size());
}

// The baseline: a breadth-first search over the same window and the same
// cell test, with a fixed-size queue, and the same walk back.
void PlainBreadthFirst(benchmark::State& state, bool maze) {
    const PassabilityGrid grid = MakeGrid(maze);
    const std::int32_t targetX = kHalf + static_cast<std::int32_t>(kReach);
    const std::int32_t targetY = kHalf;
    std::vector<std::int32_t> distance(kWindow * kWindow);
    std::vector<std::int32_t> queue(kWindow * kWindow);
    std::vector<engine::Vec3> route;
    constexpr std::array<std::array<std::int32_t, 2>, 8> kSteps = {
        {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
    const auto passable = [&](std::int32_t wx, std::int32_t wy) {
        const std::uint32_t column = kStart + wx - kHalf;
        const std::uint32_t row = kStart + wy - kHalf;
        return column < kSide && row < kSide && (grid.cells[row * kSide + column] & 0x0201) == 0x0201;
    };
    for (auto _ : state) {
        std::fill(distance.begin(), distance.end(), 0);
        route.clear();
        std::size_t head = 0;
        std::size_t tail = 0;
        distance[kHalf * kWindow + kHalf] = 1;
        queue[tail++] = kHalf * kWindow + kHalf;
        while (head < tail && distance[targetY * kWindow + targetX] == 0) {
            const std::int32_t at = queue[head++];
            const std::int32_t x = at % kWindow;
            const std::int32_t y = at / kWindow;
            for (const auto& step : kSteps) {
                const std::int32_t nx = x + step[0];
                const std::int32_t ny = y + step[1];
                if (nx <= 0 || ny <= 0 || nx >= kWindow - 1 || ny >= kWindow - 1) {
                    continue;
                }
                std::int32_t& d = distance[ny * kWindow + nx];
                if (d == 0 && passable(nx, ny)) {
                    d = distance[at] + 1;
                    queue[tail++] = ny * kWindow + nx;
                }
            }
        }
        std::int32_t x = targetX;
        std::int32_t y = targetY;
        while (distance[y * kWindow + x] > 1) {
            route.push_back(Centre(kStart + x - kHalf, kStart + y - kHalf));
            for (const auto& step : kSteps) {
                const std::int32_t nx = x + step[0];
                const std::int32_t ny = y + step[1];
                const std::int32_t d = distance[ny * kWindow + nx];
                if (d != 0 && d < distance[y * kWindow + x]) {
                    x = nx;
                    y = ny;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["route_cells"] = static_cast<double>(route.size());
}

void BM_FindPathOpenWindow(benchmark::State& state) {
    FindPath(state, false);
}
void BM_PlainBreadthFirstOpenWindow(benchmark::State& state) {
    PlainBreadthFirst(state, false);
}
void BM_FindPathMaze(benchmark::State& state) {
    FindPath(state, true);
}
void BM_PlainBreadthFirstMaze(benchmark::State& state) {
    PlainBreadthFirst(state, true);
}

BENCHMARK(BM_FindPathOpenWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBreadthFirstOpenWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPathMaze)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBreadthFirstMaze)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
