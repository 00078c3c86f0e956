#pragma once

#include "classes/vantor/renderer/model_cache.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

// The ".mdl" reader: header, skeleton, levels and surfaces, read field by
// field, little-endian, through a cursor that cannot be driven past the end.
// It runs on the model worker and touches only the record it fills. A count
// whose data cannot be in the bytes left, an index, pose or bone outside its
// table, or weight counts that do not add up fail the model (state 4, one
// log line); a file that merely stops early keeps what was read.

// Reads fixed-width little-endian fields. A read happens only when all its
// bytes are there, and then advances; otherwise nothing is stored and the
// position stays. A skip that does not fit puts the cursor at the end, so
// every later read fails.
// The reads are defined here so that they inline into the reader's loops: a
// call per field cost the reader more than the decoding itself.
class ModelCursor {
public:
    explicit ModelCursor(std::span<const std::uint8_t> data) : data_(data) {}

    bool ReadI32(std::int32_t& value) {
        std::uint8_t bytes[4];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = static_cast<std::int32_t>(LittleEndian32(bytes));
        return true;
    }
    bool ReadF32(float& value) {
        std::uint8_t bytes[4];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = std::bit_cast<float>(LittleEndian32(bytes));
        return true;
    }
    bool ReadU16(std::uint16_t& value) {
        std::uint8_t bytes[2];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        return true;
    }
    bool ReadBytes(std::uint8_t* destination, std::size_t count) {
        if (data_.empty() || count > Remaining())
            return false;
        if (count != 0)
            std::memcpy(destination, data_.data() + position_, count);
        position_ += count;
        return true;
    }
    // The next `count` bytes, consumed; null, with nothing consumed, when
    // fewer are left. The reader takes a whole array this way once Fits has
    // passed and decodes it in one loop: a checked read per field kept the
    // position in memory and cost the reader twice the decoding itself.
    const std::uint8_t* Take(std::size_t count) {
        if (data_.empty() || count > Remaining())
            return nullptr;
        const std::uint8_t* at = data_.data() + position_;
        position_ += count;
        return at;
    }
    // A negative or too long skip ends the data.
    void Skip(std::int64_t count);
    // Whether count records of recordBytes each fit in the bytes left, in 64
    // bits; false for a negative count.
    bool Fits(std::int64_t count, std::uint64_t recordBytes) const;

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }

    // The field at `bytes`, which the caller has taken.
    static std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }
    static float LittleEndianF32(const std::uint8_t* bytes) { return std::bit_cast<float>(LittleEndian32(bytes)); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// File versions the reader takes ("MDL4" .. "MDL6"); 0 for any other magic.
std::int32_t ModelFileVersion(std::span<const std::uint8_t> file);

// Parses a whole file (magic first) into a fresh record: true when it is a
// model (the record then holds what was read), false with `fault` set when
// it is not or is malformed. Normals, smoothing and tangents follow the
// options and settings.
bool ParseModelFile(std::span<const std::uint8_t> file, ModelRecord& record, const ModelLoadOptions& options,
                    const ModelReadSettings& settings, std::string& fault);

// The weld scale of a surface's bounds: 1000, 100 beyond 1000 units across,
// 10000 below 100 units (and above 0).
float WeldScaleOf(const ModelBounds& bounds);
