#include "classes/common/net_string_helper.h"

#include "classes/common/client_services.h"
#include "classes/common/net_bit_stream.h"

#include <gtest/gtest.h>

namespace {

class NetStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClientTextServices(nullptr, [](std::string& text) { text = "<" + text + ">"; });
    }
    // The registered functions are shared by the whole process, so they are removed again for the
    // tests that follow.
    void TearDown() override { SetClientTextServices(nullptr, nullptr); }

    // A stream holding what `write` wrote, ready to read from the start.
    template <typename Write>
    static NetBitStream streamOf(Write write) {
        NetBitStream out;
        write(out);
        // The new stream is made from the bytes of a local one that ends with this function, and
        // its reading starts at bit 0.
        return NetBitStream(out.GetData(), out.GetNumberOfBytesUsed(), true);
    }
};

TEST_F(NetStringTest, ReadsAndExpandsOnRequest) {
    NetBitStream stream = streamOf([](NetBitStream& s) {
        s.WriteString("hello");
        s.WriteString("plain");
        s.WriteShortString("short");
    });
    std::string text;
    // The last argument asks for expansion. The short-string helper has no such argument and
    // expands here without being told to.
    ReadBitStreamString(stream, text, true);
    EXPECT_EQ(text, "<hello>");
    ReadBitStreamString(stream, text, false);
    EXPECT_EQ(text, "plain");
    ReadBitStreamShortString(stream, text);
    EXPECT_EQ(text, "<short>");
    EXPECT_FALSE(stream.IsFailed());
}

TEST_F(NetStringTest, NegativeLengthIsEmptyAndConsumesOnlyTheLength) {
    NetBitStream stream = streamOf([](NetBitStream& s) {
        // -5 takes 33 bits, and the next length begins directly at bit 33. Skipping to a byte
        // boundary after the negative length would make "next" unreadable.
        s.WriteCompressedInt32(-5);
        s.WriteString("next");
    });
    std::string text = "stale";
    ReadBitStreamString(stream, text, false);
    EXPECT_EQ(text, "");
    ReadBitStreamString(stream, text, false);
    EXPECT_EQ(text, "next");
}

// A length above the limit would leave the rest of the field to be misread
// as the next fields: the stream is marked failed instead.
TEST_F(NetStringTest, OverLongAndCutStringsFailTheStream) {
    NetBitStream tooLong = streamOf(
        [](NetBitStream& s) { s.WriteCompressedInt32(static_cast<std::int32_t>(NetBitStream::kMaxStringBytes) + 1); });
    std::string text = "stale";
    ReadBitStreamString(tooLong, text, false);
    // Unlike the stream's own ReadString, which leaves the target alone on failure, the helper
    // empties it, so no stale text is left behind.
    EXPECT_EQ(text, "");
    EXPECT_TRUE(tooLong.IsFailed());

    // A length of 10 with no bytes after it. The result is "" and not "<>", so a failed read is
    // not expanded.
    NetBitStream cut = streamOf([](NetBitStream& s) { s.WriteUInt8(10); });
    text = "stale";
    ReadBitStreamShortString(cut, text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(cut.IsFailed());
}

} // namespace
