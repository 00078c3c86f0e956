/*
 * Sends one notification to the desktop's notification service and blocks the calling thread until
 * it is clicked, closed or out of time. The call pushes a main context of its own, opens a bus
 * connection, subscribes to the service's signals and then sends the request. A loop over that
 * context lets the signal handler and a timer write into one Waiting record on the stack, from
 * which the outcome is read. The subscription must start after the context is pushed and end
 * before that record goes.
 */
#include "os/desktop_notification.h"

#include <gio/gio.h>

#include <memory>

namespace os {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "Open";
constexpr const char* kDesktopEntryHint = "desktop-entry";
// How long the desktop may overrun the notification's own time before it is
// taken down here.
constexpr guint kGraceMs = 1000;
// Bounds the sending and the closing call, not the wait for the player.
constexpr gint kCallTimeoutMs = 5000;

// unique_ptr skips its deleter for a null pointer, so these overloads need no null checks; the
// pointer's type picks the matching GLib release function.
struct Unref {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
    void operator()(GVariant* value) const { g_variant_unref(value); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(gchar* text) const { g_free(text); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// What the signals tell, gathered on this thread's own main context.
struct Waiting {
    guint32 id = 0;
    bool gone = false;
    bool activated = false;
    bool timedOut = false;
};

// Runs inside g_main_context_iteration on the waiting thread, so Waiting needs no lock. Signals
// about other notifications can arrive too, hence the id comparison. The type is checked first
// because g_variant_get demands a matching format.
void onSignal(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
              const gchar* /*interface*/, const gchar* signal, GVariant* parameters, gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        // "&s" borrows the string from parameters, so action is neither freed nor kept.
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id == waiting->id && g_strcmp0(action, kDefaultAction) == 0) {
            // A click ends the wait at once, whether or not a NotificationClosed follows.
            waiting->activated = true;
            waiting->gone = true;
        }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (id == waiting->id) {
            waiting->gone = true;
        }
    }
}

gboolean onTimeout(gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    waiting->timedOut = true;
    waiting->gone = true;
    return G_SOURCE_REMOVE;
}

// Opens a private connection instead of GLib's shared one, so the caller can close it without
// cutting off other users in the process. Returns null when no address is found or connecting
// fails; the error is freed, not reported.
Owned<GDBusConnection> connectSessionBus() {
    GError* rawError = nullptr;
    Owned<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    Owned<GError> error(rawError);
    if (!address) {
        return nullptr;
    }
    // The first error now belongs to its owner, and GLib wants a null error pointer on entry.
    rawError = nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    Owned<GDBusConnection> connection(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &rawError));
    Owned<GError> connectError(rawError);
    return connection;
}

// A bus string must be UTF-8; text from other players need not be.
Owned<gchar> validText(const std::string& text) {
    return Owned<gchar>(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

// The body is markup to the service: plain text goes escaped.
Owned<gchar> bodyMarkup(const std::string& text) {
    // Escaping needs valid UTF-8, so the repair comes first; "R&D" then leaves as "R&amp;D".
    Owned<gchar> valid = validText(text);
    return Owned<gchar>(g_markup_escape_text(valid.get(), -1));
}

// Returns a floating reference, which g_dbus_connection_call_sync takes over, so sendNotify does
// not release it.
GVariant* notifyParameters(const DesktopNotification& notification) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", kDefaultActionLabel);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!notification.desktopEntry.empty()) {
        Owned<gchar> entry = validText(notification.desktopEntry);
        g_variant_builder_add(&hints, "{sv}", kDesktopEntryHint, g_variant_new_string(entry.get()));
    }
    Owned<gchar> application = validText(notification.applicationName);
    Owned<gchar> icon = validText(notification.icon);
    Owned<gchar> title = validText(notification.title);
    Owned<gchar> body = bodyMarkup(notification.text);
    // g_variant_new consumes both builders and copies the strings, so the owned buffers may go on
    // return. The 0 asks for a new notification instead of replacing an earlier one.
    return g_variant_new("(susssasa{sv}i)", application.get(), 0U, icon.get(), title.get(), body.get(), &actions,
                         &hints, notification.timeoutMs);
}

// Returns the id the service assigned, or 0 when the call failed, timed out or brought a reply of
// another type.
guint32 sendNotify(GDBusConnection* connection, const DesktopNotification& notification) {
    GError* rawError = nullptr;
    Owned<GVariant> reply(g_dbus_connection_call_sync(connection, kService, kPath, kInterface, "Notify",
                                                      notifyParameters(notification), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
    Owned<GError> error(rawError);
    guint32 id = 0;
    if (reply) {
        g_variant_get(reply.get(), "(u)", &id);
    }
    return id;
}

void closeNotification(GDBusConnection* connection, guint32 id) {
    GError* rawError = nullptr;
    Owned<GVariant> reply(g_dbus_connection_call_sync(connection, kService, kPath, kInterface, "CloseNotification",
                                                      g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      kCallTimeoutMs, nullptr, &rawError));
    Owned<GError> error(rawError);
}

} // namespace

NotificationOutcome showDesktopNotification(const DesktopNotification& notification,
                                            const std::function<void()>& onDefaultAction) {
    // A context of this thread's own: the signals arrive here and nowhere
    // else, whatever other threads do with GLib.
    Owned<GMainContext> context(g_main_context_new());
    // Has to precede the subscription: GDBus delivers signals to the context that is the thread's
    // default at that moment.
    g_main_context_push_thread_default(context.get());
    NotificationOutcome outcome = NotificationOutcome::NoBus;
    if (Owned<GDBusConnection> connection = connectSessionBus()) {
        Waiting waiting;
        // Subscribing before sending keeps a quick click or close from being missed. Signals that
        // arrive early wait in the context until the loop below runs it, and by then waiting.id is
        // set.
        const guint subscription =
            g_dbus_connection_signal_subscribe(connection.get(), nullptr, kInterface, nullptr, kPath, nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, &waiting, nullptr);
        waiting.id = sendNotify(connection.get(), notification);
        if (waiting.id == 0) {
            outcome = NotificationOutcome::Refused;
        } else {
            // With a timeoutMs of 5000 this fires after 6000 ms, leaving the desktop's own timer
            // to go first.
            GSource* timer = g_timeout_source_new(static_cast<guint>(notification.timeoutMs) + kGraceMs);
            g_source_set_callback(timer, &onTimeout, &waiting, nullptr);
            g_source_attach(timer, context.get());
            while (!waiting.gone) {
                // TRUE sleeps until a source is ready, so the loop does not spin.
                g_main_context_iteration(context.get(), TRUE);
            }
            // Also fine after the timer has fired and removed itself, as this function still holds
            // its own reference.
            g_source_destroy(timer);
            g_source_unref(timer);
            if (waiting.timedOut) {
                closeNotification(connection.get(), waiting.id);
            }
            // One iteration can dispatch both a click and the timer, setting both flags; the click
            // wins.
            outcome = waiting.activated  ? NotificationOutcome::Activated
                      : waiting.timedOut ? NotificationOutcome::TimedOut
                                         : NotificationOutcome::Closed;
        }
        // The handler holds a pointer to waiting, so the subscription must end before this block
        // does.
        g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
        if (outcome == NotificationOutcome::Activated && onDefaultAction) {
            onDefaultAction();
        }
        g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    }
    g_main_context_pop_thread_default(context.get());
    return outcome;
}

} // namespace os
