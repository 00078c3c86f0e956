#pragma once

// The chat history's file of one channel. The current layout (version 1):
// the magic "KQHC", a uint16 version, the channel's int32 limit, then the
// messages oldest first, each an 8-byte ChatTime, a uint16 text length and
// the text. The older layout, still read: records from the first byte, each
// a kind byte (1: a date line), an int32 length and the text of a listing
// row ("----------------------------  2020.01.05" or "12:30:05  text").
// Every field is little-endian; a text above kMaxTextBytes ends the file.

#include "classes/client/interface/chat_time.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChatHistoryMessage {
    std::string text; // marked up as dialog text
    ChatTime time;
};

inline constexpr char kChatHistoryMagic[4] = {'K', 'Q', 'H', 'C'};
inline constexpr std::uint16_t kChatHistoryVersion = 1;
// The longest text a record may hold when read.
inline constexpr std::size_t kChatHistoryMaxTextBytes = 16384;

// The largest channel file read: far above a full channel of ordinary
// messages (the highest limit times a few hundred bytes); a larger file is
// left unread and kept.
inline constexpr std::size_t kChatHistoryMaxFileBytes = 64 * 1024 * 1024;

// What one file held.
struct ChatHistoryFileContents {
    // The channel's limit as the file stores it (current layout only).
    std::optional<std::int32_t> limit;
    std::vector<ChatHistoryMessage> messages;
    bool olderLayout = false;
    // False when the reading stopped at a damaged or cut record: the
    // messages before it are kept, `damagedAt` is its byte offset.
    bool complete = true;
    std::size_t damagedAt = 0;
};

// Reads a file's bytes; never reads past them.
ChatHistoryFileContents ReadChatHistoryFile(std::string_view bytes);

// The bytes of a file in the current layout. A text longer than a record may
// hold is cut to kChatHistoryMaxTextBytes (at a character boundary), so that
// the file stays readable.
std::string WriteChatHistoryFile(std::int32_t limit, const std::deque<ChatHistoryMessage>& messages);

// The rows of a listing, which are also the older layout's lines.
std::string FormatChatDateLine(const ChatTime& time);
std::string FormatChatMessageLine(const ChatTime& time, std::string_view text);
