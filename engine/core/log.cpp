#include "engine/core/log.h"

#include "engine/core/debug_message_sink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace engine {

namespace {

// The first formatting block; a longer text gets one block of its own size.
constexpr std::size_t kFirstBlockBytes = 16384;
// The formatter's limit stays this many bytes inside the block.
constexpr std::size_t kBlockReserveBytes = 3;

struct FormattedText {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
};

std::unique_ptr<char[]> allocateBlock(std::size_t size) {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// Formats the whole text, however long. Empty bytes when a block cannot be
// allocated or the formatter reports an error: the message is then dropped.
// An error does not go away with a bigger block, so it is not retried.
FormattedText formatText(const char* format, va_list args) {
    FormattedText text;
    std::size_t blockSize = kFirstBlockBytes;
    for (;;) {
        text.bytes = allocateBlock(blockSize);
        if (!text.bytes) {
            return {};
        }
        std::size_t limit = blockSize - kBlockReserveBytes;
        va_list attempt;
        va_copy(attempt, args);
        int needed = std::vsnprintf(text.bytes.get(), limit, format, attempt);
        va_end(attempt);
        if (needed < 0) {
            return {};
        }
        if (static_cast<std::size_t>(needed) < limit) {
            text.length = static_cast<std::size_t>(needed);
            return text;
        }
        blockSize = static_cast<std::size_t>(needed) + kBlockReserveBytes + 1;
    }
}

// One piece goes out as one line; like a C string it ends at its first NUL.
void writePiece(std::FILE* stream, const char* piece, std::size_t length) {
    const void* nul = std::memchr(piece, '\0', length);
    if (nul != nullptr) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
    }
    std::fwrite(piece, 1, length, stream);
    std::fputc('\n', stream);
}

// Standard error holds the stream for the whole message, so the lines of
// messages from different threads never interleave; the lock is the C
// library's own. Standard output stays free for what the program itself prints.
void writeLines(const FormattedText& text) {
    flockfile(stderr);
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(kLogPieceBytes, text.length - offset);
        writePiece(stderr, text.bytes.get() + offset, length);
        offset += length;
    } while (offset < text.length);
    std::fflush(stderr);
    funlockfile(stderr);
}

// The sink is used only under its lock: the director deletes its console on
// the main thread while the presence, network and load threads may be logging.
// Both are initialised before any code runs, so a log from a static
// constructor or from a thread still running at exit finds them.
constinit std::mutex sinkMutex;
constinit DebugMessageSink* debugMessageSink = nullptr;

// The director's console keeps a copy while it forwards debug messages.
void forwardToConsole(const FormattedText& text) {
    const std::lock_guard<std::mutex> lock(sinkMutex);
    DebugMessageSink* console = debugMessageSink;
    if (console == nullptr || !console->isForwardingDebugMessages()) {
        return;
    }
    const char* bytes = text.bytes.get();
    const void* nul = std::memchr(bytes, '\0', text.length);
    std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : text.length;
    console->queueDebugMessage(std::string(bytes, length));
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormattedText text = formatText(format, args);
    va_end(args);
    if (!text.bytes) {
        return;
    }
    writeLines(text);
    forwardToConsole(text);
}

void setDebugMessageSink(DebugMessageSink* sink) {
    const std::lock_guard<std::mutex> lock(sinkMutex);
    debugMessageSink = sink;
}

} // namespace engine
