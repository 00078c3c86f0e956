/*
 * Switches the keyboard to the US layout and back through a replaceable KeyboardLayoutSystem. The
 * default one talks to the X server and opens a fresh connection for each call, so it keeps no
 * display state between calls. Layout names come from a root window property, and a name's
 * position in that list serves as its group number. lockUsKeyboardLayout returns the group that
 * was active, and the caller hands it to restoreKeyboardGroup afterwards.
 */
#include "os/keyboard_layout.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>

namespace os {

namespace {

// The root window property where the XKB rules name their layouts: five
// zero-terminated strings (rules, model, layout, variant, options).
constexpr const char* kRulesProperty = "_XKB_RULES_NAMES";
// Counted from 0, so this is the third string.
constexpr int kLayoutField = 2;
// The length is given in units of 32 bits, so up to 4096 bytes are read.
constexpr long kMaxPropertyWords = 1024;

class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

std::vector<std::string> splitLayouts(const std::string& text) {
    std::vector<std::string> layouts;
    std::size_t start = 0;
    // Empty names are kept so that positions still match group numbers: "us,,ru" gives "us", ""
    // and "ru", with "ru" at 2. An empty text would give one empty name, which is why GroupLayouts
    // checks for it first.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        layouts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return layouts;
}

// The layout field of the rules property; empty when it cannot be read.
std::string readLayoutField(Display* display) {
    // True asks for an existing atom only; None means that no client has ever named the property
    // on this server.
    const Atom property = XInternAtom(display, kRulesProperty, True);
    if (property == None) {
        return {};
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, kMaxPropertyWords, False,
                                          XA_STRING, &type, &format, &count, &remaining, &data);
    std::string field;
    // Format 8 means that count is a number of bytes, which the walk below relies on for its end.
    if (status == Success && data != nullptr && format == 8) {
        const char* at = reinterpret_cast<const char*>(data);
        const char* end = at + count;
        for (int index = 0; at < end; ++index) {
            // Bounded by the bytes left, so a last string without its terminator still ends at the
            // data's end. In "evdev", "pc105", "us,ru" the fields start at 0, 6 and 12.
            const std::size_t length = strnlen(at, static_cast<std::size_t>(end - at));
            if (index == kLayoutField) {
                field.assign(at, length);
                break;
            }
            at += length + 1;
        }
    }
    // Xlib allocates the data, and it is released whatever its type or format was.
    if (data != nullptr) {
        XFree(data);
    }
    return field;
}

class XKeyboardLayouts : public KeyboardLayoutSystem {
public:
    std::vector<std::string> GroupLayouts() override {
        Connection connection;
        if (connection.get() == nullptr) {
            return {};
        }
        const std::string field = readLayoutField(connection.get());
        return field.empty() ? std::vector<std::string>{} : splitLayouts(field);
    }

    int CurrentGroup() override {
        Connection connection;
        XkbStateRec state{};
        if (connection.get() == nullptr || XkbGetState(connection.get(), XkbUseCoreKbd, &state) != Success) {
            return -1;
        }
        return state.group;
    }

    void LockGroup(int group) override {
        Connection connection;
        if (connection.get() != nullptr) {
            XkbLockGroup(connection.get(), XkbUseCoreKbd, static_cast<unsigned int>(group));
            // Xlib buffers requests; the flush sends this one to the server.
            XFlush(connection.get());
        }
    }
};

// Not owned: the object must stay alive until it is replaced and no call is still using it.
std::atomic<KeyboardLayoutSystem*> installed{nullptr};

} // namespace

KeyboardLayoutSystem& keyboardLayoutSystem() {
    static XKeyboardLayouts xLayouts;
    KeyboardLayoutSystem* system = installed.load();
    return system != nullptr ? *system : xLayouts;
}

void setKeyboardLayoutSystem(KeyboardLayoutSystem* system) {
    installed.store(system);
}

int lockUsKeyboardLayout() {
    KeyboardLayoutSystem& system = keyboardLayoutSystem();
    const std::vector<std::string> layouts = system.GroupLayouts();
    for (std::size_t group = 0; group < layouts.size(); ++group) {
        // The first match wins when "us" is listed twice. With "ru,us" and group 0 active, group 1
        // is locked and 0 is returned.
        if (layouts[group] == kUsLayout) {
            const int previous = system.CurrentGroup();
            // Without a known active group there would be nothing to restore, so the layout is
            // left alone.
            if (previous < 0) {
                return -1;
            }
            system.LockGroup(static_cast<int>(group));
            return previous;
        }
    }
    return -1;
}

void restoreKeyboardGroup(int group) {
    if (group >= 0) {
        keyboardLayoutSystem().LockGroup(group);
    }
}

} // namespace os
