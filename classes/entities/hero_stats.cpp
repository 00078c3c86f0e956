/*
 * Fills the attribute block from a bit stream in a fixed field order, keeping whatever was read
 * before the stream ran out, and maps parameter ids to the keys of the extra values.
 */
#include "classes/entities/hero_stats.h"

#include "classes/common/net_bit_stream.h"

void HeroStats::ReadBits(NetBitStream& stream) {
    for (std::uint8_t& value : bytes) {
        if (!stream.ReadByte(value)) {
            return;
        }
    }
    for (std::uint16_t& value : words) {
        if (!stream.ReadUInt16(value)) {
            return;
        }
    }
    std::uint8_t count = 0;
    if (!stream.ReadByte(count)) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::uint8_t key = 0;
        std::int32_t value = 0;
        if (!stream.ReadByte(key) || !stream.ReadInt32(value)) {
            return;
        }
        extra.Set(key, value);
    }
}

std::uint32_t HeroStats::IndexOfParam(std::uint32_t paramId) {
    static constexpr std::uint32_t kParams[] = {128,    256,     512,     1024,    2048,    4096,    8192,
                                                0x4000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000};
    for (std::uint32_t i = 0; i < sizeof(kParams) / sizeof(kParams[0]); ++i) {
        if (kParams[i] == paramId) {
            // Keys count from 1 so that 0 can mean no key: 128 gives 1 and 0x4000 gives 8. As
            // 0x8000 is not listed, 0x10000 gives 9.
            return i + 1;
        }
    }
    return 0;
}
