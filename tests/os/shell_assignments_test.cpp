#include "os/shell_assignments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct AssignmentCase {
    const char* name;
    std::string text;
    // The value of A, or nothing when the text assigns none.
    std::optional<std::string> value;
};

// The value of A as `sh -c '. ./file; printf %s "$A"'` gives it with HOME set
// to /home/u, where sourcing runs nothing else: unknown variables stay as
// written (the shell would make them empty), and a line that would run a
// command is no assignment.
class ShellAssignmentsTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(ShellAssignmentsTest, ReadsTheValueTheShellWould) {
    const os::ShellAssignments assignments = os::readShellAssignments(GetParam().text, {{"HOME", "/home/u"}});
    auto found = assignments.find("A");
    std::optional<std::string> value;
    if (found != assignments.end()) {
        value = found->second;
    }
    EXPECT_EQ(value, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellAssignmentsTest,
    ::testing::Values(
        AssignmentCase{"Plain", "A=debian\n", "debian"}, AssignmentCase{"NoFinalLineFeed", "A=debian", "debian"},
        AssignmentCase{"CarriageReturn", "A=debian\r\n", "debian"}, AssignmentCase{"Empty", "A=\n", ""},
        AssignmentCase{"EmptyQuotes", "A=\"\"\n", ""}, AssignmentCase{"LeadingBlanks", "  \tA=x\n", "x"},
        AssignmentCase{"DoubleQuotedBlanks", "A=\"Debian GNU/Linux\"\n", "Debian GNU/Linux"},
        AssignmentCase{"SingleQuotedBlanks", "A='Debian GNU/Linux'\n", "Debian GNU/Linux"},
        // Inside double quotes a backslash escapes only $ " \ and `.
        AssignmentCase{"DoubleQuotedEscapes", R"(A="a\"b\\c\$d\`e")", "a\"b\\c$d`e"},
        AssignmentCase{"DoubleQuotedOtherBackslashStays", R"(A="C:\path\new")", R"(C:\path\new)"},
        AssignmentCase{"SingleQuotesKeepBackslashes", R"(A='a\"b\\c')", R"(a\"b\\c)"},
        AssignmentCase{"PlainBackslashTakesTheNext", R"(A=a\ b\\c)", R"(a b\c)"},
        AssignmentCase{"PartsFollowEachOther", R"(A=one"two"'three')", "onetwothree"},
        // The last assignment wins.
        AssignmentCase{"Duplicate", "A=first\nA=second\n", "second"},
        AssignmentCase{"DuplicateAfterOthers", "A=first\nB=x\nA='third'\n", "third"},
        // Comments: whole lines, and a "#" after blanks; inside a word it is text.
        AssignmentCase{"TrailingComment", "A=debian # the id\n", "debian"},
        AssignmentCase{"TrailingCommentAfterQuotes", "A=\"Debian 12\"\t# name\n", "Debian 12"},
        AssignmentCase{"HashInsideAWord", "A=a#b\n", "a#b"}, AssignmentCase{"HashInsideQuotes", "A=\"a #b\"\n", "a #b"},
        AssignmentCase{"CommentedOut", "# A=x\n", std::nullopt},
        AssignmentCase{"CommentedOutAfterBlanks", "  # A=x\n", std::nullopt},
        // Variables: known ones expand outside single quotes.
        AssignmentCase{"Home", "A=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        AssignmentCase{"BracedHome", "A=${HOME}/x\n", "/home/u/x"},
        AssignmentCase{"HomeInSingleQuotes", "A='$HOME/x'\n", "$HOME/x"},
        AssignmentCase{"EscapedHome", R"(A="\$HOME/x")", "$HOME/x"},
        AssignmentCase{"HomeAsAPrefixOfALongerName", "A=$HOMER\n", "$HOMER"},
        AssignmentCase{"UnknownVariable", "A=\"$NOPE\"\n", "$NOPE"}, AssignmentCase{"LoneDollar", "A=5$\n", "5$"},
        // Not assignments: the line is skipped and an earlier value kept.
        AssignmentCase{"BlanksAroundTheEquals", "A = x\n", std::nullopt},
        AssignmentCase{"SecondWord", "A=x\nA=Debian GNU\n", "x"},
        AssignmentCase{"UnclosedDoubleQuote", "A=x\nA=\"open\n", "x"},
        AssignmentCase{"UnclosedSingleQuote", "A=x\nA='open\n", "x"},
        AssignmentCase{"CommandSeparator", "A=x\nA=y;B=z\n", "x"},
        AssignmentCase{"BackslashAtTheEnd", "A=x\nA=y\\\n", "x"},
        AssignmentCase{"NameStartsWithADigit", "1A=x\n", std::nullopt},
        AssignmentCase{"NameIsAPrefix", "AB=x\n", std::nullopt}),
    [](const ::testing::TestParamInfo<AssignmentCase>& info) { return std::string(info.param.name); });

TEST(ShellAssignmentsTest, ReadsEveryNameOfAFile) {
    const os::ShellAssignments assignments = os::readShellAssignments("# os-release\n"
                                                                      "NAME=\"Debian GNU/Linux\"\n"
                                                                      "\n"
                                                                      "VERSION_ID=\"12\"\n"
                                                                      "ID=debian\n");
    EXPECT_EQ(assignments,
              (os::ShellAssignments{{"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"}, {"ID", "debian"}}));
}

} // namespace
