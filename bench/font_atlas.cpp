// Filling TrueType font atlases, as the first frames of a Latin or Cyrillic
// interface do: every glyph of Basic Latin, Latin-1 and the Russian alphabet
// rendered into 512 x 512 pages at 12 to 32 pixels, plain, outlined and as
// distance fields. Reports glyphs per second; each iteration starts from a
// new font, so nothing is served from an earlier one. The face is DejaVu
// Sans (fonts-dejavu-core). Needs an X display (xvfb-run) for its GL context.

#include "engine/text/font_atlas.h"
#include "bench/support/bench_gl_context.h"
#include "engine/text/font_freetype.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kOutlineSize = 1;

enum Mode { kPlain = 0, kOutline = 1, kDistanceField = 2 };

std::u32string latinAndCyrillic() {
    std::u32string text;
    for (char32_t c = U' '; c <= U'~'; ++c) {
        text += c;
    }
    for (char32_t c = 0xA1; c <= 0xFF; ++c) {
        text += c;
    }
    for (char32_t c = 0x401; c <= 0x451; ++c) {
        text += c;
    }
    return text;
}

void fillAtlas(benchmark::State& state) {
    const auto size = static_cast<float>(state.range(0));
    const auto mode = static_cast<Mode>(state.range(1));
    const std::u32string text = latinAndCyrillic();
    std::size_t pages = 0;
    for (auto _ : state) {
        auto* font = new engine::FontFreeType(mode == kDistanceField, mode == kOutline ? kOutlineSize : 0.0f);
        if (!font->createFontObject(kDejaVuSans, size)) {
            state.SkipWithError("DejaVu Sans could not be opened");
            font->release();
            break;
        }
        font->setGlyphCollection(engine::GlyphCollection::DYNAMIC);
        engine::FontAtlas* atlas = font->createFontAtlas();
        benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(text));
        glFinish();
        pages = atlas->getTextures().size();
        atlas->release();
        font->release();
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = static_cast<double>(pages);
}

void atlasArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"px", "mode"});
    for (int mode : {kPlain, kOutline, kDistanceField}) {
        for (int px = 12; px <= 32; px += 4) {
            bench->Args({px, mode});
        }
    }
}

BENCHMARK(fillAtlas)->Apply(atlasArguments)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench_support::GlContext context;
    if (!context.open("font_atlas", 64, 64)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
