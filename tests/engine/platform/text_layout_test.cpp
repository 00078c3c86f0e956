/*
 * Checks how engine::breakTextLines splits text into lines and measures them. Widths come from a
 * callback, so no font is needed: tenPixels makes every character equally wide and the expected
 * numbers can be counted by hand. Each TextLine is a range of positions in the original text plus
 * a width in 1/64 pixel, which pixelWidth turns into whole pixels.
 */
#include "engine/platform/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using engine::TextLayoutRules;
using engine::TextLine;

// Every character 10 pixels wide, in FreeType's 1/64 pixel.
std::int32_t tenPixels(char32_t) {
    return 10 * 64;
}

std::vector<std::u32string> lineTexts(const std::u32string& text, const std::vector<TextLine>& lines) {
    std::vector<std::u32string> texts;
    for (const TextLine& line : lines) {
        // The end is exclusive, so an empty line has begin equal to end and gives an empty string.
        texts.push_back(text.substr(line.begin, line.end - line.begin));
    }
    return texts;
}

struct BreakCase {
    const char* name;
    std::u32string text;
    TextLayoutRules rules;
    std::vector<std::u32string> lines;
    std::vector<std::int32_t> pixelWidths;
};

TEST(TextLayout, BreaksLinesByTheRules) {
    // The first flag lets feeds end a line, the second allows breaks at spaces, and the number is
    // the box width in pixels, where 0 switches wrapping off.
    const TextLayoutRules oneLine{false, false, 0};
    const TextLayoutRules feeds{true, false, 0};
    const TextLayoutRules wrapAt70{true, true, 70};
    const TextLayoutRules wrapAt69{true, true, 69};
    // "aaa bbb" is seven characters, so 70 pixels: it just fits a box of 70 and breaks in one of
    // 69. A carriage return stays in the line's text but adds no width, so "ab\r" is 20 wide.
    const std::vector<BreakCase> cases = {
        {"one line ignores feeds", U"ab\ncd", oneLine, {U"ab\ncd"}, {40}},
        {"feeds end lines", U"ab\ncd", feeds, {U"ab", U"cd"}, {20, 20}},
        {"carriage returns have no width", U"ab\r\ncd", feeds, {U"ab\r", U"cd"}, {20, 20}},
        {"a trailing feed opens an empty line", U"ab\n", feeds, {U"ab", U""}, {20, 0}},
        {"words that fit stay on one line", U"aaa bbb ccc", wrapAt70, {U"aaa bbb", U"ccc"}, {70, 30}},
        {"one pixel less moves a word down", U"aaa bbb ccc", wrapAt69, {U"aaa", U"bbb", U"ccc"}, {30, 30, 30}},
        {"spaces at a break belong to neither line", U"aaa    bbb", wrapAt69, {U"aaa", U"bbb"}, {30, 30}},
        {"a word wider than the box is not cut", U"aaaaaaaaaa bb", wrapAt69, {U"aaaaaaaaaa", U"bb"}, {100, 20}},
        {"leading spaces are kept", U"  aaa", wrapAt69, {U"  aaa"}, {50}},
        {"wrapping restarts after a feed",
         U"aaa bbb\nccc ddd",
         wrapAt69,
         {U"aaa", U"bbb", U"ccc", U"ddd"},
         {30, 30, 30, 30}},
        {"no width means no wrapping", U"aaa bbb ccc", TextLayoutRules{true, true, 0}, {U"aaa bbb ccc"}, {110}},
    };
    for (const BreakCase& c : cases) {
        // Adds the row's name to any failure message, since all rows share one test.
        SCOPED_TRACE(c.name);
        const std::vector<TextLine> lines = engine::breakTextLines(c.text, tenPixels, c.rules);
        EXPECT_EQ(lineTexts(c.text, lines), c.lines);
        std::vector<std::int32_t> widths;
        for (const TextLine& line : lines) {
            widths.push_back(line.pixelWidth());
        }
        EXPECT_EQ(widths, c.pixelWidths);
    }
}

TEST(TextLayout, PixelWidthRoundsPartialPixelsUp) {
    // Four characters of 21 units make 84, which is 1.3125 pixels and rounds up to 2. The rounding
    // is applied to the sum; rounding each character would give 4.
    const auto thirdOfAPixel = [](char32_t) { return 21; };
    const std::vector<TextLine> lines = engine::breakTextLines(U"abcd", thirdOfAPixel, TextLayoutRules{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].width, 84);
    EXPECT_EQ(lines[0].pixelWidth(), 2);
    EXPECT_EQ(engine::widestLine(lines), 2);
    EXPECT_EQ(engine::widestLine({}), 0);
}

} // namespace
