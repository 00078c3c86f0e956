/*
 * Exercises a string that keeps each code point as its own small byte string, so that lengths and
 * edit positions count characters rather than bytes. Splitting and rejection are checked directly,
 * and a table then runs single insertions and deletions against a fresh three-character text.
 */
#include "engine/core/utf8_string.h"

#include <gtest/gtest.h>

namespace {

// "a", "é" (2 bytes), "€" (3 bytes)
const std::string kThreeWidths = "a\xC3\xA9\xE2\x82\xAC";
// Four bytes and one code point, which completes the set of UTF-8 widths.
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST(Utf8StringTest, SplitsIntoOneElementPerCodePoint) {
    engine::Utf8String text(kThreeWidths + kEmoji);
    // Stops the test on a wrong length, since the lines below index up to element 3.
    ASSERT_EQ(text.length(), 4);
    EXPECT_EQ(text.chars()[0], "a");
    EXPECT_EQ(text.chars()[1], "\xC3\xA9");
    EXPECT_EQ(text.chars()[2], "\xE2\x82\xAC");
    EXPECT_EQ(text.chars()[3], kEmoji);
    // The argument is a number of characters: 2 yields three bytes here. A number beyond the
    // length yields the whole text.
    EXPECT_EQ(text.toString(2), "a\xC3\xA9");
    EXPECT_EQ(text.toString(99), kThreeWidths + kEmoji);
    EXPECT_EQ(text.toString(0), "");
}

TEST(Utf8StringTest, InvalidTextLeavesTheSequenceEmpty) {
    engine::Utf8String text(kThreeWidths);
    // The text starts filled, so this shows that a failed assign drops the old content and does
    // not keep the valid "ab" either.
    text.assign("ab\x80");
    EXPECT_EQ(text.length(), 0);
    text.assign("");
    EXPECT_EQ(text.length(), 0);
}

struct EditCase {
    const char* name;
    int index;
    std::string inserted; // empty: delete at index instead
    // Tells whether the index was accepted, not whether the text changed: inserting invalid bytes
    // at a good index succeeds and adds nothing.
    bool succeeds;
    std::string result;
};

class Utf8StringEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(Utf8StringEditTest, InsertsAndDeletesWholeCharacters) {
    const EditCase& edit = GetParam();
    engine::Utf8String text(kThreeWidths);
    // An empty inserted text selects deletion, so the table cannot express inserting an empty
    // string.
    bool done = edit.inserted.empty() ? text.deleteChar(edit.index) : text.insert(edit.index, edit.inserted);
    EXPECT_EQ(done, edit.succeeds);
    EXPECT_EQ(text.toString(text.length()), edit.result);
}

// With three characters, insertion takes indexes 0 to 3, where 3 appends, but deletion takes only
// 0 to 2. InsertInMiddle adds two characters at once, and DeleteTwoByteChar checks that both bytes
// of the character go together.
INSTANTIATE_TEST_SUITE_P(Table, Utf8StringEditTest,
                         ::testing::Values(EditCase{"InsertAtStart", 0, "x", true, "x" + kThreeWidths},
                                           EditCase{"InsertInMiddle", 2, kEmoji + "y", true,
                                                    "a\xC3\xA9" + kEmoji + "y\xE2\x82\xAC"},
                                           EditCase{"InsertAtLengthAppends", 3, "z", true, kThreeWidths + "z"},
                                           EditCase{"InsertPastEndFails", 4, "z", false, kThreeWidths},
                                           EditCase{"InsertNegativeFails", -1, "z", false, kThreeWidths},
                                           EditCase{"InsertInvalidTextAddsNothing", 1, "\xC0\x80", true, kThreeWidths},
                                           EditCase{"DeleteTwoByteChar", 1, "", true, "a\xE2\x82\xAC"},
                                           EditCase{"DeleteLastChar", 2, "", true, "a\xC3\xA9"},
                                           EditCase{"DeleteAtLengthFails", 3, "", false, kThreeWidths},
                                           EditCase{"DeleteNegativeFails", -1, "", false, kThreeWidths}),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
