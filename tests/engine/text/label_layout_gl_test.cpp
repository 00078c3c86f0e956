/*
 * Checks how a label breaks text into lines, sizes itself, places letters and fills its quads,
 * using a real font. A test sets up a label, reads its content size to bring the pending layout up
 * to date, then compares line widths, letter records and quad counts. Expected widths are mostly
 * measured with a second, empty label rather than written as numbers. The wrap rules are driven by
 * a table of texts and expected lines; the later tests cover overflow modes, over-long or invalid
 * text, and letter sprites.
 */
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/label.h"
#include "tests/engine/text/label_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using label_testing::kFontPath;
using label_testing::kFontSize;
using label_testing::LabelGlTest;

// Builds laid-out labels and measures text for the tests below. GoogleTest makes a new fixture
// object for every test, so the cached probe label is not carried from one test to the next.
class LabelLayoutTest : public LabelGlTest {
protected:
    // Lays the text out in a label wrapped at maxLineWidth (0: no wrap).
    Label* layout(const std::string& text, float maxLineWidth = 0.0f, bool byCharacter = false) {
        Label* label = makeLabel("");
        label->setMaxLineWidth(maxLineWidth);
        label->setLineBreakWithoutSpace(byCharacter);
        label->setString(text);
        // Called for its effect, not its value: setters leave the content dirty and this call runs
        // the layout. Without it the line widths, letter records and quads read by the tests would
        // be out of date.
        label->getContentSize();
        return label;
    }

    float advance(const std::u32string& text) { return advanceOf(probe(), text); }

    // The empty label is created at the first measurement and reused after that, so repeated calls
    // to advance() within a test do not add labels.
    Label* probe() {
        if (probe_ == nullptr) {
            probe_ = makeLabel("");
        }
        return probe_;
    }

    // Quads drawn by the label over all of its pages.
    static int quadCount(Label* label) {
        // A label with no batch nodes counts as zero, so the tests of empty text need no special
        // case.
        int count = 0;
        for (SpriteBatchNode* batchNode : label->getBatchNodes()) {
            count += batchNode->getTextureAtlas()->getTotalQuads();
        }
        return count;
    }

private:
    Label* probe_ = nullptr;
};

using Widths = std::vector<float>;

// Trailing spaces count in the width when the text is a single line; the table below shows them
// dropped at a wrap and at the end of the last of several lines.
TEST_F(LabelLayoutTest, OneLineKeepsItsTrailingSpaces) {
    Label* label = layout("ab  ");
    EXPECT_EQ(label->getLinesWidth(), (Widths{advance(U"ab  ")}));
    EXPECT_FLOAT_EQ(label->getContentSize().width, advance(U"ab  "));
    EXPECT_EQ(label->getStringNumLines(), 1);
    EXPECT_FLOAT_EQ(label->getContentSize().height, label->getLineHeight());
}

// Each case names the text, the wrap width in units of the advance of a
// prefix plus half a letter of margin, and the expected lines.
struct WrapCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::u32string text;
    // Only its width matters, and it need not start the text: "LongWordIsCut" uses four m's to
    // size a box for text that begins with "ab".
    std::u32string widthPrefix;
    bool byCharacter;
    // Each entry is measured and its width compared, so a wrong break between pieces of equal
    // width would go unnoticed. An empty entry stands for a line of width 0.
    std::vector<std::u32string> lineTexts;
};

class LabelWrapTest : public LabelLayoutTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(LabelWrapTest, LineWidthsAreExact) {
    const WrapCase& wrap = GetParam();
    // The extra half letter keeps the prefix clear of the limit while leaving too little room for
    // another n.
    const float maxWidth = advance(wrap.widthPrefix) + advance(U"n") / 2.0f;
    std::string utf8;
    // The label takes UTF-8 while the table holds UTF-32. Any letter outside ASCII is written as a
    // no-break space, so a row with another such letter needs a real encoder here.
    for (char32_t c : wrap.text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += "\xc2\xa0"; // the only non-ASCII letter of the table
        }
    }
    Label* label = layout(utf8, maxWidth, wrap.byCharacter);
    Widths expected;
    for (const std::u32string& line : wrap.lineTexts) {
        expected.push_back(advance(line));
    }
    EXPECT_EQ(label->getLinesWidth(), expected);
    EXPECT_EQ(label->getStringNumLines(), static_cast<int>(expected.size()));
}

// In the last row the box holds "mmm" plus half an n. The two spaces after the line feed leave too
// little room for the word, so it moves down, and the spaces left behind are dropped, giving the
// empty line of width 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelWrapTest,
    ::testing::Values(
        // The space that ends a wrapped line does not count in its width.
        WrapCase{"WordWrap", U"alpha beta gamma", U"alpha beta", false, {U"alpha beta", U"gamma"}},
        WrapCase{"CharacterWrap", U"abcdef", U"abc", true, {U"abc", U"def"}},
        // A word wider than the box is cut into pieces that fit it alone.
        WrapCase{"LongWordIsCut", U"ab mmmmmmmm", U"mmmm", false, {U"ab", U"mmmm", U"mmmm"}},
        // Spaces never wrap: they run past the box and are then dropped.
        WrapCase{"TrailingSpacesOfAWrappedLine", U"ab      cd", U"ab", false, {U"ab", U"cd"}},
        // The last line of several drops its trailing spaces, a line ended by
        // a line feed keeps them.
        WrapCase{"LineFeedKeepsTrailingSpaces", U"ab  \ncd  ", U"abcdefgh", false, {U"ab  ", U"cd"}},
        WrapCase{"NoBreakSpaceJoinsWords", U"xx ab\u00A0c", U"xx ab", false, {U"xx", U"ab\u00A0c"}},
        WrapCase{"PlainSpaceBreaks", U"xx ab c", U"xx ab", false, {U"xx ab", U"c"}},
        // The spaces before a line feed belong to their own line only: the
        // next line, wrapping after leading spaces, is not made narrower.
        WrapCase{"LineFeedResetsTrailingSpaces", U"ab  \n  mmm", U"mmm", false, {U"ab  ", U"", U"mmm"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// A line feed ends one line and starts another even with nothing on either side, so both lines
// count in the height though neither has a quad.
TEST_F(LabelLayoutTest, LineFeedAloneGivesTwoLines) {
    Label* label = layout("\n");
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(label->getTextDesiredHeight(), 2.0f * label->getLineHeight());
    EXPECT_EQ(label->getLinesWidth(), (Widths{0.0f, 0.0f}));
    EXPECT_EQ(quadCount(label), 0);
}

// The height is zero too, not the one line height that a single line of text gets.
TEST_F(LabelLayoutTest, EmptyTextHasNoSizeAndNoQuads) {
    Label* label = layout("");
    EXPECT_EQ(label->getContentSize(), Size(0.0f, 0.0f));
    EXPECT_EQ(quadCount(label), 0);
}

TEST_F(LabelLayoutTest, KerningOfAPairIsAddedAfterItsFirstLetter) {
    Label* label = layout("AV");
    int count = 0;
    // With a null vector argument the result is a new vector that the caller must delete, which is
    // why both paths below do so. Deleting is harmless when the result is null.
    std::vector<int>* kernings =
        label->getFontAtlas()->getFont()->getHorizontalKerningForTextUTF32(U"AV", count, nullptr);
    if (kernings == nullptr || (*kernings)[1] == 0) {
        delete kernings;
        GTEST_SKIP() << "the font gives no kerning for AV";
    }
    // Entry i is the adjustment between letters i - 1 and i, so the A-V pair is at index 1. It is
    // copied before the vector is deleted.
    const int kerning = (*kernings)[1];
    delete kernings;
    FontLetterDefinition a;
    FontLetterDefinition v;
    label->getFontAtlas()->getLetterDefinitionForChar(U'A', a);
    label->getFontAtlas()->getLetterDefinitionForChar(U'V', v);
    EXPECT_FLOAT_EQ(label->getContentSize().width, static_cast<float>(a.xAdvance + kerning + v.xAdvance));
    // The V starts where the kerned advance of the A ends.
    EXPECT_FLOAT_EQ(label->getLettersInfo()[1].positionX, static_cast<float>(a.xAdvance + kerning) + v.offsetX);
}

TEST_F(LabelLayoutTest, NoBreakSpaceMeasuresAsASpaceAndIsValidOnlyWithItsOwnGlyph) {
    Label* spaced = layout("a b");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // letter b would be read as part of the escape.
    Label* joined = layout("a\xc2\xa0"
                           "b");
    EXPECT_FLOAT_EQ(joined->getContentSize().width, spaced->getContentSize().width);
    FontLetterDefinition own;
    const bool atlasHasIt = joined->getFontAtlas()->getLetterDefinitionForChar(0x00A0, own);
    EXPECT_EQ(joined->getLettersInfo()[1].valid, atlasHasIt);
}

TEST_F(LabelLayoutTest, OnePageLabelReservesRoomForTheWholeText) {
    Label* label = layout(std::string(100, 'x'));
    ASSERT_EQ(label->getBatchNodes().size(), 1u);
    EXPECT_GE(label->getBatchNodes()[0]->getTextureAtlas()->getCapacity(), 100);
    EXPECT_EQ(quadCount(label), 100);
    // Quads are numbered from 0 in text order on the single page, so the hundredth letter has
    // index 99.
    EXPECT_EQ(label->getLettersInfo()[99].atlasIndex, 99);
}

// The expected values match (n + 1) * 4 / 3 in whole numbers: 30 * 4 / 3 = 40, 4 / 3 = 1 and 16 /
// 3 = 5. Giving 1 for 0 lets an empty atlas grow at all.
TEST_F(LabelLayoutTest, AtlasCapacityGrowsByAThirdPlusOne) {
    EXPECT_EQ(Label::grownAtlasCapacity(29), 40);
    EXPECT_EQ(Label::grownAtlasCapacity(0), 1);
    EXPECT_EQ(Label::grownAtlasCapacity(3), 5);
}

TEST_F(LabelLayoutTest, HorizontalAlignmentOffsetsEachLine) {
    Label* label = makeLabel("");
    label->setDimensions(300.0f, 0.0f);
    label->setString("ab\nabcd");
    label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::TOP);
    label->getContentSize();
    const Widths& widths = label->getLinesWidth();
    ASSERT_EQ(label->getLinesOffsetX().size(), 2u);
    EXPECT_FLOAT_EQ(label->getLinesOffsetX()[0], 300.0f - widths[0]);
    EXPECT_FLOAT_EQ(label->getLinesOffsetX()[1], 300.0f - widths[1]);
    label->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    label->getContentSize();
    EXPECT_FLOAT_EQ(label->getLinesOffsetX()[0], (300.0f - widths[0]) / 2.0f);
}

// --- overflow ---------------------------------------------------------------------

TEST_F(LabelLayoutTest, ClampHidesLettersWhoseCentreLeavesTheBox) {
    Label* label = makeLabel("");
    // Without wrapping, all eight letters stay on one line and run past the box, so the clamp has
    // something to hide.
    label->enableWrap(false);
    label->setOverflow(Label::Overflow::CLAMP);
    label->setString("abcdefgh");
    label->setDimensions(advance(U"abcd"), 0.0f);
    label->getContentSize();
    // a to d have their centres inside, the rest outside.
    EXPECT_EQ(quadCount(label), 4);
    EXPECT_EQ(label->getLettersInfo()[3].atlasIndex, 3);
    // An index of -1 marks a letter that has no quad; its record stays in the list, so later
    // letters keep their text positions.
    EXPECT_EQ(label->getLettersInfo()[4].atlasIndex, -1);
}

TEST_F(LabelLayoutTest, ClampWithWrapTestsOnlyLinesWiderThanTheBox) {
    Label* label = makeLabel("");
    label->setOverflow(Label::Overflow::CLAMP);
    label->setString("ab cd");
    // Room for two letters and a margin, so the text wraps at its space. The four quads are a, b,
    // c and d, as a space has none.
    label->setDimensions(advance(U"ab") + advance(U"n") / 2.0f, 0.0f);
    label->getContentSize();
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_EQ(quadCount(label), 4) << "both lines fit, nothing is hidden";
}

TEST_F(LabelLayoutTest, ClampCutsLettersBelowTheBox) {
    Label* label = makeLabel("");
    label->setOverflow(Label::Overflow::CLAMP);
    label->setString("ab\ncd\nef");
    // The box ends halfway down the second line. Line feeds have letter records too, so e and f
    // are at indices 6 and 7.
    label->setDimensions(200.0f, label->getLineHeight() * 1.5f);
    label->getContentSize();
    // The third line lies wholly below the box.
    EXPECT_EQ(label->getLettersInfo()[6].atlasIndex, -1);
    EXPECT_EQ(label->getLettersInfo()[7].atlasIndex, -1);
    EXPECT_GE(label->getLettersInfo()[0].atlasIndex, 0);
}

TEST_F(LabelLayoutTest, ShrinkLowersTheFontSizeUntilTheTextFits) {
    Label* label = makeLabel("");
    label->setOverflow(Label::Overflow::SHRINK);
    label->setString("one two three four five six");
    // Taken before the layout, while the font still has its full size; the line height afterwards
    // would be that of the shrunk font.
    const float boxHeight = label->getLineHeight() * 2.0f;
    label->setDimensions(120.0f, boxHeight);
    label->getContentSize();
    const float size = label->getTTFConfig().fontSize;
    EXPECT_LT(size, kFontSize);
    EXPECT_GT(size, 0.0f);
    EXPECT_EQ(size, static_cast<float>(static_cast<int>(size))) << "the size drops in whole steps";
    EXPECT_LE(label->getTextDesiredHeight(), boxHeight);
    EXPECT_FLOAT_EQ(label->getOriginalFontSize(), kFontSize);
    // One size larger would not have fitted.
    Label* larger = makeLabel("", size + 1.0f);
    larger->setMaxLineWidth(120.0f);
    larger->setString("one two three four five six");
    larger->getContentSize();
    EXPECT_GT(larger->getTextDesiredHeight(), boxHeight);
}

TEST_F(LabelLayoutTest, ResizeHeightFollowsTheText) {
    Label* label = makeLabel("");
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    // The height of 500 is discarded, as the next line shows: in this mode the height comes from
    // the text and only the width is the caller's.
    label->setDimensions(60.0f, 500.0f);
    EXPECT_FLOAT_EQ(label->getHeight(), 0.0f);
    label->setString("one two three four");
    const float height = label->getContentSize().height;
    EXPECT_FLOAT_EQ(height, label->getTextDesiredHeight());
    EXPECT_FLOAT_EQ(label->getContentSize().width, 60.0f);
    EXPECT_GT(label->getStringNumLines(), 1);
    label->enableWrap(false);
    EXPECT_TRUE(label->isWrapEnabled()) << "the wrap cannot be switched off";
}

// --- text and flags ------------------------------------------------------------------

TEST_F(LabelLayoutTest, SameStringTwiceDoesNotDirtyTheContent) {
    Label* label = layout("same");
    // A precondition: if layout() had left the content dirty, the check after the repeated string
    // would say nothing.
    ASSERT_FALSE(label->isContentDirty());
    label->setString("same");
    EXPECT_FALSE(label->isContentDirty());
    label->setString("other");
    EXPECT_TRUE(label->isContentDirty());
}

TEST_F(LabelLayoutTest, OverLongTextIsCutWithOneMessage) {
    Label* label = makeLabel("");
    const std::string text(Label::kMaxStringLength + 1, 'x');
    ::testing::internal::CaptureStderr();
    // Both the setter and the layout run inside the capture, so a second message from either would
    // be caught.
    label->setString(text);
    label->getContentSize();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Error: Label text is too long 16385 > 16384 and it will be truncated!"), std::string::npos);
    // The search resumes one character past the first match, so finding nothing means there was a
    // single message.
    EXPECT_EQ(logged.find("too long", logged.find("too long") + 1), std::string::npos) << "logged once";
    EXPECT_EQ(label->getStringLength(), 16384);
    EXPECT_EQ(label->getString().size(), text.size()) << "the UTF-8 text is kept whole";
    EXPECT_EQ(quadCount(label), 16384);
}

TEST_F(LabelLayoutTest, InvalidUtf8KeepsThePreviousText) {
    Label* label = layout("good");
    // The byte 0xFF cannot occur in UTF-8, so the conversion fails. The stored string is already
    // the new one, while the decoded text that gets laid out is still the old.
    label->setString("bad\xff");
    label->getContentSize();
    EXPECT_EQ(label->getString(), "bad\xff");
    EXPECT_EQ(label->getUtf32Text(), U"good");
}

TEST_F(LabelLayoutTest, WithoutFullLayoutLinesAreMeasuredButNoQuadsBuilt) {
    Label* label = makeLabel("");
    // A global switch, so it is set back before the checks; otherwise later tests would build no
    // quads.
    s_labelFullLayout = false;
    label->setString("ab\ncd");
    label->updateContent();
    s_labelFullLayout = true;
    EXPECT_FALSE(label->isContentDirty());
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(label->getContentSize().width, advance(U"cd") > advance(U"ab") ? advance(U"cd") : advance(U"ab"));
    // Still zero with the switch back on: updateContent() left the content clean, so reading the
    // size did not start a full layout.
    EXPECT_EQ(quadCount(label), 0);
}

// The bar after the backspace adds nothing to the width, so b follows as if straight after a. The
// backspace keeps a record of its own at index 1, marked not valid.
TEST_F(LabelLayoutTest, BackspaceKeepsThePenForTheNextLetter) {
    Label* label = layout("a\b|b");
    EXPECT_FALSE(label->getLettersInfo()[1].valid);
    EXPECT_FLOAT_EQ(label->getContentSize().width, advance(U"ab"));
}

TEST_F(LabelLayoutTest, LettersAreKeptAndSpacesHaveNone) {
    Label* label = layout("a b");
    Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(0), letter);
    EXPECT_EQ(label->getLetter(1), nullptr) << "a space has no quad";
    // Index 3 is one past the end of the text and gives null, as the space does.
    EXPECT_EQ(label->getLetter(3), nullptr);
    label->setString("x");
    label->getContentSize();
    EXPECT_EQ(label->getLetter(0), letter) << "the sprite survives the layout";
    // The sprite is a child of the label. One child shows that the repeated calls reused it and
    // that the null results added none.
    EXPECT_EQ(label->getChildrenCount(), 1u);
}

TEST_F(LabelLayoutTest, SystemFontLabelHasNoLetters) {
    Label* label = Label::createWithSystemFont("abc", "DejaVu Sans", 12.0f);
    EXPECT_EQ(label->getLetter(0), nullptr);
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
}

// Creation fails as a whole and returns null, so callers must test the pointer before using the
// label.
TEST_F(LabelLayoutTest, MissingFontFileGivesNoLabel) {
    EXPECT_EQ(Label::createWithTTF("x", "/no/such/font.ttf", 12.0f), nullptr);
}

TEST_F(LabelLayoutTest, DescriptionCarriesTheTagAndText) {
    Label* label = layout("hi");
    label->setTag(5);
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 5, Label = >hi");
}

} // namespace
