#include "os/message_box.h"

#include "os/process.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace os {

namespace {

// zenity ends with 0 on OK and 1 when the box is closed otherwise; anything
// else means that it could not show the box.
constexpr int kHelperClosedWithOk = 0;
constexpr int kHelperClosedOtherwise = 1;

struct HandlerSlot {
    std::mutex mutex;
    MessageBoxHandler handler;
};

HandlerSlot& handlerSlot() {
    static HandlerSlot slot;
    return slot;
}

MessageBoxHandler currentHandler() {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.handler;
}

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

MessageBoxOutcome showMessageBox(const MessageBoxRequest& request) {
    // Copied out of the lock: a box blocks for as long as the user likes.
    MessageBoxHandler handler = currentHandler();
    return handler ? handler(request) : showDesktopMessageBox(request);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    HandlerSlot& slot = handlerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return std::exchange(slot.handler, std::move(handler));
}

bool messageBoxIsLogOnly() {
    const char* mode = std::getenv(kMessageBoxModeVariable);
    return mode != nullptr && std::strcmp(mode, kMessageBoxLogOnly) == 0;
}

bool desktopDisplayAvailable() {
    return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
}

std::vector<std::string> zenityArguments(const MessageBoxRequest& request) {
    // "--name=value" keeps a text that starts with "-" from being read as an
    // option; --no-markup shows "<" and "&" as they are.
    std::vector<std::string> arguments{"zenity", "--info", "--no-markup", "--title=" + request.title,
                                       "--text=" + request.message};
    if (request.ownerWindow != 0) {
        arguments.push_back("--modal");
        arguments.push_back("--attach=" + std::to_string(request.ownerWindow));
    }
    return arguments;
}

MessageBoxOutcome showWithHelper(const std::string& helperPath, const MessageBoxRequest& request) {
    int status = spawnAndWait(helperPath, zenityArguments(request), ChildOutput::Discard);
    bool closed = status == kHelperClosedWithOk || status == kHelperClosedOtherwise;
    return closed ? MessageBoxOutcome::Shown : MessageBoxOutcome::NotShown;
}

MessageBoxOutcome showDesktopMessageBox(const MessageBoxRequest& request) {
    if (messageBoxIsLogOnly() || !desktopDisplayAvailable()) {
        return MessageBoxOutcome::NotShown;
    }
    std::string helper = findExecutable("zenity");
    if (helper.empty()) {
        return MessageBoxOutcome::NotShown;
    }
    return showWithHelper(helper, request);
}

} // namespace os
