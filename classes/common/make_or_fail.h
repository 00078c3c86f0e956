#pragma once

#include "classes/common/runtime_assert.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// A long-lived object of the message handlers, or the fatal out-of-memory
// report at the caller's place (file, line, function) when there is no room:
// the handlers cannot go on without it.
template <typename T, typename... Args>
std::unique_ptr<T> MakeOrFail(const char* sourceFile, const char* function, std::int32_t line, Args&&... args) {
    std::unique_ptr<T> made(new (std::nothrow) T(std::forward<Args>(args)...));
    if (made == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, sourceFile, line, function);
    }
    return made;
}
