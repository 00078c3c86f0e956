#pragma once

#include "classes/entities/hash_map32.h"

#include <cstdint>
#include <string>
#include <string_view>

class FileReader;
class NetBitStream;

// Variables of a prototype or entity: variable id -> int32, where 0 means
// absent (setting 0 erases, a missing id reads 0), so the map never holds 0.
class VarMap {
public:
    std::int32_t Get(std::uint32_t id) const;
    void Set(std::uint32_t id, std::int32_t value);
    std::int32_t GetByName(std::string_view name) const;

    std::size_t Size() const { return map_.Size(); }
    std::size_t BucketCount() const { return map_.BucketCount(); }
    void Clear() { map_.Clear(); }
    template <typename Visit>
    void ForEach(Visit visit) const {
        map_.ForEach(visit);
    }

    // A presence bit; when set an int32 count and that many (int32 id, int32
    // value) pairs, each value other than 0 inserted or overwritten (a 0
    // leaves the entry as it is). The map is not cleared first. Reading stops
    // at the first field that is not there; the stream is then failed.
    void ReadBits(NetBitStream& stream);
    // A file record's uint8 count and (uint32 id, int32 value) pairs. A pair
    // cut short sets nothing.
    void LoadPairs(FileReader& reader);

private:
    HashMap32<std::int32_t> map_;
};

// Texts by 32-bit id (the poll data).
class TextMap {
public:
    const std::string* Get(std::uint32_t id) const { return map_.Find(id); }
    void Set(std::uint32_t id, std::string text) { map_.Set(id, std::move(text)); }
    std::size_t Size() const { return map_.Size(); }
    void Clear() { map_.Clear(); }
    template <typename Visit>
    void ForEach(Visit visit) const {
        map_.ForEach(visit);
    }

    // int32 count, then count (int32 id, string) pairs with the client's
    // text expansion; inserted or overwritten. Stops at the first field that
    // is not there.
    void ReadBits(NetBitStream& stream);

private:
    HashMap32<std::string> map_;
};
