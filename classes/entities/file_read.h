#pragma once

#include "classes/common/file_helper.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// Field reads of the binary records: fixed-width little-endian values through
// the reader's size check. A read that does not fit leaves the target and the
// read position unchanged and returns false.
template <typename Value>
bool ReadLe(FileReader& reader, Value& value) {
    static_assert(std::is_arithmetic_v<Value> && (sizeof(Value) == 1 || sizeof(Value) == 2 || sizeof(Value) == 4));
    std::uint8_t bytes[sizeof(Value)];
    if (!reader.Read(bytes, sizeof(Value))) {
        return false;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    if constexpr (std::is_same_v<Value, float>) {
        value = std::bit_cast<float>(bits);
    } else {
        value = static_cast<Value>(bits);
    }
    return true;
}

// Three floats in a row, each read on its own.
template <typename Vector>
void ReadLeVec3(FileReader& reader, Vector& vector) {
    ReadLe(reader, vector.x);
    ReadLe(reader, vector.y);
    ReadLe(reader, vector.z);
}

// An int32 length and that many bytes; a missing string reads as empty.
inline std::string ReadRecordString(FileReader& reader) {
    std::string text;
    FileHelpers::FileLoadString(reader, text);
    return text;
}

// The largest number of entries of at least `minEntryBytes` each that the
// bytes after the read position could still start: a count read from a file
// is capped by it, so a forged count neither allocates nor spins.
inline std::int32_t CapCountByRemaining(const FileReader& reader, std::int32_t count, std::int32_t minEntryBytes) {
    if (count <= 0) {
        return 0;
    }
    const std::int32_t remaining = reader.Remaining() > 0 ? reader.Remaining() : 0;
    const std::int32_t most = remaining / minEntryBytes;
    return count < most ? count : most;
}
