// What a player feels while the update scene reports a burst of messages:
// the cost of one frame's notice step with 200 notices on screen (they rise,
// fade and the ones past the top are removed), beside a raw loop that moves
// and fades 200 engine labels the same distance, which is the floor of what
// the step can cost. Removed notices are topped up between timed frames.
//
// Needs an X display (labels are textures): run under xvfb-run.

#include "bench/support/bench_gl_context.h"
#include "classes/common/launcher_state.h"
#include "classes/update/update_screen.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr std::size_t kNotices = 200;
constexpr float kTickSeconds = UpdateScreen::kNoticeTickSeconds;

bool openContext(benchmark::State& state, bench_support::GlContext& context) {
    if (!context.open("update_notices", kViewWidth, kViewHeight)) {
        state.SkipWithError("no GL context: run under xvfb-run");
        return false;
    }
    context.attachDirector();
    return true;
}

void topUp(UpdateScreen& screen) {
    while (screen.GetNotices().size() < kNotices) {
        screen.AddNotice("Download app file complete", UpdateScreen::SuccessColor);
    }
}

void BM_UpdateSceneNoticeFrame(benchmark::State& state) {
    bench_support::GlContext context;
    if (!openContext(state, context)) {
        return;
    }
    // A start with no markers and no switches; the writable folder is a
    // scratch one so that no marker of a real installation is read.
    engine::FileUtils::getInstance()->setWritablePath("/nonexistent-update-notices-bench/");
    SetProgramArguments({"update_notices"});
    auto* screen = new UpdateScreen();
    if (!screen->init()) {
        state.SkipWithError("the update scene did not start");
        screen->release();
        return;
    }
    topUp(*screen);
    for (auto _ : state) {
        screen->update(kTickSeconds);
        if (screen->GetNotices().size() < kNotices) {
            state.PauseTiming();
            topUp(*screen);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNotices));
    screen->release();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_UpdateSceneNoticeFrame)->Unit(benchmark::kMicrosecond);

// The same movement on plain labels: every label rises by the step the scene
// uses for 200 notices and fades; a label past the top starts again.
void BM_RawLabelMoveLoop(benchmark::State& state) {
    bench_support::GlContext context;
    if (!openContext(state, context)) {
        return;
    }
    const float limit = 1.5f * kViewHeight;
    const int step = static_cast<int>(kNotices) / 10 + 1;
    std::vector<engine::Label*> labels;
    for (std::size_t i = 0; i < kNotices; ++i) {
        engine::Label* label = engine::Label::createWithSystemFont("Download app file complete", "Tahoma", 54.0f);
        label->retain();
        label->setPosition(kViewWidth - 30.0f, -64.0f * static_cast<float>(i));
        labels.push_back(label);
    }
    for (auto _ : state) {
        int k = 0;
        for (engine::Label* label : labels) {
            float height = label->getPositionY() + static_cast<float>(step + k / 3);
            if (height > limit) {
                height = 0.0f;
            }
            label->setPositionY(height);
            label->setOpacity(static_cast<std::uint8_t>((limit - height) * 255.0f / limit));
            ++k;
        }
        benchmark::DoNotOptimize(labels.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNotices));
    for (engine::Label* label : labels) {
        label->release();
    }
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_RawLabelMoveLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
