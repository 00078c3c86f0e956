/*
 * Packs values into a message bit by bit and reads them back, keeping a write end (bitsUsed_) and
 * a read cursor (readOffset_) over one buffer. The bytes sit in the inline array, in a heap block,
 * or in memory borrowed from the caller, and data_ points at whichever is current. Writers first
 * call Reserve, which enforces the size limit and calls MakeOwned to grow the buffer or detach
 * from borrowed memory. Readers check CanRead before touching data_. Both sides record trouble in
 * failed_, which lasts until Reset, ClearFailure or an assignment replaces it.
 */
#include "net/bit_stream.h"

#include "net/limits.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace net {

namespace {

constexpr std::size_t kMaxBits = kMaxMessageBytes * 8;
// The longest compressed value: a flag bit and four bytes.
constexpr std::size_t kMaxCompressedBits = 33;

// Widening each byte first keeps the shift by 24 out of a signed int's sign bit. Bytes 12 34 00 00
// (hex) give 0x12340000.
std::uint32_t FromBigEndian(const std::uint8_t (&bytes)[4]) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

} // namespace

BitStream::BitStream() : data_(inline_) {}

BitStream::BitStream(const std::uint8_t* data, std::size_t length, bool copyData) : data_(inline_) {
    if (length == 0 || data == nullptr) {
        return;
    }
    // The caller's bytes must stay alive while the stream reads them in place. Moving the stream
    // passes the borrowed pointer on, while copying it duplicates the bytes.
    if (!copyData) {
        data_ = const_cast<std::uint8_t*>(data); // read in place; MakeOwned copies before any write
        ownsData_ = false;
        bitsAllocated_ = length * 8;
        bitsUsed_ = length * 8;
        return;
    }
    // Exactly kInlineBytes goes to the heap here, whereas MakeOwned and CopyFrom still keep that
    // size inline.
    if (length >= kInlineBytes) {
        heap_.reset(new (std::nothrow) std::uint8_t[length]);
        if (!heap_) {
            // The stream stays valid but empty, on its inline buffer.
            failed_ = true;
            return;
        }
        data_ = heap_.get();
        bitsAllocated_ = length * 8;
    }
    std::memcpy(data_, data, length);
    bitsUsed_ = length * 8;
}

BitStream::BitStream(const BitStream& other) : data_(inline_) {
    CopyFrom(other);
}

BitStream& BitStream::operator=(const BitStream& other) {
    // Without this test, CopyFrom's Reset would empty the source before it is read.
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

BitStream::BitStream(BitStream&& other) noexcept : data_(inline_) {
    MoveFrom(other);
}

BitStream& BitStream::operator=(BitStream&& other) noexcept {
    if (this != &other) {
        MoveFrom(other);
    }
    return *this;
}

BitStream::~BitStream() = default;

// The inline bytes are not cleared: reads stop at bitsUsed_ and writes overwrite old bits.
// CopyFrom and MoveFrom rely on this as their starting state.
void BitStream::Reset() {
    heap_.reset();
    data_ = inline_;
    bitsUsed_ = 0;
    bitsAllocated_ = kInlineBytes * 8;
    readOffset_ = 0;
    ownsData_ = true;
    failed_ = false;
}

// The copy always owns its bytes, even if the source borrows them. If allocation fails, it is left
// empty and failed.
void BitStream::CopyFrom(const BitStream& other) {
    Reset();
    const std::size_t bytes = other.GetNumberOfBytesUsed();
    if (bytes > kInlineBytes && !MakeOwned(bytes)) {
        return;
    }
    if (bytes > 0) {
        std::memcpy(data_, other.data_, bytes);
    }
    bitsUsed_ = other.bitsUsed_;
    readOffset_ = other.readOffset_;
    failed_ = other.failed_;
}

void BitStream::MoveFrom(BitStream& other) noexcept {
    Reset();
    // Inline bytes have to be copied, because taking data_ would leave this stream pointing into
    // the other object. A heap block or borrowed pointer can simply change hands.
    if (other.UsesInlineBuffer()) {
        std::memcpy(inline_, other.inline_, other.GetNumberOfBytesUsed());
    } else {
        heap_ = std::move(other.heap_);
        data_ = other.data_;
        bitsAllocated_ = other.bitsAllocated_;
        ownsData_ = other.ownsData_;
    }
    bitsUsed_ = other.bitsUsed_;
    readOffset_ = other.readOffset_;
    failed_ = other.failed_;
    // Leaves the source empty and usable, no longer pointing at the block it gave up.
    other.Reset();
}

bool BitStream::Reserve(std::size_t additionalBits) {
    // Comparing with the room left avoids overflow in a sum, and the first test keeps that
    // subtraction from wrapping when a borrowed message is already over the limit.
    if (bitsUsed_ > kMaxBits || additionalBits > kMaxBits - bitsUsed_) {
        failed_ = true;
        return false;
    }
    const std::size_t needed = bitsUsed_ + additionalBits;
    // Borrowed memory never qualifies, however large, so a write cannot alter the caller's bytes.
    if (ownsData_ && needed <= bitsAllocated_) {
        return true;
    }
    std::size_t bytes = (needed + 7) / 8;
    if (ownsData_) {
        // Doubling keeps repeated small writes from reallocating each time. A full 256-byte buffer
        // needing one more bit asks for 257 bytes and gets 512, if the message limit allows it.
        bytes = std::max(bytes, std::min(bitsAllocated_ / 8 * 2, kMaxMessageBytes));
    }
    return MakeOwned(bytes);
}

bool BitStream::MakeOwned(std::size_t capacityBytes) {
    const std::size_t usedBytes = GetNumberOfBytesUsed();
    if (capacityBytes <= kInlineBytes) {
        // Only a stream that reads someone else's bytes gets here.
        std::memmove(inline_, data_, usedBytes);
        data_ = inline_;
        bitsAllocated_ = kInlineBytes * 8;
        ownsData_ = true;
        return true;
    }
    // The new block is filled before heap_ is replaced, since data_ may point into the old one. On
    // failure the existing contents survive.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[capacityBytes]);
    if (!block) {
        failed_ = true;
        return false;
    }
    if (usedBytes > 0) {
        std::memcpy(block.get(), data_, usedBytes);
    }
    heap_ = std::move(block);
    data_ = heap_.get();
    bitsAllocated_ = capacityBytes * 8;
    ownsData_ = true;
    return true;
}

// Room must already be reserved. The bit is explicitly set or cleared because the buffer may hold
// leftovers. At bit 10 the mask is 0x20 in byte 1.
void BitStream::WriteBitUnchecked(bool bit) {
    std::uint8_t& byte = data_[bitsUsed_ / 8];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bitsUsed_ % 8));
    byte = bit ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    ++bitsUsed_;
}

bool BitStream::ReadBitUnchecked() {
    const bool bit = (data_[readOffset_ / 8] & (0x80u >> (readOffset_ % 8))) != 0;
    ++readOffset_;
    return bit;
}

void BitStream::WriteBit(bool bit) {
    if (Reserve(1)) {
        WriteBitUnchecked(bit);
    }
}

void BitStream::WriteBits(std::uint32_t value, unsigned count) {
    if (count > 32) {
        failed_ = true;
        return;
    }
    if (!Reserve(count)) {
        return;
    }
    // The value 5 with count 3 goes out as 1, 0, 1. A count of 0 writes nothing.
    for (unsigned i = count; i > 0; --i) {
        WriteBitUnchecked(((value >> (i - 1)) & 1u) != 0);
    }
}

void BitStream::WriteUInt8(std::uint8_t value) {
    WriteBytes(&value, 1);
}

void BitStream::WriteUInt16(std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    WriteBytes(bytes, sizeof bytes);
}

void BitStream::WriteUInt32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    WriteBytes(bytes, sizeof bytes);
}

void BitStream::WriteBytes(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) {
        return;
    }
    // The count is bounded before it is multiplied by 8, so a huge one cannot wrap to a small
    // reservation.
    if (count > kMaxMessageBytes || !Reserve(count * 8)) {
        failed_ = true;
        return;
    }
    const unsigned shift = bitsUsed_ % 8;
    // Must be computed after Reserve, which may have moved data_.
    std::uint8_t* out = data_ + bitsUsed_ / 8;
    if (shift == 0) {
        std::memcpy(out, bytes, count);
    } else {
        // Each byte straddles two: its high bits finish the current byte and
        // its low bits start the next one.
        const auto keep = static_cast<std::uint8_t>(0xFFu << (8 - shift));
        // With shift 3, keep is 0xE0 and byte 0xAB is split into 0x15 and 0x60. Touching out[i +
        // 1] stays within the reservation, as an unaligned end always spills into one more byte.
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>((out[i] & keep) | (bytes[i] >> shift));
            out[i + 1] = static_cast<std::uint8_t>(bytes[i] << (8 - shift));
        }
    }
    bitsUsed_ += count * 8;
}

void BitStream::AlignWriteToByteBoundary() {
    // The outer modulo turns 8 into 0 for an aligned stream; 13 bits used give 3.
    const std::size_t padding = (8 - bitsUsed_ % 8) % 8;
    if (padding > 0 && Reserve(padding)) {
        for (std::size_t i = 0; i < padding; ++i) {
            WriteBitUnchecked(false);
        }
    }
}

void BitStream::WriteAlignedBytes(const std::uint8_t* bytes, std::size_t count) {
    AlignWriteToByteBoundary();
    WriteBytes(bytes, count);
}

void BitStream::WriteCompressed(std::uint32_t value) {
    // Reserving the worst case up front means a value is written whole or not at all, though near
    // the limit even a shorter form is refused.
    if (!Reserve(kMaxCompressedBits)) {
        return;
    }
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    // Only trailing zero bytes save space: 0x12340000 takes 19 bits, but 5 takes the full 33.
    for (std::size_t last = 3; last >= 1; --last) {
        if (bytes[last] != 0) {
            WriteBit(false);
            WriteBytes(bytes, last + 1);
            return;
        }
        WriteBit(true);
    }
    // Zero ends up here as well and takes 8 bits: four 1 bits and an empty nibble.
    if ((bytes[0] & 0xF0) == 0) {
        WriteBit(true);
        WriteBits(bytes[0], 4);
    } else {
        WriteBit(false);
        WriteBits(bytes[0], 8);
    }
}

// A cursor set beyond the end counts as zero unread bits, so any non-empty read fails.
bool BitStream::CanRead(std::size_t count) {
    if (count <= GetNumberOfUnreadBits()) {
        return true;
    }
    failed_ = true;
    return false;
}

// A false result may be a real 0 bit or a failure; only IsFailed tells them apart.
bool BitStream::ReadBit() {
    return CanRead(1) && ReadBitUnchecked();
}

bool BitStream::ReadBits(std::uint32_t& value, unsigned count) {
    if (count > 32) {
        failed_ = true;
        return false;
    }
    if (!CanRead(count)) {
        return false;
    }
    std::uint32_t result = 0;
    for (unsigned i = 0; i < count; ++i) {
        result = result << 1 | (ReadBitUnchecked() ? 1u : 0u);
    }
    value = result;
    return true;
}

// Fallback of the inline ReadUInt16. The local array keeps the target untouched when the read
// fails.
bool BitStream::ReadUInt16Unaligned(std::uint16_t& value) {
    std::uint8_t bytes[2];
    if (!ReadBytes(bytes, sizeof bytes)) {
        return false;
    }
    value = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    return true;
}

bool BitStream::ReadUInt32Unaligned(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!ReadBytes(bytes, sizeof bytes)) {
        return false;
    }
    value = FromBigEndian(bytes);
    return true;
}

bool BitStream::ReadBytes(std::uint8_t* bytes, std::size_t count) {
    if (count == 0) {
        return true;
    }
    if (count > kMaxBits || !CanRead(count * 8)) {
        failed_ = true;
        return false;
    }
    const unsigned shift = readOffset_ % 8;
    const std::uint8_t* in = data_ + readOffset_ / 8;
    if (shift == 0) {
        std::memcpy(bytes, in, count);
    } else {
        // Reverses the split in WriteBytes: with shift 3, 0x15 and 0x60 give back 0xAB. The
        // aligned case is kept apart because in[i + 1] could then lie past the data.
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(in[i] << shift | in[i + 1] >> (8 - shift));
        }
    }
    readOffset_ += count * 8;
    return true;
}

void BitStream::AlignReadToByteBoundary() {
    // Does not check the end: with 13 bits used, a cursor at 13 moves to 16 and nothing is left to
    // read.
    readOffset_ = (readOffset_ + 7) / 8 * 8;
}

bool BitStream::ReadAlignedBytes(std::uint8_t* bytes, std::size_t count) {
    const std::size_t start = readOffset_;
    AlignReadToByteBoundary();
    if (ReadBytes(bytes, count)) {
        return true;
    }
    // Undoes the alignment too, so a failed read leaves the cursor unmoved.
    readOffset_ = start;
    return false;
}

bool BitStream::ReadCompressed(std::uint32_t& value) {
    const std::size_t start = readOffset_;
    std::uint32_t result = 0;
    if (ReadCompressedBody(result)) {
        value = result;
        return true;
    }
    // The body consumes flag bits one at a time and may fail midway, so the rewind happens here.
    readOffset_ = start;
    failed_ = true;
    return false;
}

bool BitStream::ReadCompressedBody(std::uint32_t& value) {
    // Starts zeroed to supply the bytes the writer left out. Flags 1, 1, 0 followed by 12 34 (hex)
    // yield 0x12340000.
    std::uint8_t bytes[4] = {};
    // At most three "this byte is zero" bits: the loop cannot outrun a
    // short message, and a missing bit ends it.
    for (std::size_t last = 3; last >= 1; --last) {
        if (!CanRead(1)) {
            return false;
        }
        if (!ReadBitUnchecked()) {
            if (!ReadBytes(bytes, last + 1)) {
                return false;
            }
            value = FromBigEndian(bytes);
            return true;
        }
    }
    if (!CanRead(1)) {
        return false;
    }
    if (ReadBitUnchecked()) {
        std::uint32_t nibble = 0;
        if (!ReadBits(nibble, 4)) {
            return false;
        }
        // The nibble belongs to the most significant byte, so 5 here means 0x05000000.
        bytes[0] = static_cast<std::uint8_t>(nibble);
    } else if (!ReadBytes(bytes, 1)) {
        return false;
    }
    value = FromBigEndian(bytes);
    return true;
}

} // namespace net
