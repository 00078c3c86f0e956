/*
 * Lets one message box through at a time: the atomic exchange both tests and claims the flag, so
 * of two racing threads one shows its box.
 */
#include "classes/common/message_box_once.h"

#include "engine/platform/message_box.h"

#include <atomic>

namespace {

std::atomic<bool>& boxOpen() {
    static std::atomic<bool> open{false};
    return open;
}

} // namespace

void ShowMessageBoxOnce(const char* title, const char* text) {
    if (boxOpen().exchange(true)) {
        return;
    }
    engine::showMessageBox(text, title);
    boxOpen().store(false);
}

bool IsMessageBoxOnceOpen() {
    return boxOpen().load();
}
