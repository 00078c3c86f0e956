/*
 * Checks message boxes at three levels without showing one. showMessageBox passes a request to a
 * replaceable handler, showDesktopMessageBox first looks at the log-only switch and the display
 * variables, and showWithHelper runs a program and turns its exit status into an outcome. The
 * fixture removes the handler after each test, and its EnvironmentGuard restores the variables a
 * test changed.
 */
#include "os/message_box.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    ~EnvironmentGuard() {
        // Newest first, so that a variable set twice ends with its first
        // saved value, the one from before the test.
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            const auto& [name, value] = *entry;
            if (value.has_value) {
                setenv(name.c_str(), value.text.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // Saved on every call, even for a name set before; the destructor relies on this when it
        // walks back to the oldest value. The text is copied because setenv may invalidate the old
        // pointer.
        saved_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    // Keeps an unset variable apart from an empty one, since the first must be unset again and not
    // set to "".
    struct Saved {
        bool has_value;
        std::string text;
    };
    std::vector<std::pair<std::string, Saved>> saved_;
};

class MessageBoxTest : public testing_support::TempDirTest {
protected:
    // A test's handler may refer to its local variables, so it must not outlive the test, even
    // when an assertion ends it early.
    void TearDown() override { os::setMessageBoxHandler(nullptr); }
    EnvironmentGuard environment;
};

TEST_F(MessageBoxTest, EveryBoxGoesThroughTheReplaceableHandler) {
    std::vector<os::MessageBoxRequest> recorded;
    os::setMessageBoxHandler([&recorded](const os::MessageBoxRequest& request) {
        recorded.push_back(request);
        return os::MessageBoxOutcome::Shown;
    });
    EXPECT_EQ(os::showMessageBox({"message", "title", 42}), os::MessageBoxOutcome::Shown);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].message, "message");
    EXPECT_EQ(recorded[0].title, "title");
    EXPECT_EQ(recorded[0].ownerWindow, 42u);

    os::MessageBoxHandler previous = os::setMessageBoxHandler(nullptr);
    EXPECT_TRUE(static_cast<bool>(previous));
    // Without a handler the box would go to the desktop, so log-only mode is set before the next
    // call.
    environment.set(os::kMessageBoxModeVariable, os::kMessageBoxLogOnly);
    EXPECT_EQ(os::showMessageBox({"m", "t", 0}), os::MessageBoxOutcome::NotShown);
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(MessageBoxTest, LogOnlySwitchAndMissingDisplayShowNothing) {
    environment.set(os::kMessageBoxModeVariable, os::kMessageBoxLogOnly);
    // With a display named, only the log-only switch can be the reason that nothing is shown.
    environment.set("DISPLAY", ":99");
    EXPECT_TRUE(os::messageBoxIsLogOnly());
    EXPECT_EQ(os::showDesktopMessageBox({"m", "t", 0}), os::MessageBoxOutcome::NotShown);

    environment.set(os::kMessageBoxModeVariable, "show");
    EXPECT_FALSE(os::messageBoxIsLogOnly());
    environment.set("DISPLAY", nullptr);
    // An empty WAYLAND_DISPLAY counts as no display.
    environment.set("WAYLAND_DISPLAY", "");
    EXPECT_FALSE(os::desktopDisplayAvailable());
    EXPECT_EQ(os::showDesktopMessageBox({"m", "t", 0}), os::MessageBoxOutcome::NotShown);
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(os::desktopDisplayAvailable());
}

TEST_F(MessageBoxTest, HelperGetsTheTextsAsSeparateArguments) {
    // Markup, shell characters and leading dashes must arrive unchanged. Joining each text to its
    // option keeps "--title" from being read as an option of its own.
    const std::vector<std::string> plain = os::zenityArguments({"-rf <b>&amp;</b> $(x)", "--title", 0});
    EXPECT_EQ(plain, (std::vector<std::string>{"zenity", "--info", "--no-markup", "--title=--title",
                                               "--text=-rf <b>&amp;</b> $(x)"}));
    const std::vector<std::string> owned = os::zenityArguments({"m", "t", 77});
    EXPECT_EQ(owned.back(), "--attach=77");
    EXPECT_EQ(owned[owned.size() - 2], "--modal");
}

TEST_F(MessageBoxTest, HelperClosingTheBoxCountsAsShown) {
    // A stand-in helper that records its arguments and ends as the user's
    // choice says.
    auto helper = [this](int exitStatus) {
        // The script writes each argument followed by a bar, which shows where one ends and the
        // next begins. The program name is not among them, so the record starts with --info.
        std::string script = temp.write("helper", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + temp.file("seen") +
                                                      "\"\nexit " + std::to_string(exitStatus) + "\n");
        chmod(script.c_str(), 0755);
        return script;
    };
    EXPECT_EQ(os::showWithHelper(helper(0), {"Disk full", "Error", 0}), os::MessageBoxOutcome::Shown);
    EXPECT_EQ(testing_support::TempDir::read(temp.file("seen")), "--info|--no-markup|--title=Error|--text=Disk full|");
    // Status 1 still means that the user saw the box and closed it, while 255 and a helper that
    // cannot start mean that nothing was shown.
    EXPECT_EQ(os::showWithHelper(helper(1), {"m", "t", 0}), os::MessageBoxOutcome::Shown);
    EXPECT_EQ(os::showWithHelper(helper(255), {"m", "t", 0}), os::MessageBoxOutcome::NotShown);
    EXPECT_EQ(os::showWithHelper(temp.file("missing"), {"m", "t", 0}), os::MessageBoxOutcome::NotShown);
}

} // namespace
