// The terrain's per-frame queries and its load-time mesh data, each beside a
// raw baseline doing the same arithmetic on the same samples:
// - GetHeight on a 1025 x 1025 grid with 0, 10 and 100 change areas, beside
//   a plain two-triangle interpolation;
// - IntersectRay straight down and at a slant;
// - BuildPreCalculateData per vertex layout and grid side, beside a loop on
//   plain floats making the same vertices (normals and tangent frames
//   included);
// - the world load task over the generated sample world, beside reading its
//   files whole and parsing its description.

#include "classes/world/terrain.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "engine/platform/file_utils.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1025;
constexpr float kCell = 128.0f;
constexpr int kRadius = 65536;

std::uint16_t rawHeight(int c, int r) {
    return static_cast<std::uint16_t>(30000 + 400 * std::sin(c * 0.05) + 300 * std::cos(r * 0.07));
}

// The cell that spreads a grid of `side` samples over the world's extent.
float cellOf(int side) {
    return 2.0f * kRadius / float(side - 1);
}

void fill(Terrain& terrain, int changeAreas, Terrain::LoadSettings settings = {}, int side = kSide) {
    terrain.enabled = true;
    terrain.gridMesh = true;
    terrain.sizeX = terrain.sizeY = side;
    terrain.cell = cellOf(side);
    terrain.worldRadius = kRadius;
    terrain.deltaHeight = 30000;
    terrain.settings = settings;
    terrain.heights.resize(std::size_t(side) * side);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c)
            terrain.heights[std::size_t(c) + std::size_t(r) * side] = rawHeight(c, r);
    }
    for (int i = 0; i < changeAreas; ++i) {
        float x = -60000.0f + 1100.0f * i;
        terrain.changeRects.push_back({x, x, x + 500.0f, x + 500.0f, 10.0f});
    }
}

std::vector<std::pair<float, float>> queryPoints() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-65000.0f, 65000.0f);
    std::vector<std::pair<float, float>> points(4096);
    for (auto& point : points)
        point = {coordinate(random), coordinate(random)};
    return points;
}

void BM_GetHeight(benchmark::State& state) {
    Terrain terrain;
    fill(terrain, static_cast<int>(state.range(0)));
    auto points = queryPoints();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& point = points[i++ & 4095];
        benchmark::DoNotOptimize(terrain.GetHeight(point.first, point.second));
    }
}
BENCHMARK(BM_GetHeight)->Arg(0)->Arg(10)->Arg(100);

// The same samples and split, interpolated directly.
void BM_RawTwoTriangleHeight(benchmark::State& state) {
    std::vector<std::uint16_t> heights(std::size_t(kSide) * kSide);
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c)
            heights[std::size_t(c) + std::size_t(r) * kSide] = rawHeight(c, r);
    }
    auto sample = [&](int c, int r) { return float(heights[std::size_t(c) + std::size_t(r) * kSide]) - 30000.0f; };
    auto points = queryPoints();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& point = points[i++ & 4095];
        float fx = (kRadius + point.first) / kCell, fy = (kRadius + point.second) / kCell;
        int c = int(fx), r = int(fy);
        float dx = fx - c, dy = fy - r;
        float h = dy > dx ? sample(c, r) + dx * (sample(c + 1, r + 1) - sample(c, r + 1)) +
                                dy * (sample(c, r + 1) - sample(c, r))
                          : sample(c, r) + dx * (sample(c + 1, r) - sample(c, r)) +
                                dy * (sample(c + 1, r + 1) - sample(c + 1, r));
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_RawTwoTriangleHeight);

void BM_IntersectRay(benchmark::State& state) {
    Terrain terrain;
    fill(terrain, 0);
    terrain.deltaHeight = 30000;
    engine::Vec3 hit;
    engine::Vec3 direction = state.range(0) == 0 ? engine::Vec3{0, 0, -1} : engine::Vec3{0.6f, 0.3f, -0.2f};
    for (auto _ : state)
        benchmark::DoNotOptimize(terrain.IntersectRay({100.0f, 200.0f, 2000.0f}, direction, hit));
}
BENCHMARK(BM_IntersectRay)->Arg(0)->Arg(1);

// The mesh-data benchmarks' arguments: the layout (0 plain, 1 lit, 2
// tangent) and the grid's side, 257 to 1025 samples.
void meshArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"layout", "side"})->ArgsProduct({{0, 1, 2}, {257, 513, kSide}});
}

void BM_BuildPreCalculateData(benchmark::State& state) {
    Terrain::LoadSettings settings;
    settings.lightingDisabled = state.range(0) == 0;
    settings.normalMapping = state.range(0) == 2;
    const int side = static_cast<int>(state.range(1));
    Terrain terrain;
    fill(terrain, 0, settings, side);
    std::size_t vertexSize = 0;
    // Each round's data is freed, as the upload frees it and as the raw side
    // drops its buffer: kept, it would stand beside the next round's, twice
    // the memory the load ever holds.
    for (auto _ : state) {
        terrain.BuildPreCalculateData();
        benchmark::DoNotOptimize(terrain.GetGridVertexData());
        vertexSize = terrain.GetGridVertexData()->vertexSize;
        terrain.ReleaseGridVertexData();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * std::int64_t(vertexSize));
    state.SetItemsProcessed(state.iterations() * std::int64_t(side) * side);
}
BENCHMARK(BM_BuildPreCalculateData)->Apply(meshArguments)->Unit(benchmark::kMillisecond);

// The raw side of the mesh data, on plain floats: the three layouts by the
// benchmark argument (0 plain, 1 lit, 2 tangent), with their offsets.
constexpr std::size_t kPlainFloats = 5;
constexpr std::size_t kLitFloats = 8;
constexpr std::size_t kTangentFloats = 14;
constexpr std::size_t kNormalAt = 5;
constexpr std::size_t kTangentAt = 8;
constexpr std::size_t kBitangentAt = 11;
constexpr float kSameVertexTolerance = 1e-4f;

std::size_t floatsPerVertexOf(std::int64_t layout) {
    return layout == 0 ? kPlainFloats : layout == 1 ? kLitFloats : kTangentFloats;
}

struct V3 {
    float x, y, z;
};

V3 at(const float* f) {
    return {f[0], f[1], f[2]};
}
V3 sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 scaled(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Unit length; a vector too short to divide by stays as it is.
V3 unit(V3 a) {
    const float length = std::sqrt(dot(a, a));
    return length < 2e-37f ? a : V3{a.x / length, a.y / length, a.z / length};
}
void addTo(float* f, V3 a) {
    f[0] += a.x;
    f[1] += a.y;
    f[2] += a.z;
}
void store(float* f, V3 a) {
    f[0] = a.x;
    f[1] = a.y;
    f[2] = a.z;
}
V3 upwardNormal(V3 p0, V3 p1, V3 p2) {
    const V3 n = unit(cross(sub(p1, p0), sub(p2, p0)));
    return n.z < 0.0f ? scaled(n, -1.0f) : n;
}

// Positions and texture coordinates of every sample; the other floats zero.
void rawPositions(const std::vector<std::uint16_t>& heights, std::size_t side, std::size_t floatsPerVertex,
                  float* out) {
    const float cell = cellOf(int(side));
    for (std::size_t r = 0; r < side; ++r) {
        for (std::size_t c = 0; c < side; ++c) {
            float* f = out + (c + r * side) * floatsPerVertex;
            f[0] = float(c) * cell - float(kRadius);
            f[1] = float(r) * cell - float(kRadius);
            f[2] = float(heights[c + r * side]) - 30000.0f;
            f[3] = float(c) / float(side - 1);
            f[4] = 1.0f - float(r) / float(side - 1);
        }
    }
}

// Each vertex normal the unit sum of the upward face normals around it, the
// cells split along (c, r)-(c+1, r+1), summed in place.
void rawLitNormals(float* out, std::size_t side) {
    constexpr std::size_t F = kLitFloats;
    for (std::size_t r = 0; r + 1 < side; ++r) {
        for (std::size_t c = 0; c + 1 < side; ++c) {
            float* v00 = out + (c + r * side) * F;
            float* v10 = v00 + F;
            float* v01 = v00 + side * F;
            float* v11 = v01 + F;
            const V3 first = upwardNormal(at(v01), at(v11), at(v00));
            const V3 second = upwardNormal(at(v00), at(v10), at(v11));
            for (float* v : {v01, v11, v00})
                addTo(v + kNormalAt, first);
            for (float* v : {v00, v10, v11})
                addTo(v + kNormalAt, second);
        }
    }
    for (std::size_t k = 0; k < side * side; ++k)
        store(out + k * F + kNormalAt, unit(at(out + k * F + kNormalAt)));
}

// Normal, tangent and bitangent sums of one triangle into its corners.
void rawTangentTriangle(float* v0, float* v1, float* v2) {
    const V3 p0 = at(v0);
    const V3 e1 = sub(at(v1), p0), e2 = sub(at(v2), p0);
    const float du1 = v1[3] - v0[3], du2 = v2[3] - v0[3];
    const float dv1 = (1.0f - v1[4]) - (1.0f - v0[4]), dv2 = (1.0f - v2[4]) - (1.0f - v0[4]);
    const float area = du1 * dv2 - du2 * dv1;
    const float f = area != 0.0f ? 1.0f / area : 0.0f;
    const V3 tangent = scaled(sub(scaled(e1, dv2), scaled(e2, dv1)), f);
    const V3 bitangent = scaled(sub(scaled(e2, du1), scaled(e1, du2)), f);
    const V3 normal = upwardNormal(p0, at(v1), at(v2));
    for (float* v : {v0, v1, v2}) {
        addTo(v + kNormalAt, normal);
        addTo(v + kTangentAt, tangent);
        addTo(v + kBitangentAt, bitangent);
    }
}

// Tangent frames summed over the other diagonal, then made orthonormal per
// vertex, the bitangent turned to the side of its sum.
void rawTangentFrames(float* out, std::size_t side) {
    constexpr std::size_t F = kTangentFloats;
    for (std::size_t r = 0; r + 1 < side; ++r) {
        for (std::size_t c = 0; c + 1 < side; ++c) {
            float* v00 = out + (c + r * side) * F;
            float* v10 = v00 + F;
            float* v01 = v00 + side * F;
            rawTangentTriangle(v10, v01, v00);
            rawTangentTriangle(v01 + F, v01, v10);
        }
    }
    for (std::size_t k = 0; k < side * side; ++k) {
        float* v = out + k * F;
        const V3 n = unit(at(v + kNormalAt));
        const V3 tangentSum = at(v + kTangentAt);
        const V3 t = unit(sub(tangentSum, scaled(n, dot(n, tangentSum))));
        V3 b = cross(n, t);
        if (dot(b, at(v + kBitangentAt)) < 0.0f)
            b = scaled(b, -1.0f);
        store(v + kNormalAt, n);
        store(v + kTangentAt, t);
        store(v + kBitangentAt, unit(b));
    }
}

// The whole mesh data of a layout in a fresh buffer, as the terrain hands
// its data over to the upload, with the lowest height it also finds.
std::vector<float> rawMeshData(const std::vector<std::uint16_t>& heights, std::size_t side, std::int64_t layout,
                               float& minHeight) {
    minHeight = float(*std::min_element(heights.begin(), heights.end())) - 30000.0f;
    const std::size_t floatsPerVertex = floatsPerVertexOf(layout);
    std::vector<float> out(heights.size() * floatsPerVertex);
    rawPositions(heights, side, floatsPerVertex, out.data());
    if (layout == 1)
        rawLitNormals(out.data(), side);
    else if (layout == 2)
        rawTangentFrames(out.data(), side);
    return out;
}

bool sameVertices(const std::vector<float>& raw, const Terrain::GridVertexData& built) {
    if (raw.size() != built.floats.size())
        return false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!(std::fabs(raw[i] - built.floats[i]) <= kSameVertexTolerance))
            return false;
    }
    return true;
}

// The same mesh data on plain floats: a fresh buffer, positions and texture
// coordinates, and per layout the same per-triangle sums (face normals; or
// normals, tangents and bitangents) normalised in place, without the
// terrain's separate sample, normal and frame arrays. Checked once against
// the terrain's own data, so that both sides make the same vertices.
void BM_RawVertexLoop(benchmark::State& state) {
    const std::int64_t layout = state.range(0);
    const auto side = static_cast<std::size_t>(state.range(1));
    Terrain::LoadSettings settings;
    settings.lightingDisabled = layout == 0;
    settings.normalMapping = layout == 2;
    Terrain terrain;
    fill(terrain, 0, settings, int(side));
    terrain.BuildPreCalculateData();
    float minHeight = 0.0f;
    if (!sameVertices(rawMeshData(terrain.heights, side, layout, minHeight), *terrain.GetGridVertexData())) {
        state.SkipWithError("the raw vertices differ from the terrain's");
        return;
    }
    for (auto _ : state) {
        std::vector<float> out = rawMeshData(terrain.heights, side, layout, minHeight);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(minHeight);
    }
    const auto vertices = static_cast<std::int64_t>(side * side);
    state.SetBytesProcessed(state.iterations() * vertices * std::int64_t(floatsPerVertexOf(layout) * sizeof(float)));
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_RawVertexLoop)->Apply(meshArguments)->Unit(benchmark::kMillisecond);

// The sample world and the sample prototypes in a folder of their own, found
// through the engine's search paths.
class SampleWorldFolder {
public:
    SampleWorldFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "terrain-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern;
        world_fixtures::WorldOptions options;
        ok_ = world_fixtures::WriteWorld(root_ + "/worlds/Sample", options) &&
              entity_fixtures::WriteFileBytes(
                  root_ + "/worlds/EntityPrototypes.bin",
                  entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true));
        engine::FileUtils::getInstance()->setSearchPaths({root_});
        ok_ = ok_ && PrototypesManager::Instance().Load("worlds/EntityPrototypes.bin").Ok();
    }
    ~SampleWorldFolder() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    bool ok() const { return ok_; }
    std::string file(const std::string& name) const { return root_ + "/worlds/Sample/" + name; }

private:
    std::string root_;
    bool ok_ = false;
};

SampleWorldFolder& sampleWorld() {
    static SampleWorldFolder folder;
    return folder;
}

void BM_LoadAsyncSampleWorld(benchmark::State& state) {
    if (!sampleWorld().ok()) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    EntityStorage actives;
    for (auto _ : state) {
        World world(1, actives);
        World::LoadAsync("Sample", world);
        benchmark::DoNotOptimize(world.entities.Size());
    }
}
BENCHMARK(BM_LoadAsyncSampleWorld)->Unit(benchmark::kMillisecond);

void BM_RawReadAndParseSampleWorld(benchmark::State& state) {
    if (!sampleWorld().ok()) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    const char* files[] = {"Layer.kq", "Terrain.kq", "PassiveEntities.bin"};
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        document.LoadFile(sampleWorld().file("World.xml").c_str());
        std::size_t bytes = 0;
        for (const char* name : files) {
            std::ifstream in(sampleWorld().file(name), std::ios::binary);
            const std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            bytes += data.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RawReadAndParseSampleWorld)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
