/*
 * Checks the text parsers from the bottom up: splitting at a separator, splitting a braced pair,
 * then reading points, sizes and rectangles. The pair splitter answers false for malformed text
 * and leaves the list empty, while the value parsers have no error result and give zeros instead.
 */
#include "engine/renderer/geometry_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// There is one piece more than there are separators: "a,,b" has two and gives three pieces, and an
// empty text gives one empty piece. An empty separator splits nothing.
TEST(SplitStringTest, KeepsEmptyPiecesAndTheLastOne) {
    struct Case {
        std::string text;
        std::string separator;
        Pieces expected;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},      {"", ",", {""}},      {"a,", ",", {"a", ""}}, {",a", ",", {"", "a"}},
        {"a--b--c", "--", {"a", "b", "c"}}, {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        Pieces pieces;
        engine::splitString(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.expected) << c.text;
    }
}

// The list is not cleared, so a caller that reuses one has to empty it first.
TEST(SplitStringTest, AppendsToWhatIsThere) {
    Pieces pieces{"x"};
    engine::splitString("a,b", ",", pieces);
    EXPECT_EQ(pieces, (Pieces{"x", "a", "b"}));
}

// Text outside the braces is ignored, but blanks inside are kept, as in " -2". A second opening
// brace is refused even when a complete pair follows it.
TEST(SplitBracedListTest, AcceptsExactlyTwoNonEmptyPieces) {
    struct Case {
        std::string text;
        bool ok;
        Pieces pieces;
    } cases[] = {
        {"{1,2}", true, {"1", "2"}},
        {"  {1.5, -2} tail", true, {"1.5", " -2"}},
        {"", false, {}},
        {"{}", false, {}},
        {"{1,2,3}", false, {}},
        {"{,2}", false, {}},
        {"{1,}", false, {}},
        {"{12}", false, {}},
        {"1,2}", false, {}},
        {"{1,2", false, {}},
        {"}1,2{", false, {}},
        {"{{1,2}", false, {}},
    };
    for (const Case& c : cases) {
        Pieces pieces;
        EXPECT_EQ(engine::splitBracedList(c.text, pieces), c.ok) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

struct PairCase {
    std::string text;
    float first;
    float second;
};

// Two kinds of bad input differ. A wrong shape, such as three pieces, zeroes both values; a piece
// that is no number zeroes just itself, so "{1e2,abc}" keeps its 100.
const PairCase kPairs[] = {
    {"{1.5,-2}", 1.5f, -2.0f},
    {"{0,0}", 0.0f, 0.0f},
    {"{ 64 , 32 }", 64.0f, 32.0f},
    {"{1e2,abc}", 100.0f, 0.0f},
    {"{1,2,3}", 0.0f, 0.0f},
    {"{,2}", 0.0f, 0.0f},
    {"", 0.0f, 0.0f},
    {"1,2", 0.0f, 0.0f},
    {"{{1,2},{3,4}}", 0.0f, 0.0f},
};

TEST(ParseVec2Test, ReadsBracedPairsAndZeroesMalformedOnes) {
    for (const PairCase& c : kPairs) {
        const engine::Vec2 point = engine::parseVec2(c.text);
        EXPECT_EQ(point.x, c.first) << c.text;
        EXPECT_EQ(point.y, c.second) << c.text;
    }
}

TEST(ParseSizeTest, ReadsBracedPairsAndZeroesMalformedOnes) {
    for (const PairCase& c : kPairs) {
        EXPECT_EQ(engine::parseSize(c.text), engine::Size(c.first, c.second)) << c.text;
    }
}

// Fraction digits past the seventh are cut before conversion, so the nine
// digits below read as 0.1234567 and not as the rounded 0.1234568.
TEST(ParseSizeTest, KeepsSevenFractionDigits) {
    const engine::Size size = engine::parseSize("{0.123456789,2}");
    EXPECT_EQ(size.width, static_cast<float>(0.1234567));
    // Shows that the two literals differ as floats; if they did not, the check above would pass
    // without any digits being cut.
    EXPECT_NE(size.width, static_cast<float>(0.123456789));
}

// One bad pair spoils the whole rectangle: "{{0},{64,32}}" loses its well-formed size too. Blanks
// around the pairs and their comma are accepted, a missing comma between them is not.
TEST(ParseRectTest, ReadsNestedPairsAndZeroesMalformedOnes) {
    struct Case {
        std::string text;
        float x, y, width, height;
    } cases[] = {
        {"{{0,0},{64,32}}", 0, 0, 64, 32},
        {"{{1.5,-2},{3,4.25}}", 1.5f, -2, 3, 4.25f},
        {" {{10, 20} , {30, 40}} ", 10, 20, 30, 40},
        {"{{0,0},{64}}", 0, 0, 0, 0},
        {"{{0},{64,32}}", 0, 0, 0, 0},
        {"{{0,0}{64,32}}", 0, 0, 0, 0},
        {"{{0,0},{64,32}", 0, 0, 0, 0},
        {"{0,0},{64,32}}", 0, 0, 0, 0},
        {"{{0,0,1},{64,32}}", 0, 0, 0, 0},
        {"}}}{{", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const engine::Rect rect = engine::parseRect(c.text);
        EXPECT_EQ(rect.origin.x, c.x) << c.text;
        EXPECT_EQ(rect.origin.y, c.y) << c.text;
        EXPECT_EQ(rect.size, engine::Size(c.width, c.height)) << c.text;
    }
}

} // namespace
