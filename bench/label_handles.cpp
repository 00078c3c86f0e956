// A world view's names: 200 labels a frame, each set to a text and placed.
// Through LabelHandle the labels come from the pool of their font and size
// and go back to it at the end of the frame; beside it the same labels are
// made anew with Label::createWithTTF every frame. Reports frames per
// second of the label work alone. Needs an X display (xvfb-run) for its GL
// context.

#include "bench/support/bench_gl_context.h"
#include "classes/common/dialog_services.h"
#include "classes/common/label_helper.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/system_font_locator.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLabelsPerFrame = 200;
constexpr std::int32_t kFontSize = 11;
constexpr int kViewSide = 64;

struct BenchDialogs : DialogServices {
    const std::vector<FontRecord>& GetFontRecords() const override { return fonts; }
    // Hands out a borrowed pointer: the pool belongs to main, and this stays null until main sets
    // it.
    LabelPool* GetLabelPool() const override { return pool; }
    std::vector<FontRecord> fonts;
    LabelPool* pool = nullptr;
};

std::string nameOf(int i) {
    return "Pilot " + std::to_string(i);
}

// Neither benchmark runs a frame loop that would empty the autorelease pool, so each iteration
// does it here; otherwise autoreleased objects would pile up from one iteration to the next.
void drainPool() {
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void pooledHandles(benchmark::State& state, const FontRecord& font) {
    // Built outside the timed loop, so the same 200 handles serve every frame and their allocation
    // is not measured.
    std::vector<LabelHandle> handles(kLabelsPerFrame);
    for (auto _ : state) {
        for (int i = 0; i < kLabelsPerFrame; ++i) {
            LabelHandle& handle = handles[static_cast<std::size_t>(i)];
            handle.Acquire(font, kFontSize);
            handle.SetText(nameOf(i).c_str());
            // Spreads the labels over a grid 16 wide: i = 37 lands at (5, 2) and the last, i =
            // 199, at (7, 12).
            handle.SetPosition(static_cast<float>(i % 16), static_cast<float>(i / 16));
            benchmark::DoNotOptimize(handle.GetContentSize());
        }
        // Releasing only after the whole frame is set up keeps 200 labels in use at once;
        // releasing inside the loop above would let one label serve them all.
        for (LabelHandle& handle : handles) {
            handle.Release();
        }
        drainPool();
    }
    // kIsRate divides the iteration count by the measured time, and one iteration is one frame: 50
    // iterations in 0.1 s give 500.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kLabelsPerFrame);
}

void createEachFrame(benchmark::State& state, const FontRecord& font) {
    for (auto _ : state) {
        for (int i = 0; i < kLabelsPerFrame; ++i) {
            // The label is never retained, so the autorelease pool holds it and the pointer is
            // good only until drainPool below.
            engine::Label* label =
                engine::Label::createWithTTF(nameOf(i), font.fontFile, static_cast<float>(kFontSize));
            label->setPosition(static_cast<float>(i % 16), static_cast<float>(i / 16));
            // Nothing draws these labels, so the layout is requested explicitly to make it part of
            // the timed work.
            label->updateContent();
            benchmark::DoNotOptimize(label->getContentSize());
        }
        drainPool();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kLabelsPerFrame);
}

} // namespace

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last, after the label pool and the services.
    bench_support::GlContext context;
    if (!context.open("label_handles", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    engine::SystemFontLocator locator;
    engine::SystemFontLocator::FontFile found;
    if (!locator.locate("DejaVu Sans", found)) {
        std::fprintf(stderr, "label_handles: no system font\n");
        return 1;
    }
    LabelPool pool;
    BenchDialogs dialogs;
    dialogs.fonts = {FontRecord{found.path, 1}};
    dialogs.pool = &pool;
    // Registers the address of a local, which therefore has to be unregistered before main
    // returns.
    SetDialogServices(&dialogs);
    const FontRecord font = dialogs.fonts[0];
    // Registering only stores the lambda; it runs inside RunSpecifiedBenchmarks, while the font it
    // captures by reference is still alive in main.
    benchmark::RegisterBenchmark("pooledHandles", [&font](benchmark::State& state) {
        pooledHandles(state, font);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("createWithTTFEachFrame", [&font](benchmark::State& state) {
        createEachFrame(state, font);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Emptied by hand while the GL context is open and the services are still registered.
    pool.Clear();
    SetDialogServices(nullptr);
    return 0;
}
