#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace net {

// A message as a stream of bits. Bits fill each byte from its most
// significant bit down; multi-byte integers are written most significant
// byte first. Fields follow one another without padding unless a write
// asks for byte alignment.
//
// Reading never goes past the written bits. A read that finds too few bits
// left returns false (or 0 for a single bit), leaves its target and the
// read cursor where they were, and marks the stream failed; callers check
// IsFailed() once per message. Writing past kMaxMessageBytes, or when
// memory runs out, also marks the stream failed and drops the write.
class BitStream {
public:
    // Streams up to this size keep their bytes inline, without a heap block.
    static constexpr std::size_t kInlineBytes = 256;

    BitStream();
    // A stream over `length` bytes of `data`, read from bit 0. With
    // `copyData` the stream keeps a private copy (inline when shorter than
    // kInlineBytes, else a heap block of exactly `length` bytes); without,
    // it reads the caller's bytes in place and copies them on the first write.
    BitStream(const std::uint8_t* data, std::size_t length, bool copyData);
    BitStream(const BitStream& other);
    BitStream& operator=(const BitStream& other);
    BitStream(BitStream&& other) noexcept;
    BitStream& operator=(BitStream&& other) noexcept;
    ~BitStream();

    // Empties the stream (no bits, cursor at 0, not failed).
    void Reset();

    // Writing.
    void WriteBit(bool bit);
    // The low `count` bits of `value` (count 0..32), most significant first.
    void WriteBits(std::uint32_t value, unsigned count);
    void WriteUInt8(std::uint8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    // Bytes at the current bit position, without alignment.
    void WriteBytes(const std::uint8_t* bytes, std::size_t count);
    // Zero bits up to the next byte boundary, then the bytes.
    void WriteAlignedBytes(const std::uint8_t* bytes, std::size_t count);
    void AlignWriteToByteBoundary();
    // The compressed form of a 32-bit value: the value's big-endian bytes
    // B0..B3, with zero bytes left out from the least significant end. For
    // each of B3, B2 and B1 a 1 bit says "this byte is zero, go on"; a 0 bit
    // ends the test and the bytes B0 up to that byte follow whole. After
    // three 1 bits, B0 follows as a 1 bit and its low nibble when its upper
    // nibble is zero, else as a 0 bit and the whole byte.
    void WriteCompressed(std::uint32_t value);

    // Reading. The whole-byte reads take a byte-aligned field in place,
    // inline, for a dispatch that reads a few fields of thousands of
    // messages a frame; the rest (and every failure) goes through ReadBytes.
    bool ReadBit();
    bool ReadBits(std::uint32_t& value, unsigned count);
    bool ReadUInt8(std::uint8_t& value) {
        if (!CanReadInPlace(8)) {
            return ReadBytes(&value, 1);
        }
        value = TakeInPlace(8)[0];
        return true;
    }
    bool ReadUInt16(std::uint16_t& value) {
        if (!CanReadInPlace(16)) {
            return ReadUInt16Unaligned(value);
        }
        const std::uint8_t* in = TakeInPlace(16);
        value = static_cast<std::uint16_t>(in[0] << 8 | in[1]);
        return true;
    }
    bool ReadUInt32(std::uint32_t& value) {
        if (!CanReadInPlace(32)) {
            return ReadUInt32Unaligned(value);
        }
        const std::uint8_t* in = TakeInPlace(32);
        value = std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
        return true;
    }
    bool ReadBytes(std::uint8_t* bytes, std::size_t count);
    // Skips to the next byte boundary, then reads the bytes.
    bool ReadAlignedBytes(std::uint8_t* bytes, std::size_t count);
    void AlignReadToByteBoundary();
    bool ReadCompressed(std::uint32_t& value);

    // State.
    std::size_t GetNumberOfBitsUsed() const { return bitsUsed_; }
    std::size_t GetNumberOfBytesUsed() const { return (bitsUsed_ + 7) / 8; }
    std::size_t GetNumberOfBitsAllocated() const { return bitsAllocated_; }
    std::size_t GetNumberOfUnreadBits() const { return bitsUsed_ > readOffset_ ? bitsUsed_ - readOffset_ : 0; }
    std::size_t GetReadOffset() const { return readOffset_; }
    void SetReadOffset(std::size_t bit) { readOffset_ = bit; }
    void ResetReadPointer() { readOffset_ = 0; }
    const std::uint8_t* GetData() const { return data_; }
    bool UsesInlineBuffer() const { return data_ == inline_; }
    bool IsFailed() const { return failed_; }
    void SetFailed() { failed_ = true; }
    void ClearFailure() { failed_ = false; }

protected:
    // True when `count` more bits can be read; marks the stream failed when not.
    bool CanRead(std::size_t count);

private:
    // Whether a field of `bits` (a whole number of bytes) starts on a byte
    // boundary and is there to read.
    bool CanReadInPlace(std::size_t bits) const {
        return readOffset_ % 8 == 0 && readOffset_ <= bitsUsed_ && bitsUsed_ - readOffset_ >= bits;
    }
    // The bytes of such a field; the cursor moves past it.
    const std::uint8_t* TakeInPlace(std::size_t bits) {
        const std::uint8_t* in = data_ + readOffset_ / 8;
        readOffset_ += bits;
        return in;
    }
    bool ReadUInt16Unaligned(std::uint16_t& value);
    bool ReadUInt32Unaligned(std::uint32_t& value);
    bool Reserve(std::size_t additionalBits);
    bool MakeOwned(std::size_t capacityBytes);
    void CopyFrom(const BitStream& other);
    void MoveFrom(BitStream& other) noexcept;
    void WriteBitUnchecked(bool bit);
    bool ReadBitUnchecked();
    bool ReadCompressedBody(std::uint32_t& value);

    // What every read touches comes first and the inline bytes right after
    // it, so that a short message and its cursor share a cache line or two.
    std::uint8_t* data_;
    std::size_t bitsUsed_ = 0;
    std::size_t bitsAllocated_ = kInlineBytes * 8;
    std::size_t readOffset_ = 0;
    bool ownsData_ = true;
    bool failed_ = false;
    std::uint8_t inline_[kInlineBytes] = {};
    std::unique_ptr<std::uint8_t[]> heap_;
};

} // namespace net
