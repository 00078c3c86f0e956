#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fatal signals of a crash (bad memory access, illegal instruction,
// arithmetic fault, abort), in place of an unhandled-exception filter.
namespace os {

// Called on the crashing thread with the signal number. When it returns, the
// signal goes on to the handlers that were in place before (restored by then
// with restoreFatalSignalHandlers), normally ending the process.
using FatalSignalCallback = void (*)(int signalNumber);

// Installs `callback` for the fatal signals and saves the handlers in place
// before. False, changing nothing, while a callback is already installed.
bool installFatalSignalHandler(FatalSignalCallback callback);

// Puts the saved handlers back; nothing when none are saved.
void restoreFatalSignalHandlers();

// Whether a callback is installed.
bool fatalSignalHandlerInstalled();

// One frame of the calling thread's stack.
struct StackFrame {
    std::string symbol;              // demangled function name; empty when unknown
    std::uintptr_t displacement = 0; // bytes from the symbol's start
    std::string module;              // file of the executable or library; empty when unknown
    std::uintptr_t moduleOffset = 0; // bytes from the module's load address
};

// The calling thread's stack, innermost first, without the innermost
// `skipFrames` frames (this function's own frame is never included).
std::vector<StackFrame> captureStack(int skipFrames);

} // namespace os
