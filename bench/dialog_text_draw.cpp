// The drawing pass of a busy interface: 300 text items of 50 coloured runs
// each (15,000 pooled labels) drawn by DialogSystem::Draw and rendered,
// beside visiting the same labels directly with the renderer. Reports
// frames per second of the drawing alone; the difference is what the
// dialog system's walk over its items costs. Needs an X display
// (xvfb-run) for its GL context. The sample interface's fonts are read
// from data/game.

#include "bench/support/bench_gl_context.h"
#include "bench/support/sample_interface.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The view matches the grid that addTexts lays out: 20 columns of 40 units make 800 and 15 rows of
// 40 make 600, so the 300 items just fill it. Change these sizes and kItems together with that
// grid.
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kItems = 300;
constexpr int kRunsPerItem = 50;
constexpr int kRunsPerLine = 10;
constexpr std::int32_t kFontSize = 10;

// Fifty runs: alternating colour codes over five lines.
std::string markupOfItem(int item) {
    std::string text;
    for (int run = 0; run < kRunsPerItem; ++run) {
        // Run 0 is left out so that the text does not open with a break. Runs 10, 20, 30 and 40
        // start a new line, and the doubled backslash leaves a literal backslash and n for the
        // markup instead of a newline character.
        if (run != 0 && run % kRunsPerLine == 0) {
            text += "\\n";
        }
        // Steps of 13 modulo 256 give neighbouring runs different colours: item 2, run 20 gives 14
        // + 260 = 274, so shade 18 and the colour 18 200 237.
        const int shade = (item * 7 + run * 13) % 256;
        text +=
            "\\c<" + std::to_string(shade) + " 200 " + std::to_string(255 - shade) + ">w" + std::to_string(run) + "\\b";
    }
    return text;
}

void addTexts(DialogSystem& system) {
    for (int i = 0; i < kItems; ++i) {
        DialogItem* item = system.GetNewItem(DialogClass::Text);
        DialogText* text = item->AsText();
        text->Id = system.NewItemId(1);
        text->X = (i % 20) * 40;
        text->Y = (i / 20) * 40;
        text->W = 40;
        text->H = 40;
        text->Size = kFontSize;
        text->Font = 0;
        text->Align = DialogText::kAlignLeft;
        text->VAlign = DialogText::kAlignTop;
        text->UpdateGeometry();
        system.RegisterItem(text, 0, 0, false);
        text->SetText(markupOfItem(i).c_str());
        // main collects the labels right after addTexts and before the first Draw, so they have to
        // be built by now.
        text->RebuildText(true);
    }
}

void drawingPass(benchmark::State& state, DialogSystem& system) {
    engine::Renderer* renderer = engine::Director::getInstance()->getRenderer();
    for (auto _ : state) {
        system.Draw();
        renderer->render();
    }
    // A rate counter is divided by the measured time, so one iteration counts as one frame.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kItems * kRunsPerItem);
}

void visitLabelsDirectly(benchmark::State& state, const std::vector<engine::Label*>& labels) {
    engine::Director* director = engine::Director::getInstance();
    engine::Renderer* renderer = director->getRenderer();
    for (auto _ : state) {
        const engine::Mat4& transform = director->getMatrix(engine::Director::MatrixStackType::MODELVIEW);
        for (engine::Label* label : labels) {
            // The labels are visited without their items, under the director's current model-view
            // matrix, so what drawingPass takes beyond this loop is the dialog system's own work.
            label->visit(renderer, transform, engine::Node::FLAGS_TRANSFORM_DIRTY);
        }
        renderer->render();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kItems * kRunsPerItem);
}

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("dialog_text_draw", kViewWidth, kViewHeight)) {
        return 1;
    }
    context.attachDirector();
    // Held by pointer so that main can destroy the system itself while the GL context, declared
    // earlier, is still alive.
    auto system = std::make_unique<DialogSystem>();
    if (!bench_support::LoadSampleInterface(*system)) {
        std::fprintf(stderr, "dialog_text_draw: the sample interface's fonts do not load\n");
        return 1;
    }
    system->SetWindowSize(static_cast<float>(kViewWidth), static_cast<float>(kViewHeight));
    addTexts(*system);
    // Borrowed pointers into the items' render caches: they hold only while the system lives and
    // no text rebuilds its labels.
    std::vector<engine::Label*> labels;
    for (const auto& item : system->GetItems()) {
        if (const DialogText* text = item->AsText()) {
            const std::vector<engine::Label*>& runs = text->GetRenderCache().labels;
            labels.insert(labels.end(), runs.begin(), runs.end());
        }
    }
    // Both benchmarks report 15,000 labels per iteration. A run that gave no label of its own, or
    // more than one, would make that figure wrong, so the program stops here.
    if (labels.size() != static_cast<std::size_t>(kItems * kRunsPerItem)) {
        std::fprintf(stderr, "dialog_text_draw: %zu labels instead of %d\n", labels.size(), kItems * kRunsPerItem);
        return 1;
    }
    // The first frame lays the glyphs out and fills the atlas: not measured.
    system->Draw();
    engine::Director::getInstance()->getRenderer()->render();
    DialogSystem& dialogs = *system;
    // The registered functions run later, inside RunSpecifiedBenchmarks. The references they
    // capture stay valid because main's locals outlive that call.
    benchmark::RegisterBenchmark("drawingPass", [&dialogs](benchmark::State& state) {
        drawingPass(state, dialogs);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("visitLabelsDirectly", [&labels](benchmark::State& state) {
        visitLabelsDirectly(state, labels);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    system.reset();
    return 0;
}
