#include "engine/audio/audio_log.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace engine::experimental {

namespace {

// Formats into a buffer of the given size with a limit three bytes short of
// it. Returns the needed length, or a negative value on a formatter error.
int formatInto(std::string& text, int bufferBytes, const char* format, va_list args) {
    text.assign(static_cast<std::size_t>(bufferBytes), '\0');
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(text.data(), static_cast<std::size_t>(bufferBytes - 3), format, copy);
    va_end(copy);
    return needed;
}

// Standard error stands in for the debugger output on this platform.
void writeToDebugger(const std::string& text) {
    for (std::size_t start = 0; start < text.size(); start += kAudioLogPieceBytes) {
        std::size_t length = std::min<std::size_t>(kAudioLogPieceBytes, text.size() - start);
        std::fwrite(text.data() + start, 1, length, stderr);
    }
    std::fflush(stderr);
}

} // namespace

void audioLogV(const char* format, va_list args) {
    std::string text;
    int bufferBytes = kAudioLogBufferBytes;
    int needed = formatInto(text, bufferBytes, format, args);
    while (needed < 0) {
        bufferBytes *= 2;
        if (bufferBytes > kAudioLogMaxBufferBytes) {
            return;
        }
        needed = formatInto(text, bufferBytes, format, args);
    }
    // A text longer than the limit keeps what the formatter wrote: all but the
    // spare bytes and the terminator.
    text.resize(static_cast<std::size_t>(std::min(needed, bufferBytes - 4)));
    text.push_back('\n');
    writeToDebugger(text);
}

void audioLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    audioLogV(format, args);
    va_end(args);
}

} // namespace engine::experimental
