/*
 * Checks that FormatChecked, given a format and a list of typed values, replaces only directives
 * that match the next value and copies the others as text, within a fixed output length.
 */
#include "classes/common/checked_format.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    std::string format;
    std::string expected;
};

TEST(CheckedFormatTest, HonoursOnlyConversionsThatFitTheSuppliedValues) {
    const FormatCase cases[] = {
        {"text and number", "%s has %d", "Ann has 5"},
        {"write-back conversion stays", "%s%n%d", "Ann%n5"},
        {"pointer stays and takes no value", "%p %s", "%p Ann"},
        {"star width stays", "%*d|%s", "%*d|Ann"},
        {"percent sign", "100%% %s", "100% Ann"},
        {"flags width precision", "[%-5s][%03d]", "[Ann  ][005]"},
        {"length modifiers are read and dropped", "%s %lld", "Ann 5"},
        {"kind mismatch stays", "%d %s", "%d Ann"},
        {"no value left", "%s %d %d %s", "Ann 5 %d %s"},
        {"trailing percent", "%s 50%", "Ann 50%"},
        {"too wide a field stays", "%s %9999d", "Ann %9999d"},
        {"text precision", "%.2s%d", "An5"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A directive that stays uses up no value: in "%d %s" the text does not fit %d, so Ann is
        // still there for %s.
        EXPECT_EQ(FormatChecked(c.format, {"Ann", 5}), c.expected);
    }
}

TEST(CheckedFormatTest, NumbersOfEveryKind) {
    EXPECT_EQ(FormatChecked("%u %x %c %.1f", {-1, 255, 65, 2.5}), "4294967295 ff A 2.5");
    EXPECT_EQ(FormatChecked("%d%%", {2.5}), "%d%");
}

TEST(CheckedFormatTest, OutputIsBoundedWhateverTheWidths) {
    std::string format;
    for (int i = 0; i < 100; ++i) {
        format += "%999s";
    }
    // Three values fill 2997 characters and the 97 directives left over stay as 5 characters each,
    // so the uncut result would be 3482.
    EXPECT_EQ(FormatChecked(format, {"a", "b", "c"}).size(), kMaxFormattedChars);
    EXPECT_EQ(FormatChecked(std::string(5000, 'x'), {}).size(), kMaxFormattedChars);
}

} // namespace
