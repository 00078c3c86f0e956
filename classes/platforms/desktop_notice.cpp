/*
 * Tells the player of news while the game is not in front, and opens the maker's setup-complete
 * page. NotifyUser filters the call, takes a mutex named after the title, asks for attention and
 * passes the notice to the installed handler or to a detached thread. That thread owns the mutex
 * until the notice is gone; a click goes back to the main thread, where the window is restored or
 * raised. Handler, window functions and client check sit in one shared state, so replacements have
 * to be set before the notice they are meant for.
 */
#include "classes/platforms/desktop_notice.h"

#include "classes/common/game_icon.h"
#include "classes/common/launcher_state.h"
#include "classes/common/setup_texts.h"
#include "classes/common/text_escape.h"
#include "classes/common/update_services.h"
#include "engine/core/log.h"
#include "engine/core/md5.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "os/desktop_notification.h"
#include "os/message_box.h"
#include "os/named_mutex.h"
#include "os/shell.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace {

constexpr const char* kApplicationName = "Tarnhold";
// How long the browser is given to open a page before the window comes back.
constexpr int kForegroundWaitMs = 1000;

// The running count is atomic because each notice thread lowers it while another thread may be
// reading it.
struct NoticeState {
    DesktopNoticeHandler handler;
    NotifyWindow window;
    NotifyClientPresence clientPresence;
    std::atomic<std::int32_t> running{0};
};

// Built at the first use, so setters called early in start-up find it ready.
NoticeState& notices() {
    static NoticeState state;
    return state;
}

// Read at each notice, not kept; an unset variable means real notices.
bool boxesAreLogOnly() {
    const char* mode = std::getenv(os::kMessageBoxModeVariable);
    return mode != nullptr && std::strcmp(mode, os::kMessageBoxLogOnly) == 0;
}

// The click's work, handed from a notice's thread to the main thread.
void runOnMainThread(std::function<void()> work) {
    const NotifyWindow& window = notices().window;
    // With neither a replacement nor a director the work is dropped, so a click then does nothing.
    if (window.runOnMainThread) {
        window.runOnMainThread(std::move(work));
    } else if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->getScheduler()->postToMainThread(std::move(work));
    }
}

bool isMinimised() {
    const NotifyWindow& window = notices().window;
    return window.isMinimised ? window.isMinimised() : engine::isWindowIconified();
}

void bringBack() {
    const NotifyWindow& window = notices().window;
    // The two cases exclude each other: a minimised window is restored and gets no separate raise.
    if (isMinimised()) {
        window.restore ? window.restore() : engine::restoreWindow();
    } else {
        window.raise ? window.raise() : engine::focusWindow();
    }
}

bool hasView() {
    const NotifyWindow& window = notices().window;
    if (window.hasView) {
        return window.hasView();
    }
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr && director->getOpenGLView() != nullptr;
}

// Before the client exists this is false even for a focused window, so notices still show during
// loading and setup.
bool gameInFront() {
    const NoticeState& state = notices();
    if (!state.clientPresence || !state.clientPresence()) {
        return false;
    }
    const bool front = state.window.isInFront ? state.window.isInFront() : engine::isWindowFocused();
    // The minimised state is asked for as well, so a window that reports focus while iconified
    // does not count as in front.
    return front && !isMinimised();
}

void requestAttention() {
    if (notices().window.requestAttention) {
        notices().window.requestAttention();
    } else {
        engine::requestWindowAttention();
    }
}

// The notice's own thread: shows it, waits until it is gone and only then
// lets the title show again.
void showOnItsThread(std::string title, std::string text, std::unique_ptr<os::NamedMutex> showing) {
    // Counted before the thread starts, so RunningNotifyUserThreads includes this notice as soon
    // as NotifyUser returns.
    notices().running.fetch_add(1);
    // The launcher texts are read here, on the main thread.
    os::DesktopNotification notification{kApplicationName,     std::move(title), std::move(text),
                                         kNotifyUserTimeoutMs, kGameIconName,    NotifyUserDesktopEntry()};
    // The closure owns the texts and the mutex, since the caller's frame is gone while the notice
    // shows; it is mutable so that the mutex can be reset inside.
    std::thread([notification = std::move(notification), showing = std::move(showing)]() mutable {
        const auto onClick = [] { runOnMainThread(bringBack); };
        const char* title = notification.title.c_str();
        const char* text = notification.text.c_str();
        // Log-only mode does not wait for a notice, so the title is free again almost at once.
        if (boxesAreLogOnly()) {
            engine::log("Notice: %s: %s", title, text);
        } else if (os::showDesktopNotification(notification, onClick) == os::NotificationOutcome::NoBus) {
            engine::log("Notice (no session bus): %s: %s", title, text);
        }
        // Released before the count falls, so a count of 0 means that the notice threads have let
        // go of their mutexes.
        showing.reset();
        notices().running.fetch_sub(1);
    }).detach();
}

} // namespace

DesktopNoticeHandler SetDesktopNoticeHandler(DesktopNoticeHandler handler) {
    return std::exchange(notices().handler, std::move(handler));
}

void SetNotifyWindow(NotifyWindow window) {
    notices().window = std::move(window);
}

void SetNotifyClientPresence(NotifyClientPresence presence) {
    notices().clientPresence = std::move(presence);
}

const NotifyClientPresence& GetNotifyClientPresence() {
    return notices().clientPresence;
}

std::int32_t RunningNotifyUserThreads() {
    return notices().running.load();
}

std::string NotifyUserDesktopEntry() {
    // A desktop ID is the entry's path below the applications folder with
    // "/" as "-".
    return GetLauncherText("win32_programs_folder") + "-" + GetLauncherText("win32_programs_launch");
}

// Only the title goes into the digest: two notices with one title and different texts share a
// name, and the second is skipped while the first shows. Each running copy builds the same name
// from the same title.
std::string NotifyUserMutexName(const std::string& title) {
    return kNotifyUserMutexPrefix +
           engine::md5Hex(reinterpret_cast<const std::uint8_t*>(title.data()), static_cast<std::int32_t>(title.size()));
}

void NotifyUser(const std::string& title, const std::string& text) {
    if (!hasView() || gameInFront() || title.empty() || text.empty()) {
        return;
    }
    os::NamedMutex::Status status = os::NamedMutex::Status::Failed;
    // Held while the notice shows; a copy that finds it held skips.
    std::unique_ptr<os::NamedMutex> showing = os::NamedMutex::create(NotifyUserMutexName(title), &status);
    // Only AlreadyExists stops the notice. With Failed it goes on, without the protection against
    // a double.
    if (status == os::NamedMutex::Status::AlreadyExists) {
        engine::log("Notice skipped, one is showing: %s", title.c_str());
        return;
    }
    requestAttention();
    // A handler runs on this thread, and the mutex is released when this function returns, so the
    // same title can be sent again straight after.
    if (const DesktopNoticeHandler& handler = notices().handler) {
        handler(title, text);
        return;
    }
    showOnItsThread(title, text, std::move(showing));
}

std::string DataSetupPageAddress(float seconds, const std::string& setupData) {
    char time[64];
    // 12.5 seconds give "?time=12.50&". Even the largest float, with 39 digits before the point,
    // fits the 64 bytes.
    std::snprintf(time, sizeof time, "?time=%.2f&", static_cast<double>(seconds));
    // The installer's tag is query text of its own ("name=value" parts), as
    // the install, update and uninstall pages receive it; anything else in it
    // is encoded, so it cannot end the address or add a fragment.
    return std::string(GetSetupText(kWebPageDataSetupHelp)) + time + EncodeQueryText(setupData);
}

void OpenDataSetupPage(float seconds) {
    const std::string setupDataFile = GetLauncherPaths().setupDataFile;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // A missing file counts as an empty text; the page still opens with its time.
    const std::string setupData = files->fileExists(setupDataFile) ? files->getStringFromFile(setupDataFile) : "";
    const std::string address = DataSetupPageAddress(seconds, setupData);
    // A failure is only logged, and the pause and the focus below follow either way.
    if (!os::openWithDesktop(address)) {
        engine::log("The setup-complete page could not be opened: %s", address.c_str());
    }
    BringGameWindowForwardAfterPause();
}

void BringGameWindowForwardAfterPause() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    // The cast gives null for a null view and for a view of another type, so one check below
    // covers these and a missing director.
    auto* view = dynamic_cast<engine::GLViewImpl*>(director != nullptr ? director->getOpenGLView() : nullptr);
    if (view == nullptr || view->getWindow() == nullptr) {
        return;
    }
    // Blocks the calling thread for the whole second, so no frame is drawn meanwhile when that is
    // the main thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(kForegroundWaitMs));
    engine::focusWindow();
}
