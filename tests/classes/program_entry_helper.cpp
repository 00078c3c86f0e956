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
#include <stdexcept>
#include <unistd.h>

namespace {

int runApplication(bool fail) {
    if (fail) {
        throw std::runtime_error("helper application failed");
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
    bool fail = argc > 1 && std::strcmp(argv[argc - 1], "-helper-throw") == 0;
    return RunProgramEntry(argc, argv, [fail] { return runApplication(fail); });
}
