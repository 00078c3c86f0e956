/*
 * Checks the base64 encoder and decoder through two helpers that turn their C-style results, a
 * length and an allocated buffer, into strings. Tables then cover plain round trips, text with
 * foreign characters or trailing data, and malformed text that must fail. The helpers also check
 * on each call that the length agrees with the buffer, and they free it.
 */
#include "engine/core/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The result is read as a C string, so the encoder must end it with a NUL that the returned length
// does not count. The buffer belongs to the caller and is released with free.
std::string encode(const std::string& bytes) {
    char* text = nullptr;
    std::int32_t length = engine::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<std::int32_t>(bytes.size()), &text);
    EXPECT_NE(text, nullptr);
    std::string result = text != nullptr ? std::string(text) : std::string();
    EXPECT_EQ(static_cast<std::size_t>(length), result.size());
    std::free(text);
    return result;
}

// Decoded bytes, or "<error>" when decoding failed.
std::string decode(const std::string& text) {
    std::uint8_t* bytes = nullptr;
    std::int32_t length = engine::base64Decode(text.data(), static_cast<std::int32_t>(text.size()), &bytes);
    // A null buffer is the sign of failure, not a length of 0: empty input decodes well and must
    // still give a buffer, or it would come back as "<error>".
    if (bytes == nullptr) {
        EXPECT_EQ(length, 0);
        return "<error>";
    }
    std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    std::free(bytes);
    return result;
}

struct Vector {
    std::string bytes;
    std::string text;
};

class Base64Rfc4648Test : public ::testing::TestWithParam<Vector> {};

TEST_P(Base64Rfc4648Test, EncodesAndDecodesTheTestVectors) {
    EXPECT_EQ(encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(decode(GetParam().text), GetParam().bytes);
}

// Worked through for "fo": the bytes 0x66 0x6F split into 011001 100110 1111, the last group is
// filled up to 111100, and 25, 38, 60 give "Zm8" plus one pad. The last entry passes its length
// because it starts with a NUL byte.
INSTANTIATE_TEST_SUITE_P(Table, Base64Rfc4648Test,
                         ::testing::Values(Vector{"", ""}, Vector{"f", "Zg=="}, Vector{"fo", "Zm8="},
                                           Vector{"foo", "Zm9v"}, Vector{"foob", "Zm9vYg=="},
                                           Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"},
                                           Vector{"abc", "YWJj"}, Vector{"ab", "YWI="},
                                           Vector{std::string("\x00\xFF\xFE\x80", 4), "AP/+gA=="}));

struct DecodeCase {
    std::string text;
    std::string bytes;
};

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, SkipsForeignCharactersAndStopsAfterPadding) {
    EXPECT_EQ(decode(GetParam().text), GetParam().bytes) << GetParam().text;
}

// Blanks and line breaks are skipped even between two pads. Once the padding is complete the rest
// is ignored, so "YWI=YWJj" gives "ab" and not "ababc".
INSTANTIATE_TEST_SUITE_P(Table, Base64DecodeTest,
                         ::testing::Values(DecodeCase{"YW Jj", "abc"}, DecodeCase{"YW\r\nJj\n", "abc"},
                                           DecodeCase{"YQ==trailing", "a"}, DecodeCase{"YWI=YWJj", "ab"},
                                           DecodeCase{"YQ=\n=", "a"}, DecodeCase{"", ""}));

// Text whose tail would lose bits: each must fail rather than decode short.
class Base64MalformedTest : public ::testing::TestWithParam<std::string> {};

TEST_P(Base64MalformedTest, FailsInsteadOfDroppingTheTail) {
    EXPECT_EQ(decode(GetParam()), "<error>") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, Base64MalformedTest,
                         ::testing::Values(
                             // Unpadded partial groups: one or two bytes' worth left over.
                             "YQ", "YWI", "YWJjYQ", "YWJjYWI",
                             // A single character: not even one byte.
                             "Y", "YWJjY", "Y=", "YWJjY=",
                             // Padding short of what the group needs.
                             "YQ=", "YQ=x",
                             // Padding where no group is open, or more than needed.
                             "=", "YWJj=", "YWI==", "YQ==="));

TEST(Base64Test, RejectsMissingArguments) {
    // The pointers start out non-null so that the checks can tell whether the function reset them.
    // The address 1 is never read.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(engine::base64Encode(nullptr, 3, &text), 0);
    EXPECT_EQ(text, nullptr);
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(1);
    EXPECT_EQ(engine::base64Decode(nullptr, 4, &bytes), 0);
    EXPECT_EQ(bytes, nullptr);
}

} // namespace
