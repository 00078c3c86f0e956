// A crowd of animated robots as the frame skins them: 100 robots of a
// 5,000-vertex skinned surface (two bone weights a vertex, 32 bones) a frame.
// With the cache on, the robots share ten pose keys, so after the first frame
// each is drawn from the cached GL buffers; with the cache off (its budget
// taken) every robot is skinned again with positions and smooth normals, and
// with positions only. Beside them a raw weighted-matrix loop over the same
// weight arrays and matrices: the arithmetic alone, without the skinning's
// bounds checks, normals or cache.

#include "classes/vantor/renderer/skinning.h"
#include "bench/support/bench_gl_context.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/vantor/renderer/smooth_normals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRobots = 100;
constexpr int kSide = 71; // 71 x 71 = 5,041 vertices
constexpr int kVertices = kSide * kSide;
constexpr int kBones = 32;
constexpr int kPoseKeys = 10;
constexpr float kWeldScale = 1000.0f;
constexpr float kSmoothAngle = 60.0f;

struct RobotSurface {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<BoneWeight> weights;
    std::vector<std::uint8_t> weightCounts;
    std::vector<std::uint32_t> adjacency;
};

const RobotSurface& surface() {
    static const RobotSurface built = [] {
        RobotSurface s;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                s.positions.insert(s.positions.end(), {fx, fy, std::sin(fx * 0.2f)});
                const std::int32_t bone = (x * kBones) / kSide;
                s.weights.push_back({bone, 0.75f, {fx, fy, 0.0f}, {}});
                s.weights.push_back({(bone + 1) % kBones, 0.25f, {fx, fy, 1.0f}, {}});
                s.weightCounts.push_back(2);
            }
        }
        for (int y = 0; y + 1 < kSide; ++y) {
            for (int x = 0; x + 1 < kSide; ++x) {
                const auto a = static_cast<std::uint16_t>(y * kSide + x);
                const auto right = static_cast<std::uint16_t>(a + 1), up = static_cast<std::uint16_t>(a + kSide);
                s.indices.insert(s.indices.end(), {a, right, up, up, right, static_cast<std::uint16_t>(up + 1)});
            }
        }
        // The load-time adjacency, so that the per-frame normals take the
        // fast path as a loaded skinned surface does.
        std::vector<float> normals(s.positions.size());
        CalculateSmoothNormals(s.indices, kWeldScale, kSmoothAngle, s.positions, normals, &s.adjacency, nullptr);
        return s;
    }();
    return built;
}

// Each robot's bones in the pose list: small turns and offsets.
void buildPoses() {
    r_ResetPoseList();
    const std::int32_t total = kRobots * kBones;
    r_GrowPoseList(total);
    PoseList& list = r_PoseList();
    for (std::int32_t i = 0; i < total; ++i) {
        engine::Mat4& m = list.matrices[static_cast<std::size_t>(i)];
        m = engine::Mat4();
        const float angle = 0.01f * static_cast<float>(i % 97);
        m.m[0] = std::cos(angle);
        m.m[1] = std::sin(angle);
        m.m[4] = -std::sin(angle);
        m.m[5] = std::cos(angle);
        m.m[12] = 0.1f * static_cast<float>(i % 13);
    }
    list.used = total;
}

SurfaceContext robotContext(int robot) {
    const RobotSurface& s = surface();
    SurfaceContext context;
    context.skinned = 1;
    context.flags = pose_result::kSkeletal;
    context.vertexCount = kVertices;
    context.indexCount = static_cast<std::int32_t>(s.indices.size());
    context.indices = s.indices.data();
    context.weights = s.weights.data();
    context.weightCounts = s.weightCounts.data();
    context.weightCount = static_cast<std::int32_t>(s.weights.size());
    context.adjacency = &s.adjacency;
    context.frameA = robot * kBones;
    context.poseBoneCount = kBones;
    context.skinKey = {1, 0, 0};
    context.poseKey = robot % kPoseKeys;
    return context;
}

// Takes the whole budget, so that nothing more is cached.
void fillBudget() {
    const SkinCacheFigures figures = r_SkinCacheFigures();
    r_AddSkinCacheEntry({-1, 0, 0}, 0, 1, static_cast<std::int32_t>(figures.budget - figures.cachedBytes));
}

void skinFrame(bool lightDisabled) {
    for (int robot = 0; robot < kRobots; ++robot) {
        SurfaceContext context = robotContext(robot);
        r_SkinModel(context, false, {false, lightDisabled});
        benchmark::DoNotOptimize(context.positions);
        benchmark::DoNotOptimize(context.buffers.positions);
    }
}

void reportVertices(benchmark::State& state) {
    state.counters["vertices/frame"] = kRobots * kVertices;
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRobots * kVertices, benchmark::Counter::kIsRate);
}

void CacheOn(benchmark::State& state) {
    r_ResetSkinCache();
    buildPoses();
    skinFrame(false); // the first frame fills the cache
    for (auto _ : state)
        skinFrame(false);
    state.counters["entries"] = r_SkinCacheFigures().entries;
    reportVertices(state);
    r_ResetSkinCache();
}

void CacheOff(benchmark::State& state) {
    const bool lightDisabled = state.range(0) == 0;
    r_ResetSkinCache();
    fillBudget();
    buildPoses();
    for (auto _ : state)
        skinFrame(lightDisabled);
    reportVertices(state);
    r_ResetSkinCache();
}

void RawWeightedMatrixLoop(benchmark::State& state) {
    buildPoses();
    const RobotSurface& s = surface();
    const PoseList& list = r_PoseList();
    std::vector<float> out(static_cast<std::size_t>(kVertices) * 3);
    for (auto _ : state) {
        for (int robot = 0; robot < kRobots; ++robot) {
            const engine::Mat4* bones = &list.matrices[static_cast<std::size_t>(robot * kBones)];
            std::size_t next = 0;
            for (int v = 0; v < kVertices; ++v) {
                float x = 0, y = 0, z = 0;
                for (int k = 0; k < s.weightCounts[static_cast<std::size_t>(v)]; ++k, ++next) {
                    const BoneWeight& w = s.weights[next];
                    const float* m = bones[w.bone].m;
                    const float ox = w.offset[0], oy = w.offset[1], oz = w.offset[2];
                    x += w.weight * (m[0] * ox + m[4] * oy + m[8] * oz + m[12]);
                    y += w.weight * (m[1] * ox + m[5] * oy + m[9] * oz + m[13]);
                    z += w.weight * (m[2] * ox + m[6] * oy + m[10] * oz + m[14]);
                }
                out[static_cast<std::size_t>(v) * 3] = x;
                out[static_cast<std::size_t>(v) * 3 + 1] = y;
                out[static_cast<std::size_t>(v) * 3 + 2] = z;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    reportVertices(state);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::GlContext gl;
    if (!gl.open("skinning", 64, 64))
        return 1;
    benchmark::RegisterBenchmark("Robots100x5000/cache_on", CacheOn)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Robots100x5000/cache_off_normals", CacheOff)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Robots100x5000/cache_off_positions", CacheOff)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Robots100x5000/raw_weighted_matrices", RawWeightedMatrixLoop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    r_FreePoseList();
    return 0;
}
