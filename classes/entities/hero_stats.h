#pragma once

#include "classes/entities/hash_map32.h"

#include <array>
#include <cstdint>

class NetBitStream;

// The hero's attribute block as the server sends it.
class HeroStats {
public:
    static constexpr std::size_t kByteValues = 4;
    static constexpr std::size_t kWordValues = 5;

    // Four uint8, five uint16, then uint8 n and n (uint8 key, int32 value)
    // pairs into `extra` (not emptied first). Stops at the first field that
    // is not there.
    void ReadBits(NetBitStream& stream);
    // The key in `extra` of a hero parameter id; 0 for ids without one.
    static std::uint32_t IndexOfParam(std::uint32_t paramId);

    std::array<std::uint8_t, kByteValues> bytes{};
    std::array<std::uint16_t, kWordValues> words{};
    HashMap32<std::int32_t> extra;
};
