#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace os {

// One desktop notification on the session bus (the freedesktop
// notification service), through GDBus: a title, a text, the time the
// desktop keeps it and a default action (a click on it). Title and text are
// plain text, whoever wrote them: the service reads the body as markup, so
// the text goes escaped ("<" shows as "<", no link or picture is made of
// it), and bytes that are no UTF-8 are replaced.
struct DesktopNotification {
    std::string applicationName;
    std::string title;
    std::string text;
    std::int32_t timeoutMs = 0;
    // The program's icon (a theme icon name or an absolute file path) and
    // its desktop entry's name (the entry's desktop ID without ".desktop"),
    // by which the desktop shows and groups the program's notices; each left
    // out when empty.
    std::string icon;
    std::string desktopEntry;
};

enum class NotificationOutcome {
    NoBus,     // no session bus to reach (nothing shown)
    Refused,   // the bus has no notification service, or it refused
    Activated, // the player clicked it (the default action)
    Closed,    // the desktop or the player closed it
    TimedOut,  // still up when its time was over: taken down
};

// Shows the notification and waits on the calling thread until it is gone:
// clicked, closed, or its time (plus a grace for the desktop's own timer)
// has passed, after which it is taken down. `onDefaultAction` runs on this
// thread when the player clicks it. The bus is the one the environment names
// (DBUS_SESSION_BUS_ADDRESS); each call opens its own connection.
NotificationOutcome showDesktopNotification(const DesktopNotification& notification,
                                            const std::function<void()>& onDefaultAction);

} // namespace os
