// The chat box's text. "appendChatLines" appends 1,000 marked-up chat lines
// to a wrapping text of the sample interface's font, so every word segment
// is measured with the text's shared label; "rebuildUnchanged" calls
// RebuildText (true) 1,000 times on that text, which the change check turns
// into a CRC each (its "labelsReplaced" counter must stay 0). Beside them
// "labelMeasuringSegments" measures the same segments straight with one
// engine label. Needs an X display (xvfb-run) for its GL context.

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "bench/support/bench_gl_context.h"
#include "bench/support/sample_interface.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "engine/core/autorelease_pool.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kChatLines = 1000;
constexpr int kRebuilds = 1000;
constexpr std::int32_t kFontIndex = 0;
constexpr std::int32_t kFontSize = 14;
constexpr std::int32_t kChatWidth = 380;
constexpr int kViewSide = 64;

std::string chatLine(int i) {
    return "\\c<255 200 0>[Pilot " + std::to_string(i % 37) +
           "]\\b: meet me at the north gate, bring the long-range kit http://example.com/map" + std::to_string(i % 11) +
           " before the storm^\\n";
}

// Measures with the default measurer and notes every segment.
class RecordingMeasurer : public TextMeasurer {
public:
    float MeasureWidth(DialogText& text, std::string_view segment) override {
        segments.emplace_back(segment);
        return DefaultTextMeasurer().MeasureWidth(text, segment);
    }
    std::vector<std::string> segments;
};

void prepare(DialogText& text) {
    text.Font = kFontIndex;
    text.Size = kFontSize;
    text.W = kChatWidth;
    text.H = 200;
    text.WordWrap = true;
}

void appendLines(DialogText& text) {
    for (int i = 0; i < kChatLines; ++i) {
        text.AppendText(chatLine(i));
    }
}

void drainPool() {
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void appendChatLines(benchmark::State& state, DialogSystem& system) {
    for (auto _ : state) {
        DialogText text(&system);
        prepare(text);
        appendLines(text);
        benchmark::DoNotOptimize(text.GetText().size());
    }
    state.SetItemsProcessed(state.iterations() * kChatLines);
    drainPool();
}

void rebuildUnchanged(benchmark::State& state, DialogSystem& system) {
    DialogText text(&system);
    prepare(text);
    appendLines(text);
    text.RebuildText(true);
    const std::vector<engine::Label*> before = text.GetRenderCache().labels;
    for (auto _ : state) {
        for (int i = 0; i < kRebuilds; ++i) {
            text.RebuildText(true);
        }
    }
    state.counters["labels"] = static_cast<double>(before.size());
    state.counters["labelsReplaced"] = text.GetRenderCache().labels == before ? 0.0 : 1.0;
    state.SetItemsProcessed(state.iterations() * kRebuilds);
    drainPool();
}

void labelMeasuringSegments(benchmark::State& state, engine::Label* label, const std::vector<std::string>& segments) {
    for (auto _ : state) {
        float width = 0.0f;
        for (const std::string& segment : segments) {
            label->setString(segment);
            engine::s_labelFullLayout = false;
            label->updateContent();
            engine::s_labelFullLayout = true;
            width += label->getContentSize().width;
        }
        benchmark::DoNotOptimize(width);
    }
    // Per chat line, as the append: the segments are those of its lines.
    state.SetItemsProcessed(state.iterations() * kChatLines);
}

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("dialog_text", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    auto system = std::make_unique<DialogSystem>();
    if (!bench_support::LoadSampleInterface(*system)) {
        std::fprintf(stderr, "dialog_text: the sample interface's fonts do not load\n");
        return 1;
    }
    RecordingMeasurer recorder;
    DialogText sample(system.get());
    prepare(sample);
    sample.SetMeasurer(&recorder);
    appendLines(sample);
    engine::Label* label = sample.GetMeasuringLabel();
    if (label == nullptr) {
        std::fprintf(stderr, "dialog_text: no measuring label\n");
        return 1;
    }
    DialogSystem& dialogs = *system;
    benchmark::RegisterBenchmark("appendChatLines", [&dialogs](benchmark::State& state) {
        appendChatLines(state, dialogs);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rebuildUnchanged", [&dialogs](benchmark::State& state) {
        rebuildUnchanged(state, dialogs);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("labelMeasuringSegments", [label, &recorder](benchmark::State& state) {
        labelMeasuringSegments(state, label, recorder.segments);
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
