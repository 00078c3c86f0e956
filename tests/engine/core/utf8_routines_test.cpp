/*
 * Table-driven checks of UTF-8 length counting, sequence validation and conversion to UTF-16 and
 * UTF-32. The length tests expect one malformed byte to turn the whole count into 0, while the
 * conversion tests expect the good prefix to be kept along with a code telling why work stopped.
 * One conversion table feeds both target widths through convertWith, which turns the
 * pointer-moving interface into a string, a byte count and a result that can be compared.
 */
#include "engine/core/utf8_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LengthCase {
    const char* name;
    std::string text;
    // 0 stands both for an empty text and for a rejected one, so the count alone cannot tell the
    // two apart.
    std::int32_t expected;
};

class Utf8LengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8LengthTest, CountsCodePointsOrRejectsTheWholeText) {
    // The text goes in as a C string, so a case with an embedded zero byte would be counted only
    // up to that byte.
    EXPECT_EQ(Utf8Length(GetParam().text.c_str()), GetParam().expected);
}

// MixedWidths is 1 + 2 + 3 + 4 = 10 bytes but 4 code points. The rejected cases sit just past a
// limit: E0 9F BF would decode to U+07FF, which fits in two bytes, ED A0 80 to the surrogate
// U+D800, and F4 90 80 80 to U+110000, one above the maximum. MissingContinuation spells its
// letter as \x41 because a plain A after \xE2 would be read as a further hex digit.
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

// Null needs its own test because the table holds std::string, which cannot be built from a null
// pointer.
TEST(Utf8LengthTest, NullTextIsZero) {
    EXPECT_EQ(Utf8Length(nullptr), 0);
}

TEST(IsLegalUtf8SequenceTest, SingleBytesFollowTheLeadRules) {
    const std::uint8_t ascii = 'A', continuation = 0x80, c1 = 0xC1, c2 = 0xC2, f5 = 0xF5;
    EXPECT_TRUE(IsLegalUtf8Sequence(&ascii, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&continuation, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&c1, 1));
    // C2 opens a two-byte sequence, yet it passes with length 1: the missing continuation byte is
    // not held against it, so a caller must pass the full sequence length to have the rest
    // checked.
    EXPECT_TRUE(IsLegalUtf8Sequence(&c2, 1));
    EXPECT_FALSE(IsLegalUtf8Sequence(&f5, 1));
    const std::uint8_t five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    EXPECT_FALSE(IsLegalUtf8Sequence(five, 5));
}

// One conversion: the source bytes, the room in the target, and what must
// come out (units written, source bytes consumed, result code).
struct Utf8ConversionCase {
    const char* name;
    std::string source;
    // Counted in target units, not bytes, so the same number means twice the memory for UTF-32.
    std::size_t room;
    // Both widths share this code, so a case that ends differently for UTF-16 and UTF-32 cannot go
    // in the table and needs a test of its own.
    Utf8ConversionResult result;
    std::u16string utf16;
    std::size_t consumed16;
    std::u32string utf32;
    std::size_t consumed32;
};

// Unit is named by the caller because it cannot be deduced from the arguments; Convert is deduced
// from the function passed in.
template <typename Unit, typename Convert>
std::basic_string<Unit> convertWith(Convert convert, const std::string& text, std::size_t room,
                                    Utf8ConversionResult& result, std::size_t& consumed) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    // The converter moves this pointer, so begin is kept apart to measure how far it went.
    const std::uint8_t* source = begin;
    // A sentinel after the room catches writes past the target's end.
    std::vector<Unit> buffer(room + 1, Unit(0x7777));
    Unit* target = buffer.data();
    // The end passed here is the sentinel's position, so the sentinel lies outside the room. With
    // room 0 the buffer still has one element and both target pointers are valid and equal.
    result = convert(&source, begin + text.size(), &target, buffer.data() + room, false);
    EXPECT_EQ(buffer[room], Unit(0x7777));
    consumed = static_cast<std::size_t>(source - begin);
    return std::basic_string<Unit>(buffer.data(), target);
}

class Utf8ConversionTest : public ::testing::TestWithParam<Utf8ConversionCase> {};

TEST_P(Utf8ConversionTest, ToUtf16) {
    const Utf8ConversionCase& c = GetParam();
    Utf8ConversionResult result{};
    std::size_t consumed = 0;
    std::u16string out = convertWith<char16_t>(ConvertUtf8ToUtf16, c.source, c.room, result, consumed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.utf16);
    EXPECT_EQ(consumed, c.consumed16);
}

TEST_P(Utf8ConversionTest, ToUtf32) {
    const Utf8ConversionCase& c = GetParam();
    Utf8ConversionResult result{};
    std::size_t consumed = 0;
    std::u32string out = convertWith<char32_t>(ConvertUtf8ToUtf32, c.source, c.room, result, consumed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.utf32);
    EXPECT_EQ(consumed, c.consumed32);
}

using R = Utf8ConversionResult;

// Emoji shows the pair arithmetic: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give D83D
// and lower ten bits 0x200 give DE00. Illegal and unfinished input both stop at the first byte of
// the bad sequence, so "ab\xE2" reports 2 consumed bytes, and only the result code tells them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ConversionTest,
    ::testing::Values(
        Utf8ConversionCase{"Empty", "", 4, R::Complete, u"", 0, U"", 0},
        Utf8ConversionCase{"Mixed", "a\xC3\xA9\xE2\x82\xAC", 8, R::Complete, u"a\u00E9\u20AC", 6, U"a\u00E9\u20AC", 6},
        Utf8ConversionCase{"Emoji", "\xF0\x9F\x98\x80", 4, R::Complete, u"\xD83D\xDE00", 4, U"\U0001F600", 4},
        Utf8ConversionCase{"OverlongZero", "a\xC0\x80", 4, R::SourceIllegal, u"a", 1, U"a", 1},
        Utf8ConversionCase{"EncodedSurrogate", "\xED\xA0\x80z", 4, R::SourceIllegal, u"", 0, U"", 0},
        Utf8ConversionCase{"StrayContinuation", "ab\x80", 4, R::SourceIllegal, u"ab", 2, U"ab", 2},
        Utf8ConversionCase{"EndsInsideThreeByteLead", "ab\xE2", 4, R::SourceExhausted, u"ab", 2, U"ab", 2},
        Utf8ConversionCase{"EndsInsideSequence", "\xE2\x82", 4, R::SourceExhausted, u"", 0, U"", 0},
        Utf8ConversionCase{"NoRoomAtAll", "ab", 0, R::TargetExhausted, u"", 0, U"", 0},
        Utf8ConversionCase{"RoomForPart", "abc", 2, R::TargetExhausted, u"ab", 2, U"ab", 2}),
    [](const ::testing::TestParamInfo<Utf8ConversionCase>& info) { return std::string(info.param.name); });

// A pair needs two units: with one left the four-byte sequence stays in the
// source, while UTF-32 takes it in one unit.
TEST(Utf8ConversionTest, PairDoesNotFitInOneUnit) {
    Utf8ConversionResult result{};
    std::size_t consumed = 0;
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(convertWith<char16_t>(ConvertUtf8ToUtf16, emoji, 1, result, consumed), u"");
    EXPECT_EQ(result, R::TargetExhausted);
    // Zero consumed bytes means that no half pair was written and that the sequence can be
    // converted again with more room.
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(convertWith<char32_t>(ConvertUtf8ToUtf32, emoji, 1, result, consumed), U"\U0001F600");
    EXPECT_EQ(result, R::Complete);
}

} // namespace
