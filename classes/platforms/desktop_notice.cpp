#include "classes/platforms/desktop_notice.h"

#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "classes/common/text_escape.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "os/message_box.h"
#include "os/named_mutex.h"
#include "os/process.h"
#include "os/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kNotifyProgram = "notify-send";
// How long the desktop keeps a notice, as the tray balloon did.
constexpr const char* kNoticeMilliseconds = "8000";

bool boxesAreLogOnly() {
    const char* mode = std::getenv(os::kMessageBoxModeVariable);
    return mode != nullptr && std::strcmp(mode, os::kMessageBoxLogOnly) == 0;
}

void showDesktopNotice(const std::string& title, const std::string& text) {
    const std::string program = boxesAreLogOnly() ? std::string() : os::findExecutable(kNotifyProgram);
    if (!program.empty() && os::spawnAndWait(program, {kNotifyProgram, "-t", kNoticeMilliseconds, "--", title, text},
                                             os::ChildOutput::Discard) == 0) {
        return;
    }
    engine::log("Notice: %s: %s", title.c_str(), text.c_str());
}

DesktopNoticeHandler& noticeHandler() {
    static DesktopNoticeHandler handler;
    return handler;
}

} // namespace

DesktopNoticeHandler SetDesktopNoticeHandler(DesktopNoticeHandler handler) {
    return std::exchange(noticeHandler(), std::move(handler));
}

void NotifyUser(const std::string& title, const std::string& text) {
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    // Held until the notice is handed over; a copy that finds it held skips.
    std::unique_ptr<os::NamedMutex> showing = os::NamedMutex::create(kNotifyUserMutexPrefix + title, &status);
    if (status == os::NamedMutex::Status::AlreadyExists) {
        engine::log("Notice skipped, one is showing: %s", title.c_str());
        return;
    }
    if (const DesktopNoticeHandler& handler = noticeHandler()) {
        handler(title, text);
        return;
    }
    showDesktopNotice(title, text);
}

std::string SetupCompletePageAddress(float seconds, const std::string& setupData) {
    char time[64];
    std::snprintf(time, sizeof time, "?time=%.2f&", static_cast<double>(seconds));
    // The installer's text is outside input: it stays one value of the query.
    return std::string(GetSetupText(kWebPageDataSetupHelp)) + time + PercentEncode(setupData);
}

void OpenSetupCompletePage(float seconds) {
    const std::string setupDataFile = GetLauncherPaths().setupDataFile;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string setupData = files->fileExists(setupDataFile) ? files->getStringFromFile(setupDataFile) : "";
    const std::string address = SetupCompletePageAddress(seconds, setupData);
    if (!os::openWithDesktop(address)) {
        engine::log("The setup-complete page could not be opened: %s", address.c_str());
    }
}
