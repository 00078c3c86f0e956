#include "engine/core/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace engine {

namespace {
constexpr std::size_t kLogBufferBytes = 16384;
std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

// First form: formats into a bounded buffer and writes one line to stdout.
// The full output path (debugger stream, console forwarding, splitting of long
// messages) replaces this body without changing the signature.
void log(const char* format, ...) {
    std::string text(kLogBufferBytes, '\0');
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), kLogBufferBytes - 1));
    std::lock_guard<std::mutex> lock(outputMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace engine
