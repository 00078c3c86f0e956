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
// which moves every letter. Beside each, its raw baseline: a greedy word-wrap
// loop over the same UTF-32 text with FreeType's metrics of each code point
// cached in a hash map and the pairs' kerning fetched once, placing every
// letter. The raw line breaking alternates the same widths; the raw full
// layout alternates the same line spacing and, as the label does, writes a
// textured, coloured quad for every letter with ink.
//
// Needs an X display (the atlas pages are textures): run under xvfb-run.
// Mesa's rasteriser threads are off (LP_NUM_THREADS=0), as nothing is drawn.

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/text/label.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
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
// Mesa renders on the calling thread: nothing here is drawn.
constexpr const char* kMesaThreads = "0";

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
    float bearingY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The glyph's cell in a 512 x 512 page, in texture coordinates.
    float texLeft = 0.0f;
    float texTop = 0.0f;
    float texRight = 0.0f;
    float texBottom = 0.0f;
};

// The vertex and quad layout the engine's atlases draw.
struct RawVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    float u = 0.0f;
    float v = 0.0f;
};

struct RawQuad {
    RawVertex vertices[4];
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

    // The metrics of every code point of the text, each glyph given a cell
    // of a page as an atlas would, and the kerning of each pair (element i:
    // between letters i - 1 and i).
    void cache(const std::u32string& text) {
        constexpr float kPage = 512.0f;
        constexpr float kCell = 32.0f;
        float cellX = 0.0f;
        float cellY = 0.0f;
        for (char32_t c : text) {
            if (metrics.count(c) != 0 || FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) {
                continue;
            }
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            GlyphMetrics glyph;
            glyph.advance = static_cast<float>(face->glyph->advance.x >> 6);
            glyph.bearingX = static_cast<float>(m.horiBearingX >> 6);
            glyph.bearingY = static_cast<float>(m.horiBearingY >> 6);
            glyph.width = static_cast<float>(m.width >> 6);
            glyph.height = static_cast<float>(m.height >> 6);
            glyph.texLeft = cellX / kPage;
            glyph.texTop = cellY / kPage;
            glyph.texRight = (cellX + glyph.width) / kPage;
            glyph.texBottom = (cellY + glyph.height) / kPage;
            metrics[c] = glyph;
            cellX += kCell;
            if (cellX >= kPage) {
                cellX = 0.0f;
                cellY += kCell;
            }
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

// Where the letters go, and their quads when the layout builds them.
struct RawOutput {
    std::vector<PlacedLetter> placed;
    std::vector<RawQuad> quads;
    std::size_t quadCount = 0;
};

// The quad of a letter whose pen is at x on the line whose top is lineTop.
void writeRawQuad(const GlyphMetrics& glyph, float x, float lineTop, float ascender, RawQuad& quad) {
    const float left = x + glyph.bearingX;
    const float right = left + glyph.width;
    const float top = lineTop - ascender + glyph.bearingY;
    const float bottom = top - glyph.height;
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {top, bottom, top, bottom};
    const float us[4] = {glyph.texLeft, glyph.texLeft, glyph.texRight, glyph.texRight};
    const float vs[4] = {glyph.texTop, glyph.texBottom, glyph.texTop, glyph.texBottom};
    for (int corner = 0; corner < 4; ++corner) {
        RawVertex& vertex = quad.vertices[corner];
        vertex.x = xs[corner];
        vertex.y = ys[corner];
        vertex.z = 0.0f;
        vertex.rgba[0] = vertex.rgba[1] = vertex.rgba[2] = vertex.rgba[3] = 255;
        vertex.u = us[corner];
        vertex.v = vs[corner];
    }
}

// Greedy word wrap: a word that does not fit after others starts a new line.
// Returns the number of lines.
template <bool kBuildQuads>
int rawWrap(const std::u32string& text, const RawFont& font, float width, float lineStep, float ascender,
            std::vector<const GlyphMetrics*>& word, RawOutput& out) {
    static const GlyphMetrics kNone;
    int line = 0;
    float penX = 0.0f;
    std::size_t quads = 0;
    std::size_t i = 0;
    const auto place = [&](const GlyphMetrics& glyph, std::size_t index) {
        const float lineTop = -lineStep * static_cast<float>(line);
        out.placed[index] = PlacedLetter{penX + glyph.bearingX, lineTop, line};
        if constexpr (kBuildQuads) {
            if (glyph.width > 0.0f && glyph.height > 0.0f) {
                writeRawQuad(glyph, penX, lineTop, ascender, out.quads[quads++]);
            }
        }
    };
    while (i < text.size()) {
        const char32_t c = text[i];
        if (isBreak(c)) {
            auto found = font.metrics.find(c);
            place(found == font.metrics.end() ? kNone : found->second, i);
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
            place(*metrics, i);
            penX += metrics->advance + font.kernings[i + 1];
            ++i;
        }
    }
    out.quadCount = quads;
    return line + 1;
}

std::u32string toUtf32(const std::string& utf8) {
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
    return text;
}

// Line breaking alternates the wrap width; the full layout keeps the width,
// alternates the line spacing and builds the quads.
template <bool kFullLayout>
void rawLayOut(benchmark::State& state) {
    RawFont font;
    if (!font.open()) {
        state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
        return;
    }
    const std::u32string text = toUtf32(makeText());
    font.cache(text);
    const float lineHeight = static_cast<float>(font.face->size->metrics.height >> 6);
    const float ascender = static_cast<float>(font.face->size->metrics.ascender >> 6);
    std::vector<const GlyphMetrics*> word;
    RawOutput out;
    out.placed.resize(text.size());
    if (kFullLayout) {
        out.quads.resize(text.size());
    }
    int lines = 0;
    for (auto _ : state) {
        const bool even = state.iterations() % 2 == 0;
        if constexpr (kFullLayout) {
            lines = rawWrap<true>(text, font, kWrapWidth, lineHeight + (even ? 0.0f : 1.0f), ascender, word, out);
            benchmark::DoNotOptimize(out.quads.data());
        } else {
            lines = rawWrap<false>(text, font, even ? kNarrowWrapWidth : kWrapWidth, lineHeight, ascender, word, out);
        }
        benchmark::DoNotOptimize(out.placed.data());
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["codePoints/s"] =
        benchmark::Counter(static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawWrapLoop(benchmark::State& state) {
    rawLayOut<false>(state);
}

void BM_RawWrapLoopWithQuads(benchmark::State& state) {
    rawLayOut<true>(state);
}

BENCHMARK(BM_LabelLineBreaking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrapLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrapLoopWithQuads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The layout draws nothing; Mesa's rasteriser threads would only take
    // turns with it on a busy machine, which showed as wall time well above
    // the CPU time of the label cases.
    setenv("LP_NUM_THREADS", kMesaThreads, 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
