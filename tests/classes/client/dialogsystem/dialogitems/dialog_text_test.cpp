/*
 * Pins down how a text item stores, wraps, edits and loads its text, mostly by comparing the
 * stored string, in which a line break is the two characters backslash and n. A measurer with a
 * fixed character width replaces the font, so each break position can be worked out by hand.
 * Appends carry the width of the current line from one call to the next, and edits such as
 * deleting characters can wrap the text again. Later fixtures register items with a dialog system,
 * because a text that is itself a layout creates further items there, and because variable
 * refreshes reach the texts through the system.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/command_buffer.h"
#include "classes/common/dialog_services.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Every code point is 10 interface units wide.
class FixedWidthMeasurer : public TextMeasurer {
public:
    static constexpr float kCharWidth = 10.0f;
    float MeasureWidth(DialogText&, std::string_view segment) override {
        // Records what was measured, so a test can check how the text was split, or that no
        // measuring took place. The width follows the byte count, which equals the character count
        // for the plain ASCII of the wrap cases.
        segments.emplace_back(segment);
        return kCharWidth * static_cast<float>(segment.size());
    }
    std::vector<std::string> segments;
};

class DialogTextTest : public testing::Test {
protected:
    void SetUp() override {
        system.SetWindowSize(800.0f, 600.0f);
        text.SetMeasurer(&measurer);
    }
    // The services are global, so they are cleared to keep one test's callbacks from reaching the
    // next.
    void TearDown() override { SetDialogServices(nullptr); }

    // Sets the fields directly and returns the fixture's own text, so that a call can be chained
    // onto it.
    DialogText& WrappingText(std::int32_t width, std::int32_t border = 0) {
        text.W = width;
        text.InnerBorderW = border;
        text.WordWrap = true;
        return text;
    }

    // The order of these members matters: text holds the addresses of the other two, so it is
    // declared last and destroyed first.
    DialogSystem system;
    FixedWidthMeasurer measurer;
    DialogText text{&system};
};

// --- wrapping at append time

struct WrapCase {
    // Becomes part of the generated test name, so it must be unique within the table and made of
    // letters, digits or underscores.
    const char* name;
    std::int32_t width;
    // Taken off on both sides: width 120 with border 10 leaves 100. Segments of 60 and 50 make
    // 110, which would still fit if the border counted once.
    std::int32_t border;
    std::vector<std::string> appends;
    std::string stored;
    // Width of the last line after the last append, not of the widest line: 20 for "pq" even
    // though the line before it is far longer.
    std::int32_t lineWidth;
};

const WrapCase kWrapCases[] = {
    {"SegmentsOf60And50BreakBetween", 100, 0, {"abcde abcde"}, "abcde \\nabcde", 50},
    {"OneSegmentOf150StaysWhole", 100, 0, {"abcdefghijklmno"}, "abcdefghijklmno", 150},
    {"FirstSegmentOfALineIsNeverMoved", 100, 0, {"abcdefghijklmno pq"}, "abcdefghijklmno \\npq", 20},
    {"SecondAppendContinuesTheLine", 100, 0, {"abcd ", "abcdef"}, "abcd \\nabcdef", 60},
    {"NewLineInTheInputResetsTheWidth", 100, 0, {"abcde ", "\\nabcdef"}, "abcde \\nabcdef", 60},
    {"ExactFitDoesNotBreak", 100, 0, {"abcd abcd,"}, "abcd abcd,", 100},
    {"InnerBorderNarrowsTheLine", 120, 10, {"abcde abcde"}, "abcde \\nabcde", 50},
    {"MarkupHasNoWidth", 100, 0, {"\\c<255 0 0>abcde \\babcde"}, "\\c<255 0 0>abcde \\b\\nabcde", 50},
    {"BreakCharacterStaysOnItsLine", 100, 0, {"abcdefgh,ijk"}, "abcdefgh,\\nijk", 30},
    {"LinkIsNeverBroken", 100, 0, {"ab http://x.y/z,w"}, "ab \\nhttp://x.y/z,w", 140},
    {"LinkBreaksOnlyBeforeItsSpace", 200, 0, {"http://a.b/c,d efgh ij"}, "http://a.b/c,d efgh \\nij", 20},
};

class DialogTextWrap : public DialogTextTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(DialogTextWrap, StoresLineBreaksBetweenSegments) {
    const WrapCase& c = GetParam();
    WrappingText(c.width, c.border);
    // Appended piece by piece, because the width must carry over: "abcd " leaves the line at 50,
    // and "abcdef" then makes 110 and breaks.
    for (const std::string& append : c.appends) {
        text.AppendText(append);
    }
    EXPECT_EQ(text.GetText(), c.stored);
    EXPECT_EQ(text.GetLineWidth(), c.lineWidth);
}

INSTANTIATE_TEST_SUITE_P(Appends, DialogTextWrap, testing::ValuesIn(kWrapCases),
                         [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST_F(DialogTextTest, MeasuresSegmentsAsShownWithTheCaretAsWritten) {
    WrappingText(1000);
    text.AppendText("a\\qb 5^ c");
    // The backslash of "\q" is dropped for measuring but kept in the stored text, while the caret
    // reaches the measurer unchanged.
    EXPECT_EQ(measurer.segments, (std::vector<std::string>{"aqb ", "5^ ", "c"}));
    EXPECT_EQ(text.GetText(), "a\\qb 5^ c");
}

TEST_F(DialogTextTest, WithoutWordWrapAppendsUnchangedAndKeepsNoWidth) {
    // Far narrower than the text, so the missing break can only come from word wrap being off.
    text.W = 10;
    text.AppendText("abcde abcde");
    EXPECT_EQ(text.GetText(), "abcde abcde");
    EXPECT_EQ(text.GetLineWidth(), 0);
    EXPECT_TRUE(measurer.segments.empty());
}

TEST_F(DialogTextTest, AppendsOnlyTheGivenLength) {
    text.AppendText("abcdef", 3);
    // A null or empty append leaves the text as it was.
    text.AppendText(nullptr);
    text.AppendText("");
    EXPECT_EQ(text.GetText(), "abc");
}

TEST_F(DialogTextTest, HugeMeasuredWidthsNeitherOverflowNorLoseText) {
    class Huge : public TextMeasurer {
        // Close to the largest float, so adding two of these widths gives infinity, and even one
        // is far beyond a 32-bit integer.
        float MeasureWidth(DialogText&, std::string_view) override { return 3.0e38f; }
    } huge;
    WrappingText(100).SetMeasurer(&huge);
    text.AppendText("a b c d");
    // Breaks may be inserted between the segments; stripping the markup leaves just the characters
    // that must survive.
    EXPECT_EQ(DialogText::StripMarkup(text.GetText()), "a b c d");
    // A conversion that wrapped around could come out negative here.
    EXPECT_GT(text.GetLineWidth(), 0);
}

TEST_F(DialogTextTest, WithoutALabelTheWidthIsEstimatedFromTheSize) {
    // No font list: the default measurer has no label to measure with.
    DialogText plain(&system);
    plain.Font = 7;
    plain.Size = 10;
    plain.W = 20;
    plain.WordWrap = true;
    plain.AppendText("abcd efgh");
    EXPECT_EQ(plain.GetMeasuringLabel(), nullptr);
    EXPECT_EQ(plain.GetText(), "abcd \\nefgh"); // 15 + 12 > 20
}

struct EstimateCase {
    std::int32_t size;
    const char* segment;
    // Divides the estimate; a scale of 0 gives the width 0 instead of a division by zero.
    float scale;
    float width;
};

TEST(DialogTextEstimate, CountsCodePointsOfTheSize) {
    // A code point counts as 0.3 of the size: 3 * 32 * 0.3 = 28.8. The second text has five code
    // points in six bytes, so 5 * 10 * 0.3 = 15, halved by the scale to 7.5. Bytes that are not
    // valid UTF-8 give 0.
    const EstimateCase cases[] = {{32, "abc", 1.0f, 28.8f},
                                  {10, "h\xC3\xA9llo", 2.0f, 7.5f},
                                  {10, "\xFF\xFE", 1.0f, 0.0f},
                                  {10, "a", 0.0f, 0.0f}};
    for (const EstimateCase& c : cases) {
        EXPECT_FLOAT_EQ(EstimateTextWidth(c.size, c.segment, c.scale), c.width) << c.segment;
    }
}

// --- editing

TEST_F(DialogTextTest, DeleteCharRemovesOneCharacterOrNothing) {
    struct Case {
        std::int32_t index;
        const char* after;
    };
    // The index counts characters, not bytes: index 1 removes both bytes of the accented letter.
    // Index 3 is one past the end and -1 lies before the start, so both leave the text alone. The
    // literals are split because "c" is a hex digit and would otherwise be read as part of the
    // escape.
    for (const Case& c : {Case{3, "a\xC3\xA9"
                                  "c"},
                          Case{-1, "a\xC3\xA9"
                                   "c"},
                          Case{1, "ac"},
                          Case{0, "\xC3\xA9"
                                  "c"}}) {
        text.SetText("a\xC3\xA9"
                     "c");
        text.DeleteChar(c.index);
        EXPECT_EQ(text.GetText(), c.after) << c.index;
    }
}

TEST_F(DialogTextTest, DeleteLastCharsCountsMarkupAsTwoAndZeroRewraps) {
    struct Case {
        std::int32_t count;
        const char* after;
    };
    // The text is four characters: a, b, backslash and n. A count of 2 therefore takes exactly the
    // line break, 3 takes the b as well, 100 stops at the empty text and -5 removes nothing.
    for (const Case& c : {Case{2, "ab"}, Case{3, "a"}, Case{100, ""}, Case{-5, "ab\\n"}}) {
        text.SetText("ab\\n");
        text.DeleteLastChars(c.count);
        EXPECT_EQ(text.GetText(), c.after) << c.count;
    }
    text.W = 100;
    text.SetText("abcde abcde");
    // Turned on after the text is set, so the text is stored unbroken and the break can only come
    // from the delete of zero characters.
    text.WordWrap = true;
    text.DeleteLastChars(0);
    EXPECT_EQ(text.GetText(), "abcde \\nabcde");
}

TEST_F(DialogTextTest, EditingInvalidUtf8KeepsTheText) {
    // The bytes FF and FE never occur in UTF-8. Neither the rewrap nor the delete may alter such a
    // text, even though index 0 exists.
    text.SetText("\xFF\xFE"
                 "abc");
    text.DeleteLastChars(0);
    text.DeleteChar(0);
    EXPECT_EQ(text.GetText(), "\xFF\xFE"
                              "abc");
}

TEST_F(DialogTextTest, ColourOperationsAppendMarkup) {
    // The first component leaves no trace in the markup. The other three are scaled by 255, so 0.2
    // becomes 51.
    text.AppendColor(TextColor{0.5f, 1.0f, 0.0f, 0.2f});
    text.AppendText("x");
    text.AppendColorEnd();
    text.AppendNewLine();
    // The same object seen through its base interface, so both sets of calls must add to one
    // string in order.
    DescriptionText& description = text;
    description.AppendColor(0.0f, 1.0f, 0.0f);
    description.AppendText(std::string("y"));
    description.AppendSpanEnd();
    description.AppendLineBreak();
    EXPECT_EQ(text.GetText(), "\\c<255 0 51>x\\b\\n\\c<0 255 0>y\\b\\n");
    // Four characters are the two markups "\b" and "\n", so the closing colour and the line break
    // go together.
    description.TrimLastChars(4);
    EXPECT_EQ(text.GetText(), "\\c<255 0 51>x\\b\\n\\c<0 255 0>y");
}

TEST_F(DialogTextTest, FormattedTextIsCutAt2046Characters) {
    const std::string longText(3000, 'a');
    text.SetTextFormat("%s", longText.c_str());
    EXPECT_EQ(text.GetText().size(), DialogText::kMaxFormattedChars);
    text.SetTextFormat("%d-%s", 7, "x");
    // A null format and an empty result both leave "7-x" in place, ready for the "+1".
    text.AppendTextFormat(nullptr);
    text.AppendTextFormat("%s", "");
    text.AppendTextFormat("+%d", 1);
    EXPECT_EQ(text.GetText(), "7-x+1");
}

// --- texts that are layouts

class DialogTextLayoutText : public DialogTextTest {
protected:
    void SetUp() override {
        DialogTextTest::SetUp();
        root = new DialogItem(&system);
        root->Id = 500;
        // The id is set before registering, and the parent is registered before the child that
        // names it through ParentId.
        system.RegisterItem(root, 0, 0, false);
        child = new DialogText(&system);
        child->Id = 501;
        child->ParentId = 500;
        root->Flags |= DialogItemFlag::HasChildren;
        system.RegisterItem(child, 0, 0, false);
    }

    // A layout text of exactly `length` characters whose element's "Text"
    // is "Shown".
    static std::string layoutOfLength(std::size_t length) {
        std::string text = "<?xml version='1.0'?><Item Text='Shown' P=''/>";
        // The unpadded text is 46 characters long, so length must be at least 46; less would wrap
        // around in the unsigned subtraction. Three from the end lies between the quotes of P, so
        // the padding changes nothing but that attribute.
        text.insert(text.size() - 3, length - text.size(), 'x');
        return text;
    }

    std::size_t childrenOfRoot() {
        std::vector<DialogItem*> children;
        system.GetChildren(root->Id, children);
        return children.size();
    }

    DialogItem* root = nullptr;
    DialogText* child = nullptr;
};

TEST_F(DialogTextLayoutText, FortySixCharactersAreShownFortySevenBuildItems) {
    // Both texts are valid XML and differ by a single padding character, so the length alone
    // decides whether the text is shown literally or treated as a layout.
    const std::string shown = layoutOfLength(46);
    ASSERT_EQ(shown.size(), 46u);
    child->SetText(shown.c_str());
    EXPECT_EQ(child->GetText(), shown);
    EXPECT_EQ(childrenOfRoot(), 1u);

    const std::string layout = layoutOfLength(47);
    ASSERT_EQ(layout.size(), 47u);
    child->SetText(layout.c_str());
    EXPECT_EQ(child->GetText(), "Shown");
    EXPECT_EQ(childrenOfRoot(), 2u); // the element's item, under the root
}

TEST_F(DialogTextLayoutText, OpenDialogFromTextSetsATextItemsText) {
    EXPECT_TRUE(system.OpenDialogFromText(child, "<Item Text='From the element'/>", false));
    EXPECT_EQ(child->GetText(), "From the element");
    // An element without a Text attribute clears the text set just before rather than keeping it.
    EXPECT_TRUE(system.OpenDialogFromText(child, "<Item/>", false));
    EXPECT_EQ(child->GetText(), "");
    // A plain item has no text to set.
    EXPECT_TRUE(system.OpenDialogFromText(root, "<Item Text='ignored'/>", false));
}

TEST_F(DialogTextLayoutText, ServerLayoutTextRunsNoCommand) {
    std::vector<std::string> commands;
    const ConsoleCommandHandler record = [&commands] { commands.push_back(cmd_Argv(0)); };
    // The lookup returns the address of a local handler, so it must be removed before this test
    // ends.
    SetConsoleCommandLookup([&record](const std::string&) { return &record; });
    const std::string layout = "<?xml version='1.0'?><Item Text='Shown' Command='quit'/>";
    child->SetText(layout.c_str(), 0, DialogTextOrigin::Server);
    EXPECT_EQ(child->GetText(), "Shown");
    // Commands are queued and run here, so checking the list before this call would prove nothing.
    cmd_ExecuteQueued();
    EXPECT_TRUE(commands.empty());
    // The same layout without the server origin does run its command, which shows that the
    // recording works and that the origin made the difference.
    child->SetText(layout.c_str());
    cmd_ExecuteQueued();
    EXPECT_EQ(commands, (std::vector<std::string>{"quit"}));
    SetConsoleCommandLookup(nullptr);
}

TEST_F(DialogTextLayoutText, FactoryMakesTextsAndTheEditorCaptionShowsTheText) {
    // The item is not registered with the system, so the test owns it and frees it.
    std::unique_ptr<DialogItem> made(system.GetNewItem(DialogClass::Text));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->AsText(), nullptr);
    EXPECT_EQ(made->GetType(), DialogClass::Text);
    made->AsText()->SetText("hello");
    std::string caption;
    made->GetEditorCaption(caption);
    EXPECT_EQ(caption, "<Text \\c<250 250 250>hello\\b >");
}

// --- loading

tinyxml2::XMLElement* parse(tinyxml2::XMLDocument& document, const char* xml) {
    // The returned element belongs to the document: it is valid while the document lives and until
    // the next Parse on it.
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    return document.FirstChildElement();
}

struct LoadCase {
    const char* name;
    const char* xml;
    std::int32_t font;
    std::int32_t size;
    bool wordWrap;
    std::int32_t align;
    std::int32_t vAlign;
};

// Attribute values are matched with their case, so 'left' is unknown and the field keeps its 4. An
// unknown font set zeroes both font and size, even where the element gives them.
const LoadCase kLoadCases[] = {
    {"Defaults", "<Text/>", 1, 32, true, 4, 4},
    {"FontAndSize", "<Text Font='3' Size='14'/>", 3, 14, true, 4, 4},
    {"UnknownFontSetGivesZeros", "<Text FontSet='nothing' Font='3' Size='14'/>", 0, 0, true, 4, 4},
    {"WordWrapZeroTurnsItOff", "<Text WordWrap='0'/>", 1, 32, false, 4, 4},
    {"UnreadableWordWrapTurnsItOn", "<Text WordWrap='no'/>", 1, 32, true, 4, 4},
    {"LeftTop", "<Text Align='LEFT' VAlign='TOP'/>", 1, 32, true, 0, 2},
    {"RightBottom", "<Text Align='RIGHT' VAlign='BOTTOM'/>", 1, 32, true, 1, 3},
    {"UnknownAlignmentsLeaveTheFields", "<Text Align='left' VAlign='MIDDLE'/>", 1, 32, true, 4, 4},
};

class DialogTextLoad : public DialogTextTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(DialogTextLoad, ReadsTheTextAttributes) {
    const LoadCase& c = GetParam();
    tinyxml2::XMLDocument document;
    text.Load(parse(document, c.xml));
    EXPECT_EQ(text.Font, c.font);
    EXPECT_EQ(text.Size, c.size);
    EXPECT_EQ(text.WordWrap, c.wordWrap);
    EXPECT_EQ(text.Align, c.align);
    EXPECT_EQ(text.VAlign, c.vAlign);
}

INSTANTIATE_TEST_SUITE_P(Elements, DialogTextLoad, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(DialogTextTest, ColourIsReadUndividedAndMarkedGiven) {
    tinyxml2::XMLDocument document;
    text.Load(parse(document, "<Text ColorARGB='1 0.5 0.25 0'/>"));
    EXPECT_TRUE(text.HasColor());
    EXPECT_EQ(*text.GetColor(), (TextColor{1.0f, 0.5f, 0.25f, 0.0f}));
    // Loading again without the attribute drops the earlier colour, so no state carries over from
    // one element to the next.
    text.Load(parse(document, "<Text/>"));
    EXPECT_FALSE(text.HasColor());
}

TEST_F(DialogTextTest, TextKeyIsKeptUnlessAbsentOrEmpty) {
    tinyxml2::XMLDocument document;
    // The word "empty" itself stands for no key, just like a missing attribute.
    text.Load(parse(document, "<Text Text='empty'/>"));
    EXPECT_EQ(text.GetTextKey(), nullptr);
    text.Load(parse(document, "<Text Text='menu_title'/>"));
    ASSERT_NE(text.GetTextKey(), nullptr);
    EXPECT_EQ(*text.GetTextKey(), "menu_title");
    EXPECT_EQ(text.GetText(), ""); // set at Create, not by Load
}

// --- localisation and variables

TEST(DialogTextVariables, RefreshSetsOnlyTheTextsThatReferToTheVariable) {
    DialogSystem system;
    std::int32_t lookups = 0;
    DialogClientServices services;
    // The running number in each answer shows when a text was fetched, and so whether a refresh
    // looked it up again.
    services.getText = [&lookups](const std::string& key) { return key + " " + std::to_string(lookups++); };
    services.collectTextKeys = [](const std::string& key, std::set<std::uint32_t>& ids) {
        if (key == "score") {
            ids.insert(42);
        }
    };
    system.SetClientServices(services);
    tinyxml2::XMLDocument document;
    auto* score = new DialogText(&system);
    // Word wrap is off so that no break can enter the compared strings.
    score->Load(parse(document, "<Text Text='score' WordWrap='0'/>"));
    score->Id = 1;
    auto* title = new DialogText(&system);
    title->Load(parse(document, "<Text Text='title' WordWrap='0'/>"));
    title->Id = 2;
    system.RegisterItem(score, 0, 0, true);
    system.RegisterItem(title, 0, 0, true);
    EXPECT_EQ(score->GetText(), "score 0");
    EXPECT_EQ(title->GetText(), "title 1");
    ASSERT_NE(score->GetVariableIds(), nullptr);
    EXPECT_EQ(title->GetVariableIds(), nullptr);

    // No text refers to 41, so nothing is looked up. The "score 2" further down proves it: a
    // needless lookup here would have used up the number 2.
    system.RefreshTextsForVariable(41);
    EXPECT_EQ(score->GetText(), "score 0");
    system.RefreshTextsForVariable(42);
    EXPECT_EQ(score->GetText(), "score 2");
    EXPECT_EQ(title->GetText(), "title 1");
    // There is no fixture to do this, and the callbacks hold a reference to the local counter.
    SetDialogServices(nullptr);
}

} // namespace
