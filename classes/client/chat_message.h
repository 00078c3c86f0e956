#pragma once

#include <cstdint>
#include <string>

// One chat line as the interface's chat keeps it: the fields the client's
// chat formatting reads.
struct ChatMessage {
    // 0: a player's chat line; other types are notices and private lines.
    std::int32_t type = 0;
    std::uint8_t channel = 0; // 1-based chat channel
    std::int32_t senderId = 0;
    std::string text;
    std::string secondText;
    std::string senderName;
    bool received = false; // a private line received rather than sent
};
