// One megabyte of script, as the shader and particle scripts and long
// command texts look (keywords, numbers, quoted names, "//" comments),
// split into tokens by cmd_ParseToken, beside a raw std::string_view split
// on the same blank rule with no comments, quotes or token buffer. Reports
// bytes and tokens per second: what a script-heavy start pays for reading.

#include "classes/common/command_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kScriptBytes = 1 << 20;

std::string makeScript() {
    const char* lines[] = {"textures/robots/walker_body\n",
                           "{\n",
                           "\t// the body's metal, lit twice\n",
                           "\tmap \"textures/robots/walker body.png\"\n",
                           "\tblendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA\n",
                           "\trgbGen wave sin 0.5 0.25 0 1.75\n",
                           "\ttcMod scroll 0.01 -0.02\n",
                           "}\n"};
    std::string script;
    for (std::size_t i = 0; script.size() < kScriptBytes; ++i) {
        script += lines[i % (sizeof lines / sizeof lines[0])];
    }
    script.resize(kScriptBytes);
    return script;
}

const std::string& script() {
    static const std::string text = makeScript();
    return text;
}

bool isBlank(char c) {
    const auto value = static_cast<std::int8_t>(c);
    return (value >= 1 && value <= 32) || value < 0;
}

void BM_ParseToken(benchmark::State& state) {
    std::size_t tokens = 0;
    for (auto _ : state) {
        const char* cursor = script().c_str();
        while (cursor != nullptr) {
            benchmark::DoNotOptimize(cmd_ParseToken(cursor).size());
            ++tokens;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script().size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseToken)->Unit(benchmark::kMillisecond);

void BM_RawStringViewSplit(benchmark::State& state) {
    std::size_t tokens = 0;
    for (auto _ : state) {
        std::string_view rest = script();
        while (!rest.empty()) {
            std::size_t start = 0;
            while (start < rest.size() && isBlank(rest[start])) {
                ++start;
            }
            std::size_t end = start;
            while (end < rest.size() && !isBlank(rest[end])) {
                ++end;
            }
            benchmark::DoNotOptimize(rest.substr(start, end - start).size());
            ++tokens;
            rest.remove_prefix(end);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script().size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawStringViewSplit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
