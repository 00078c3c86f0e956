// Reads arbitrary bytes as a chat history file of one channel and checks
// what the reader promises: no text beyond the record limit, a damage
// offset inside the file, and whatever was read written out again reads
// back whole to the same messages.

#include "classes/client/interface/chat_history_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ChatHistoryFileContents read = ReadChatHistoryFile(bytes);
    Require(read.complete || read.damagedAt <= size);
    for (const ChatHistoryMessage& message : read.messages) {
        Require(!message.text.empty() && message.text.size() <= kChatHistoryMaxTextBytes);
    }
    const std::deque<ChatHistoryMessage> messages(read.messages.begin(), read.messages.end());
    const ChatHistoryFileContents again =
        ReadChatHistoryFile(WriteChatHistoryFile(read.limit.value_or(1000), messages));
    Require(again.complete && !again.olderLayout && again.messages.size() == messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        Require(again.messages[i].text == messages[i].text);
        Require(again.messages[i].time.SortKey() == messages[i].time.SortKey());
    }
    return 0;
}
