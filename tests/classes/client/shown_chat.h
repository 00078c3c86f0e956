#pragma once

// The chat as the player reads it: the interface's chat box lines without
// their markup, each with its channel, the sender part before the "> "
// separator and the text behind it.

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/interface/interface.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

struct ShownChatLine {
    std::int32_t channel = -1;
    std::string sender;
    std::string text;
};

inline ShownChatLine ShownLineOf(const ChatBoxLine& line) {
    ShownChatLine shown;
    const auto bits = static_cast<std::uint32_t>(line.channelBits);
    // Channel n has bit n - 1, channel 0 bit 31.
    shown.channel = bits != 0 ? (std::countr_zero(bits) + 1) % 32 : -1;
    const std::string plain = DialogText::StripMarkup(line.text);
    const std::size_t separator = plain.find("> ");
    shown.sender = separator != std::string::npos ? plain.substr(0, separator) : "";
    shown.text = separator != std::string::npos ? plain.substr(separator + 2) : plain;
    return shown;
}

// The chat box's lines from the `first` on.
inline std::vector<ShownChatLine> ShownChat(const Interface& ui, std::size_t first = 0) {
    std::vector<ShownChatLine> shown;
    for (std::size_t i = first; i < ui.chatBox.lines.size(); ++i) {
        shown.push_back(ShownLineOf(ui.chatBox.lines[i]));
    }
    return shown;
}

// The texts alone.
inline std::vector<std::string> ShownChatTexts(const Interface& ui, std::size_t first = 0) {
    std::vector<std::string> texts;
    for (const ShownChatLine& line : ShownChat(ui, first)) {
        texts.push_back(line.text);
    }
    return texts;
}
