// Runs the program entry with an application that announces itself on
// standard output and then waits until its standard input closes. A second
// line, "ending", stays in the output buffer: only the flush on the way out
// of an early end sends it, so a reader sees the moment the process decided
// to end, before the system has torn it down. The desktop opener is
// replaced by a line on standard error, so that no browser ever starts.
#include "classes/program_entry.h"
#include "os/shell.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace {

enum class Failure { None, Throw, OutOfMemory };

int runApplication(Failure failure) {
    if (failure == Failure::Throw) {
        throw std::runtime_error("helper application failed");
    }
    if (failure == Failure::OutOfMemory) {
        throw std::bad_alloc();
    }
    std::fputs("started\n", stdout);
    std::fflush(stdout);
    std::fputs("ending\n", stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 7;
}

} // namespace

int main(int argc, char** argv) {
    os::setShellOpenHandler([](const std::string& target) {
        std::fprintf(stderr, "open %s\n", target.c_str());
        return true;
    });
    Failure failure = Failure::None;
    if (argc > 1 && std::strcmp(argv[argc - 1], "-helper-throw") == 0) {
        failure = Failure::Throw;
    } else if (argc > 1 && std::strcmp(argv[argc - 1], "-helper-out-of-memory") == 0) {
        failure = Failure::OutOfMemory;
    }
    return RunProgramEntry(argc, argv, [failure] { return runApplication(failure); });
}
