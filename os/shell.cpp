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
    // The opener is waited for on a thread of its own, which also reaps it.
    std::thread([opener, target] {
        spawnAndWait(opener, std::vector<std::string>{kDesktopOpener, target}, ChildOutput::Discard);
    }).detach();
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
