/*
 * Keeps a table of commands, each owning copies of its sub-commands, and gives handlers static
 * helpers for talking over a socket. Text goes out through sendFormatted, which fills a fixed
 * buffer and passes it to sendBuffer; bytes come in through readChunk, at most four per call. The
 * constructor fills the table through addBuiltInCommands. The mutex guards the message queue
 * alone; the command tables have no lock.
 */
#include "engine/frame/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include <sys/socket.h>

namespace engine {

namespace {

// One send never carries more than this many bytes.
constexpr int kSendPieceBytes = 512;
// sendFormatted cuts its text to this buffer, terminator included.
constexpr std::size_t kFormattedBufferBytes = 16386;
// readChunk reads at most this many bytes before it reports "more".
constexpr int kChunkBytes = 4;

} // namespace

const std::string Console::prompt = "> ";

// --- Command ---------------------------------------------------------------

Console::Command::Command(std::string name, std::string help, Handler handler)
    : name_(std::move(name)), help_(std::move(help)), handler_(std::move(handler)) {}

Console::Command::Command(const Command& other) : name_(other.name_), help_(other.help_), handler_(other.handler_) {
    copySubCommands(other);
}

Console::Command& Console::Command::operator=(const Command& other) {
    if (this != &other) {
        name_ = other.name_;
        help_ = other.help_;
        handler_ = other.handler_;
        // This step comes last: if other is a sub-command of this command, replacing the table
        // destroys it, so its name, help and handler must have been copied before.
        copySubCommands(other);
    }
    return *this;
}

Console::Command::~Command() = default;

void Console::Command::copySubCommands(const Command& other) {
    // Built aside first, so that assigning a command its own sub-command
    // never reads a table that is being cleared.
    std::unordered_map<std::string, std::unique_ptr<Command>> copies;
    for (const auto& [key, subCommand] : other.subCommands_) {
        // The copy constructor calls this method again for the next level, so the whole tree below
        // is duplicated and no two commands share a sub-command.
        copies.emplace(key, std::make_unique<Command>(*subCommand));
    }
    subCommands_ = std::move(copies);
}

void Console::Command::addSubCommand(const Command& subCommand) {
    // Replacing an entry destroys the former copy, so a pointer that getSubCommand returned for it
    // is no longer valid.
    subCommands_[subCommand.name_] = std::make_unique<Command>(subCommand);
}

const Console::Command* Console::Command::getSubCommand(const std::string& key) const {
    auto found = subCommands_.find(key);
    return found == subCommands_.end() ? nullptr : found->second.get();
}

// --- Console ---------------------------------------------------------------

Console::Console() {
    addBuiltInCommands();
}

Console::~Console() {
    if (running_) {
        stopRequest_ = true;
        if (consoleThread_.joinable()) {
            consoleThread_.join();
        }
    }
}

char Console::getCommandSeparator() const {
    return commandSeparator_;
}

void Console::setCommandSeparator(char separator) {
    commandSeparator_ = separator;
}

void Console::addCommand(const Command& command) {
    // The table holds its own copy, so later changes to the caller's object do not reach it;
    // addSubCommand extends the stored one.
    commands_[command.getName()] = std::make_unique<Command>(command);
}

void Console::addSubCommand(const std::string& commandName, const Command& subCommand) {
    auto found = commands_.find(commandName);
    if (found != commands_.end()) {
        found->second->addSubCommand(subCommand);
    }
}

const Console::Command* Console::getCommand(const std::string& name) const {
    auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : found->second.get();
}

// --- Connection operations -------------------------------------------------

int Console::sendBuffer(int connection, const void* bytes, int length) {
    // The length is compared first, so memcmp never reads past a shorter buffer.
    if (length == static_cast<int>(prompt.size()) && std::memcmp(bytes, prompt.data(), prompt.size()) == 0) {
        std::fputs("bad parameter error: a buffer is the prompt string.\n", stderr);
        return 0;
    }
    const char* next = static_cast<const char*>(bytes);
    int total = 0;
    for (int left = length; left > 0;) {
        // 1200 bytes go out as pieces of 512, 512 and 176.
        int piece = std::min(left, kSendPieceBytes);
        // A peer that went away must not end the program with SIGPIPE.
        total += static_cast<int>(send(connection, next, static_cast<std::size_t>(piece), MSG_NOSIGNAL));
        next += piece;
        left -= piece;
    }
    return total;
}

int Console::sendFormatted(int connection, const char* format, ...) {
    char buffer[kFormattedBufferBytes];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // After a formatting error the buffer's content is not defined, so it is emptied and nothing
    // is sent. For a text that was cut, written is the full length, which is why strlen measures
    // what is really there.
    if (written < 0) {
        buffer[0] = '\0';
    }
    return sendBuffer(connection, buffer, static_cast<int>(std::strlen(buffer)));
}

int Console::readChunk(int connection, char* buffer, bool* more) {
    *more = false;
    int stored = 0;
    // "ab" and a line feed give 2; a line feed as first byte gives 0, just as a closed connection
    // does. No terminator is stored, so the buffer is not a C string.
    for (int attempt = 0; attempt < kChunkBytes; ++attempt) {
        char byte = 0;
        ssize_t got = recv(connection, &byte, 1, 0);
        if (got == 1) {
            buffer[stored++] = byte;
            if (byte == '\n') {
                return stored - 1;
            }
        } else if (got == 0) {
            return 0;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    *more = true;
    return kChunkBytes;
}

std::vector<std::string> Console::splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            word.push_back(text[i]);
            continue;
        }
        words.push_back(std::move(word));
        word.clear();
    }
    // A blank at the end adds no empty word, while one at the start does: " a " gives an empty
    // word and "a".
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

bool Console::isFloat(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float value = 0.0f;
    in >> std::noskipws >> value;
    // Reaching the end proves that nothing follows the number: "1.5" passes, "1.5x" stops before
    // the x and fails, and so does an empty text.
    return !in.fail() && in.eof();
}

// --- Message queue ---------------------------------------------------------

void Console::queueDebugMessage(std::string message) {
    std::lock_guard<std::mutex> lock(messageQueueMutex_);
    messageQueue_.push_back(std::move(message));
}

std::vector<std::string> Console::getQueuedDebugMessages() const {
    std::lock_guard<std::mutex> lock(messageQueueMutex_);
    // The copy is made while the lock is held; the queue keeps its messages.
    return messageQueue_;
}

} // namespace engine
