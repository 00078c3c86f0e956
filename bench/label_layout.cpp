// Laying out the longest text a label takes (16,384 code points) in DejaVu
// Sans at 20 px: a paragraph of Latin and Cyrillic words wrapped at 400
// points, as a chat history or a help page would show it. The glyphs are
// rendered into the atlas once before timing, so the numbers are the layout's
// own cost: line breaking alone (the measuring pass the dialogs run with the
// full layout off) and the full layout with the letter quads. Reports the
// time per layout and code points per second.
//
// Line breaking alternates the wrap width between two values, so that every
// pass breaks the lines anew; the full layout alternates the line spacing,
// which moves every letter. Beside them, the raw baseline: a greedy word-wrap
// loop over the same UTF-32 text with FreeType's metrics of each code point
// cached in a hash map and the pairs' kerning fetched once, placing every
// letter, at the same alternating widths.
//
// Needs an X display (the atlas pages are textures): run under xvfb-run.

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 20.0f;
constexpr float kWrapWidth = 400.0f;
// The other width of the line-breaking case.
constexpr float kNarrowWrapWidth = 380.0f;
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
        const bool even = state.iterations() % 2 == 0;
        if (fullLayout) {
            label->setLineSpacing(even ? 0.0f : 1.0f);
        } else {
            label->setMaxLineWidth(even ? kNarrowWrapWidth : kWrapWidth);
        }
        engine::s_labelFullLayout = fullLayout;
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

// --- The raw baseline: a wrap loop over cached FreeType metrics ---------------

struct GlyphMetrics {
    float advance = 0.0f;
    float bearingX = 0.0f;
    float width = 0.0f;
};

struct PlacedLetter {
    float x = 0.0f;
    float y = 0.0f;
    int line = 0;
};

struct RawFont {
    ~RawFont() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    bool open() {
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFontPath, 0, &face) == 0 &&
               FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kFontSize)) == 0;
    }

    // The metrics of every code point of the text, and the kerning of each
    // pair (element i: between letters i - 1 and i).
    void cache(const std::u32string& text) {
        for (char32_t c : text) {
            if (metrics.count(c) != 0 || FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) {
                continue;
            }
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            metrics[c] = GlyphMetrics{static_cast<float>(face->glyph->advance.x >> 6),
                                      static_cast<float>(m.horiBearingX >> 6), static_cast<float>(m.width >> 6)};
        }
        kernings.assign(text.size() + 1, 0.0f);
        for (std::size_t i = 1; i < text.size(); ++i) {
            FT_Vector kerning;
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, text[i - 1]), FT_Get_Char_Index(face, text[i]),
                               FT_KERNING_DEFAULT, &kerning) == 0) {
                kernings[i] = static_cast<float>(kerning.x >> 6);
            }
        }
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<char32_t, GlyphMetrics> metrics;
    std::vector<float> kernings;
};

bool isBreak(char32_t c) {
    return c == U' ' || c == U'\n';
}

// Greedy word wrap: a word that does not fit after others starts a new line.
// Returns the number of lines.
int rawWrap(const std::u32string& text, const RawFont& font, float width, float lineHeight,
            std::vector<const GlyphMetrics*>& word, std::vector<PlacedLetter>& placed) {
    static const GlyphMetrics kNone;
    int line = 0;
    float penX = 0.0f;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (isBreak(c)) {
            auto found = font.metrics.find(c);
            placed[i] = PlacedLetter{penX, -lineHeight * static_cast<float>(line), line};
            if (c == U'\n') {
                ++line;
                penX = 0.0f;
            } else if (found != font.metrics.end()) {
                penX += found->second.advance + font.kernings[i + 1];
            }
            ++i;
            continue;
        }
        word.clear();
        float wordRight = 0.0f;
        float advance = 0.0f;
        for (std::size_t j = i; j < text.size() && !isBreak(text[j]); ++j) {
            auto found = font.metrics.find(text[j]);
            const GlyphMetrics* metrics = found == font.metrics.end() ? &kNone : &found->second;
            word.push_back(metrics);
            wordRight = advance + metrics->bearingX + metrics->width;
            advance += metrics->advance + font.kernings[j + 1];
        }
        if (penX > 0.0f && penX + wordRight > width) {
            ++line;
            penX = 0.0f;
        }
        for (const GlyphMetrics* metrics : word) {
            placed[i] = PlacedLetter{penX + metrics->bearingX, -lineHeight * static_cast<float>(line), line};
            penX += metrics->advance + font.kernings[i + 1];
            ++i;
        }
    }
    return line + 1;
}

void BM_RawWrapLoop(benchmark::State& state) {
    RawFont font;
    if (!font.open()) {
        state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
        return;
    }
    const std::string utf8 = makeText();
    std::u32string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        text.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    font.cache(text);
    const float lineHeight = static_cast<float>(font.face->size->metrics.height >> 6);
    std::vector<const GlyphMetrics*> word;
    std::vector<PlacedLetter> placed(text.size());
    int lines = 0;
    for (auto _ : state) {
        const bool even = state.iterations() % 2 == 0;
        lines = rawWrap(text, font, even ? kNarrowWrapWidth : kWrapWidth, lineHeight, word, placed);
        benchmark::DoNotOptimize(placed.data());
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["codePoints/s"] =
        benchmark::Counter(static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LabelLineBreaking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrapLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
