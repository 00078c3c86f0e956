// What a frame of the world costs the player: the generated scene with 200
// boxes (passive objects) and 50 walking robots (actives) drawn by the Game
// dialog's world view along a fixed camera path, with shadows off, with the
// whole-world shadow map and with the near map over the low map. Counters:
// the median and 95th-percentile frame in milliseconds and how often the
// near map's cached scenery is drawn again per 100 frames, and the program's
// heap allocations per frame once the path has been flown once (the frame
// is meant to allocate nothing; counted through replaced operator new, so
// the GL driver's own allocations are not among them), and apart from them
// those of the robots' walk through the world's index. Beside it, the raw
// frame: the same ground and boxes queued straight on the render layer,
// without the view's shadow fitting, caching or dialog; its robots stand.
// Needs an X display (run under xvfb-run).

#include "bench/support/bench_gl_context.h"
#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/render/render_client_state.h"
#include "engine/platform/file_utils.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/world_view_game.h"
#include "tests/support/world_view_scene.h"
#include "tools/world_fixtures/world_view_world.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(TARNHOLD_ADDRESS_SANITIZER) || defined(TARNHOLD_THREAD_SANITIZER)
// The sanitizers own the allocator: allocations are not counted there.
#define TARNHOLD_COUNT_ALLOCATIONS 0
#else
#define TARNHOLD_COUNT_ALLOCATIONS 1
#endif

namespace {

using Scene = world_fixtures::WorldViewScene;

constexpr int kPassives = 200;
constexpr int kActives = 50;
constexpr int kPathFrames = 100;
// Frames measured per configuration: every kPathStep-th point of the path,
// once round.
constexpr int kPathStep = 5;
constexpr int kMeasuredFrames = kPathFrames / kPathStep;
constexpr float kPathRadius = 1600.0f;
constexpr float kPathHeight = 2200.0f;
constexpr float kTwoPi = 6.2831853f;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kMedian = 0.5;
constexpr double kNinetyFifth = 0.95;
constexpr int kWarmFrames = 3;

enum Configuration : int { kShadowsOff = 0, kWholeWorldMap = 1, kNearOverLowMap = 2 };

// The eye circles the scene's centre once every kPathFrames frames.
engine::Vec3 PathEye(int frame) {
    const float angle = kTwoPi * static_cast<float>(frame % kPathFrames) / static_cast<float>(kPathFrames);
    return {kPathRadius * std::sin(angle), -kPathRadius * std::cos(angle), kPathHeight};
}

const engine::Vec3 kPathTarget{0.0f, 0.0f, 0.0f};

// The scene's game folder with the crowd, written once for the program.
struct GameFolder {
    GameFolder() {
        path = (std::filesystem::temp_directory_path() / "tarnhold-world-view-bench").string();
        world_fixtures::WriteWorldViewGame(path, world_fixtures::MakeWorldViewCrowd(kPassives, kActives));
    }
    ~GameFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const GameFolder& Folder() {
    static GameFolder folder;
    return folder;
}

void UseGameFolder() {
    engine::FileUtils::getInstance()->setSearchPaths({Folder().path + "/", std::string(TARNHOLD_DATA_DIR) + "/game/"});
}

class FrameTimes {
public:
    // Room for every frame beforehand, so that timing allocates nothing.
    void Reserve(int frames) { times_.reserve(static_cast<std::size_t>(frames)); }
    template <typename Draw>
    void Time(Draw draw) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        glFinish();
        times_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    void Report(benchmark::State& state) {
        if (times_.empty()) {
            return;
        }
        std::sort(times_.begin(), times_.end());
        state.counters["median_ms"] = At(kMedian) * kMillisecondsPerSecond;
        state.counters["p95_ms"] = At(kNinetyFifth) * kMillisecondsPerSecond;
    }

private:
    double At(double fraction) const {
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(times_.size() - 1));
        return times_[index];
    }
    std::vector<double> times_;
};

// The scene's window with the director on it and the game folder in use;
// false (the benchmark skipped) without a GL context.
bool OpenSceneContext(benchmark::State& state, bench_support::GlContext& context) {
    if (!context.open("world_view", Scene::kViewWidth, Scene::kViewHeight)) {
        state.SkipWithError("no GL context");
        return false;
    }
    context.attachDirector();
    UseGameFolder();
    return true;
}

void BM_WorldViewFrame(benchmark::State& state) {
    bench_support::GlContext context;
    if (!OpenSceneContext(state, context)) {
        return;
    }
    std::vector<std::array<float, 2>> robots = world_fixtures::MakeWorldViewCrowd(kPassives, kActives).actives;
    testing_support::WorldViewGame game;
    const auto configuration = static_cast<Configuration>(state.range(0));
    game.quality.useAddedLowMap = configuration == kNearOverLowMap;
    std::string error;
    if (!game.Start(error, robots)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GetRenderClientState().shadowsOff = configuration == kShadowsOff;
    game.DrawSettledFrames(kWarmFrames);
    // One untimed round of the path first, so that every list and cache has
    // grown to what the path needs: the measured round is the steady state.
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        game.PlaceCamera(PathEye(kPathStep * frame), kPathTarget);
        game.WalkRobots(frame);
        game.DrawFrame();
    }
    const std::int32_t redrawsBefore = WorldViewDraw::GetPassState().counts.cacheMap;
    FrameTimes times;
    times.Reserve(kMeasuredFrames);
    int frame = 0;
    std::int64_t allocations = 0;
    std::int64_t walkAllocations = 0;
    for (auto _ : state) {
        game.PlaceCamera(PathEye(kPathStep * frame), kPathTarget);
        const std::int64_t beforeWalk = counting_allocator::Count();
        game.WalkRobots(frame++);
        const std::int64_t beforeDraw = counting_allocator::Count();
        times.Time([&game] { game.DrawFrame(); });
        walkAllocations += beforeDraw - beforeWalk;
        allocations += counting_allocator::Count() - beforeDraw;
    }
    times.Report(state);
    const std::int32_t redraws = WorldViewDraw::GetPassState().counts.cacheMap - redrawsBefore;
    state.counters["cache_redraws_per_100_frames"] =
        frame > 0 ? static_cast<double>(redraws) * 100.0 / static_cast<double>(frame) : 0.0;
    if (TARNHOLD_COUNT_ALLOCATIONS) {
        const double frames = frame > 0 ? static_cast<double>(frame) : 1.0;
        state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
        // The robots' moves through the world's index, outside the frame.
        state.counters["walk_allocations_per_frame"] = static_cast<double>(walkAllocations) / frames;
    } else {
        state.SetLabel("allocations are counted only without sanitizers");
    }
    game.Stop();
}
BENCHMARK(BM_WorldViewFrame)
    ->ArgName("configuration")
    ->Arg(kShadowsOff)
    ->Arg(kWholeWorldMap)
    ->Arg(kNearOverLowMap)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);

// The raw frame: the same ground and boxes on the render layer alone.
void BM_RawFrame(benchmark::State& state) {
    bench_support::GlContext context;
    if (!OpenSceneContext(state, context)) {
        return;
    }
    testing_support::WorldViewSceneRenderer scene;
    std::string error;
    if (!scene.Load(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.PlaceCrowd(kPassives, kActives);
    for (int i = 0; i < kWarmFrames; ++i) {
        scene.DrawRaw(testing_support::WorldViewSceneView());
    }
    FrameTimes times;
    int frame = 0;
    for (auto _ : state) {
        const RenderView view = testing_support::WorldViewSceneView(PathEye(kPathStep * frame++), kPathTarget);
        times.Time([&scene, &view] { scene.DrawRaw(view); });
    }
    times.Report(state);
    scene.Release();
}
BENCHMARK(BM_RawFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
