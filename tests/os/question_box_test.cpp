// The ways a Yes/No question is asked when zenity is missing: kdialog, our
// own X window (driven here through the display the tests run on) and the
// terminal (through pipes).

#include "os/question_box.h"
#include "os/question_window.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

// Bounds both the wait for the window to show and the wait for its answer, each on its own.
constexpr auto kQuestionWait = std::chrono::seconds(20);

// A stand-in kdialog that ends with `status`.
std::string kdialogStandIn(const testing_support::TempDir& temp, int status) {
    const std::string name = "kdialog-" + std::to_string(status);
    temp.write(name, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    chmod(temp.file(name).c_str(), 0700);
    return temp.file(name);
}

class KdialogQuestionTest : public testing_support::TempDirTest {};

TEST_F(KdialogQuestionTest, ShowsTheTextAsTextAndReadsItsAnswer) {
    // The message holds characters that mean something in markup and a line feed; the title begins
    // with a dash, like an option.
    os::MessageBoxRequest request{"a <b> & c\nnext", "-Title", 0};
    // The message is sent as rich text, so "<", ">" and "&" must be escaped to show as typed, and
    // the line feed becomes <br/>. Joining the title to its option with "=" keeps "-Title" from
    // being read as an option of its own.
    EXPECT_EQ(os::kdialogQuestionArguments(request),
              (std::vector<std::string>{"kdialog", "--title=-Title",
                                        "--warningyesno=<qt>a &lt;b&gt; &amp; c<br/>next</qt>"}));
    // Status 0 means Yes and 1 means No. Status 254 and a program that is not there both give
    // Unavailable.
    EXPECT_EQ(os::askWithKdialog(kdialogStandIn(temp, 0), request), os::QuestionAnswer::Yes);
    EXPECT_EQ(os::askWithKdialog(kdialogStandIn(temp, 1), request), os::QuestionAnswer::No);
    // One that could not reach the display asked nobody: the next way asks.
    EXPECT_EQ(os::askWithKdialog(kdialogStandIn(temp, 254), request), os::QuestionAnswer::Unavailable);
    EXPECT_EQ(os::askWithKdialog(temp.file("no-kdialog"), request), os::QuestionAnswer::Unavailable);
}

// The answer typed into a pipe, and what the question wrote to another.
struct TerminalExchange {
    os::QuestionAnswer answer;
    std::string shown;
};

// Runs one terminal question from start to end on a single thread. That works because a pipe
// buffers these short texts: the answer is written before the question is asked, and the question
// is read after it has returned.
TerminalExchange askThroughPipes(const std::string& typed, const os::MessageBoxRequest& request) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        ADD_FAILURE() << "no pipes";
        return {os::QuestionAnswer::Unavailable, {}};
    }
    (void)!write(input[1], typed.data(), typed.size());
    // Closed before asking, so that input without a line feed, or none at all, ends instead of
    // leaving the question waiting for more.
    close(input[1]);
    TerminalExchange exchange{os::askOnTerminal(input[0], output[1], request), {}};
    close(input[0]);
    // The loop below reads until the end of the pipe, which comes only when no write end is open
    // any more.
    close(output[1]);
    char bytes[4096];
    for (ssize_t got = 0; (got = read(output[0], bytes, sizeof bytes)) > 0;) {
        exchange.shown.append(bytes, static_cast<std::size_t>(got));
    }
    close(output[0]);
    return exchange;
}

TEST(TerminalQuestionTest, OnlyAYesLineIsYes) {
    struct Case {
        const char* typed;
        os::QuestionAnswer answer;
    };
    // Case, blanks around the word and a carriage return do not matter, but the whole first line
    // must be the answer: "yesterday" merely starts with yes, and the "y" after "no" comes too
    // late. Ended input counts as No.
    const Case cases[] = {
        {"y\n", os::QuestionAnswer::Yes},        {"YES\n", os::QuestionAnswer::Yes},
        {" yes \r\n", os::QuestionAnswer::Yes},  {"n\n", os::QuestionAnswer::No},
        {"\n", os::QuestionAnswer::No},          {"", os::QuestionAnswer::No},
        {"yesterday\n", os::QuestionAnswer::No}, {"no\ny\n", os::QuestionAnswer::No},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(askThroughPipes(c.typed, {"Remove?", "Uninstall", 0}).answer, c.answer) << c.typed;
    }
}

TEST(TerminalQuestionTest, ShowsTheTextsWithoutTheirControlCharacters) {
    // The escape and bell bytes each become "?", so the texts cannot steer the terminal, while the
    // line feed in the message is kept. What follows the escape byte is ordinary text and stays,
    // giving "?[2J".
    TerminalExchange exchange = askThroughPipes("y\n", {"Remove the game?\nAll of it.\x1b[2J", "Un\x07install", 0});
    EXPECT_EQ(exchange.shown, "\nUn?install\nRemove the game?\nAll of it.?[2J\n[y/N] ");
    // Nowhere to write the question: nobody was asked.
    EXPECT_EQ(os::askOnTerminal(-1, -1, {"m", "t", 0}), os::QuestionAnswer::Unavailable);
}

// Our own window on the display the tests run on, found by its title and
// answered with the events a player's keys and clicks make.
class QuestionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        // Every window mapped on the screen from now on is reported.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        // Waits until the server has handled the selection above; a window mapped before that
        // would go unreported. False keeps events that are already queued.
        XSync(display, False);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no connection to close.
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        // Xft loads fontconfig's default configuration once and keeps it for
        // the process; it goes here, so that the leak check sees only ours.
        FcFini();
    }

public:
    // The mapped window of that title; 0 when none shows in time.
    Window waitForWindow(const std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + kQuestionWait;
        for (;;) {
            // Empties Xlib's own queue before polling. Events may already have been read from the
            // socket into that queue, where poll would not see them.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                char* name = nullptr;
                // XFetchName gives 0 for a window without a name. A name it does give belongs to
                // the caller, so it is freed before the result is used.
                if (event.type == MapNotify && XFetchName(display, event.xmap.window, &name) != 0) {
                    const bool found = title == name;
                    XFree(name);
                    if (found) {
                        return event.xmap.window;
                    }
                }
            }
            // Recomputed on each round against one deadline, so other windows being mapped cannot
            // stretch the wait.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{ConnectionNumber(display), POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                return 0;
            }
        }
    }

    // Sends a made-up key press straight to the window, so it needs no keyboard focus. The event
    // carries a keycode, not a symbol, so the key is translated through the display's own keyboard
    // map.
    void pressKey(Window window, KeySym key) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.same_screen = True;
        XSendEvent(display, window, False, KeyPressMask, &event);
        // Xlib buffers requests; without the flush the event could stay here while the test waits
        // for an answer.
        XFlush(display);
    }

    // A click in the middle of button `index` (0 Yes, 1 No).
    void click(Window window, std::size_t index) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        // Takes the button's place from the layout function of the code under test, at the
        // window's present size, so no coordinates are fixed here.
        const os::QuestionWindowButton button = os::questionWindowButtons(attributes.width, attributes.height)[index];
        XEvent event{};
        event.xbutton.type = ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = Button1;
        // Half the size is added to the corner: a button at x 40 with width 100 is hit at 90.
        event.xbutton.x = button.x + button.width / 2;
        event.xbutton.y = button.y + button.height / 2;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, False, ButtonReleaseMask, &event);
        XFlush(display);
    }

    // Sends the message a window manager sends when the user closes a window, so the test needs no
    // window manager running.
    void closeWindow(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes the data an array of longs, the first of which names the protocol.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        // With an empty mask the event goes to the client that created the window, whatever events
        // it selected.
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    Display* display = nullptr;
};

TEST_F(QuestionWindowTest, AnswersWithTheKeyOrButtonThePlayerUses) {
    struct Case {
        const char* title;
        // Takes the fixture as a parameter because the table's lambdas capture nothing; the
        // helpers they call must be public, since they are reached through a base class reference.
        std::function<void(QuestionWindowTest&, Window)> act;
        os::QuestionAnswer answer;
    };
    // Each title is used once, so waitForWindow cannot take the window of another case for the
    // current one.
    const Case cases[] = {
        {"Question y", [](QuestionWindowTest& t, Window w) { t.pressKey(w, XK_y); }, os::QuestionAnswer::Yes},
        {"Question Return", [](QuestionWindowTest& t, Window w) { t.pressKey(w, XK_Return); }, os::QuestionAnswer::Yes},
        {"Question Escape", [](QuestionWindowTest& t, Window w) { t.pressKey(w, XK_Escape); }, os::QuestionAnswer::No},
        {"Question click Yes", [](QuestionWindowTest& t, Window w) { t.click(w, 0); }, os::QuestionAnswer::Yes},
        {"Question click No", [](QuestionWindowTest& t, Window w) { t.click(w, 1); }, os::QuestionAnswer::No},
        {"Question closed", [](QuestionWindowTest& t, Window w) { t.closeWindow(w); }, os::QuestionAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const os::MessageBoxRequest request{"Remove the game and its data? Удалить игру?\nThe settings stay.", c.title,
                                            0};
        // The question returns only once answered, so it runs on a thread of its own while this
        // one plays the user. The thread refers to the request, which stays valid: the future is
        // destroyed first, and its destructor waits for the thread.
        std::future<os::QuestionAnswer> answer =
            std::async(std::launch::async, [&request] { return os::askInQuestionWindow(request); });
        const Window window = waitForWindow(c.title);
        ASSERT_NE(window, 0u) << "the window showed";
        // Other keys and clicks beside the buttons answer nothing.
        pressKey(window, XK_a);
        c.act(*this, window);
        ASSERT_EQ(answer.wait_for(kQuestionWait), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
    }
}

TEST(QuestionWindowDisplayTest, WithoutADisplayNobodyIsAsked) {
    // Points at a display that is not expected to exist, so the connection fails and the caller
    // can try another way of asking.
    testing_support::ScopedEnv display("DISPLAY", ":987");
    EXPECT_EQ(os::askInQuestionWindow({"m", "t", 0}), os::QuestionAnswer::Unavailable);
}

} // namespace
