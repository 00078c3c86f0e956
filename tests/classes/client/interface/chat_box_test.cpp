// The chat box: the chat window's lines with their channel filter, and the
// player's sent lines that the chat input steps through.

#include "classes/client/interface/chat_box.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SentTexts(const ChatBox& box) {
    std::vector<std::string> texts;
    for (const ChatBoxLine& line : box.sentLines) {
        EXPECT_EQ(line.channelBits, ChatBox::kSentLineBits);
        texts.push_back(line.text);
    }
    return texts;
}

TEST(ChatBoxTest, SentLinesKeepNineDistinctNewestLast) {
    ChatBox box;
    for (const char* line : {"a", "b", "c"}) {
        box.AddSentLine(line);
    }
    box.AddSentLine("a"); // an equal older line moves to the newest place
    EXPECT_EQ(SentTexts(box), (std::vector<std::string>{"b", "c", "a"}));
    for (const char* line : {"d", "e", "f", "g", "h", "i"}) {
        box.AddSentLine(line);
    }
    EXPECT_EQ(box.sentLines.size(), 9u);
    box.AddSentLine("j"); // the tenth distinct line drops the oldest
    EXPECT_EQ(SentTexts(box), (std::vector<std::string>{"c", "a", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_EQ(box.cursor, 9u);
}

TEST(ChatBoxTest, EmptyLineOnlyMovesTheCursorAfterTheNewest) {
    ChatBox box;
    box.AddSentLine("one");
    box.AddSentLine("two");
    ASSERT_NE(box.PreviousSentLine(), nullptr);
    EXPECT_EQ(box.cursor, 1u);
    box.AddSentLine("");
    box.AddSentLine(nullptr);
    EXPECT_EQ(SentTexts(box), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(box.cursor, 2u);
}

TEST(ChatBoxTest, CursorStepsThroughTheSentLinesAndStopsAtTheEnds) {
    ChatBox box;
    EXPECT_EQ(box.PreviousSentLine(), nullptr);
    EXPECT_EQ(box.NextSentLine(), nullptr);
    box.AddSentLine("one");
    box.AddSentLine("two");
    const std::string* line = box.PreviousSentLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, "two");
    line = box.PreviousSentLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, "one");
    EXPECT_EQ(box.PreviousSentLine(), nullptr); // stays at the oldest
    line = box.NextSentLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(*line, "two");
    EXPECT_EQ(box.NextSentLine(), nullptr); // past the newest: an empty field
    EXPECT_EQ(box.cursor, 2u);
}

TEST(ChatBoxTest, LinesDropTheOldestAtTheirLimit) {
    ChatBox box;
    for (std::size_t i = 0; i < ChatBox::kMaxLines + 5; ++i) {
        box.AddLine(1, std::to_string(i));
    }
    EXPECT_EQ(box.lines.size(), ChatBox::kMaxLines - 1);
    EXPECT_EQ(box.lines.back().text, std::to_string(ChatBox::kMaxLines + 4));
}

// At the limit the new line takes the dropped one's place with its own
// channel and its whole text, longer or shorter than the dropped one.
TEST(ChatBoxTest, AFullBoxsNewLineKeepsItsOwnChannelAndText) {
    ChatBox box;
    for (std::size_t i = 0; i + 1 < ChatBox::kMaxLines; ++i) {
        box.AddLine(1, std::to_string(i) + std::string(i % 2 * 30, '.'));
    }
    const std::string longer(300, 'y');
    box.AddLine(0x40, longer);
    box.AddLine(0x8, "z");
    ASSERT_EQ(box.lines.size(), ChatBox::kMaxLines - 1);
    EXPECT_EQ(box.lines.front().text, "2");
    EXPECT_EQ(box.lines.front().channelBits, 1);
    EXPECT_EQ(box.lines[box.lines.size() - 2].text, longer);
    EXPECT_EQ(box.lines[box.lines.size() - 2].channelBits, 0x40);
    EXPECT_EQ(box.lines.back().text, "z");
    EXPECT_EQ(box.lines.back().channelBits, 0x8);
}

TEST(ChatBoxTest, FillTextShowsTheNewestLinesTheMaskLetsThrough) {
    ChatBox box;
    for (std::int32_t i = 0; i < 20; ++i) {
        box.AddLine(i % 2 == 0 ? 0x1 : 0x40, "line" + std::to_string(i));
    }
    DialogText text;
    text.H = 10000; // room for every line
    text.SetText("old");

    box.channelMask = 0x40;
    box.FillText(&text);
    // The ten odd lines, oldest first, each but the first after a markup
    // line break.
    std::string expected;
    for (std::int32_t i = 1; i < 20; i += 2) {
        expected += (expected.empty() ? "" : "\\n") + std::string("line") + std::to_string(i);
    }
    EXPECT_EQ(text.GetText(), expected);

    // Both channels: the twelve newest, 8 to 19.
    box.channelMask = 0x1 | 0x40;
    box.FillText(&text);
    EXPECT_EQ(text.GetText().rfind("line8\\n", 0), 0u) << text.GetText();

    box.channelMask = 0x100; // no line has this bit
    box.FillText(&text);
    EXPECT_EQ(text.GetText(), "");
    box.FillText(nullptr);
}

} // namespace
