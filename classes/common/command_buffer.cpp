#include "classes/common/command_buffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

struct CommandArguments {
    std::array<std::string, kCommandMaxWords> words;
    std::size_t count = 0;
    std::string rest;
};

struct CommandState {
    std::string buffer;
    bool bufferRunning = false;
    CommandArguments arguments;
    ConsoleCommandLookup lookup;
};

CommandState& state() {
    static CommandState commands;
    return commands;
}

bool isBlank(char c) {
    const auto value = static_cast<std::int8_t>(c);
    return (value >= 1 && value <= 32) || value < 0;
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) {
        ++p;
    }
    return p;
}

// Blanks and whole-line "//" comments before a token.
const char* skipToToken(const char* p) {
    p = skipBlanks(p);
    while (p[0] == '/' && p[1] == '/') {
        while (*p != '\0' && *p != '\n') {
            ++p;
        }
        p = skipBlanks(p);
    }
    return p;
}

void appendBounded(std::string& token, char c) {
    if (token.size() < kCommandTokenMaxChars) {
        token.push_back(c);
    }
}

std::string_view untilZero(const std::string& text) {
    return std::string_view(text.c_str());
}

void clearArguments() {
    CommandArguments& arguments = state().arguments;
    arguments.count = 0;
    arguments.rest.clear();
}

// Runs the commands of `text`; reads `text` afresh at every step, since a
// command may append to it. The quote flag lives through the
// whole run: an open quote protects the separators of the following lines.
void executeCommands(const std::string& text) {
    bool quoted = false;
    std::size_t position = 0;
    while (position < text.size() && text[position] != '\0') {
        std::size_t stop = position;
        while (stop < text.size() && text[stop] != '\0' && !isLineBreak(text[stop]) && (quoted || text[stop] != ';')) {
            if (text[stop] == '"') {
                quoted = !quoted;
            }
            ++stop;
        }
        const std::size_t length = std::min(stop - position, kCommandLineMaxChars);
        cmd_ExecuteLine(std::string(text, position, length));
        position = stop;
        while (position < text.size() && (isLineBreak(text[position]) || text[position] == ';')) {
            ++position;
        }
    }
}

} // namespace

void SetConsoleCommandLookup(ConsoleCommandLookup lookup) {
    state().lookup = std::move(lookup);
}

void cmd_QueueText(const std::string& text) {
    const std::string_view queued = untilZero(text);
    std::string& buffer = state().buffer;
    if (buffer.size() + queued.size() > kCommandBufferMaxChars) {
        return;
    }
    buffer.append(queued);
}

void cmd_ExecuteQueued() {
    CommandState& commands = state();
    // A command that runs the buffer itself would start it again from its
    // first line, itself included; the run under way reaches every line.
    if (commands.buffer.empty() || commands.bufferRunning) {
        return;
    }
    commands.bufferRunning = true;
    executeCommands(commands.buffer);
    commands.buffer.clear();
    commands.bufferRunning = false;
}

void cmd_ExecuteText(const std::string& text) {
    const std::string copy(untilZero(text));
    executeCommands(copy);
}

void cmd_ExecuteLine(std::string_view line) {
    clearArguments();
    const std::string copy(line.substr(0, std::min(line.size(), kCommandLineMaxChars)));
    CommandArguments& arguments = state().arguments;
    const char* cursor = copy.c_str();
    while (arguments.count < kCommandMaxWords) {
        const std::string& token = cmd_ParseToken(cursor);
        if (cursor == nullptr) {
            break;
        }
        arguments.words[arguments.count++] = token;
        if (arguments.count == 1) {
            arguments.rest = skipBlanks(cursor);
        }
    }
    if (arguments.count != 0 && state().lookup) {
        if (const ConsoleCommandHandler* handler = state().lookup(arguments.words[0])) {
            if (*handler) {
                (*handler)();
            }
        }
    }
    clearArguments();
}

const std::string& cmd_ParseToken(const char*& cursor) {
    thread_local std::string token;
    if (cursor == nullptr) {
        return token;
    }
    token.clear();
    const char* p = skipToToken(cursor);
    const bool quoted = *p == '"';
    if (quoted) {
        ++p;
        while (*p != '\0' && *p != '"') {
            appendBounded(token, *p++);
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p != '\0' && !isBlank(*p)) {
            appendBounded(token, *p++);
        }
    }
    cursor = (*p == '\0' && token.empty() && !quoted) ? nullptr : p;
    return token;
}

std::size_t cmd_Argc() {
    return state().arguments.count;
}

const std::string& cmd_Argv(std::size_t index) {
    static const std::string empty;
    const CommandArguments& arguments = state().arguments;
    return index < arguments.count ? arguments.words[index] : empty;
}

const std::string& cmd_Args() {
    return state().arguments.rest;
}
