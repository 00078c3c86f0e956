// What the terrain's loader thread spends each time the view window moves:
// BuildWindowIndices over a 255 x 255 window (the largest a 16-bit grid
// asks for) on a 257 x 257 grid, with the window's own vertices (16-bit) and
// on the full grid (32-bit), beside a raw loop writing the same strip into
// a plain vector.

#include "classes/world/terrain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kGridSide = 257;
constexpr int kWindowSide = 255;

void shape(Terrain& terrain, bool wide) {
    terrain.enabled = true;
    terrain.sizeX = terrain.sizeY = kGridSide;
    terrain.wideIndices = wide;
    terrain.windowX0 = terrain.windowY0 = 1;
    terrain.windowWidth = terrain.windowHeight = kWindowSide;
    terrain.windowCapacity = 2 * kWindowSide * kWindowSide;
}

void BM_BuildWindowIndices16(benchmark::State& state) {
    Terrain terrain;
    shape(terrain, false);
    for (auto _ : state) {
        terrain.BuildWindowIndices();
        benchmark::DoNotOptimize(terrain.windowIndices16.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(terrain.windowIndices16.size()));
}
BENCHMARK(BM_BuildWindowIndices16);

// A grid buffer's name makes the strip address the whole grid; nothing is
// drawn, so the name is only a marker here.
void BM_BuildWindowIndices32(benchmark::State& state) {
    Terrain terrain;
    shape(terrain, true);
    terrain.gridVertexBuffer = 1;
    for (auto _ : state) {
        terrain.BuildWindowIndices();
        benchmark::DoNotOptimize(terrain.windowIndices32.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(terrain.windowIndices32.size()));
    terrain.gridVertexBuffer = 0;
}
BENCHMARK(BM_BuildWindowIndices32);

template <class Index>
void rawStrip(std::vector<Index>& out, int rowLength, int x0, int y0, int width, int height) {
    out.resize(std::size_t((width + 1) * (height - 1) * 2 - 2));
    Index* write = out.data();
    for (int row = y0; row < y0 + height - 1; ++row) {
        for (int column = x0; column < x0 + width; ++column) {
            *write++ = Index((row + 1) * rowLength + column);
            *write++ = Index(row * rowLength + column);
        }
        if (row != y0 + height - 2) {
            *write = write[-1];
            ++write;
            *write++ = Index((row + 2) * rowLength + x0);
        }
    }
}

void BM_RawStrip16(benchmark::State& state) {
    std::vector<std::uint16_t> indices;
    for (auto _ : state) {
        rawStrip(indices, kWindowSide, 0, 0, kWindowSide, kWindowSide);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(indices.size()));
}
BENCHMARK(BM_RawStrip16);

void BM_RawStrip32(benchmark::State& state) {
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        rawStrip(indices, kGridSide, 1, 1, kWindowSide, kWindowSide);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(indices.size()));
}
BENCHMARK(BM_RawStrip32);

} // namespace

BENCHMARK_MAIN();
