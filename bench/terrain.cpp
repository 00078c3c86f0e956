// The terrain's per-frame queries and its load-time mesh data, each beside a
// raw baseline doing the same arithmetic on the same samples:
// - GetHeight on a 1025 x 1025 grid with 0, 10 and 100 change areas, beside
//   a plain two-triangle interpolation;
// - IntersectRay straight down and at a slant;
// - BuildPreCalculateData per vertex layout, beside a loop writing the same
//   number of bytes;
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

void fill(Terrain& terrain, int changeAreas, Terrain::LoadSettings settings = {}) {
    terrain.enabled = true;
    terrain.gridMesh = true;
    terrain.sizeX = terrain.sizeY = kSide;
    terrain.cell = kCell;
    terrain.worldRadius = kRadius;
    terrain.deltaHeight = 30000;
    terrain.settings = settings;
    terrain.heights.resize(std::size_t(kSide) * kSide);
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c)
            terrain.heights[std::size_t(c) + std::size_t(r) * kSide] = rawHeight(c, r);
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

void BM_BuildPreCalculateData(benchmark::State& state) {
    Terrain::LoadSettings settings;
    settings.lightingDisabled = state.range(0) == 0;
    settings.normalMapping = state.range(0) == 2;
    Terrain terrain;
    fill(terrain, 0, settings);
    for (auto _ : state) {
        terrain.BuildPreCalculateData();
        benchmark::DoNotOptimize(terrain.GetGridVertexData());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kSide) * kSide *
                            std::int64_t(terrain.GetGridVertexData()->vertexSize));
}
BENCHMARK(BM_BuildPreCalculateData)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Writes positions and texture coordinates and a constant rest, as many bytes
// as the layout of the argument holds.
void BM_RawVertexLoop(benchmark::State& state) {
    const std::size_t floatsPerVertex = state.range(0) == 0 ? 5 : state.range(0) == 1 ? 8 : 14;
    std::vector<float> out(std::size_t(kSide) * kSide * floatsPerVertex);
    for (auto _ : state) {
        float* f = out.data();
        for (int r = 0; r < kSide; ++r) {
            for (int c = 0; c < kSide; ++c) {
                f[0] = c * kCell - kRadius;
                f[1] = r * kCell - kRadius;
                f[2] = float(rawHeight(c, r)) - 30000.0f;
                f[3] = float(c) / (kSide - 1);
                f[4] = 1.0f - float(r) / (kSide - 1);
                for (std::size_t k = 5; k < floatsPerVertex; ++k)
                    f[k] = 0.0f;
                f += floatsPerVertex;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size() * sizeof(float)));
}
BENCHMARK(BM_RawVertexLoop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
