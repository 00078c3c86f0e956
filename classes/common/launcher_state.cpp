/*
 * Keeps the process-wide state that the launcher's parts share in one object, built on first use
 * and reached through free functions. Arguments are stored once at start and then searched; the
 * folder paths are worked out on first request unless they were set earlier. Ending the process
 * closes the setup log, flushes open streams and skips destructors.
 */
#include "classes/common/launcher_state.h"

#include "classes/common/setup_log.h"
#include "engine/platform/file_utils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kBinFolderName = "bin/";
constexpr const char* kSetupDataFileName = ".setup-data";
constexpr int kLauncherExitCode = 0;

// Only the paths have a lock, and the update mutex is an atomic pointer. The arguments and the
// install task have neither, so they must not be changed while another thread uses them.
struct ProgramState {
    std::vector<std::string> arguments;
    std::mutex pathsMutex;
    std::optional<LauncherPaths> paths;
    std::atomic<os::NamedMutex*> ownUpdateMutex{nullptr};
    std::function<void()> pendingInstallTask;
};

ProgramState& programState() {
    static ProgramState state;
    return state;
}

// "/home/game" gives "/home/game/bin/" and "/home/game/bin/.setup-data". An empty folder stays
// empty, which makes the other two paths relative.
LauncherPaths pathsFrom(std::string writableFolder) {
    if (!writableFolder.empty() && writableFolder.back() != '/') {
        writableFolder += '/';
    }
    LauncherPaths paths;
    paths.writableFolder = writableFolder;
    paths.binFolder = writableFolder + kBinFolderName;
    paths.setupDataFile = paths.binFolder + kSetupDataFileName;
    return paths;
}

std::string engineWritableFolder() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    return files != nullptr ? files->getWritablePath() : std::string();
}

} // namespace

void SetProgramArguments(std::vector<std::string> arguments) {
    programState().arguments = std::move(arguments);
}

// Returns a reference to the shared list, so setting the arguments again changes what earlier
// callers see.
const std::vector<std::string>& GetProgramArguments() {
    return programState().arguments;
}

std::string GetProgramPath() {
    const std::vector<std::string>& arguments = GetProgramArguments();
    return arguments.empty() ? std::string() : arguments.front();
}

std::string GetProgramCommandLine() {
    std::string line;
    for (const std::string& argument : GetProgramArguments()) {
        line += (line.empty() ? "" : " ") + argument;
    }
    return line;
}

int FindProgramSwitch(const std::string& name) {
    const std::vector<std::string>& arguments = GetProgramArguments();
    // Starting after the program path leaves position 0 free to mean "not found".
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == name) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

bool HasProgramSwitch(const std::string& name) {
    return FindProgramSwitch(name) != 0;
}

std::optional<std::string> ProgramSwitchValue(const std::string& prefix) {
    const std::vector<std::string>& arguments = GetProgramArguments();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // An argument shorter than the prefix simply compares unequal. With prefix "-config:", the
        // argument "-config:test" gives "test", and a bare "-config:" gives an empty text, which
        // differs from nothing.
        if (arguments[i].compare(0, prefix.size(), prefix) == 0) {
            return arguments[i].substr(prefix.size());
        }
    }
    return std::nullopt;
}

void SetLauncherPaths(const std::string& writableFolder) {
    ProgramState& state = programState();
    std::lock_guard<std::mutex> lock(state.pathsMutex);
    state.paths = pathsFrom(writableFolder);
}

// Returns a copy made under the lock, so a later SetLauncherPaths cannot change it in the caller's
// hands. The engine's folder is asked for once and then kept.
LauncherPaths GetLauncherPaths() {
    ProgramState& state = programState();
    std::lock_guard<std::mutex> lock(state.pathsMutex);
    if (!state.paths) {
        state.paths = pathsFrom(engineWritableFolder());
    }
    return *state.paths;
}

std::string ReadInstallerTag() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = GetLauncherPaths().setupDataFile;
    if (files == nullptr || !files->fileExists(path)) {
        return {};
    }
    const std::string tag = files->getStringFromFile(path);
    // The whole text must match: a tag that merely starts with "none" is returned as it is.
    return tag == "none" || tag == "noneTest" ? std::string() : tag;
}

void SetOwnUpdateMutex(std::unique_ptr<os::NamedMutex> mutex) {
    // The exchange hands each old pointer to exactly one caller, which deletes it.
    // HasOwnUpdateMutex only compares the pointer with null and never follows it, so it can run on
    // another thread meanwhile.
    delete programState().ownUpdateMutex.exchange(mutex.release());
}

void ReleaseOwnUpdateMutex() {
    SetOwnUpdateMutex(nullptr);
}

bool HasOwnUpdateMutex() {
    return programState().ownUpdateMutex.load() != nullptr;
}

void SetPendingInstallTask(std::function<void()> task) {
    programState().pendingInstallTask = std::move(task);
}

std::function<void()> TakePendingInstallTask() {
    // The slot is empty before the caller runs the task, so a task may set a new one without
    // losing it.
    return std::exchange(programState().pendingInstallTask, nullptr);
}

void EndProcess(int exitCode) {
    SetupLog::Close();
    // Other threads may be anywhere (the update-mutex watcher, a worker in
    // the middle of a task): the process ends here without running static
    // destructors under their feet.
    std::fflush(nullptr);
    // _Exit runs no exit handlers and need not write out buffered streams, hence the explicit
    // close and flush before it.
    std::_Exit(exitCode);
}

void ExitLauncher() {
    EndProcess(kLauncherExitCode);
}
