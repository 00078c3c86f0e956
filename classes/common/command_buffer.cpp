#include "classes/common/command_buffer.h"

#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct CommandArguments {
    std::array<std::string, kCommandMaxWords> words;
    std::size_t count = 0;
    std::string rest;
};

// The commands server text may run: the menus, dialogs, timers and camera
// clips that server-driven dialogs and scripts need.
constexpr std::array<std::string_view, 9> kServerCommands = {
    "ui",   "create_menu", "delete_menu",    "cd_menu",   "delete_all_menu",
    "ddgm", "timer_set",   "show_interface", "game_clip",
};

// Characters of a dropped command's name shown in the log.
constexpr int kLoggedNameMaxChars = 64;

// Bytes [begin, end) of the buffer that came from server text.
struct TextSpan {
    std::size_t begin;
    std::size_t end;
};

struct CommandState {
    std::string buffer;
    std::vector<TextSpan> serverSpans;
    bool bufferRunning = false;
    // Server lines under way (a server command may run text itself).
    int serverDepth = 0;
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

class ServerLineScope {
public:
    explicit ServerLineScope(bool active) : active_(active) {
        if (active_) {
            ++state().serverDepth;
        }
    }
    ~ServerLineScope() {
        if (active_) {
            --state().serverDepth;
        }
    }
    ServerLineScope(const ServerLineScope&) = delete;
    ServerLineScope& operator=(const ServerLineScope&) = delete;

private:
    bool active_;
};

// Whether the line at bytes [begin, end) of a text came from the server.
using LineOrigin = bool (*)(std::size_t begin, std::size_t end);

bool localLine(std::size_t /*begin*/, std::size_t /*end*/) {
    return false;
}

bool serverLine(std::size_t /*begin*/, std::size_t /*end*/) {
    return true;
}

// A buffered line with any byte of server text counts as server text: the
// buffer adds no separators, so a line may join text of both origins.
bool bufferLineFromServer(std::size_t begin, std::size_t end) {
    const std::vector<TextSpan>& spans = state().serverSpans;
    return std::any_of(spans.begin(), spans.end(),
                       [&](const TextSpan& span) { return span.begin < end && begin < span.end; });
}

void appendToBuffer(std::string_view text, bool fromServer) {
    CommandState& commands = state();
    if (commands.buffer.size() + text.size() > kCommandBufferMaxChars) {
        return;
    }
    const std::size_t begin = commands.buffer.size();
    commands.buffer.append(text);
    if (fromServer && !text.empty()) {
        commands.serverSpans.push_back({begin, commands.buffer.size()});
    }
}

// The name as a log line may show it: control bytes become '?'.
std::string printableName(const std::string& name) {
    std::string shown = name.substr(0, kLoggedNameMaxChars);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// Runs the commands of `text`; reads `text` afresh at every step, since a
// command may append to it. The quote flag lives through the
// whole run: an open quote protects the separators of the following lines.
void executeCommands(const std::string& text, LineOrigin fromServer) {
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
        const ServerLineScope scope(fromServer(position, stop));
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
    appendToBuffer(untilZero(text), cmd_ServerTextRuns());
}

void cmd_QueueServerText(const std::string& text) {
    appendToBuffer(untilZero(text), true);
}

bool cmd_ServerTextRuns() {
    return state().serverDepth > 0;
}

bool cmd_IsServerCommand(std::string_view name) {
    return std::find(kServerCommands.begin(), kServerCommands.end(), name) != kServerCommands.end();
}

void cmd_ExecuteServerText(const std::string& text) {
    const std::string copy(untilZero(text));
    executeCommands(copy, serverLine);
}

void cmd_ExecuteQueued() {
    CommandState& commands = state();
    // A command that runs the buffer itself would start it again from its
    // first line, itself included; the run under way reaches every line.
    if (commands.buffer.empty() || commands.bufferRunning) {
        return;
    }
    commands.bufferRunning = true;
    executeCommands(commands.buffer, bufferLineFromServer);
    commands.buffer.clear();
    commands.serverSpans.clear();
    commands.bufferRunning = false;
}

void cmd_ExecuteText(const std::string& text) {
    const std::string copy(untilZero(text));
    executeCommands(copy, localLine);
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
    if (arguments.count != 0 && cmd_ServerTextRuns() && !cmd_IsServerCommand(arguments.words[0])) {
        engine::log("Server command \"%s\" is not allowed and is dropped", printableName(arguments.words[0]).c_str());
        clearArguments();
        return;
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

std::int32_t cmd_ArgvInt(std::size_t index) {
    // One past the largest magnitude an int32 holds: the digits stop growing
    // the value there, so that a long number cannot overflow.
    constexpr std::int64_t kMagnitudeLimit = std::int64_t{1} << 31;
    const std::string& word = cmd_Argv(index);
    std::size_t i = 0;
    while (i < word.size() && (word[i] == ' ' || (word[i] >= '\t' && word[i] <= '\r'))) {
        ++i;
    }
    const bool negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) {
        ++i;
    }
    std::int64_t magnitude = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (word[i] - '0'), kMagnitudeLimit);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}
