/*
 * Sounds a tone through a replaceable handler, or through the X11 bell when none is set. The
 * handler is copied under the mutex and called after unlocking, so it may itself call
 * setBeepHandler.
 */
#include "os/beep.h"

#include <X11/Xlib.h>

#include <mutex>
#include <utility>

namespace os {

namespace {

// Full bell volume, in percent of the keyboard's base volume.
constexpr int kBellPercent = 100;

struct BeepSeam {
    std::mutex mutex;
    BeepHandler handler;
};

BeepSeam& beepSeam() {
    // Built on first use, so it is ready even for a beep during static initialisation.
    static BeepSeam seam;
    return seam;
}

void ringXBell(int frequencyHz, int durationMs) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    XKeyboardState saved;
    // Pitch and duration are settings of the whole X server, so they are saved to be put back.
    XGetKeyboardControl(display, &saved);
    XKeyboardControl control;
    control.bell_pitch = frequencyHz;
    control.bell_duration = durationMs;
    XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &control);
    XBell(display, kBellPercent);
    control.bell_pitch = static_cast<int>(saved.bell_pitch);
    control.bell_duration = static_cast<int>(saved.bell_duration);
    XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &control);
    // Closing also sends the buffered requests, bell and restoration included.
    XCloseDisplay(display);
}

} // namespace

void beep(int frequencyHz, int durationMs) {
    BeepHandler handler;
    {
        std::lock_guard<std::mutex> lock(beepSeam().mutex);
        handler = beepSeam().handler;
    }
    if (handler) {
        handler(frequencyHz, durationMs);
    } else {
        ringXBell(frequencyHz, durationMs);
    }
}

BeepHandler setBeepHandler(BeepHandler handler) {
    std::lock_guard<std::mutex> lock(beepSeam().mutex);
    return std::exchange(beepSeam().handler, std::move(handler));
}

} // namespace os
