/*
 * Checks MD5 digests as lowercase hex text, both from the one-call function and from the context
 * that is updated piece by piece and then finished. Tables of messages and known digests drive the
 * tests, with lengths chosen around the 64-byte block and its padding. Input without bytes is a
 * case of its own and gives empty text.
 */
#include "engine/core/md5.h"

#include "engine/core/data.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string md5Of(const std::string& text) {
    return engine::md5Hex(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

struct Rfc1321Case {
    std::string message;
    std::string digest;
};

class Md5Rfc1321Test : public ::testing::TestWithParam<Rfc1321Case> {};

TEST_P(Md5Rfc1321Test, MatchesTheTestSuite) {
    EXPECT_EQ(md5Of(GetParam().message), GetParam().digest);
}

// The 62-character message fits one 64-byte block but leaves no room for the padding, and the
// 80-digit message fills one block and starts another.
INSTANTIATE_TEST_SUITE_P(
    Table, Md5Rfc1321Test,
    ::testing::Values(Rfc1321Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      Rfc1321Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      Rfc1321Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      Rfc1321Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      Rfc1321Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                  "d174ab98d277d9f5a5611c2c9f419d9f"},
                      Rfc1321Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                                  "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(Md5Test, EmptyInputGivesEmptyTextNotTheDigestOfNothing) {
    EXPECT_EQ(md5Of(""), "");
    // A null pointer must be caught before any read, although the length claims five bytes.
    EXPECT_EQ(engine::md5Hex(nullptr, 5), "");
    EXPECT_EQ(engine::md5Hex(engine::Data::Null), "");
}

struct BlockEdgeCase {
    std::size_t length;
    std::string digest;
};

// MD5 appends one marker byte and an eight-byte length. 55 bytes plus 9 fill one block exactly,
// while 56 bytes push the padding into a second block.
class Md5BlockEdgeTest : public ::testing::TestWithParam<BlockEdgeCase> {};

// The alphabet repeated to `length` bytes, fed in three uneven pieces.
TEST_P(Md5BlockEdgeTest, PiecesAroundThePaddingEdgeGiveTheDigestOfTheWhole) {
    const std::size_t length = GetParam().length;
    std::string message(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        message[i] = static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(md5Of(message), GetParam().digest);

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    // For 200 bytes the pieces are 66, 0 and 134: the first leaves 2 bytes waiting past a full
    // block, and the last must complete that block before going on.
    const auto split = static_cast<std::int32_t>(length / 3);
    engine::Md5Context context;
    engine::md5Update(context, bytes, split);
    // An empty update in mid-stream must leave the context as it was, or the final digest would
    // differ.
    engine::md5Update(context, bytes, 0);
    engine::md5Update(context, bytes + split, static_cast<std::int32_t>(length) - split);
    std::uint8_t digest[engine::kMd5DigestBytes];
    engine::md5Final(context, digest);
    std::string hex;
    for (std::uint8_t byte : digest) {
        // Two hex digits and the terminator. The zero-padded format keeps a byte below 16 at two
        // characters.
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    EXPECT_EQ(hex, GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Table, Md5BlockEdgeTest,
                         ::testing::Values(BlockEdgeCase{55, "0d7ae056b2f015cd7dc67494efd658f1"},
                                           BlockEdgeCase{56, "31fcfb5165169eb55898e7e4cf34d19a"},
                                           BlockEdgeCase{63, "1b30c0670c15e7da3c2ba7bce77ebe99"},
                                           BlockEdgeCase{64, "a2eaf6295c32adc403865fd96a2f182b"},
                                           BlockEdgeCase{65, "eba2cce0ca8df47e62414a736b3105a2"},
                                           BlockEdgeCase{200, "32cce8c4f2bf6f04dbb71b5cb9e37c30"}));

TEST(Md5Test, DataOverloadDigestsItsBytes) {
    engine::Data data;
    // The length 3 leaves out the literal's terminator, so the digest must equal the one for "abc"
    // in the table above.
    data.copy(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    EXPECT_EQ(engine::md5Hex(data), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
