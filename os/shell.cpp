#include "os/shell.h"

#include "os/process.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace os {

namespace {

constexpr const char* kDesktopOpener = "xdg-open";

struct ShellSeam {
    std::mutex mutex;
    ShellOpenHandler handler;
};

ShellSeam& shellSeam() {
    static ShellSeam seam;
    return seam;
}

bool startDesktopOpener(const std::string& target) {
    std::string opener = findExecutable(kDesktopOpener);
    if (opener.empty()) {
        return false;
    }
    // Started here, so that it runs even when the caller ends the process
    // right after (an error page, a launcher switch); a thread of its own
    // waits for it and reaps it.
    int child = startProcess(opener, std::vector<std::string>{kDesktopOpener, target}, ChildOutput::Discard);
    if (child < 0) {
        return false;
    }
    std::thread([child] { waitForProcess(child); }).detach();
    return true;
}

} // namespace

bool openWithDesktop(const std::string& target) {
    ShellOpenHandler handler;
    {
        std::lock_guard<std::mutex> lock(shellSeam().mutex);
        handler = shellSeam().handler;
    }
    if (handler) {
        return handler(target);
    }
    return startDesktopOpener(target);
}

void setShellOpenHandler(ShellOpenHandler handler) {
    std::lock_guard<std::mutex> lock(shellSeam().mutex);
    shellSeam().handler = std::move(handler);
}

} // namespace os
