#pragma once

#include "classes/common/command_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench_support {

// The raw baseline of a script reader: the tokenizer alone over the whole
// text, with nothing kept, so the reader's own cost shows as the difference.
inline void RunBareTokenPass(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const char* cursor = text.c_str();
        while (cursor != nullptr)
            benchmark::DoNotOptimize(cmd_ParseToken(cursor).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace bench_support
