/*
 * Runs a helper and gathers its standard output through a pipe. The parent spawns the child with
 * the pipe's write end as its output, drops its own copy of that end, reads until end of file and
 * only then waits for the exit status. That order matters, because a child blocked on a full pipe
 * would never end.
 */
#include "os/process_output.h"

#include "os/last_error.h"
#include "os/process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

constexpr std::size_t kReadChunkBytes = 4096;

// Owns both ends; an end is -1 once closed or when the pipe could not be made, so closing twice
// does nothing.
class Pipe {
public:
    Pipe() {
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            recordErrno();
            ends_[0] = ends_[1] = -1;
        }
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool valid() const { return ends_[0] >= 0; }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeEnd(int which) {
        if (ends_[which] >= 0) {
            ::close(ends_[which]);
            ends_[which] = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
};

class CaptureActions {
public:
    explicit CaptureActions(const Pipe& pipe) {
        posix_spawn_file_actions_init(&actions_);
        // Both pipe ends close on exec, but the copy made by dup2 does not carry that flag, so it
        // stays open in the started program.
        posix_spawn_file_actions_adddup2(&actions_, pipe.writeEnd(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~CaptureActions() { posix_spawn_file_actions_destroy(&actions_); }
    CaptureActions(const CaptureActions&) = delete;
    CaptureActions& operator=(const CaptureActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::vector<char*> argumentPointers(const std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

void readAll(int file, std::string* output) {
    char buffer[kReadChunkBytes];
    for (;;) {
        ssize_t got = ::read(file, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        // With 65000 bytes kept, the room is 536: a read of 4096 adds 536 and drops 3560, and
        // later reads add none. Reading goes on so that the child can finish writing.
        std::size_t room = kMaxCapturedOutputBytes - std::min(output->size(), kMaxCapturedOutputBytes);
        output->append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

} // namespace

int spawnAndCapture(const std::string& program, const std::vector<std::string>& arguments, std::string* output) {
    output->clear();
    Pipe pipe;
    if (program.empty() || arguments.empty() || !pipe.valid()) {
        return -1;
    }
    CaptureActions actions(pipe);
    std::vector<char*> argv = argumentPointers(arguments);
    pid_t child = 0;
    int failed = posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    pipe.closeEnd(1); // the child holds its own copy; ours would keep the pipe open
    if (failed != 0) {
        // posix_spawn returns its error number instead of setting errno, so the number is passed
        // on by hand.
        setLastError(failed);
        return -1;
    }
    readAll(pipe.readEnd(), output);
    return waitForProcess(child);
}

} // namespace os
