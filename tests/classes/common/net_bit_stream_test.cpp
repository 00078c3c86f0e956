/*
 * Tests a stream that packs fields bit by bit, comparing its output with bytes worked out by hand
 * and then reading the same bytes back. Strings carry a length first, either compressed or a
 * single byte, and their text starts on a byte boundary. Much of the file is about failure: a read
 * that cannot be completed leaves both the target variable and the read position alone and marks
 * the stream as failed. Fields carry no type, so reads must follow the order of the writes.
 */
#include "classes/common/net_bit_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> BytesOf(const NetBitStream& stream) {
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

NetBitStream StreamOf(const std::vector<std::uint8_t>& bytes) {
    return NetBitStream(bytes.data(), bytes.size(), true);
}

TEST(NetBitStreamString, EmptyTextIsOnlyItsLength) {
    NetBitStream stream;
    stream.WriteString("");
    // Length 0 compresses to the eight bits 11110000, and without text nothing follows it.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 8u);
    EXPECT_EQ(BytesOf(stream), (std::vector<std::uint8_t>{0xF0}));

    // The old content shows that a successful read of an empty string really overwrites the
    // target.
    std::string text = "old";
    ASSERT_TRUE(stream.ReadString(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(stream.GetReadOffset(), 8u);
}

TEST(NetBitStreamString, AfterAnOddNumberOfBitsIsPaddedToTheByte) {
    NetBitStream stream;
    stream.WriteBit(true);
    // The length 2 takes 33 bits, which with the leading bit makes 34. Six zero bits fill up to
    // 40, so the text starts at byte 5.
    stream.WriteString("Hi");
    // 1 | 0 00000000 00000000 00000000 00000010 | 000000 (padding) | 'H' 'i'
    const std::vector<std::uint8_t> expected = {0x80, 0x00, 0x00, 0x00, 0x80, 'H', 'i'};
    EXPECT_EQ(BytesOf(stream), expected);

    NetBitStream reader = StreamOf(expected);
    std::string text;
    EXPECT_TRUE(reader.ReadBit());
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, "Hi");
    // Nothing is left over, so the reader skipped the same six padding bits that the writer added.
    EXPECT_EQ(reader.GetNumberOfUnreadBits(), 0u);
}

TEST(NetBitStreamString, NegativeLengthIsEmptyAndConsumesOnlyTheLength) {
    // compressed32 of -5 (0xFFFFFFFB): 0 | FF FF FF FB, then a byte that
    // must stay unread.
    NetBitStream stream = StreamOf({0x7F, 0xFF, 0xFF, 0xFD, 0x80 | 0x2A, 0x80});
    std::string text = "old";
    ASSERT_TRUE(stream.ReadString(text));
    EXPECT_EQ(text, "");
    // One flag bit plus 32 bits of length. The position stays at 33 and is not moved on to the
    // byte boundary at 40, because alignment belongs to the text and there is none.
    EXPECT_EQ(stream.GetReadOffset(), 33u);
    EXPECT_FALSE(stream.IsFailed());
}

TEST(NetBitStreamString, LengthAbove8192FailsTheStream) {
    NetBitStream stream;
    stream.WriteCompressedInt32(8193);
    // The full 8193 bytes are present, so the read can fail only because of the limit and not for
    // want of data.
    const std::string body(8193, 'x');
    stream.WriteAlignedBytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    stream.WriteUInt8(0x42);

    std::string text = "old";
    EXPECT_FALSE(stream.ReadString(text));
    EXPECT_EQ(text, "old");
    // The length had to be read before it could be refused, so the position has been put back to
    // the start.
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    EXPECT_TRUE(stream.IsFailed());
}

TEST(NetBitStreamString, LengthOf8192IsRead) {
    NetBitStream stream;
    // 8192 itself is still allowed; the limit is inclusive for both writing and reading.
    const std::string body(NetBitStream::kMaxStringBytes, 'y');
    stream.WriteString(body);
    std::string text;
    ASSERT_TRUE(stream.ReadString(text));
    EXPECT_EQ(text, body);
}

TEST(NetBitStreamString, MissingBytesFailWithoutSideEffects) {
    // A length of 5 (33 bits), padding, and only 3 of the 5 bytes.
    NetBitStream stream = StreamOf({0x00, 0x00, 0x00, 0x02, 0x80, 'a', 'b', 'c'});
    std::string text = "old";
    EXPECT_FALSE(stream.ReadString(text));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    EXPECT_TRUE(stream.IsFailed());
}

TEST(NetBitStreamString, TooLongToWriteFailsTheStream) {
    NetBitStream stream;
    stream.WriteString(std::string(NetBitStream::kMaxStringBytes + 1, 'z'));
    EXPECT_TRUE(stream.IsFailed());
    // The size is checked before anything is written, so not even the length gets into the stream.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);

    NetBitStream shortStream;
    // The length has to fit in one byte, so 255 is the longest short string.
    shortStream.WriteShortString(std::string(256, 'z'));
    EXPECT_TRUE(shortStream.IsFailed());
}

TEST(NetBitStreamShortString, LengthByteThenAlignedBytes) {
    NetBitStream stream;
    stream.WriteBit(false);
    // One bit and the length byte make nine bits, so seven bits of padding follow before the text.
    // The empty string after it is just its zero length byte, with no text to align.
    stream.WriteShortString("ok");
    stream.WriteShortString("");
    // 0 | 00000010 | 0000000 (padding) | 'o' 'k' | 00000000
    const std::vector<std::uint8_t> expected = {0x01, 0x00, 'o', 'k', 0x00};
    EXPECT_EQ(BytesOf(stream), expected);

    NetBitStream reader = StreamOf(expected);
    std::string first;
    std::string second = "old";
    EXPECT_FALSE(reader.ReadBit());
    ASSERT_TRUE(reader.ReadShortString(first));
    ASSERT_TRUE(reader.ReadShortString(second));
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, "");
}

// One message with every field kind, written out bit by bit by hand.
TEST(NetBitStream, EveryFieldKindReadsBackBitExactly) {
    NetBitStream stream;
    stream.WriteUInt8(200);             // 11001000
    stream.WriteBit(true);              // 1
    stream.WriteUInt16(0x1234);         // 00010010 00110100
    stream.WriteUInt32(0xA1B2C3D4);     // 10100001 10110010 11000011 11010100
    stream.WriteInt32(-2);              // 11111111 11111111 11111111 11111110
    stream.WriteFloat32(1.0f);          // 00111111 10000000 00000000 00000000
    // Compression drops zero bytes from the low end, at the price of a 1 bit each. 0x100 has one
    // such byte, so a 1 is followed by a 0 that ends the search and by the remaining 24 bits, 26
    // in all. A value such as 1 has none to drop and needs 33.
    stream.WriteCompressedInt32(0x100); // 10 00000000 00000000 00000001
    stream.WriteString("A");            // 0 ...00000001 | pad | 01000001
    stream.WriteShortString("B");       // 00000001 | 01000010
    const std::vector<std::uint8_t> expected = {
        0xC8,                   // 200
        0x89, 0x1A,             // 1 | 0x1234 from here on one bit late
        0x50, 0xD9, 0x61, 0xEA, // 0x1234's last bit | 0xA1B2C3D4 ...
        0x7F, 0xFF, 0xFF, 0xFF, // ... | -2 ...
        0x1F, 0xC0, 0x00, 0x00, // ... | 1.0f ...
        0x40,                   // ... 0 | 10 | 00000: 0x100 in 26 bits ...
        0x00, 0x00,             // ...
        0x20,                   // ... 001 | 0: a 32-bit length follows | 0000 ...
        0x00, 0x00, 0x00,       // ...
        0x10,                   // ... 0001: the length is 1 | 0000: padding
        'A',                    // the text
        0x01, 'B',              // shortstring: length 1, the text
    };
    // The fields before the first string take 8 + 1 + 16 + 32 + 32 + 32 + 26 = 147 bits. Its
    // length ends at bit 180, four padding bits lead to 184, and the text is therefore byte 23 of
    // 26.
    EXPECT_EQ(BytesOf(stream), expected);

    NetBitStream reader = StreamOf(expected);
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    float f32 = 0;
    std::int32_t compressed = 0;
    std::string text;
    std::string shortText;
    ASSERT_TRUE(reader.ReadByte(u8));
    EXPECT_TRUE(reader.ReadBit());
    ASSERT_TRUE(reader.ReadUInt16(u16));
    ASSERT_TRUE(reader.ReadUInt32(u32));
    ASSERT_TRUE(reader.ReadInt32(i32));
    ASSERT_TRUE(reader.ReadFloat32(f32));
    ASSERT_TRUE(reader.ReadCompressedInt32(compressed));
    ASSERT_TRUE(reader.ReadString(text));
    ASSERT_TRUE(reader.ReadShortString(shortText));
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f32, 1.0f);
    EXPECT_EQ(compressed, 0x100);
    EXPECT_EQ(text, "A");
    EXPECT_EQ(shortText, "B");
    EXPECT_EQ(reader.GetNumberOfUnreadBits(), 0u);
    EXPECT_FALSE(reader.IsFailed());
}

TEST(NetBitStream, ShortMessageLeavesLaterFieldsUntouched) {
    NetBitStream stream = StreamOf({0x01, 0x02, 0x03});
    std::int32_t id = 7;
    std::uint8_t flag = 9;
    // 32 bits are wanted but only 24 are there, so the read takes nothing and id keeps its value.
    EXPECT_FALSE(stream.ReadInt32(id));
    EXPECT_EQ(id, 7);
    // The position did not move, so a smaller read still succeeds from the first byte. The failed
    // mark stays set all the same, which lets a caller check once after reading a whole message.
    ASSERT_TRUE(stream.ReadByte(flag));
    EXPECT_EQ(flag, 0x01);
    EXPECT_TRUE(stream.IsFailed());
}

TEST(NetBitStream, CopiesAReceivedPacket) {
    net::Packet packet;
    packet.data = {103, 0, 0, 0, 42};
    packet.bitSize = 40;
    NetBitStream stream(packet);
    // Emptying the packet before reading shows that the stream holds its own bytes.
    packet.data.clear();
    std::uint8_t id = 0;
    std::int32_t entity = 0;
    ASSERT_TRUE(stream.ReadByte(id));
    // The high byte comes first, so 0, 0, 0, 42 reads as 42.
    ASSERT_TRUE(stream.ReadInt32(entity));
    EXPECT_EQ(id, 103);
    EXPECT_EQ(entity, 42);
}

} // namespace
