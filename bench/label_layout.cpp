// Laying out the longest text a label takes (16,384 code points) in DejaVu
// Sans at 20 px: a paragraph of Latin and Cyrillic words wrapped at 400
// points, as a chat history or a help page would show it. The glyphs are
// rendered into the atlas once before timing, so the numbers are the layout's
// own cost: line breaking alone (the measuring pass the dialogs run with the
// full layout off) and the full layout with the letter quads. Reports the
// time per layout and code points per second.
//
// Needs an X display (the atlas pages are textures): run under xvfb-run.

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 20.0f;
constexpr float kWrapWidth = 400.0f;
constexpr std::size_t kCodePoints = engine::Label::kMaxStringLength;

// Latin and Cyrillic words of varied length, repeated to the cap.
std::string makeText() {
    const char* words[] = {"the ",
                           "robot ",
                           "walks ",
                           "across ",
                           "\xd0\xb7\xd0\xb5\xd0\xbc\xd0\xbb\xd1\x8e ",
                           "\xd0\xb8 ",
                           "\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd0\xbb\xd1\x8f\xd0\xb5\xd1\x82 ",
                           "towards ",
                           "the ",
                           "northern ",
                           "gate.\n"};
    std::string text;
    std::size_t codePoints = 0;
    for (std::size_t i = 0; codePoints < kCodePoints; ++i) {
        const std::string word = words[i % (sizeof words / sizeof words[0])];
        for (unsigned char byte : word) {
            if (codePoints == kCodePoints) {
                break;
            }
            if ((byte & 0xC0) != 0x80) {
                ++codePoints;
            }
            text += static_cast<char>(byte);
        }
    }
    // A cut-off multi-byte letter would make the text invalid.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) {
        text.pop_back();
    }
    return text;
}

void layOut(benchmark::State& state, bool fullLayout) {
    bench_support::GlContext context;
    if (!context.open("label_layout", 64, 64)) {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
    const std::string text = makeText();
    engine::Label* label = engine::Label::createWithTTF(text, kFontPath, kFontSize);
    if (label == nullptr) {
        state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
        return;
    }
    label->retain();
    label->setMaxLineWidth(kWrapWidth);
    label->getContentSize();
    for (auto _ : state) {
        engine::s_labelFullLayout = fullLayout;
        label->setLineSpacing(state.iterations() % 2 == 0 ? 0.0f : 1.0f);
        label->updateContent();
        engine::s_labelFullLayout = true;
        benchmark::DoNotOptimize(label->getStringNumLines());
    }
    state.counters["lines"] = static_cast<double>(label->getStringNumLines());
    state.counters["codePoints/s"] = benchmark::Counter(static_cast<double>(label->getStringLength()),
                                                        benchmark::Counter::kIsIterationInvariantRate);
    label->release();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_LabelLineBreaking(benchmark::State& state) {
    layOut(state, false);
}

void BM_LabelFullLayout(benchmark::State& state) {
    layOut(state, true);
}

BENCHMARK(BM_LabelLineBreaking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFullLayout)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
