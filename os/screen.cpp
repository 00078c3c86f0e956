/*
 * Finds the size of the primary monitor over an X connection that lasts for one call.
 * primaryScreenSize asks RandR first and falls back to the whole screen; the connection object
 * closes the display on every return path.
 */
#include "os/screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace os {

namespace {

class DisplayConnection {
public:
    DisplayConnection() : display_(XOpenDisplay(nullptr)) {}
    ~DisplayConnection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    Display* get() const { return display_; }

private:
    Display* display_;
};

// Leaves the outputs untouched when it returns false, so the caller can still fill them.
bool primaryMonitorSize(Display* display, std::int32_t* width, std::int32_t* height) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) {
        return false;
    }
    // The first monitor stands unless a later one is marked primary.
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            chosen = i;
            break;
        }
    }
    bool found = count > 0;
    if (found) {
        *width = monitors[chosen].width;
        *height = monitors[chosen].height;
    }
    XRRFreeMonitors(monitors);
    return found;
}

} // namespace

bool primaryScreenSize(std::int32_t* width, std::int32_t* height) {
    DisplayConnection connection;
    Display* display = connection.get();
    if (display == nullptr) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && primaryMonitorSize(display, width, height)) {
        return true;
    }
    // The screen can span several monitors: 1920 and 2560 pixels side by side make 4480, so it
    // comes second.
    int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    return true;
}

} // namespace os
