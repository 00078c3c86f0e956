/*
 * Pins down the bit layout and failure behaviour of net::BitStream against bytes worked out by
 * hand. The compressed-integer tests share one table, so the writer and the reader are each held
 * to the same fixed bits and cannot agree on a common mistake. The later tests cover plain fields,
 * alignment, buffer ownership and the size limit. Failure tests preload the target with a marker
 * value and then look at the target, the read offset and the failed flag, because a failed read
 * has to leave the first two alone and set the third.
 */
#include "net/bit_stream.h"

#include "net/limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using net::BitStream;

// The byte count rounds up, so 5 used bits give one byte and 33 give five. Comparisons therefore
// also cover the unused low bits of the last byte, which must be zero.
std::vector<std::uint8_t> BytesOf(const BitStream& stream) {
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

// The last argument makes the stream copy the bytes. It has to, because the parameter dies on
// return and a view would dangle. The stream's length is in whole bytes, so padding bits in the
// last one are readable too.
BitStream StreamOf(std::vector<std::uint8_t> bytes) {
    return BitStream(bytes.data(), bytes.size(), true);
}

// The compressed coding, written out by hand from its rule: for each of the
// low three big-endian bytes a 1 bit while it is zero, then the remaining
// bytes; a last byte whose upper nibble is zero shrinks to a flag and 4 bits.
struct CompressedCase {
    std::uint32_t value;
    std::vector<std::uint8_t> bytes;
    // Exact length before padding to a whole byte: 33 bits take five bytes, 19 take three.
    std::size_t bits;
};

// Flags run from the least significant byte up, while the remaining bytes go out most significant
// first. For 0x12340000 the two low bytes are zero (1 1), 0x34 is not (0), then 0x12 and 0x34
// follow: 3 + 16 = 19 bits, or C2 46 80 once padded.
const CompressedCase kCompressedCases[] = {
    // 1 1 1 | 1 0000
    {0x00000000, {0xF0}, 8},
    // 0 | 00000000 00000000 00000000 00000101
    {0x00000005, {0x00, 0x00, 0x00, 0x02, 0x80}, 33},
    // 1 0 | 00000000 00000000 00000001
    {0x00000100, {0x80, 0x00, 0x00, 0x40}, 26},
    // 1 1 1 | 1 0001
    {0x01000000, {0xF1}, 8},
    // 0 | 11111111 11111111 11111111 11111111  (-1)
    {0xFFFFFFFF, {0x7F, 0xFF, 0xFF, 0xFF, 0x80}, 33},
    // 1 1 1 | 0 00010000 : the upper nibble is not zero, the whole byte follows
    {0x10000000, {0xE1, 0x00}, 12},
    // 1 1 0 | 00010010 00110100
    {0x12340000, {0xC2, 0x46, 0x80}, 19},
};

TEST(BitStreamCompressed, WritesTheHandWrittenBits) {
    for (const CompressedCase& c : kCompressedCases) {
        BitStream stream;
        stream.WriteCompressed(c.value);
        // Checked apart from the bytes, since any length from 33 to 40 bits fills five bytes.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << std::hex << c.value;
        EXPECT_EQ(BytesOf(stream), c.bytes) << std::hex << c.value;
    }
}

TEST(BitStreamCompressed, ReadsTheHandWrittenBits) {
    for (const CompressedCase& c : kCompressedCases) {
        BitStream stream = StreamOf(c.bytes);
        // A nonzero start keeps an untouched target from passing as the decoded zero of the first
        // case.
        std::uint32_t value = 0xDEADBEEF;
        ASSERT_TRUE(stream.ReadCompressed(value)) << std::hex << c.value;
        EXPECT_EQ(value, c.value);
        // The cursor must stop at the end of the code, not of the padding: at 19 for 0x12340000,
        // though 24 bits are there.
        EXPECT_EQ(stream.GetReadOffset(), c.bits) << std::hex << c.value;
        EXPECT_FALSE(stream.IsFailed());
    }
}

TEST(BitStreamCompressed, ReaderAcceptsFullWidthForZeroLowBytes) {
    // A writer never spends 33 bits on 0x100, but the coding allows it.
    BitStream stream = StreamOf({0x00, 0x00, 0x00, 0x80, 0x00});
    // After the leading 0 flag come 32 plain bits. The single 1 in the input is the 24th of them,
    // which has weight 2^8, hence 0x100.
    std::uint32_t value = 0;
    ASSERT_TRUE(stream.ReadCompressed(value));
    EXPECT_EQ(value, 0x100u);
}

TEST(BitStreamCompressed, ShortInputFailsWithoutMovingOrTouching) {
    const std::vector<std::vector<std::uint8_t>> truncated = {
        {},           // nothing at all
        {0x00, 0x00}, // a 0 flag, then only 15 of 32 bits
        {0x80, 0x00}, // 1 0, then only 14 of 24 bits
        {0xC0},       // 1 1 0, then only 5 of 16 bits
    };
    for (const auto& bytes : truncated) {
        BitStream stream = StreamOf(bytes);
        std::uint32_t value = 77;
        EXPECT_FALSE(stream.ReadCompressed(value));
        EXPECT_EQ(value, 77u);
        // Flags already consumed must be given back: 0xC0 yields three flag bits before the
        // shortage shows, yet the offset returns to 0.
        EXPECT_EQ(stream.GetReadOffset(), 0u);
        EXPECT_TRUE(stream.IsFailed());
    }
}

TEST(BitStreamCompressed, RunOfOneBitsEndsAtTheEndOfTheMessage) {
    // Three bits, all 1: the "this byte is zero" loop must stop at the end.
    BitStream stream;
    // The three flags claim that the low three bytes are zero; the flag for the last byte's upper
    // nibble would be the fourth bit, which is not there.
    stream.WriteBits(0x7, 3);
    std::uint32_t value = 9;
    EXPECT_FALSE(stream.ReadCompressed(value));
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
}

TEST(BitStream, BitsFillEachByteFromTheTop) {
    BitStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.WriteBit(true);
    // Takes the low two bits of the value. Together with 1 0 1 they make 10111, padded to
    // 10111000, or 0xB8.
    stream.WriteBits(0x3, 2);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 5u);
    EXPECT_EQ(BytesOf(stream), (std::vector<std::uint8_t>{0xB8}));
}

TEST(BitStream, IntegersAreBigEndian) {
    BitStream stream;
    stream.WriteUInt8(0xAB);
    stream.WriteUInt16(0x1234);
    stream.WriteUInt32(0xCAFEBABE);
    EXPECT_EQ(BytesOf(stream), (std::vector<std::uint8_t>{0xAB, 0x12, 0x34, 0xCA, 0xFE, 0xBA, 0xBE}));
}

TEST(BitStream, OneBitBetweenBytesShiftsEveryLaterByte) {
    BitStream stream;
    stream.WriteUInt8(0xFF);
    stream.WriteBit(true);
    stream.WriteUInt8(0x81);
    stream.WriteUInt16(0x0102);
    // 11111111 | 1 | 10000001 | 00000001 00000010
    EXPECT_EQ(BytesOf(stream), (std::vector<std::uint8_t>{0xFF, 0xC0, 0x80, 0x81, 0x00}));
    // 8 + 1 + 8 + 16 bits; the last one alone opens the fifth byte.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 33u);

    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint16_t third = 0;
    // The stream holds no field marks, so reads must repeat the order and widths of the writes.
    ASSERT_TRUE(stream.ReadUInt8(first));
    EXPECT_TRUE(stream.ReadBit());
    ASSERT_TRUE(stream.ReadUInt8(second));
    ASSERT_TRUE(stream.ReadUInt16(third));
    EXPECT_EQ(first, 0xFF);
    EXPECT_EQ(second, 0x81);
    EXPECT_EQ(third, 0x0102);
    EXPECT_FALSE(stream.IsFailed());
}

TEST(BitStream, AlignedBytesPadWithZeroBits) {
    BitStream stream;
    // 101 and five padding zeros make 0xA0, so the text starts at bit 8.
    stream.WriteBits(0x5, 3);
    const std::uint8_t text[] = {'h', 'i'};
    stream.WriteAlignedBytes(text, sizeof text);
    EXPECT_EQ(BytesOf(stream), (std::vector<std::uint8_t>{0xA0, 'h', 'i'}));

    std::uint32_t head = 0;
    std::uint8_t back[2] = {};
    ASSERT_TRUE(stream.ReadBits(head, 3));
    // The reader skips the same five padding bits before it copies; without that, 'h' would come
    // out shifted.
    ASSERT_TRUE(stream.ReadAlignedBytes(back, sizeof back));
    EXPECT_EQ(back[0], 'h');
    EXPECT_EQ(back[1], 'i');
}

// Every read kind, one bit short: false, target and cursor unchanged, failed.
TEST(BitStream, ReadsPastTheEndFailWithoutSideEffects) {
    struct Case {
        const char* name;
        // Bits left after the one read up front, one fewer than the read under test needs.
        std::size_t bitsAvailable;
        // Returns true when something is wrong, either a read that succeeded or a target that
        // changed, so a single EXPECT_FALSE covers both.
        std::function<bool(BitStream&)> read;
    };
    const Case cases[] = {
        {"uint8", 7,
         [](BitStream& s) {
             std::uint8_t v = 5;
             return s.ReadUInt8(v) || v != 5;
         }},
        {"uint16", 15,
         [](BitStream& s) {
             std::uint16_t v = 5;
             return s.ReadUInt16(v) || v != 5;
         }},
        {"uint32", 31,
         [](BitStream& s) {
             std::uint32_t v = 5;
             return s.ReadUInt32(v) || v != 5;
         }},
        {"bits", 11,
         [](BitStream& s) {
             std::uint32_t v = 5;
             return s.ReadBits(v, 12) || v != 5;
         }},
        {"bytes", 23,
         [](BitStream& s) {
             std::uint8_t v[3] = {1, 2, 3};
             return s.ReadBytes(v, 3) || v[0] != 1 || v[2] != 3;
         }},
        {"bit", 0, [](BitStream& s) { return s.ReadBit(); }},
    };
    for (const Case& c : cases) {
        BitStream stream;
        stream.WriteBit(true); // one bit read first, so "unchanged" is not just "at 0"
        for (std::size_t i = 0; i < c.bitsAvailable; ++i) {
            stream.WriteBit(true);
        }
        ASSERT_TRUE(stream.ReadBit());
        EXPECT_FALSE(c.read(stream)) << c.name;
        EXPECT_EQ(stream.GetReadOffset(), 1u) << c.name;
        // Needed above all for the "bit" case, where a false result alone could also mean that a 0
        // bit was read.
        EXPECT_TRUE(stream.IsFailed()) << c.name;
    }
}

// Whole-byte reads from a byte boundary take their bytes in place: each
// reads its big-endian value and moves the cursor by its width; with one
// bit too few left, or the cursor set past the end, it fails as the other
// reads do.
TEST(BitStream, ByteAlignedReadsReadInPlaceAndFailWithoutSideEffects) {
    struct Case {
        const char* name;
        std::size_t bits;
        // Hands the target back even when the read fails, so a 5 in the output shows that the
        // field was left untouched.
        std::function<bool(BitStream&, std::uint32_t&)> read;
    };
    const Case cases[] = {
        {"uint8", 8,
         [](BitStream& s, std::uint32_t& out) {
             std::uint8_t v = 5;
             const bool read = s.ReadUInt8(v);
             out = v;
             return read;
         }},
        {"uint16", 16,
         [](BitStream& s, std::uint32_t& out) {
             std::uint16_t v = 5;
             const bool read = s.ReadUInt16(v);
             out = v;
             return read;
         }},
        {"uint32", 32,
         [](BitStream& s, std::uint32_t& out) {
             std::uint32_t v = 5;
             const bool read = s.ReadUInt32(v);
             out = v;
             return read;
         }},
    };
    const std::vector<std::uint8_t> bytes = {0xAB, 0x12, 0x34, 0xCA, 0xFE};
    // Reading starts at the second byte, so 0xAB must not appear in any of these.
    const std::uint32_t expected[] = {0x12, 0x1234, 0x1234CAFE};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        BitStream whole = StreamOf(bytes);
        std::uint32_t value = 0;
        whole.SetReadOffset(8);
        ASSERT_TRUE(c.read(whole, value));
        EXPECT_EQ(value, expected[i]);
        EXPECT_EQ(whole.GetReadOffset(), 8 + c.bits);
        EXPECT_FALSE(whole.IsFailed());

        // A byte read first, then the field's bits but its last.
        BitStream shortOne;
        shortOne.WriteUInt8(0xAB);
        // Starts at 1 to write one bit less than the width: 15 for uint16, after the 8 of the
        // first byte.
        for (std::size_t bit = 1; bit < c.bits; ++bit) {
            shortOne.WriteBit(true);
        }
        std::uint8_t head = 0;
        ASSERT_TRUE(shortOne.ReadUInt8(head));
        EXPECT_FALSE(c.read(shortOne, value));
        EXPECT_EQ(value, 5u);
        EXPECT_EQ(shortOne.GetReadOffset(), 8u);
        EXPECT_TRUE(shortOne.IsFailed());

        BitStream past = StreamOf(bytes);
        // Five bytes hold 40 bits, so 64 lies past the end. A bounds check that subtracted the
        // offset from the length in unsigned arithmetic would wrap to a huge remainder and let the
        // read through.
        past.SetReadOffset(64);
        EXPECT_FALSE(c.read(past, value));
        EXPECT_EQ(value, 5u);
        EXPECT_EQ(past.GetReadOffset(), 64u);
        EXPECT_TRUE(past.IsFailed());
    }
}

TEST(BitStream, FailedAlignedReadRestoresTheCursorBeforeThePadding) {
    BitStream stream = StreamOf({0xFF, 0x01});
    EXPECT_TRUE(stream.ReadBit());
    std::uint8_t bytes[2] = {9, 9};
    EXPECT_FALSE(stream.ReadAlignedBytes(bytes, 2));
    // Padding moves the cursor from 1 to 8 before the two-byte read finds only one byte left. The
    // rewind must go back to 1, or a retry would start from the wrong place.
    EXPECT_EQ(stream.GetReadOffset(), 1u);
    EXPECT_EQ(bytes[0], 9);
}

TEST(BitStream, CopiesShorterThan256BytesStayInline) {
    const std::vector<std::uint8_t> small(255, 0x11);
    BitStream inlineCopy(small.data(), small.size(), true);
    EXPECT_TRUE(inlineCopy.UsesInlineBuffer());
    EXPECT_EQ(inlineCopy.GetNumberOfBitsUsed(), 255u * 8);
    // The inline buffer reports its whole 256 bytes. The heap copy below also comes to 2048 bits,
    // so only UsesInlineBuffer tells the two apart.
    EXPECT_EQ(inlineCopy.GetNumberOfBitsAllocated(), 2048u);

    const std::vector<std::uint8_t> large(256, 0x22);
    BitStream heapCopy(large.data(), large.size(), true);
    EXPECT_FALSE(heapCopy.UsesInlineBuffer());
    EXPECT_EQ(heapCopy.GetNumberOfBitsUsed(), 256u * 8);
    EXPECT_EQ(heapCopy.GetNumberOfBitsAllocated(), 256u * 8);
    EXPECT_EQ(BytesOf(heapCopy), large);
}

TEST(BitStream, WritingToAViewCopiesFirst) {
    std::vector<std::uint8_t> bytes = {0x01, 0x02};
    // With false the stream reads the caller's memory directly. Its first write must move to
    // storage of its own, or it would alter or overrun the vector.
    BitStream view(bytes.data(), bytes.size(), false);
    view.WriteUInt8(0x03);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(BytesOf(view), (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
}

TEST(BitStream, GrowsPastTheInlineBufferAndCopiesDeeply) {
    BitStream stream;
    // 1000 values of 4 bytes make 4000 bytes, far beyond the 256 held inline. The extra bit
    // afterwards leaves the length off a byte boundary.
    for (std::uint32_t i = 0; i < 1000; ++i) {
        stream.WriteUInt32(i);
    }
    stream.WriteBit(true);
    // The copy has to be taken before the move, which gives up the source's contents. Reading both
    // in full shows that each has its own data and cursor.
    BitStream copy = stream;
    BitStream moved = std::move(stream);
    for (BitStream* s : {&copy, &moved}) {
        for (std::uint32_t i = 0; i < 1000; ++i) {
            std::uint32_t value = 0;
            ASSERT_TRUE(s->ReadUInt32(value));
            ASSERT_EQ(value, i);
        }
        EXPECT_TRUE(s->ReadBit());
        EXPECT_EQ(s->GetNumberOfUnreadBits(), 0u);
    }
}

TEST(BitStream, WritesBeyondTheMessageLimitFail) {
    BitStream stream;
    // Filling the message exactly to the limit is allowed; a single further bit fails and leaves
    // the used length as it was.
    const std::vector<std::uint8_t> block(net::kMaxMessageBytes, 0xAA);
    stream.WriteBytes(block.data(), block.size());
    EXPECT_FALSE(stream.IsFailed());
    stream.WriteBit(true);
    EXPECT_TRUE(stream.IsFailed());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), net::kMaxMessageBytes * 8);
}

} // namespace
