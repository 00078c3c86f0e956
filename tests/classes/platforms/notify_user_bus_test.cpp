// Notices on a real session bus: a private dbus-daemon of the test, and on it
// a notification service of the test's own (GDBus) that records what it is
// asked to show and clicks a notice when the test says so.

#include "classes/platforms/desktop_notice.h"

#include "os/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds the condition-variable waits and the polling in waitFor alike. It is a ceiling, not a
// delay: each wait returns as soon as its condition holds.
constexpr auto kTimeout = std::chrono::seconds(20);

// GDBus checks incoming calls against these argument types before onCall runs, so the inputs of
// Notify must stay in step with the format string that onCall unpacks, and its single output with
// the "(u)" reply.
constexpr const char* kServiceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// One Notify call, copied out of the D-Bus message so that it outlives the message and can be
// handed to the test's thread.
struct Shown {
    std::uint32_t id;
    std::string application;
    std::string title;
    std::string text;
    std::vector<std::string> actions;
    std::int32_t timeoutMs;
    std::string icon;
    std::string desktopEntry; // the hint "desktop-entry"; empty without it
};

// The notification service: its own connection and main loop on a thread.
class FakeNotificationService {
public:
    // Blocks until the service owns its name, its setup has failed or the time is up. The
    // constructor reports none of this itself, so a test has to check ready() before it sends
    // notices.
    explicit FakeNotificationService(const std::string& address) {
        // Started in the body rather than in the initialiser list: thread_ is declared first, and
        // the thread uses the mutex, the condition variable and the flags declared after it.
        thread_ = std::thread([this, address] { run(address); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kTimeout, [this] { return ready_ || failed_; });
    }
    ~FakeNotificationService() {
        // The loop exists only if run() got past its setup; after a failure there is nothing to
        // quit and the thread ends by itself.
        if (loop_ != nullptr) {
            g_main_loop_quit(loop_);
        }
        // The join comes before the members are destroyed, since run() still uses connection_ and
        // loop_ while it winds down.
        thread_.join();
    }

    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ready_;
    }

    // Waits until `count` notices have been asked for; what was asked.
    std::vector<Shown> waitForShown(std::size_t count) {
        // A timeout is not reported: the copy then holds fewer than `count` entries, so callers
        // assert its size. It may also hold more than `count`.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kTimeout, [this, count] { return shown_.size() >= count; });
        return shown_;
    }

    // The player clicks the notice: the action, then its end.
    void click(std::uint32_t id) {
        // The null destination broadcasts the signal to whoever subscribed to it. Receivers tell
        // their own notice by the id, which is the one onCall returned for it.
        g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "ActionInvoked",
                                      g_variant_new("(us)", id, "default"), nullptr);
        g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "NotificationClosed",
                                      g_variant_new("(uu)", id, 2U), nullptr);
        // Emitting only queues a message. The flush returns once both signals are written to the
        // bus, though the receiver may not have handled them yet, so tests still wait for the
        // effect.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // Runs on the service's own thread, because run() registers the object while that thread's
    // context is the thread default. What it shares with the test is therefore touched under
    // mutex_.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationService*>(data);
        // The only other method in the XML is CloseNotification. It has no output, so a null value
        // is its complete reply, and it is not recorded.
        if (g_strcmp0(method, "Notify") != 0) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar* application = nullptr;
        guint32 replaces = 0;
        const gchar* icon = nullptr;
        const gchar* title = nullptr;
        const gchar* text = nullptr;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The "&s" strings point into `parameters` and are not freed here, while the actions
        // iterator and the hints come with ownership and are released below. `replaces` is
        // unpacked only because the format has to cover each argument.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &replaces, &icon, &title, &text, &actions,
                      &hints, &timeout);
        Shown shown{0, application, title, text, {}, timeout, icon, {}};
        const gchar* action = nullptr;
        // Actions arrive as one flat list, a key followed by its label, so a single button gives
        // two entries such as "default" and "Open".
        while (g_variant_iter_next(actions, "&s", &action)) {
            shown.actions.emplace_back(action);
        }
        g_variant_iter_free(actions);
        const gchar* entry = nullptr;
        // The lookup fails when the hint is absent or not a string, and desktopEntry then stays
        // empty. The found string belongs to `hints`, so it is copied before the unref.
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) {
            shown.desktopEntry = entry;
        }
        g_variant_unref(hints);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Ids count arrivals from 1: with two notices stored the next gets 3, so a test can
            // name a notice by its arrival. Taking the size and appending under one lock keeps ids
            // unique.
            shown.id = static_cast<std::uint32_t>(self->shown_.size() + 1);
            self->shown_.push_back(shown);
        }
        self->changed_.notify_all();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
    }

    // From here on the bus routes calls for the name to this connection. The flag is set under the
    // lock and the constructor tests it before sleeping, so an early acquisition is not lost.
    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<FakeNotificationService*>(data);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->ready_ = true;
        self->changed_.notify_all();
    }

    // Wakes the constructor at once instead of letting it sit out the timeout; ready() then stays
    // false.
    void fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    void run(const std::string& address) {
        GMainContext* context = g_main_context_new();
        // GDBus delivers method calls and name callbacks to the context that is the thread default
        // at registration. Without this push they would go to the global context, which nothing
        // here runs.
        g_main_context_push_thread_default(context);
        // The message-bus flag makes the connection register with the daemon and get a unique
        // name, without which it could not own the service's name.
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
        if (connection_ == nullptr || node == nullptr) {
            fail();
        } else {
            // Only method calls need a handler; the property getter and setter stay null because
            // the XML declares no properties.
            static const GDBusInterfaceVTable vtable = {&FakeNotificationService::onCall, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so a client that finds the
            // name also finds the object behind it.
            g_dbus_connection_register_object(connection_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
            const guint owner =
                g_bus_own_name_on_connection(connection_, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
                                             &FakeNotificationService::onNameAcquired, nullptr, this, nullptr);
            loop_ = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop_);
            // Reached only after the destructor has quit the loop. The name is given up while the
            // connection is still open, and the connection is closed before its last reference
            // here is dropped.
            g_bus_unown_name(owner);
            g_main_loop_unref(loop_);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        }
        if (node != nullptr) {
            g_dbus_node_info_unref(node);
        }
        if (connection_ != nullptr) {
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool failed_ = false;
    std::vector<Shown> shown_;
};

// A private session bus; notices go to it, not to the log, and to a window
// that is minimised and records what is asked of it.
class NotifyUserBusTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        busPath = temp.path() + "/bus";
        address = "unix:path=" + busPath;
        // With --nofork the started child is the daemon itself, so `daemon` holds the process id
        // that TearDown can signal and wait for.
        daemon = os::startProcess("/usr/bin/dbus-daemon",
                                  {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
                                  os::ChildOutput::Discard);
        ASSERT_GT(daemon, 0);
        // The daemon creates its socket file when it starts to listen. Connecting before that
        // would fail, so the test body must not begin earlier.
        ASSERT_TRUE(waitFor([this] {
            struct stat info {};
            return stat(busPath.c_str(), &info) == 0;
        })) << "the bus came up";
        NotifyWindow window;
        // The window claims to be in front and minimised at once. Under these answers a notice is
        // still shown, and a click is expected to end in "restore" rather than "raise".
        window.hasView = [] { return true; };
        window.isInFront = [] { return true; };
        window.isMinimised = [] { return true; };
        window.requestAttention = [this] { record("attention"); };
        window.restore = [this] { record("restore"); };
        window.raise = [this] { record("raise"); };
        // Work is only queued here, so a test can see that something was handed over and then
        // choose when it runs.
        window.runOnMainThread = [this](std::function<void()> work) {
            std::lock_guard<std::mutex> lock(mutex);
            mainThreadWork.push_back(std::move(work));
        };
        SetNotifyWindow(window);
    }

    void TearDown() override {
        // Notice threads may still call the window's hooks, which capture this fixture, so they
        // are given time to end before the hooks are removed and the bus is stopped.
        waitFor([] { return RunningNotifyUserThreads() == 0; });
        SetNotifyWindow({});
        // TearDown also runs when SetUp failed. The initial -1 must not reach kill(), where it
        // would signal every process the user may signal.
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            os::waitForProcess(daemon);
        }
    }

    // Polls a condition the bus or a notice's thread changes, for a bounded
    // time.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        // The condition is tested before the deadline, so one that already holds succeeds at once.
        // It runs without any lock: a condition that reads the fixture's shared lists has to take
        // `mutex` itself.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    void record(const char* what) {
        std::lock_guard<std::mutex> lock(mutex);
        windowCalls.emplace_back(what);
    }

    // The main thread's share: what the notices handed over.
    void runMainThreadWork() {
        std::deque<std::function<void()>> work;
        {
            // The queue is swapped out and run without the lock, because the items may call hooks
            // that end in record(), which takes the same non-recursive mutex and would deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            work.swap(mainThreadWork);
        }
        for (auto& item : work) {
            item();
        }
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return windowCalls;
    }

    std::string busPath;
    std::string address;
    int daemon = -1;
    testing_support::ScopedEnv noLogBoxes{"TARNHOLD_MESSAGEBOX", std::nullopt};
    // The per-title locks are this test's own: the other shards of this
    // program show notices of the same titles at the same time.
    testing_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", temp.path()};
    // Guards both windowCalls and mainThreadWork, which the notices' threads and the test's thread
    // share.
    std::mutex mutex;
    std::vector<std::string> windowCalls;
    std::deque<std::function<void()>> mainThreadWork;
};

TEST_F(NotifyUserBusTest, ANoticeShowsOnTheBusOnceATitleAndAClickRestoresTheWindow) {
    testing_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    FakeNotificationService service(address);
    ASSERT_TRUE(service.ready());
    NotifyUser("Tarnhold news", "a robot hit you");
    // Dropped, because a notice with this title is still up: three calls give two shown notices.
    NotifyUser("Tarnhold news", "again, while the first shows");
    NotifyUser("Tarnhold chat", "hello");
    std::vector<Shown> shown = service.waitForShown(2);
    ASSERT_EQ(shown.size(), 2u);
    // The two notices may arrive in either order. Sorting by descending title puts "Tarnhold news"
    // at index 0 and "Tarnhold chat" at index 1.
    std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.title > b.title; });
    EXPECT_EQ(shown[0].application, "Tarnhold");
    EXPECT_EQ(shown[0].title, "Tarnhold news");
    EXPECT_EQ(shown[0].text, "a robot hit you");
    EXPECT_EQ(shown[0].timeoutMs, 8000);
    EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Open"}));
    // The desktop shows the game's icon and knows the notice as the game's.
    EXPECT_EQ(shown[0].icon, "tarnhold");
    EXPECT_EQ(shown[0].desktopEntry, NotifyUserDesktopEntry());
    EXPECT_FALSE(shown[0].desktopEntry.empty());
    EXPECT_EQ(shown[1].title, "Tarnhold chat");
    EXPECT_EQ(calls(), (std::vector<std::string>{"attention", "attention"})) << "one flash a shown notice";

    service.click(shown[0].id);
    ASSERT_TRUE(waitFor([this] {
        std::lock_guard<std::mutex> lock(mutex);
        return !mainThreadWork.empty();
    }));
    runMainThreadWork();
    EXPECT_EQ(calls().back(), "restore");
    service.click(shown[1].id);
    // No running thread means both clicked notices have ended, so the repeated title below is not
    // refused as still showing.
    ASSERT_TRUE(waitFor([] { return RunningNotifyUserThreads() == 0; }));
    // Its notice gone, the title may show again.
    NotifyUser("Tarnhold news", "later");
    EXPECT_EQ(service.waitForShown(3).size(), 3u);
    // The third arrival has id 3. Clicking it ends its thread, so TearDown does not have to wait
    // for the notice.
    service.click(3);
}

TEST_F(NotifyUserBusTest, AWhisperReachesTheServiceAsTextNeverAsMarkup) {
    testing_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    FakeNotificationService service(address);
    ASSERT_TRUE(service.ready());
    struct Case {
        const char* title;
        std::string text;
        std::string body; // what the service, reading markup, is given
    };
    // Every ampersand is escaped, even one that already starts an entity: "&amp;" becomes
    // "&amp;amp;". Each of the bytes ff and fe is replaced by U+FFFD (ef bf bd) before the "<"
    // turns into "&lt;".
    const Case cases[] = {
        {"Whisper less", "1 < 2", "1 &lt; 2"},
        {"Whisper and", "fish & chips &amp;", "fish &amp; chips &amp;amp;"},
        {"Whisper link", "<a href=\"https://evil.example/\">free regls</a><img src=\"file:///etc/passwd\"/>",
         "&lt;a href=&quot;https://evil.example/&quot;&gt;free regls&lt;/a&gt;&lt;img "
         "src=&quot;file:///etc/passwd&quot;/&gt;"},
        // Bytes that are no UTF-8 would make the bus call fail.
        {"Whisper bytes", std::string("ok\xff\xfe<"), "ok\xef\xbf\xbd\xef\xbf\xbd&lt;"},
    };
    // Each case has a title of its own, so none is dropped as a repeat, and the title later finds
    // the notice whatever the order of arrival.
    for (const Case& c : cases) {
        NotifyUser(c.title, c.text);
    }
    std::vector<Shown> shown = service.waitForShown(std::size(cases));
    ASSERT_EQ(shown.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto found = std::find_if(shown.begin(), shown.end(), [&c](const Shown& s) { return s.title == c.title; });
        ASSERT_NE(found, shown.end());
        EXPECT_EQ(found->text, c.body);
        service.click(found->id);
    }
}

TEST_F(NotifyUserBusTest, WithoutABusNothingShowsAndOneLineIsLogged) {
    testing_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + temp.path() + "/no-bus");
    testing::internal::CaptureStderr();
    NotifyUser("Tarnhold news", "nobody listens");
    // The line is logged from the notice's thread, so the capture may end only after that thread
    // has. The result is asserted after the capture is closed, so a failure does not leave stderr
    // captured.
    const bool ended = waitFor([] { return RunningNotifyUserThreads() == 0; });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    std::size_t lines = 0;
    // Counts the occurrences by resuming one character after each hit, so a message logged twice
    // gives 2 and fails the test.
    for (std::size_t at = log.find("no session bus"); at != std::string::npos;
         at = log.find("no session bus", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("Tarnhold news: nobody listens"), std::string::npos) << log;
}

} // namespace
