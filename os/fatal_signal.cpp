/*
 * Hands fatal signals to one process-wide callback and then lets them take their former course;
 * separately, it turns the current call stack into named frames. Installing claims the callback
 * slot, saves the actions in force and registers the handler. On a signal the handler runs the
 * callback, puts the saved actions back and raises the signal again. Restoring empties the slot,
 * so a later install can succeed.
 */
#include "os/fatal_signal.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace os {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxStackFrames = 64;
// A stack overflow leaves no room on the thread's own stack for the handler.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

// The signal machinery is process-wide by nature: one callback, one set of
// saved actions.
struct SignalState {
    std::atomic<FatalSignalCallback> callback{nullptr};
    std::array<struct sigaction, kFatalSignals.size()> previous{};
    bool saved = false;
    alignas(16) char alternateStack[kAlternateStackBytes];
};

// Built on the first call, which installation makes before registering the handler, so the handler
// finds it ready.
SignalState& state() {
    static SignalState instance;
    return instance;
}

void onFatalSignal(int signalNumber) {
    FatalSignalCallback callback = state().callback.load();
    if (callback != nullptr) {
        callback(signalNumber);
    }
    // Must come before the raise, or the signal would land in this handler again.
    restoreFatalSignalHandlers();
    // A fault re-runs its instruction and meets the restored handler; a sent
    // signal would not come again, so it is raised once more. It stays
    // pending until this handler returns.
    std::raise(signalNumber);
}

// sigaltstack works per thread: this stack serves the thread that installs the handler.
void useAlternateStack() {
    stack_t stack{};
    stack.ss_sp = state().alternateStack;
    stack.ss_size = kAlternateStackBytes;
    sigaltstack(&stack, nullptr);
}

std::string demangled(const char* name) {
    if (name == nullptr) {
        return {};
    }
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // "_Z3foov" becomes "foo()"; a name that cannot be demangled stays as it is.
    std::string result = status == 0 && readable != nullptr ? readable : name;
    std::free(readable);
    return result;
}

StackFrame describe(void* address) {
    StackFrame frame;
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return frame;
    }
    auto where = reinterpret_cast<std::uintptr_t>(address);
    if (info.dli_fname != nullptr) {
        frame.module = info.dli_fname;
        // An address of 0x7f0000001234 in a module loaded at 0x7f0000000000 gives 0x1234, which
        // does not depend on where the module was loaded.
        frame.moduleOffset = where - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    if (info.dli_sname != nullptr) {
        frame.symbol = demangled(info.dli_sname);
        frame.displacement = where - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    return frame;
}

} // namespace

bool installFatalSignalHandler(FatalSignalCallback callback) {
    SignalState& signals = state();
    FatalSignalCallback none = nullptr;
    // The exchange succeeds only from null, so a second install cannot save this handler as the
    // previous action.
    if (callback == nullptr || !signals.callback.compare_exchange_strong(none, callback)) {
        return false;
    }
    useAlternateStack();
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &action, &signals.previous[i]);
    }
    signals.saved = true;
    return true;
}

void restoreFatalSignalHandlers() {
    SignalState& signals = state();
    if (!signals.saved) {
        return;
    }
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &signals.previous[i], nullptr);
    }
    signals.saved = false;
    // Cleared last, so that no new install claims the slot while old actions are still being put
    // back.
    signals.callback.store(nullptr);
}

bool fatalSignalHandlerInstalled() {
    return state().callback.load() != nullptr;
}

// A skipFrames of 2 starts at index 3; a negative one counts as 0, and skipping past the end gives
// an empty list. Addresses that cannot be resolved keep their place as blank frames.
std::vector<StackFrame> captureStack(int skipFrames) {
    std::array<void*, kMaxStackFrames> addresses{};
    int count = backtrace(addresses.data(), kMaxStackFrames);
    std::vector<StackFrame> frames;
    // Frame 0 is this function.
    for (int i = 1 + (skipFrames > 0 ? skipFrames : 0); i < count; ++i) {
        frames.push_back(describe(addresses[i]));
    }
    return frames;
}

} // namespace os
