#include "classes/program_entry.h"

#include "classes/common/launcher_state.h"
#include "classes/common/runtime_assert.h"
#include "classes/launcher.h"
#include "engine/platform/user_default_data.h"
#include "os/clock.h"
#include "os/named_mutex.h"
#include "os/sleep.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Asks the graphics drivers of the two vendors to run the program on the
// high-performance GPU. The Windows drivers read these exported values; on
// Linux the choice is the desktop's, and they are kept for the same build.
extern "C" {
__attribute__((visibility("default"), used)) std::int32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) std::int32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

constexpr const char* kEntryFunction = "RunProgramEntry";
constexpr int kQuietExitCode = 0;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

std::vector<std::string> argumentList(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    return arguments;
}

int launchAndRun(const ApplicationRunner& runApplication) {
    RunLauncher();
    engine::UserDefaultData::install();
    return runApplication();
}

[[noreturn]] void reportUnknownException(int line) {
    std::string text = GetRuntimeErrorText(kFatalUnknown) + "\n";
    AppendAssertLocation(text, __FILE__, line, kEntryFunction);
    text += "\n";
    FatalError(text.c_str(), kFatalUnknown);
}

} // namespace

bool UpdateMutexHeldElsewhere() {
    return os::NamedMutex::exists(kUpdateMutexName) && !HasOwnUpdateMutex();
}

void WatchUpdateMutex() {
    std::int64_t deadline = os::performanceCounter();
    for (;;) {
        deadline += kUpdateMutexWatchIntervalMs * kNanosecondsPerMillisecond;
        os::sleepUntil(deadline);
        if (UpdateMutexHeldElsewhere()) {
            EndProcess(kQuietExitCode);
        }
    }
}

int RunProgramEntry(int argc, char** argv, const ApplicationRunner& runApplication) {
    SetProgramArguments(argumentList(argc, argv));
    if (UpdateMutexHeldElsewhere()) {
        EndProcess(kQuietExitCode);
    }
    std::thread(WatchUpdateMutex).detach();
    try {
        return launchAndRun(runApplication);
    } catch (const std::bad_alloc&) {
        // Allocations are not checked one by one: running out of memory
        // anywhere ends here, with the out-of-memory code.
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, kEntryFunction);
    } catch (const std::exception& error) {
        RuntimeAssertText(error.what(), __FILE__, __LINE__, kEntryFunction);
    } catch (const std::string& text) {
        RuntimeAssertText(text.c_str(), __FILE__, __LINE__, kEntryFunction);
    } catch (const char* text) {
        RuntimeAssertText(text, __FILE__, __LINE__, kEntryFunction);
    } catch (...) {
        reportUnknownException(__LINE__);
    }
}
