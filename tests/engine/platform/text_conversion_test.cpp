/*
 * Runs the conversions between UTF-8 and UTF-16 over tables of texts. Well-formed text has to
 * survive both directions, while ill-formed input on either side turns into U+FFFD and does not
 * fail. All three functions stop at the first NUL. Each table row runs as a test of its own, named
 * after the row.
 */
#include "engine/platform/text_conversion.h"

#include <gtest/gtest.h>

namespace {

struct RoundTrip {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class TextConversionRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TextConversionRoundTripTest, ConvertsBothWays) {
    EXPECT_EQ(engine::utf8ToWide(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(engine::wideToUtf8(GetParam().utf16), GetParam().utf8);
}

// The pair row shows the split into surrogates: U+1F600 minus 0x10000 is 0xF600, whose upper ten
// bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
INSTANTIATE_TEST_SUITE_P(Table, TextConversionRoundTripTest,
                         ::testing::Values(RoundTrip{"Empty", "", u""},
                                           RoundTrip{"Ascii", "Tarnhold 1.0", u"Tarnhold 1.0"},
                                           RoundTrip{"Cyrillic", "\xD0\xA0\xD0\xBE\xD0\xB1\xD0\xBE\xD1\x82",
                                                     u"\u0420\u043E\u0431\u043E\u0442"},
                                           RoundTrip{"ThreeBytes", "\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},
                                           RoundTrip{"SurrogatePair", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
                                           RoundTrip{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(TextConversionTest, StopsAtTheFirstNul) {
    // The explicit length of 5 puts the NUL and "cd" inside the string; a bare literal would
    // already end at "ab".
    EXPECT_EQ(engine::utf8ToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(engine::wideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(engine::utf8ToAnsi(std::string("ab\0cd", 5)), "ab");
}

struct IllFormed {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class IllFormedUtf8Test : public ::testing::TestWithParam<IllFormed> {};

TEST_P(IllFormedUtf8Test, BecomesReplacementCharacters) {
    EXPECT_EQ(engine::utf8ToWide(GetParam().utf8), GetParam().utf16);
}

// A sequence that starts validly but is cut short gives one U+FFFD for all its bytes, as with E2
// 82. Bytes that cannot begin or continue a valid sequence are replaced one by one, so ED A0 80
// gives three.
INSTANTIATE_TEST_SUITE_P(Table, IllFormedUtf8Test,
                         ::testing::Values(IllFormed{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                                           IllFormed{"OverlongZero", "\xC0\x80", u"\uFFFD\uFFFD"},
                                           IllFormed{"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                                           IllFormed{"CutAtEnd", "a\xE2\x82", u"a\uFFFD"},
                                           IllFormed{"MissingContinuation", "\xE2\x82z", u"\uFFFDz"},
                                           IllFormed{"AboveMaximum", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                                           IllFormed{"FiveByteForm", "\xF8\x88", u"\uFFFD\uFFFD"}),
                         [](const ::testing::TestParamInfo<IllFormed>& info) { return std::string(info.param.name); });

TEST(TextConversionTest, LoneSurrogatesBecomeReplacementCharacters) {
    // The expected literal is split because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    EXPECT_EQ(engine::wideToUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'}), "a\xEF\xBF\xBD"
                                                                                "b");
    // A low surrogate before a high one is no pair, so each is replaced separately.
    EXPECT_EQ(engine::wideToUtf8(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextConversionTest, AnsiPageIsUtf8) {
    EXPECT_EQ(engine::utf8ToAnsi("\xD0\xA0/file.txt"), "\xD0\xA0/file.txt");
}

} // namespace
