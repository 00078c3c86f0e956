/*
 * Checks text and number helpers: printf-style formatting, number parsing with a limit on fraction
 * digits, Unicode classification, integer lists and a clock that does not run backwards. Tables
 * supply the inputs where many small cases matter, with values on both sides of a limit. One
 * fixture switches the whole process to a locale with a decimal comma, to show that parsing and
 * value conversion keep the point, and it restores the C locale afterwards.
 */
#include "engine/core/string_utils.h"

#include "engine/core/value.h"
#include "os/process.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale>

#if defined(TARNHOLD_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(FormatStringTest, FormatsLikePrintf) {
    EXPECT_EQ(engine::formatString("%d-%s-%.2f", 42, "x", 2.5), "42-x-2.50");
    const char* empty = "";
    EXPECT_EQ(engine::formatString(empty), "");
}

TEST(FormatStringTest, KeepsLongResultsWhole) {
    const std::string argument(2000, 'q');
    EXPECT_EQ(engine::formatString("%s", argument.c_str()), argument);
    EXPECT_EQ(engine::formatString("<%s>", argument.c_str()), "<" + argument + ">");
}

TEST(FormatStringTest, ResultOfExactlyTheFirstBufferSize) {
    // 512 characters need 513 bytes with the terminator, so a buffer of 512 is one byte short and
    // would lose the last character if the length check were off by one.
    const std::string argument(512, 'a');
    EXPECT_EQ(engine::formatString("%s", argument.c_str()), argument);
}

TEST(FormatStringTest, UnconvertibleArgumentEndsWithWhatWasWritten) {
    // In the C locale a wide character outside ASCII has no multibyte form:
    // the formatter fails however much room it gets.
    const wchar_t unconvertible[] = {0x20AC, 0};
    std::string text = engine::formatString("ab%lscd", unconvertible);
    // How much of "ab" is kept is left open, so any prefix passes. The call must also return at
    // all: retrying with ever larger buffers would never succeed.
    EXPECT_LE(text.size(), 2u);
    EXPECT_EQ(text, std::string("ab").substr(0, text.size()));
}

struct AtofCase {
    const char* text;
    double expected;
};

class AtofTruncatedTest : public ::testing::TestWithParam<AtofCase> {};

TEST_P(AtofTruncatedTest, KeepsAtMostSevenFractionDigits) {
    EXPECT_EQ(engine::atofTruncated(GetParam().text), GetParam().expected) << GetParam().text;
}

// Digits after the seventh are cut from the text, not rounded, and an exponent behind them is lost
// too: "1.23456789e3" becomes 1.2345678. In "2.5e3" only three characters follow the point, so the
// exponent survives.
INSTANTIATE_TEST_SUITE_P(Table, AtofTruncatedTest,
                         ::testing::Values(AtofCase{"3.14159265", 3.1415926}, AtofCase{"12", 12.0},
                                           AtofCase{"  -0.5", -0.5}, AtofCase{"0.123456789", 0.1234567},
                                           AtofCase{"2.5e3", 2500.0}, AtofCase{"1.23456789e3", 1.2345678},
                                           AtofCase{"abc", 0.0}, AtofCase{"", 0.0}, AtofCase{"7.", 7.0}));

TEST(AtofTruncatedTest, NullTextIsZero) {
    EXPECT_EQ(engine::atofTruncated(nullptr), 0.0);
}

TEST(AtofTruncatedTest, OnlyTheFirst255CharactersCount) {
    // A point at 240: the cut after 7 digits lies inside the buffer.
    std::string early = std::string(239, ' ') + "1.123456789";
    // The point is at index 240, so the digits at 241 to 247 are kept and the 8 and 9 are cut.
    EXPECT_EQ(engine::atofTruncated(early.c_str()), 1.1234567);
    // A point at 250: the cut would lie past the buffer, so nothing is cut,
    // but the copy itself ends after character 255.
    std::string late = std::string(249, ' ') + "1.123456789";
    // The point is at index 250, which leaves indices 251 to 254 for digits, so four of them
    // survive the copy.
    EXPECT_EQ(engine::atofTruncated(late.c_str()), 1.1234);
}

// glibc keeps the parsed $LOCPATH of a locale switch for good; that is no
// leak of ours.
class IgnoreLibraryLeaks {
public:
    IgnoreLibraryLeaks() {
#if defined(TARNHOLD_ADDRESS_SANITIZER)
        // Switches leak tracking off for allocations made while this object lives. The destructor
        // must undo it, since the two calls have to stay balanced.
        __lsan_disable();
#endif
    }
    ~IgnoreLibraryLeaks() {
#if defined(TARNHOLD_ADDRESS_SANITIZER)
        __lsan_enable();
#endif
    }
};

// Generates a Russian locale, whose decimal separator is a comma, into a
// temporary folder and makes it the process locale for the test's span. This
// is the one check of the C-locale number rule, so a machine that cannot
// build the locale fails it rather than skipping it unseen: localedef comes
// with the C library, its ru_RU source with Debian's "locales" package
// (scripts/install-deps installs it).
class CommaLocaleTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        std::string program = os::findExecutable("localedef");
        ASSERT_FALSE(program.empty()) << "no localedef on the PATH";
        // Compiles the locale source ru_RU with the UTF-8 character map into the temporary folder.
        // A failed assertion ends the setup, and the test body is then not run.
        ASSERT_EQ(os::spawnAndWait(program, {"localedef", "-i", "ru_RU", "-f", "UTF-8", temp.file("ru_RU.UTF-8")},
                                   os::ChildOutput::Discard),
                  0)
            << "localedef cannot build ru_RU.UTF-8: is the \"locales\" package installed?";
        // Must come before setlocale, because the C library reads this variable when it looks the
        // locale up.
        setenv("LOCPATH", temp.path().c_str(), 1);
        IgnoreLibraryLeaks ignore;
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "ru_RU.UTF-8 was built but does not load";
        // Makes the locale the default for C++ streams created from now on. The call above covers
        // the C functions.
        std::locale::global(std::locale("ru_RU.UTF-8"));
    }
    // Also runs when the setup failed halfway, so each step must be harmless if the locale was
    // never changed. Without it, later tests in this process would see decimal commas.
    void TearDown() override {
        IgnoreLibraryLeaks ignore;
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

TEST_F(CommaLocaleTest, NumbersStayInTheCLocale) {
    // Formatting does follow the locale, which proves that the comma is in force. Without this the
    // checks below could pass in a plain C locale and show nothing.
    ASSERT_EQ(engine::formatString("%.1f", 2.5), "2,5") << "the locale is not in force";
    // A parser that followed the locale would stop at the point and return 2.
    EXPECT_EQ(engine::atofTruncated("2.5"), 2.5);
    EXPECT_EQ(engine::atofFull("0.1234567891"), 0.1234567891);
    EXPECT_EQ(engine::Value(2.5f).asString(), "2.5000000");
    EXPECT_EQ(engine::Value(std::string("2.5")).asFloat(), 2.5f);
    EXPECT_EQ(engine::Value(std::string("2.25")).asDouble(), 2.25);
}

struct CodePointCase {
    std::uint32_t codePoint;
    bool whitespace;
    // Independent of the whitespace flag: 0x3000 counts as both.
    bool cjk;
};

class CodePointClassTest : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(CodePointClassTest, ClassifiesAtTheRangeBounds) {
    EXPECT_EQ(engine::isUnicodeWhitespace(GetParam().codePoint), GetParam().whitespace) << GetParam().codePoint;
    EXPECT_EQ(engine::isCjkCodePoint(GetParam().codePoint), GetParam().cjk) << GetParam().codePoint;
}

// Values sit on both sides of a range's edge, so a bound that is off by one fails: 0x2FDF is in,
// 0x2FE0 and 0x2FEF are out, 0x2FF0 is in again.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePointClassTest,
    ::testing::Values(
        CodePointCase{8, false, false}, CodePointCase{9, true, false}, CodePointCase{13, true, false},
        CodePointCase{14, false, false}, CodePointCase{32, true, false}, CodePointCase{133, true, false},
        CodePointCase{160, true, false}, CodePointCase{5760, true, false}, CodePointCase{8192, true, false},
        CodePointCase{8202, true, false}, CodePointCase{0x200B, false, false}, CodePointCase{8232, true, false},
        CodePointCase{8233, true, false}, CodePointCase{8239, true, false}, CodePointCase{8287, true, false},
        CodePointCase{0x3000, true, true}, CodePointCase{0x2E7F, false, false}, CodePointCase{0x2E80, false, true},
        CodePointCase{0x2FDF, false, true}, CodePointCase{0x2FE0, false, false}, CodePointCase{0x2FEF, false, false},
        CodePointCase{0x2FF0, false, true}, CodePointCase{0x30FF, false, true}, CodePointCase{0x3100, false, true},
        CodePointCase{0x31BF, false, true}, CodePointCase{0x31C0, false, true}, CodePointCase{0x4DFF, false, true},
        CodePointCase{0x4E00, false, true}, CodePointCase{0x9FBF, false, true}, CodePointCase{0x9FC0, false, false},
        CodePointCase{0xABFF, false, false}, CodePointCase{0xAC00, false, true}, CodePointCase{0xD7AF, false, true},
        CodePointCase{0xD7B0, false, false}, CodePointCase{0xF900, false, true}, CodePointCase{0xFAFF, false, true},
        CodePointCase{0xFE30, false, true}, CodePointCase{0xFE4F, false, true}, CodePointCase{0xFE50, false, false},
        CodePointCase{0x1F003, false, false}, CodePointCase{0x1F004, false, true}, CodePointCase{0x1F682, false, true},
        CodePointCase{0x1F683, false, false}));

struct IntListCase {
    const char* text;
    std::vector<std::int32_t> expected;
};

class ParseIntListTest : public ::testing::TestWithParam<IntListCase> {};

TEST_P(ParseIntListTest, ReadsUntilNothingParses) {
    EXPECT_EQ(engine::parseIntList(GetParam().text), GetParam().expected) << GetParam().text;
}

// Reading stops for good at the first text that is no number, so "12ab 3" gives only 12 and the 3
// is never reached. A number too large for 32 bits is clamped to the nearest limit, and reading
// goes on after it.
INSTANTIATE_TEST_SUITE_P(Table, ParseIntListTest,
                         ::testing::Values(IntListCase{"1 2 3", {1, 2, 3}}, IntListCase{"4,5", {4}},
                                           IntListCase{"  -7\t+8\n9", {-7, 8, 9}}, IntListCase{"", {}},
                                           IntListCase{"x1", {}}, IntListCase{"12ab 3", {12}},
                                           IntListCase{"99999999999 -99999999999", {INT32_MAX, INT32_MIN}}));

TEST(GetTimeInSecondsTest, NeverGoesBackwards) {
    double previous = engine::getTimeInSeconds();
    for (int i = 0; i < 1000; ++i) {
        double now = engine::getTimeInSeconds();
        // Equal readings are allowed, since two calls may fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(previous, 0.0);
}

} // namespace
