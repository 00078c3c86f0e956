#include "classes/common/command_buffer.h"

namespace {

struct CommandBuffer {
    std::string text;
    CommandLineExecutor executor;
};

CommandBuffer& buffer() {
    static CommandBuffer commands;
    return commands;
}

bool isSeparator(char c) {
    return c == ';' || c == '\n' || c == '\r';
}

} // namespace

void SetCommandLineExecutor(CommandLineExecutor executor) {
    buffer().executor = std::move(executor);
}

void cmd_QueueText(const std::string& text) {
    buffer().text += text;
}

void cmd_ExecuteQueued() {
    std::string text;
    text.swap(buffer().text);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end > start && buffer().executor) {
            buffer().executor(text.substr(start, end - start));
        }
        start = end + 1;
    }
}
