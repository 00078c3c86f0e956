#!/usr/bin/env bash
# Builds the bit-stream reader's libFuzzer target with clang (the rest of the
# tree builds with g++) under AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs it a bounded number of times. Any sanitizer report or broken
# promise ends the run with a non-zero status.
set -euo pipefail
cxx="$1"
root="$2"
out="$3/fuzz"
runs="${TARNHOLD_FUZZ_RUNS:-100000}"

mkdir -p "$out/corpus"
launcher=()
if command -v ccache >/dev/null; then launcher=(ccache); fi
"${launcher[@]}" "$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" \
    "$root/tests/classes/common/netbitstream_fuzz.cpp" \
    "$root/classes/common/netbitstream.cpp" \
    "$root/net/bit_stream.cpp" \
    -o "$out/netbitstream_fuzz"

ASAN_OPTIONS="detect_leaks=1" "$out/netbitstream_fuzz" -runs="$runs" -seed=1 -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus"
