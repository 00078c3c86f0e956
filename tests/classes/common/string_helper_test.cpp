/*
 * Pins the edge behaviour of the string helpers, from length limits and null input to splitting,
 * digit grouping and login names. The formatting and assignment tests run several calls on one
 * target, so each step also shows whether the earlier content is replaced, kept or emptied.
 * Splitting, grouping and name checks run from tables, one test for each row.
 */
#include "classes/common/string_helper.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StringFormatTest, CutsTheResultAt2047Characters) {
    std::string target = "old";
    std::string long3000(3000, 'x');
    StringFormat(target, "%s", long3000.c_str());
    EXPECT_EQ(target, std::string(2047, 'x'));
    StringFormat(target, "%d-%s", 7, "a");
    EXPECT_EQ(target, "7-a");
    StringFormat(target, nullptr);
    EXPECT_EQ(target, "");
}

TEST(StringFormatTest, AppendCutsOnlyTheAppendedPart) {
    std::string target = "head:";
    StringAppendFormat(target, "%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(target, "head:" + std::string(2047, 'y'));
    // A null format appends nothing and keeps the text, unlike StringFormat, which empties its
    // target for null.
    StringAppendFormat(target, nullptr);
    EXPECT_EQ(target.size(), 5u + 2047u);
}

TEST(StringAssignTest, NullEmptiesAndAnEqualTextLeavesTheBufferAlone) {
    std::string target(100, 'a');
    const char* before = target.data();
    // The source is a temporary with equal text at another address, so the target must keep its
    // own buffer.
    StringAssign(target, std::string(100, 'a').c_str());
    EXPECT_EQ(target.data(), before);
    EXPECT_STREQ(StringAssignText(target, "new"), "new");
    StringAssign(target, nullptr);
    EXPECT_EQ(target, "");
    EXPECT_EQ(StringFromCString(nullptr), "");
    EXPECT_EQ(StringFromCString("x"), "x");
}

struct SplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, Splits) {
    EXPECT_EQ(SplitString(GetParam().text, GetParam().separator), GetParam().pieces);
}

// A separator at the end adds no empty piece, while one at the start or two in a row do. Empty
// text and an empty separator both give an empty list.
INSTANTIATE_TEST_SUITE_P(Table, SplitStringTest,
                         ::testing::Values(SplitCase{"a::b", "::", {"a", "b"}},
                                           SplitCase{"a::::b", "::", {"a", "", "b"}}, SplitCase{"a::", "::", {"a"}},
                                           SplitCase{"::a", "::", {"", "a"}}, SplitCase{"", "::", {}},
                                           SplitCase{"abc", "::", {"abc"}}, SplitCase{"a:b", ":", {"a", "b"}},
                                           SplitCase{"ab", "", {}}));

struct GroupCase {
    std::int32_t value;
    const char* text;
};

class IntToGroupedStringTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(IntToGroupedStringTest, GroupsDigitsByThree) {
    EXPECT_EQ(IntToGroupedString(GetParam().value), GetParam().text);
}

// INT_MIN is a case of its own because its magnitude, 2147483648, does not fit in int32, so plain
// negation would overflow.
INSTANTIATE_TEST_SUITE_P(Table, IntToGroupedStringTest,
                         ::testing::Values(GroupCase{0, "0"}, GroupCase{999, "999"}, GroupCase{1000, "1 000"},
                                           GroupCase{12345, "12 345"}, GroupCase{-1000, "-1 000"},
                                           GroupCase{-123456, "-123 456"}, GroupCase{1000000, "1 000 000"},
                                           GroupCase{INT_MIN, "-2 147 483 648"}));

struct LoginCase {
    const char* name;
    bool valid;
};

class IsValidLoginNameTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(IsValidLoginNameTest, FollowsThePlayerNameRule) {
    EXPECT_EQ(IsValidLoginName(GetParam().name), GetParam().valid) << GetParam().name;
}

// Twelve characters pass and thirteen fail. The empty name counts as valid, so callers that need a
// name must check for that themselves.
INSTANTIATE_TEST_SUITE_P(Table, IsValidLoginNameTest,
                         ::testing::Values(LoginCase{"Abc_123_xyz9", true}, LoginCase{"", true},
                                           LoginCase{"Abc_123_xyz90", false}, LoginCase{"with-hyphen", false},
                                           LoginCase{"..", false}, LoginCase{"a/b", false}, LoginCase{"sp ace", false},
                                           LoginCase{"\xD0\x90", false}));

TEST(IsValidLoginNameTest, NullIsInvalid) {
    EXPECT_FALSE(IsValidLoginName(nullptr));
}

} // namespace
