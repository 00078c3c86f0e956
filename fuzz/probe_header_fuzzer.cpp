// libFuzzer target over the header probe's reader, which decides from a
// server's header lines whether a partial file may be resumed. Beyond never
// crashing, a header line appended to any text must decide alone: a new
// status line resets, "Accept-Ranges: bytes" in any case offers ranges,
// "none" refuses them.

#include "engine/network/probe_header.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using engine::network::headerAcceptsRanges;
    const bool verdict = headerAcceptsRanges(text);
    Require(verdict == headerAcceptsRanges(text));
    Require(!headerAcceptsRanges(text + "\r\nHTTP/1.1 200 OK\r\n"));
    Require(headerAcceptsRanges(text + "\nAccept-Ranges: bytes\r\n"));
    Require(headerAcceptsRanges(text + "\naccept-RANGES:bytes\n"));
    Require(!headerAcceptsRanges(text + "\nACCEPT-RANGES: None \r\n"));
    // Lines that name another header leave the verdict alone.
    Require(headerAcceptsRanges(text + "\nContent-Length: 5\r\n") == verdict);
    return 0;
}
