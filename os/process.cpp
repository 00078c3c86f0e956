/*
 * Finds programs on the search path, starts them without a shell and collects their exit status. A
 * start yields a process id that its caller hands on either to a blocking wait or to a detached
 * thread, since an ended child stays a zombie until it is waited for. Failure travels as -1
 * through the same int that carries ids and exit statuses.
 */
#include "os/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // Folders can carry the execute bit too, so only a regular file counts; stat follows symbolic
    // links to their target.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged until the spawn
// returns.
std::vector<char*> argumentPointers(const std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

int waitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file-actions object that the spawn applies in the child.
class FileActions {
public:
    explicit FileActions(ChildOutput output) {
        posix_spawn_file_actions_init(&actions_);
        if (output == ChildOutput::Discard) {
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

} // namespace

std::string findExecutable(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    std::size_t start = 0;
    // The bound includes the end, so a trailing colon still gives its empty entry: "/bin:" has 5
    // characters, yields "/bin" from 0 to 4, then "." at 5, and the loop ends at 6.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry of $PATH means the current folder.
        std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

int startProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOutput output) {
    if (program.empty() || arguments.empty()) {
        return -1;
    }
    FileActions actions(output);
    std::vector<char*> argv = argumentPointers(arguments);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return child;
}

int waitForProcess(int processId) {
    // An id of -1 from a failed start stops here; waitpid would take it to mean any child and
    // could reap an unrelated one.
    return processId > 0 ? waitForExit(processId) : -1;
}

void reapWhenEnded(int processId) {
    if (processId > 0) {
        // The id is captured by value because the thread outlives this call; from here on nobody
        // else may wait for this child.
        std::thread([processId] { waitForExit(processId); }).detach();
    }
}

int spawnAndWait(const std::string& program, const std::vector<std::string>& arguments, ChildOutput output) {
    return waitForProcess(startProcess(program, arguments, output));
}

} // namespace os
