/*
 * Keeps one error code per thread, starting at 0, and turns codes into text. Failing calls store
 * errno here at once, before later library calls can change it.
 */
#include "os/last_error.h"

#include <cerrno>
#include <cstring>

namespace os {

namespace {

constexpr std::size_t kMessageBufferBytes = 256;

thread_local int threadLastError = 0;

// strerror_r comes in two forms; each overload takes the result of one.
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}
// The GNU form may return a fixed string and leave the buffer untouched, so its result is the text
// to use.
[[maybe_unused]] const char* messageFrom(const char* result, const char*) {
    return result != nullptr ? result : "";
}

} // namespace

int lastError() {
    return threadLastError;
}

void setLastError(int code) {
    threadLastError = code;
}

void clearLastError() {
    threadLastError = 0;
}

int recordErrno() {
    threadLastError = errno;
    return threadLastError;
}

std::string errorMessage(int code) {
    if (code == 0) {
        return {};
    }
    char buffer[kMessageBufferBytes] = {};
    return messageFrom(strerror_r(code, buffer, sizeof(buffer)), buffer);
}

} // namespace os
