// Loading a model as the loader thread does: parsing a grid model of 500,
// 5,000 and 50,000 vertices a level, in three levels, with its smoothed
// normals and tangent frames, beside a raw parse doing the same work on
// plain arrays (the fields decoded with no checks, the corners welded by a
// stable sort, the same angle and area rules and tangent sums), checked once
// to make the same normals and tangents. The reader alone, without lighting
// (no normals kept, none made), beside the same fields decoded on plain
// arrays, and a raw decode of every 4-byte word of the file. Then a skinned
// surface's per-frame normals: the fast path over its adjacency list beside
// the full grouping pass, on 10,000 vertices.

#include "classes/vantor/renderer/model_reader.h"
#include "classes/vantor/renderer/smooth_normals.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLoadVertices = 50000;
constexpr int kLoadLevels = 3;
constexpr int kSkinnedVertices = 10000;
constexpr float kWeldScale = 1000.0f;
constexpr float kAngle = 60.0f;

// A grid model of about `vertices` vertices a level, its file and the
// vertices its three levels hold (for the per-vertex figures).
struct LoadModel {
    render_fixtures::Bytes file;
    std::int64_t vertices = 0;
};

const LoadModel& loadModel(std::int64_t vertices) {
    static std::map<std::int64_t, LoadModel> made;
    LoadModel& model = made[vertices];
    if (model.file.empty()) {
        const render_fixtures::MdlModel grid = render_fixtures::gridModel(int(vertices), kLoadLevels);
        model.file = render_fixtures::writeMdl(grid);
        for (const render_fixtures::MdlLod& lod : grid.lods) {
            for (const render_fixtures::MdlSurface& surface : lod.surfaces)
                model.vertices += surface.VertexCount();
        }
    }
    return model;
}

// The benchmark's model: the argument's vertices a level.
const render_fixtures::Bytes& modelFile(const benchmark::State& state) {
    return loadModel(state.range(0)).file;
}

void reportModels(benchmark::State& state) {
    const LoadModel& model = loadModel(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.file.size()));
    state.SetItemsProcessed(state.iterations() * model.vertices);
}

// Vertices a level: a small prop to the largest a surface's 16-bit indices
// reach.
void modelSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("vertices")->Arg(500)->Arg(5000)->Arg(kLoadVertices)->Unit(benchmark::kMillisecond);
}

void BM_ParseNormalsAndTangents(benchmark::State& state) {
    ModelLoadOptions options;
    options.flags = model_load_flag::kTangent;
    for (auto _ : state) {
        ModelRecord record;
        std::string fault;
        benchmark::DoNotOptimize(ParseModelFile(modelFile(state), record, options, {}, fault));
    }
    reportModels(state);
}
BENCHMARK(BM_ParseNormalsAndTangents)->Apply(modelSizes);

// --- the raw side of the parse: plain arrays, no checks ---

constexpr std::size_t kMagicBytes = 4;
constexpr std::size_t kNameBytes = 128;
constexpr std::size_t kBoundsFloats = 6;
constexpr float kPi = 3.1415927f;
constexpr float kMinNormalLength = 2e-37f;
constexpr float kMinTangentLength = 1e-20f;
constexpr float kHalfArea = 0.5f;
constexpr float kSameValueTolerance = 1e-4f;

struct RawSurface {
    std::array<float, kBoundsFloats> bounds{};
    std::vector<float> positions; // xyz, frame 0
    std::vector<float> normals;   // xyz
    std::vector<float> texCoords; // (u, 1 - v)
    std::vector<std::uint16_t> indices;
    std::vector<float> tangents; // tangent xyz, bitangent xyz
};

class RawBytes {
public:
    explicit RawBytes(const std::uint8_t* at) : at_(at) {}
    std::uint32_t u32() {
        const std::uint32_t value = static_cast<std::uint32_t>(at_[0]) | static_cast<std::uint32_t>(at_[1]) << 8 |
                                    static_cast<std::uint32_t>(at_[2]) << 16 | static_cast<std::uint32_t>(at_[3]) << 24;
        at_ += 4;
        return value;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    void floats(std::vector<float>& out, std::size_t count) {
        out.resize(count);
        for (float& value : out)
            value = f32();
    }
    void skip(std::size_t bytes) { at_ += bytes; }

private:
    const std::uint8_t* at_;
};

// One surface of the benchmark's files: one frame, one texture set, no
// weights. Without lighting the normals are passed over.
RawSurface rawSurface(RawBytes& in, bool lit) {
    RawSurface s;
    in.skip(kNameBytes);
    for (float& value : s.bounds)
        value = in.f32();
    const auto vertices = static_cast<std::size_t>(in.i32());
    const auto indices = static_cast<std::size_t>(in.i32());
    in.skip(3 * 4); // texture sets, frames, weights
    in.floats(s.positions, vertices * 3);
    if (lit)
        in.floats(s.normals, vertices * 3);
    else
        in.skip(vertices * 3 * 4);
    s.texCoords.resize(vertices * 2);
    for (std::size_t i = 0; i < s.texCoords.size(); i += 2) {
        s.texCoords[i] = in.f32();
        s.texCoords[i + 1] = 1.0f - in.f32();
    }
    in.skip(vertices * 4); // per-vertex words
    s.indices.resize(indices);
    for (std::uint16_t& index : s.indices)
        index = static_cast<std::uint16_t>(in.i32());
    return s;
}

std::vector<RawSurface> rawDecodeModel(const render_fixtures::Bytes& file, bool lit) {
    RawBytes in(file.data() + kMagicBytes);
    const auto lods = static_cast<std::size_t>(in.i32());
    in.skip(lods * 4); // distances
    in.skip(3 * 4);    // no skeleton: frames, bones, poses
    std::vector<RawSurface> surfaces;
    for (std::size_t lod = 0; lod < lods; ++lod) {
        in.skip(kBoundsFloats * 4);
        const std::int32_t count = in.i32();
        for (std::int32_t i = 0; i < count; ++i)
            surfaces.push_back(rawSurface(in, lit));
    }
    return surfaces;
}

using V3 = std::array<float, 3>;

V3 at3(const std::vector<float>& values, std::size_t vertex) {
    return {values[vertex * 3], values[vertex * 3 + 1], values[vertex * 3 + 2]};
}
V3 sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V3 add(const V3& a, const V3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
V3 scaled(const V3& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 unitAbove(const V3& v, float least, const V3& otherwise) {
    const float length = std::sqrt(dot(v, v));
    return length >= least ? scaled(v, 1.0f / length) : otherwise;
}

// The reader's weld scale from the surface's bounds.
float rawWeldScale(const std::array<float, kBoundsFloats>& b) {
    const float across =
        std::sqrt(dot(sub({b[3], b[4], b[5]}, {b[0], b[1], b[2]}), sub({b[3], b[4], b[5]}, {b[0], b[1], b[2]})));
    return across > 1000.0f ? 100.0f : across > 0.0f && across < 100.0f ? 10000.0f : 1000.0f;
}

std::uint64_t rawWeldCoordinate(float c, float scale) {
    constexpr std::int64_t kLargest = 0x7fffffff / 2;
    const float scaled = std::fabs(scale * c);
    const std::int64_t truncated = std::isnan(scaled)          ? 0
                                   : scaled >= float(kLargest) ? kLargest
                                                               : static_cast<std::int64_t>(scaled);
    return static_cast<std::uint64_t>(std::isnan(scaled) ? 0 : 2 * truncated + (c < 0.0f ? 1 : 0));
}

struct RawCorner {
    std::uint64_t key;
    std::uint32_t order; // 3 x triangle + corner
};

// Smooth normals with the default angle: corners at one welded place share
// the area-weighted face normals that meet the angle and half-area rules.
void rawSmoothNormals(RawSurface& s) {
    const std::size_t triangles = s.indices.size() / 3;
    std::vector<V3> raw(triangles), unit(triangles);
    std::vector<float> length(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const V3 a = at3(s.positions, s.indices[3 * t]);
        raw[t] = cross(sub(at3(s.positions, s.indices[3 * t + 1]), a), sub(at3(s.positions, s.indices[3 * t + 2]), a));
        length[t] = std::sqrt(dot(raw[t], raw[t]));
        unit[t] = unitAbove(raw[t], kMinNormalLength, raw[t]);
    }
    const float scale = rawWeldScale(s.bounds);
    std::vector<RawCorner> corners(3 * triangles);
    for (std::uint32_t i = 0; i < corners.size(); ++i) {
        const std::size_t at = std::size_t(s.indices[i]) * 3;
        corners[i] = {rawWeldCoordinate(s.positions[at], scale) +
                          (rawWeldCoordinate(s.positions[at + 1], scale) << 21) +
                          (rawWeldCoordinate(s.positions[at + 2], scale) << 42),
                      i};
    }
    // Stable: the corners of one place keep their triangle order.
    std::stable_sort(corners.begin(), corners.end(),
                     [](const RawCorner& a, const RawCorner& b) { return a.key < b.key; });
    const float cosLimit = std::cos(kDefaultSmoothAngle * kPi / 180.0f);
    std::vector<std::uint32_t> taken;
    for (std::size_t first = 0, end = 0; first < corners.size(); first = end) {
        end = first + 1;
        while (end < corners.size() && corners[end].key == corners[first].key)
            ++end;
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t triangle = corners[i].order / 3, vertex = s.indices[corners[i].order];
            taken.clear();
            float longest = 0.0f;
            for (std::size_t j = first; j < end; ++j) {
                const std::uint32_t other = corners[j].order / 3;
                if (s.indices[corners[j].order] == vertex || dot(unit[other], unit[triangle]) >= cosLimit) {
                    taken.push_back(other);
                    longest = std::max(longest, length[other]);
                }
            }
            V3 sum{};
            for (std::uint32_t t : taken) {
                if (length[t] >= kHalfArea * longest)
                    sum = add(sum, raw[t]);
            }
            const V3 n = unitAbove(sum, kMinNormalLength, sum);
            std::copy(n.begin(), n.end(), s.normals.begin() + std::ptrdiff_t(vertex) * 3);
        }
    }
}

// Per-triangle tangent and bitangent sums, then per used vertex the tangent
// made orthogonal to the normal and the bitangent normal x tangent, turned
// to the side of its sum.
void rawTangents(RawSurface& s) {
    const std::size_t vertices = s.positions.size() / 3;
    std::vector<V3> tangentSum(vertices), bitangentSum(vertices);
    std::vector<bool> used(vertices, false);
    for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
        const std::size_t v[3] = {s.indices[i], s.indices[i + 1], s.indices[i + 2]};
        const V3 p0 = at3(s.positions, v[0]);
        const V3 e1 = sub(at3(s.positions, v[1]), p0), e2 = sub(at3(s.positions, v[2]), p0);
        const float du1 = s.texCoords[v[1] * 2] - s.texCoords[v[0] * 2];
        const float du2 = s.texCoords[v[2] * 2] - s.texCoords[v[0] * 2];
        const float dv1 = (1.0f - s.texCoords[v[1] * 2 + 1]) - (1.0f - s.texCoords[v[0] * 2 + 1]);
        const float dv2 = (1.0f - s.texCoords[v[2] * 2 + 1]) - (1.0f - s.texCoords[v[0] * 2 + 1]);
        const float area = du1 * dv2 - du2 * dv1;
        for (std::size_t vertex : v)
            used[vertex] = true;
        if (!(std::fabs(area) >= 1e-20f))
            continue;
        const float r = 1.0f / area;
        const V3 tangent = scaled(sub(scaled(e1, dv2), scaled(e2, dv1)), r);
        const V3 bitangent = scaled(sub(scaled(e2, du1), scaled(e1, du2)), r);
        for (std::size_t vertex : v) {
            tangentSum[vertex] = add(tangentSum[vertex], tangent);
            bitangentSum[vertex] = add(bitangentSum[vertex], bitangent);
        }
    }
    s.tangents.assign(vertices * 6, 0.0f);
    for (std::size_t vertex = 0; vertex < vertices; ++vertex) {
        if (!used[vertex])
            continue;
        const V3 n = unitAbove(at3(s.normals, vertex), kMinTangentLength, V3{});
        V3 t = unitAbove(sub(tangentSum[vertex], scaled(n, dot(n, tangentSum[vertex]))), kMinTangentLength, V3{});
        if (dot(t, t) == 0.0f) {
            const V3 axis = std::fabs(n[0]) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
            t = unitAbove(sub(axis, scaled(n, dot(n, axis))), 0.0f, axis);
        }
        V3 b = cross(n, t);
        if (dot(b, bitangentSum[vertex]) < 0.0f)
            b = scaled(b, -1.0f);
        std::copy(t.begin(), t.end(), s.tangents.begin() + std::ptrdiff_t(vertex) * 6);
        std::copy(b.begin(), b.end(), s.tangents.begin() + std::ptrdiff_t(vertex) * 6 + 3);
    }
}

std::vector<RawSurface> rawParse(const render_fixtures::Bytes& file) {
    std::vector<RawSurface> surfaces = rawDecodeModel(file, true);
    for (RawSurface& surface : surfaces) {
        rawSmoothNormals(surface);
        rawTangents(surface);
    }
    return surfaces;
}

bool sameValues(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(std::fabs(a[i] - b[i]) <= kSameValueTolerance))
            return false;
    }
    return true;
}

// Whether the raw parse makes what the reader makes, surface by surface.
bool rawParseMatchesReader(const render_fixtures::Bytes& file) {
    ModelLoadOptions options;
    options.flags = model_load_flag::kTangent;
    ModelRecord record;
    std::string fault;
    if (!ParseModelFile(file, record, options, {}, fault))
        return false;
    const std::vector<RawSurface> raw = rawParse(file);
    std::size_t next = 0;
    for (const ModelLod& lod : record.lods) {
        for (const ModelSurface& surface : lod.surfaces) {
            if (next >= raw.size())
                return false;
            const RawSurface& mine = raw[next++];
            if (!sameValues(mine.positions, surface.positions) || !sameValues(mine.normals, surface.normals) ||
                !sameValues(mine.texCoords, surface.texCoords) || !sameValues(mine.tangents, surface.tangents) ||
                mine.indices != surface.indices)
                return false;
        }
    }
    return next == raw.size();
}

void BM_RawParseNormalsAndTangents(benchmark::State& state) {
    if (!rawParseMatchesReader(modelFile(state))) {
        state.SkipWithError("the raw parse differs from the reader's");
        return;
    }
    for (auto _ : state) {
        std::vector<RawSurface> surfaces = rawParse(modelFile(state));
        benchmark::DoNotOptimize(surfaces.data());
        benchmark::ClobberMemory();
    }
    reportModels(state);
}
BENCHMARK(BM_RawParseNormalsAndTangents)->Apply(modelSizes);

// The reader alone: lighting off keeps no normals and makes none.
void BM_ParseWithoutLighting(benchmark::State& state) {
    ModelReadSettings settings;
    settings.lightingDisabled = true;
    for (auto _ : state) {
        ModelRecord record;
        std::string fault;
        benchmark::DoNotOptimize(ParseModelFile(modelFile(state), record, {}, settings, fault));
    }
    reportModels(state);
}
BENCHMARK(BM_ParseWithoutLighting)->Apply(modelSizes);

// The same fields decoded on plain arrays, with no checks, the normals
// passed over.
void BM_RawDecodeWithoutLighting(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<RawSurface> surfaces = rawDecodeModel(modelFile(state), false);
        benchmark::DoNotOptimize(surfaces.data());
        benchmark::ClobberMemory();
    }
    reportModels(state);
}
BENCHMARK(BM_RawDecodeWithoutLighting)->Apply(modelSizes);

// Every 4-byte word of the file read little-endian into one array: no
// layout, no checks, normals decoded but not kept apart.
void BM_RawDecode(benchmark::State& state) {
    const render_fixtures::Bytes& file = modelFile(state);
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
    reportModels(state);
}
BENCHMARK(BM_RawDecode)->Apply(modelSizes);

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
