// Loading a model as the loader thread does: parsing a 50,000-vertex model of
// three levels with its smoothed normals and tangent frames, beside a raw
// decode of the same bytes (every 4-byte word read little-endian into an
// array, no layout, no checks). The difference is what the reader's layout,
// smoothing and tangents cost per model. Then a skinned surface's per-frame
// normals: the fast path over its adjacency list beside the full grouping
// pass, on 10,000 vertices.

#include "classes/vantor/renderer/model_reader.h"
#include "classes/vantor/renderer/smooth_normals.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kLoadVertices = 50000;
constexpr int kLoadLevels = 3;
constexpr int kSkinnedVertices = 10000;
constexpr float kWeldScale = 1000.0f;
constexpr float kAngle = 60.0f;

const render_fixtures::Bytes& largeModel() {
    static const render_fixtures::Bytes file =
        render_fixtures::writeMdl(render_fixtures::gridModel(kLoadVertices, kLoadLevels));
    return file;
}

void BM_ParseNormalsAndTangents(benchmark::State& state) {
    ModelLoadOptions options;
    options.flags = model_load_flag::kTangent;
    for (auto _ : state) {
        ModelRecord record;
        std::string fault;
        benchmark::DoNotOptimize(ParseModelFile(largeModel(), record, options, {}, fault));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeModel().size()));
}
BENCHMARK(BM_ParseNormalsAndTangents)->Unit(benchmark::kMillisecond);

void BM_RawDecode(benchmark::State& state) {
    const render_fixtures::Bytes& file = largeModel();
    std::vector<std::uint32_t> words(file.size() / 4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::uint8_t* b = &file[i * 4];
            words[i] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                       static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        }
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond);

struct SkinnedSurface {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> adjacency;
    std::vector<float> normals;
};

SkinnedSurface& skinnedSurface() {
    static SkinnedSurface surface = [] {
        const render_fixtures::MdlSurface grid = render_fixtures::gridModel(kSkinnedVertices, 1).lods[0].surfaces[0];
        SkinnedSurface made;
        made.positions = grid.positions;
        for (std::int32_t index : grid.indices)
            made.indices.push_back(static_cast<std::uint16_t>(index));
        made.normals.resize(made.positions.size());
        CalculateSmoothNormals(made.indices, kWeldScale, kAngle, made.positions, made.normals, &made.adjacency,
                               nullptr);
        return made;
    }();
    return surface;
}

void BM_SmoothNormalsFull(benchmark::State& state) {
    SkinnedSurface& s = skinnedSurface();
    for (auto _ : state) {
        CalculateSmoothNormals(s.indices, kWeldScale, kAngle, s.positions, s.normals, nullptr, nullptr);
        benchmark::DoNotOptimize(s.normals.data());
    }
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSkinnedVertices, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmoothNormalsFull)->Unit(benchmark::kMicrosecond);

void BM_SmoothNormalsFast(benchmark::State& state) {
    SkinnedSurface& s = skinnedSurface();
    for (auto _ : state) {
        CalculateSmoothNormals(s.indices, kWeldScale, kAngle, s.positions, s.normals, nullptr, &s.adjacency);
        benchmark::DoNotOptimize(s.normals.data());
    }
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSkinnedVertices, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmoothNormalsFast)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
