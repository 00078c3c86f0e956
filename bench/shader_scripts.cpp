// Reading a shader-script file of 3,000 shaders (one to three stages each,
// as the game's file looks) with shader_Read, beside a bare cmd_ParseToken
// pass over the same text that only cuts it into tokens. The difference is
// what building the records costs on top of tokenizing: part of every start.

#include "classes/vantor/renderer/shader_scripts.h"
#include "bench/support/bare_token_pass.h"
#include "classes/common/command_buffer.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

const std::string& scriptFile() {
    static const std::string text = render_fixtures::manyShaders(render_fixtures::kLargeShaderFileCount);
    return text;
}

void BM_ShaderRead(benchmark::State& state) {
    for (auto _ : state) {
        shader_Read(scriptFile());
        benchmark::DoNotOptimize(shader_FindShader("shader_2999"));
        state.PauseTiming();
        shader_FreeAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptFile().size()));
    state.counters["shaders/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * render_fixtures::kLargeShaderFileCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShaderRead)->Unit(benchmark::kMillisecond);

void BM_BareTokenPass(benchmark::State& state) {
    bench_support::RunBareTokenPass(state, scriptFile());
}
BENCHMARK(BM_BareTokenPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
