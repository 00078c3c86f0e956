/*
 * Checks how label markup becomes coloured runs, plain text and HTML. For the runs, a text goes
 * through TextMarkup::WalkRuns, its callback results are gathered into ShownRun values with whole
 * colour bytes, and these are compared with a table. The plain and HTML forms come from DialogText
 * and are compared as exact strings, so both readers of the markup are held to the same rules for
 * colour nesting, wrapping and broken codes. The last test goes the other way and feeds text
 * escaped by PlainText back through WalkRuns.
 */
#include "classes/client/dialogsystem/dialogitems/text_markup.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A run as the labels would show it: text, colour bytes, line, link.
struct ShownRun {
    std::string text;
    int red;
    int green;
    int blue;
    std::int32_t line;
    bool link;
    bool operator==(const ShownRun&) const = default;
};

// Lets gtest print a failing run readably; without it, a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownRun& run) {
    return out << "{\"" << run.text << "\" " << run.red << "," << run.green << "," << run.blue << " line " << run.line
               << (run.link ? " link" : "") << "}";
}

// Colours are compared as bytes, not floats, so the expected values can be written like the
// numbers in a code. The alpha of a run is not kept, so these cases cannot notice a change in it.
std::vector<ShownRun> runsOf(const std::string& text, const TextColor& base = TextColor{}) {
    std::vector<ShownRun> runs;
    TextMarkup::WalkRuns(text, base, [&runs](const TextMarkup::TextRun& run) {
        runs.push_back({run.text, TextMarkup::ColorByte(run.color.red), TextMarkup::ColorByte(run.color.green),
                        TextMarkup::ColorByte(run.color.blue), run.line, run.link});
    });
    return runs;
}

// Code number i has red i, so the red byte of a later run tells which nesting level is in force.
// This holds up to 255, after which the bytes repeat.
std::string nestedCodes(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "\\c<" + std::to_string(i) + " 0 0>";
    }
    return text;
}

std::string pops(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\\b";
    }
    return text;
}

// A link has its own fixed colour, whatever code or base colour surrounds it; only the text and
// the line vary.
constexpr ShownRun kLinkRun(const char* text, std::int32_t line) {
    return ShownRun{text, 65, 105, 225, line, true};
}

// The name becomes part of the gtest test name, so it must be unique in its table and use only
// letters, digits and underscores.
struct RunCase {
    const char* name;
    std::string text;
    std::vector<ShownRun> runs;
};

const RunCase kRunCases[] = {
    {"RedThenWhite", "\\c<255 0 0>red\\b white", {{"red", 255, 0, 0, 0, false}, {" white", 255, 255, 255, 0, false}}},
    {"PopAtTheBaseChangesNothing",
     "\\c<255 0 0>red\\b\\bwhite",
     {{"red", 255, 0, 0, 0, false}, {"white", 255, 255, 255, 0, false}}},
    {"SpaceAfterTheThirdNumberEndsTheCode", "\\c<10 20 30 40>x", {{"40>x", 10, 20, 30, 0, false}}},
    {"FewerNumbersLeaveZeros", "\\c<7>x", {{"x", 7, 0, 0, 0, false}}},
    {"OtherCharactersInACodeAreSkipped", "\\c<1a2 b3 4>x", {{"x", 12, 3, 4, 0, false}}},
    {"ComponentsWrapAtAByte", "\\c<300 1000 12345678901>x", {{"x", 44, 232, 53, 0, false}}},
    {"LongDigitRunStaysAByte", "\\c<99999999999999999999 0 0>x", {{"x", 255, 0, 0, 0, false}}},
    {"CaretShowsAsPercent", "5^ off", {{"5% off", 255, 255, 255, 0, false}}},
    {"BackslashBeforeOrdinaryCharacterIsDropped", "\\qx", {{"qx", 255, 255, 255, 0, false}}},
    {"TwoBackslashesAndBArePop",
     "a\\c<0 0 255>b\\\\bc",
     {{"a", 255, 255, 255, 0, false}, {"b", 0, 0, 255, 0, false}, {"c", 255, 255, 255, 0, false}}},
    {"BackslashAtTheEndEndsTheText", "ab\\", {{"ab", 255, 255, 255, 0, false}}},
    {"UnterminatedCodeEndsTheText", "ab\\c<255 0", {{"ab", 255, 255, 255, 0, false}}},
    {"ColourChangeInAWordSplitsIt", "wo\\c<0 255 0>rd", {{"wo", 255, 255, 255, 0, false}, {"rd", 0, 255, 0, 0, false}}},
    {"EmptyLineStillAdvances", "a\\n\\nb", {{"a", 255, 255, 255, 0, false}, {"b", 255, 255, 255, 2, false}}},
    {"LinkInsideASentence",
     "see http://a.b/c now",
     {{"see ", 255, 255, 255, 0, false}, kLinkRun("http://a.b/c", 0), {" now", 255, 255, 255, 0, false}}},
    {"LinkLeavesTheStackAlone",
     "\\c<1 2 3>a https://x b",
     {{"a ", 1, 2, 3, 0, false}, kLinkRun("https://x", 0), {" b", 1, 2, 3, 0, false}}},
    {"LinkEndsAtABackslash", "http://x\\ny", {kLinkRun("http://x", 0), {"y", 255, 255, 255, 1, false}}},
    {"LinkInTheMiddleOfAWord", "xhttp://y", {{"x", 255, 255, 255, 0, false}, kLinkRun("http://y", 0)}},
    {"HttpWithoutSlashesIsText", "http:/x", {{"http:/x", 255, 255, 255, 0, false}}},
    {"Empty", "", {}},
};

class MarkupRuns : public testing::TestWithParam<RunCase> {};

TEST_P(MarkupRuns, GiveTheRunsTheLabelsShow) {
    EXPECT_EQ(runsOf(GetParam().text), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Texts, MarkupRuns, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// Seventy codes exceed the stack, so this pins down what overflow does: the top level is
// overwritten, nothing is pushed beyond it, and the pops still match the lower levels.
TEST(MarkupColorStack, SeventyNestedCodesStopAtTheTopLevel) {
    // Levels 1..63 hold codes 1..62 and then the last code, which kept
    // overwriting level 63; 62 pops reach code 1 and the 63rd the base.
    const std::string text = nestedCodes(70) + "x" + pops(62) + "y" + pops(1) + "z";
    EXPECT_EQ(runsOf(text), (std::vector<ShownRun>{
                                {"x", 70, 0, 0, 0, false}, {"y", 1, 0, 0, 0, false}, {"z", 255, 255, 255, 0, false}}));
}

TEST(MarkupColorStack, BaseColourIsTheColourOutsideCodes) {
    // The first value is not a colour component: red is 0.0, green 128/255 and blue 1.0, as the
    // expected 0,128,255 shows. Writing green as 128/255 makes it land on byte 128.
    const TextColor base{1.0f, 0.0f, 128.0f / 255.0f, 1.0f};
    EXPECT_EQ(
        runsOf("a\\c<1 1 1>b\\bc", base),
        (std::vector<ShownRun>{{"a", 0, 128, 255, 0, false}, {"b", 1, 1, 1, 0, false}, {"c", 0, 128, 255, 0, false}}));
}

// A component goes from digits into a colour and back through ColorByte; a conversion that lost a
// fraction would return some values one too low.
TEST(MarkupColorBytes, EveryByteOfACodeComesBackWhole) {
    for (int value = 0; value < 256; ++value) {
        const std::string code = "\\c<" + std::to_string(value) + " " + std::to_string(value) + " 0>x";
        const std::vector<ShownRun> runs = runsOf(code);
        // Stops the test here if the count is wrong, since runs[0] is read next.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].red, value);
    }
}

// The loop collects breaks in ascending byte order, so the expected string must list them in ASCII
// order. Tabs, hyphens and bytes from 128 up are not breaks.
TEST(MarkupWordBreaks, AreExactlyTheNineCharacters) {
    std::string breaks;
    for (int byte = 0; byte < 256; ++byte) {
        if (TextMarkup::IsWordBreak(static_cast<unsigned char>(byte))) {
            breaks += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(breaks, " !\"',.:;?");
}

// --- the plain and HTML forms

struct ConversionCase {
    const char* name;
    std::string text;
    std::string plain;
    std::string html;
};

// The colour is six lower-case hex digits, and the text must already be escaped by the caller
// because it is inserted as it stands.
std::string span(const char* colour, const char* text) {
    return std::string("<span style='color:") + colour + "'>" + text + "</span>";
}

// The two forms differ on purpose: plain text drops line codes without a replacement and keeps a
// caret, while HTML ends every line, the last included, with a break and shows the caret as a
// percent sign. A lone line code therefore gives two breaks, but an empty text gives none. A pop
// at the base still starts a new span, as in "qx a" and "c", though the colour stays the same.
const ConversionCase kConversionCases[] = {
    {"TwoLines", "a\\nb", "ab", span("ffffff", "a") + "<br/>" + span("ffffff", "b") + "<br/>"},
    {"ColourAndEscapedHtml", "\\c<255 0 0>r<&>\\b w", "r<&> w",
     span("ff0000", "r&lt;&amp;&gt;") + span("ffffff", " w") + "<br/>"},
    {"Quotes", "'\"", "'\"", span("ffffff", "&#39;&quot;") + "<br/>"},
    {"CaretStaysInPlainText", "5^", "5^", span("ffffff", "5%") + "<br/>"},
    {"DroppedBackslashes", "\\qx a\\\\bc", "qx ac", span("ffffff", "qx a") + span("ffffff", "c") + "<br/>"},
    {"CodeByteModulo", "\\c<300 0 0>x", "x", span("2c0000", "x") + "<br/>"},
    {"FourthNumberIsText", "\\c<10 20 30 40>x", "40>x", span("0a141e", "40&gt;x") + "<br/>"},
    {"UnterminatedCodeEndsTheText", "ab\\c<1 2", "ab", span("ffffff", "ab") + "<br/>"},
    {"BackslashAtTheEnd", "ab\\", "ab", span("ffffff", "ab") + "<br/>"},
    {"LinksAreOrdinaryText", "go http://a.b now", "go http://a.b now", span("ffffff", "go http://a.b now") + "<br/>"},
    {"OnlyMarkup", "\\c<1 2 3>\\b\\n", "", "<br/><br/>"},
    {"Empty", "", "", ""},
};

class MarkupConversions : public testing::TestWithParam<ConversionCase> {};

TEST_P(MarkupConversions, MatchTheGoldenStrings) {
    EXPECT_EQ(DialogText::StripMarkup(GetParam().text), GetParam().plain);
    // The starting text proves that GetTextAsHtml appends to the string instead of replacing it.
    std::string html = "kept:";
    DialogText::GetTextAsHtml(GetParam().text, html, nullptr);
    EXPECT_EQ(html, "kept:" + GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Texts, MarkupConversions, testing::ValuesIn(kConversionCases),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(MarkupHtml, SeventyNestedCodesStopAtTheTopLevel) {
    // The same overflow as in the run test, seen in hex: the last code 70 is 46, code 1 is 01, and
    // the last pop returns to white.
    const std::string text = nestedCodes(70) + "x" + pops(62) + "y" + pops(1) + "z";
    std::string html;
    DialogText::GetTextAsHtml(text, html, nullptr);
    EXPECT_EQ(html, span("460000", "x") + span("010000", "y") + span("ffffff", "z") + "<br/>");
}

TEST(MarkupHtml, GivenBaseColourIsTheColourOutsideCodes) {
    // Here 0.5 times 255 is 127.5, and the expected 7f (127) shows that the fraction is cut off,
    // not rounded.
    const TextColor base{1.0f, 0.0f, 0.5f, 1.0f};
    std::string html;
    DialogText::GetTextAsHtml("a", html, &base);
    EXPECT_EQ(html, span("007fff", "a") + "<br/>");
}

// A long stretch of one colour must stay in a single span and not be cut at some buffer size.
TEST(MarkupHtml, LongRunStaysWhole) {
    const std::string run(5000, 'a');
    std::string html;
    DialogText::GetTextAsHtml(run, html, nullptr);
    EXPECT_EQ(html, span("ffffff", run.c_str()) + "<br/>");
}

// A name from outside, through PlainText, reads back as its characters
// (less the backslashes, which markup cannot show) in the base colour on
// one line, whatever markup it carries.
TEST(MarkupPlainText, ShowsOutsideTextAsItsCharacters) {
    // Backslashes are removed, and a text that then begins with "<" gets one put in front, which
    // the markup reader drops again when showing it. So "\<b" loses its backslash, gains a new one
    // and comes out unchanged.
    const struct {
        const char* text;
        const char* markup;
        const char* shown;
    } cases[] = {
        {"Iron Gate", "Iron Gate", "Iron Gate"},
        {"\\c<255 0 0>Red\\b", "c<255 0 0>Redb", "c<255 0 0>Redb"},
        {"a\\nb\\", "anb", "anb"},
        {"<?xml version=\"1.0\"?><D/>", "\\<?xml version=\"1.0\"?><D/>", "<?xml version=\"1.0\"?><D/>"},
        {"\\<b", "\\<b", "<b"},
        {"", "", ""},
    };
    // The base is not white, so a run that fell back to the default colour would be caught.
    const TextColor base{1.0f, 0.5f, 0.5f, 0.5f};
    for (const auto& c : cases) {
        const std::string markup = TextMarkup::PlainText(c.text);
        EXPECT_EQ(markup, c.markup) << c.text;
        std::string shown;
        TextMarkup::WalkRuns(markup, base, [&](const TextMarkup::TextRun& run) {
            EXPECT_EQ(run.line, 0) << c.text;
            EXPECT_EQ(run.color, base) << c.text;
            shown += run.text;
        });
        EXPECT_EQ(shown, c.shown) << c.text;
    }
}

} // namespace
