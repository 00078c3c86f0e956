// One frame of world labels: the occupancy bitmap of a 1920 x 1080 window
// cleared, then 1,000 label rectangles (name plates of 40..160 x 12..28
// pixels at fixed pseudo-random places) offered to ReserveScreenRect, which
// tests and marks whole bytes where it can. Beside it, the raw baseline: the
// same rectangles tested and marked one pixel at a time on the same bit
// layout. Labels per second is what the frame pays for its label layout.

#include "classes/vantor/renderer/label_occupancy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kLabels = 1000;

struct Rect {
    std::int32_t x, y, width, height;
};

// A fixed linear congruential sequence, so both runs place the same labels.
const std::vector<Rect>& labels() {
    static const std::vector<Rect> rects = [] {
        std::vector<Rect> out;
        std::uint32_t state = 12345u;
        auto next = [&state](std::uint32_t range) {
            state = state * 1664525u + 1013904223u;
            return static_cast<std::int32_t>((state >> 8) % range);
        };
        for (int i = 0; i < kLabels; ++i)
            out.push_back({next(kWidth), next(kHeight), 40 + next(121), 12 + next(17)});
        return out;
    }();
    return rects;
}

void BM_ReserveScreenRect(benchmark::State& state) {
    LabelOccupancy occupancy;
    occupancy.Allocate(kWidth, kHeight);
    std::int64_t placed = 0;
    for (auto _ : state) {
        occupancy.Clear();
        for (Rect r : labels())
            placed += occupancy.ReserveScreenRect(r.x, r.y, r.width, r.height) ? 1 : 0;
    }
    benchmark::DoNotOptimize(placed);
    state.counters["labels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLabels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReserveScreenRect)->Unit(benchmark::kMicrosecond);

// The same rules (cut at the edges, refuse any overlap) a pixel at a time.
bool reservePerPixel(std::vector<std::uint8_t>& bits, Rect r) {
    const std::int32_t right = r.x + r.width < kWidth ? r.x + r.width : kWidth;
    const std::int32_t bottom = r.y + r.height < kHeight ? r.y + r.height : kHeight;
    for (std::int32_t row = r.y; row < bottom; ++row)
        for (std::int32_t column = r.x; column < right; ++column) {
            const std::uint64_t bit = static_cast<std::uint64_t>(row) * kWidth + static_cast<std::uint64_t>(column);
            if ((bits[bit / 8] >> (bit % 8) & 1u) != 0)
                return false;
        }
    for (std::int32_t row = r.y; row < bottom; ++row)
        for (std::int32_t column = r.x; column < right; ++column) {
            const std::uint64_t bit = static_cast<std::uint64_t>(row) * kWidth + static_cast<std::uint64_t>(column);
            bits[bit / 8] = static_cast<std::uint8_t>(bits[bit / 8] | (1u << (bit % 8)));
        }
    return true;
}

void BM_PerPixelLoop(benchmark::State& state) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(kWidth) * kHeight / 8 + 8);
    std::int64_t placed = 0;
    for (auto _ : state) {
        std::fill(bits.begin(), bits.end(), 0);
        for (const Rect& r : labels())
            placed += reservePerPixel(bits, r) ? 1 : 0;
    }
    benchmark::DoNotOptimize(placed);
    state.counters["labels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLabels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerPixelLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
