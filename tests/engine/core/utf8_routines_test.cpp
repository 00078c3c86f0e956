#include "engine/core/utf8_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LengthCase {
    const char* name;
    std::string text;
    std::int32_t expected;
};

class Utf8LengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8LengthTest, CountsCodePointsOrRejectsTheWholeText) {
    EXPECT_EQ(Utf8Length(GetParam().text.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8LengthTest,
    ::testing::Values(
        LengthCase{"Empty", "", 0}, LengthCase{"Ascii", "abc", 3},
        LengthCase{"MixedWidths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        LengthCase{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", 3}, LengthCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", 1},
        LengthCase{"LastBeforeSurrogates", "\xED\x9F\xBF", 1}, LengthCase{"ContinuationAsLead", "a\x80z", 0},
        LengthCase{"LeadC0", "\xC0\x80", 0}, LengthCase{"LeadC1", "\xC1\xBF", 0},
        LengthCase{"LeadF5", "\xF5\x80\x80\x80", 0}, LengthCase{"LeadFF", "\xFF", 0},
        LengthCase{"FiveByteForm", "\xF8\x88\x80\x80\x80", 0}, LengthCase{"SixByteForm", "\xFC\x84\x80\x80\x80\x80", 0},
        LengthCase{"CutByEndOfText", "ab\xE2\x82", 0}, LengthCase{"LoneLeadAtEnd", "ab\xC3", 0},
        LengthCase{"MissingContinuation", "\xE2\x41\x82", 0}, LengthCase{"E0OverlongBelowA0", "\xE0\x9F\xBF", 0},
        LengthCase{"EDSurrogate", "\xED\xA0\x80", 0}, LengthCase{"F0OverlongBelow90", "\xF0\x8F\xBF\xBF", 0},
        LengthCase{"F4AboveMaximum", "\xF4\x90\x80\x80", 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(Utf8LengthTest, NullTextIsZero) {
    EXPECT_EQ(Utf8Length(nullptr), 0);
}

TEST(IsLegalUtf8SequenceTest, SingleBytesFollowTheLeadRules) {
    const std::uint8_t ascii = 'A', continuation = 0x80, c1 = 0xC1, c2 = 0xC2, f5 = 0xF5;
    EXPECT_TRUE(IsLegalUtf8Sequence(&ascii, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&continuation, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&c1, 1));
    EXPECT_TRUE(IsLegalUtf8Sequence(&c2, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&f5, 1));
    const std::uint8_t five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    EXPECT_FALSE(IsLegalUtf8Sequence(five, 5));
}

} // namespace
