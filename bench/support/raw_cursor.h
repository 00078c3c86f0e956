#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The raw baselines' reader of little-endian bytes: what a decoder does with
// no safety beyond stopping at the end.
struct RawCursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t U8() { return at < size ? data[at++] : 0; }
    std::uint32_t U32() {
        if (at + 4 > size) {
            at = size;
            return 0;
        }
        const std::uint32_t value =
            static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
            static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
        at += 4;
        return value;
    }
    void Skip(std::size_t count) { at = at + count > size ? size : at + count; }
    // A string of an int32 length and its bytes.
    std::string String() {
        const std::uint32_t length = U32();
        const std::size_t end = at + length > size ? size : at + length;
        std::string text(reinterpret_cast<const char*>(data + at), end - at);
        at = end;
        return text;
    }
    void SkipString() { Skip(U32()); }
};
