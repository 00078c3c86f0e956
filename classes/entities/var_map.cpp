/*
 * Fills and reads the id-keyed maps of numbers and texts. The readers store each pair as soon as
 * it is complete, so input that breaks off leaves the earlier pairs in the map. They add to what
 * is there, and a repeated id keeps the last value stored.
 */
#include "classes/entities/var_map.h"

#include "classes/common/file_helper.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/entities/file_read.h"
#include "classes/entities/var_id.h"

std::int32_t VarMap::Get(std::uint32_t id) const {
    const std::int32_t* value = map_.Find(id);
    return value ? *value : 0;
}

void VarMap::Set(std::uint32_t id, std::int32_t value) {
    // Erasing keeps Size and ForEach limited to variables that are really set.
    if (value == 0) {
        map_.Erase(id);
        return;
    }
    map_.Set(id, value);
}

std::int32_t VarMap::GetByName(std::string_view name) const {
    return Get(ComputeVarId(name));
}

void VarMap::ReadBits(NetBitStream& stream) {
    std::uint32_t present = 0;
    if (!stream.ReadBits(present, 1) || present == 0) {
        return;
    }
    std::int32_t count = 0;
    if (!stream.ReadInt32(count)) {
        return;
    }
    // A negative count runs no rounds.
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id = 0;
        std::int32_t value = 0;
        if (!stream.ReadInt32(id) || !stream.ReadInt32(value)) {
            return;
        }
        if (value != 0) {
            map_.Set(static_cast<std::uint32_t>(id), value);
        }
    }
}

void VarMap::LoadPairs(FileReader& reader) {
    std::uint8_t count = 0;
    ReadLe(reader, count);
    for (int i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::int32_t value = 0;
        if (!ReadLe(reader, id) || !ReadLe(reader, value)) {
            return;
        }
        // Goes through Set, so unlike in ReadBits a 0 from the file removes an earlier entry.
        Set(id, value);
    }
}

void TextMap::ReadBits(NetBitStream& stream) {
    std::int32_t count = 0;
    if (!stream.ReadInt32(count)) {
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id = 0;
        if (!stream.ReadInt32(id)) {
            return;
        }
        std::string text;
        ReadBitStreamString(stream, text, true);
        // The string read is judged by the stream's state, and this must come before the store so
        // that a broken text is not kept.
        if (stream.IsFailed()) {
            return;
        }
        map_.Set(static_cast<std::uint32_t>(id), std::move(text));
    }
}
