#pragma once

// The interface's short-term record of the chat window: the messages shown
// there with their channel bits, the channel mask that filters them, and the
// lines the player sent, which the chat input field steps through. Lives as
// long as the interface; main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class DialogText;

struct ChatBoxLine {
    std::int32_t channelBits = 0;
    std::string text; // marked up as dialog text
};

class ChatBox {
public:
    // A line is dropped from the front once the list reaches this many.
    static constexpr std::size_t kMaxLines = 1000;
    // Sent lines kept: the tenth distinct one drops the oldest.
    static constexpr std::size_t kMaxSentLines = 9;
    // The chat window shows at most this many lines.
    static constexpr std::size_t kMaxShownLines = 12;
    static constexpr std::int32_t kDefaultChannelMask = static_cast<std::int32_t>(0xFFFFFF3Fu);
    static constexpr std::int32_t kSentLineBits = 1;

    // A message shown in the chat window (Interface::AddChatMessage).
    void AddLine(std::int32_t channelBits, const std::string& text);
    // Rebuilds a chat text with the newest lines the mask lets through, as
    // many as fit its height; the newest stays even when it alone is too
    // tall. A null item does nothing.
    void FillText(DialogText* text) const;
    // Records a line the player sent: an equal older one moves to the newest
    // place. A null or empty line only puts the cursor after the newest.
    void AddSentLine(const char* line);

    // The chat input field's steps through the sent lines: the line before
    // or after the cursor (null at either end, where the cursor stays).
    const std::string* PreviousSentLine();
    const std::string* NextSentLine();

    std::deque<ChatBoxLine> lines;
    std::int32_t channelMask = kDefaultChannelMask;
    std::deque<ChatBoxLine> sentLines;
    // Index into sentLines; sentLines.size() is "after the newest".
    std::size_t cursor = 0;
};
