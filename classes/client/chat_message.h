#pragma once

#include "classes/entities/var_map.h"

#include <cstdint>
#include <string>

// One chat line as the interface's chat keeps it: a player's line or a
// notice (type 0), a result notice from the server (type 1) or a private
// message (type 2). The handlers build it on their stack; the chat copies
// what it keeps.
struct ChatMessage {
    static constexpr std::int32_t kLine = 0;
    static constexpr std::int32_t kResultNotice = 1;
    static constexpr std::int32_t kPrivate = 2;

    ChatMessage() = default;
    ChatMessage(std::int32_t messageType, std::uint8_t messageChannel, std::int32_t sender)
        : type(messageType), channel(messageChannel), senderId(sender) {}

    // 0: a player's chat line; other types are notices and private lines.
    std::int32_t type = 0;
    std::uint8_t channel = 0; // chat channel, as the message carries it
    std::int32_t senderId = 0;
    // Values for the text templates of the line.
    VarMap variables;
    std::string text;
    std::string secondText; // a private line's text
    std::string senderName; // a private line's sender
    bool received = false;  // a private line received rather than sent

    // A result notice's code, code-specific flag, two values and text
    // (usually a player's or a clan's name).
    std::int32_t code = 0;
    std::int32_t flag = 0;
    std::int32_t valueA = 0;
    std::int32_t valueB = 0;
    std::string name;
};
