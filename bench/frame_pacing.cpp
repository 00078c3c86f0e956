// Frame pacing of an empty scene at 60 frames per second: the application's
// real run loop on the monotonic clock, a GL view without a window, and the
// director's full frame. Reports the mean and 99th-percentile interval
// between frame starts and the heap allocations per frame once the loop runs
// steadily (the frame is meant to allocate nothing).

#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "engine/scene/scene.h"
#include "os/clock.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/sanitizer_build.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(TARNHOLD_ADDRESS_SANITIZER) || defined(TARNHOLD_THREAD_SANITIZER)
// The sanitizers own the allocator: allocations are not counted there.
#define TARNHOLD_COUNT_ALLOCATIONS 0
#else
// Set to 1 or 0 rather than left undefined, so the benchmark can test it with a plain if.
#define TARNHOLD_COUNT_ALLOCATIONS 1
#endif

namespace {

constexpr int kFramesPerSecond = 60;
constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 300;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr double kPercentile = 0.99;

// The view's poll callback drives frame(), which notes the clock, takes two allocation counts and
// ends the run; the benchmark reads the results after run() returns.
class PacedApplication : public engine::Application {
public:
    // Room for all 330 starts is taken up front, so push_back does not reallocate in the measured
    // span and add to the allocation count.
    PacedApplication() { frameStarts.reserve(kWarmUpFrames + kMeasuredFrames); }

    bool onLaunchFinished() override {
        view = view_fixtures::FakeGLView::create(1280.0f, 720.0f);
        view->onPoll = [this] { frame(); };
        engine::Director* director = engine::Director::getInstance();
        director->setGLView(view);
        // The reference from create is given up only after the director has the view. frame() goes
        // on using the pointer, so the director must keep the view alive until the last frame.
        view->release();
        director->setAnimationInterval(1.0f / kFramesPerSecond);
        auto* scene = new engine::Scene();
        scene->autorelease();
        director->runFirstScene(scene);
        return true;
    }
    void onEnterBackground() override {}
    void onEnterForeground() override {}

    void frame() {
        int index = static_cast<int>(frameStarts.size());
        frameStarts.push_back(os::performanceCounter());
        // The count is taken at index 30 and again at index 329. The difference spans 299 frames,
        // hence the later division by kMeasuredFrames - 1.
        if (index == kWarmUpFrames) {
            allocationsAtWarmUp = counting_allocator::Count();
        }
        if (index == kWarmUpFrames + kMeasuredFrames - 1) {
            allocationsAtEnd = counting_allocator::Count();
            view->requestClose();
        }
    }

    view_fixtures::FakeGLView* view = nullptr;
    std::vector<std::int64_t> frameStarts;
    std::int64_t allocationsAtWarmUp = 0;
    std::int64_t allocationsAtEnd = 0;
};

void BM_FramePacingEmptyScene60Fps(benchmark::State& state) {
    for (auto _ : state) {
        PacedApplication application;
        application.run();
        std::vector<double> intervals;
        // The first interval kept runs from start 30 to start 31, which leaves out the warm-up and
        // gives 299 intervals.
        for (std::size_t i = kWarmUpFrames + 1; i < application.frameStarts.size(); ++i) {
            intervals.push_back(static_cast<double>(application.frameStarts[i] - application.frameStarts[i - 1]) /
                                kNanosecondsPerMillisecond);
        }
        double sum = 0.0;
        for (double interval : intervals) {
            sum += interval;
        }
        std::sort(intervals.begin(), intervals.end());
        // With 299 intervals, 299 * 0.99 = 296.01 is cut to index 296, the 297th shortest. The min
        // keeps the index in range if the percentile is raised to 1.
        std::size_t p99 = std::min(intervals.size() - 1, static_cast<std::size_t>(intervals.size() * kPercentile));
        state.counters["mean_interval_ms"] = sum / static_cast<double>(intervals.size());
        state.counters["p99_interval_ms"] = intervals[p99];
        state.counters["target_interval_ms"] = 1000.0 / kFramesPerSecond;
        if (TARNHOLD_COUNT_ALLOCATIONS) {
            state.counters["allocations_per_frame"] =
                static_cast<double>(application.allocationsAtEnd - application.allocationsAtWarmUp) /
                static_cast<double>(kMeasuredFrames - 1);
        } else {
            state.SetLabel("allocations are counted only without sanitizers");
        }
    }
}

// One iteration already plays 330 frames, about 5.5 seconds at the target rate.
BENCHMARK(BM_FramePacingEmptyScene60Fps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
