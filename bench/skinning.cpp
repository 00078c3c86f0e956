// A crowd of animated robots as the frame skins them: 100 robots of a
// 5,000-vertex skinned surface (two bone weights a vertex, 32 bones) a frame.
// With the cache on, the robots share ten pose keys, so after the first frame
// each is drawn from the cached GL buffers; with the cache off (its budget
// taken) every robot is skinned again with positions and smooth normals, and
// with positions only. Beside them raw loops over the same weight arrays and
// matrices, without the skinning's bounds checks or cache: the weighted
// matrices alone, and with the normals summed over the same adjacency
// records (checked once to make the skinning's positions and normals).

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
constexpr float kSameValueTolerance = 1e-4f;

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

// One robot's positions: the weighted bone matrices over its weights.
void rawSkinPositions(const RobotSurface& s, const engine::Mat4* bones, float* out) {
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
}

void RawWeightedMatrixLoop(benchmark::State& state) {
    buildPoses();
    const RobotSurface& s = surface();
    const PoseList& list = r_PoseList();
    std::vector<float> out(static_cast<std::size_t>(kVertices) * 3);
    for (auto _ : state) {
        for (int robot = 0; robot < kRobots; ++robot) {
            rawSkinPositions(s, &list.matrices[static_cast<std::size_t>(robot * kBones)], out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    reportVertices(state);
}

// Each vertex normal from the moved positions: the area-weighted face
// normals of the triangles its load-time adjacency record names, summed and
// made unit (a sum too short to divide by kept as it is).
void rawAdjacencyNormals(const RobotSurface& s, const std::vector<float>& positions, std::vector<float>& faces,
                         std::vector<float>& normals) {
    const auto corner = [&](std::size_t i, int axis) { return positions[std::size_t(s.indices[i]) * 3 + axis]; };
    for (std::size_t t = 0; t < s.indices.size() / 3; ++t) {
        const float ax = corner(3 * t, 0), ay = corner(3 * t, 1), az = corner(3 * t, 2);
        const float ux = corner(3 * t + 1, 0) - ax, uy = corner(3 * t + 1, 1) - ay, uz = corner(3 * t + 1, 2) - az;
        const float vx = corner(3 * t + 2, 0) - ax, vy = corner(3 * t + 2, 1) - ay, vz = corner(3 * t + 2, 2) - az;
        faces[3 * t] = uy * vz - uz * vy;
        faces[3 * t + 1] = uz * vx - ux * vz;
        faces[3 * t + 2] = ux * vy - uy * vx;
    }
    std::size_t at = 0;
    while (at < s.adjacency.size()) {
        const std::size_t vertex = s.adjacency[at++];
        float x = 0, y = 0, z = 0;
        for (; s.adjacency[at] != kAdjacencyEnd; ++at) {
            const std::size_t face = std::size_t(s.adjacency[at]) * 3;
            x += faces[face];
            y += faces[face + 1];
            z += faces[face + 2];
        }
        ++at;
        const float length = std::sqrt(x * x + y * y + z * z);
        normals[vertex * 3] = length >= kMinNormalLength ? x / length : x;
        normals[vertex * 3 + 1] = length >= kMinNormalLength ? y / length : y;
        normals[vertex * 3 + 2] = length >= kMinNormalLength ? z / length : z;
    }
}

bool sameFloats(const float* a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!(std::fabs(a[i] - b[i]) <= kSameValueTolerance))
            return false;
    }
    return true;
}

// Whether the raw loops move robot 0 and make its normals as the skinning
// does with the cache full.
bool rawMatchesSkinning() {
    const RobotSurface& s = surface();
    r_ResetSkinCache();
    fillBudget();
    buildPoses();
    SurfaceContext context = robotContext(0);
    r_SkinModel(context, false, {false, false});
    std::vector<float> positions(static_cast<std::size_t>(kVertices) * 3), normals(positions.size());
    std::vector<float> faces(s.indices.size());
    rawSkinPositions(s, &r_PoseList().matrices[0], positions.data());
    rawAdjacencyNormals(s, positions, faces, normals);
    const bool same = context.positions != nullptr && context.normals != nullptr &&
                      sameFloats(context.positions, positions) && sameFloats(context.normals, normals);
    r_ResetSkinCache();
    return same;
}

void RawWeightedMatricesAndNormals(benchmark::State& state) {
    if (!rawMatchesSkinning()) {
        state.SkipWithError("the raw loops differ from the skinning");
        return;
    }
    buildPoses();
    const RobotSurface& s = surface();
    const PoseList& list = r_PoseList();
    std::vector<float> positions(static_cast<std::size_t>(kVertices) * 3), normals(positions.size());
    std::vector<float> faces(s.indices.size());
    for (auto _ : state) {
        for (int robot = 0; robot < kRobots; ++robot) {
            rawSkinPositions(s, &list.matrices[static_cast<std::size_t>(robot * kBones)], positions.data());
            rawAdjacencyNormals(s, positions, faces, normals);
            benchmark::DoNotOptimize(positions.data());
            benchmark::DoNotOptimize(normals.data());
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
    benchmark::RegisterBenchmark("Robots100x5000/raw_weighted_matrices_normals", RawWeightedMatricesAndNormals)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    r_FreePoseList();
    return 0;
}
