/*
 * Runs the application's main loop against a clock that moves only when told to, so frame times
 * can be compared exactly. run() sets up the context attributes, calls the launch method, which
 * installs a fake view and an empty scene, and then loops; each event poll of the view calls back
 * into the test's frame hook. The hook steers the run by moving the clock, asking the window to
 * close or ending the director. The remaining tests call the application directly, for its
 * instance pointer, version, language and the opening of URLs.
 */
#include "engine/platform/application.h"

#include "engine/frame/director.h"
#include "engine/scene/scene.h"
#include "os/clock.h"
#include "os/shell.h"
#include "tools/view_fixtures/fake_gl_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using engine::Application;
using engine::Director;
using view_fixtures::FakeGLView;

// A clock that stands still until the loop sleeps or a frame moves it.
class FakeClock : public engine::FrameClock {
public:
    std::int64_t now() override {
        ++reads;
        return time;
    }
    // Records each deadline, also one already passed, but never moves time backwards.
    void sleepUntil(std::int64_t deadline) override {
        sleeps.push_back(deadline);
        if (deadline > time) {
            time = deadline;
        }
    }

    // In ticks, of which os::kPerformanceFrequency make a second.
    std::int64_t time = 0;
    int reads = 0;
    std::vector<std::int64_t> sleeps;
};

// The game's side of the run loop: a window of its own and an empty scene.
class TestApplication : public Application {
public:
    explicit TestApplication(FakeClock& clock) : Application(clock) {}

    bool onLaunchFinished() override {
        journal.push_back("onLaunchFinished");
        // A refused launch returns before a view or scene exists; run() then ends with code 1.
        if (!launches) {
            return false;
        }
        view = FakeGLView::create(1024.0f, 768.0f);
        view->onPoll = [this] { frame(); };
        Director* director = Director::getInstance();
        director->setGLView(view);
        // The director holds the view now; end() gives that reference up.
        view->release();
        auto* scene = new engine::Scene();
        scene->autorelease();
        director->runFirstScene(scene);
        // Runs last, when the director has its view and scene, so a hook can read or change the
        // animation interval before the first frame.
        if (launchHook) {
            launchHook();
        }
        return true;
    }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
    void setupGLContextAttributes() override { journal.push_back("setupGLContextAttributes"); }

    // Each frame, at its event poll: the test's hook moves the clock or
    // closes the window.
    void frame() {
        // Counted before the hook runs, so the first frame is number 1.
        ++frames;
        if (frameHook) {
            frameHook(frames);
        }
    }

    bool launches = true;
    std::function<void()> launchHook;
    std::function<void(int frame)> frameHook;
    // Not owned: valid while the director holds the view. A test that needs it after the run must
    // retain it.
    FakeGLView* view = nullptr;
    int frames = 0;
    std::vector<std::string> journal;
};

class ApplicationTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A test that leaves the director alive purges it here.
        if (Director* director = Director::getInstanceIfExists()) {
            // end() alone does not purge the director; the mainLoop() after it does. The IfExists
            // lookup avoids creating a director just to end it.
            director->end();
            director->mainLoop();
        }
    }

    FakeClock clock;
};

TEST_F(ApplicationTest, RefusedLaunchEndsTheRunWithCodeOne) {
    TestApplication application(clock);
    application.launches = false;
    EXPECT_EQ(application.run(), 1);
    EXPECT_EQ(application.journal, (std::vector<std::string>{"setupGLContextAttributes", "onLaunchFinished"}));
}

// With interval t, frame 1 runs at t and moves the clock to 2.2t. Frame 2 was due at 2t and is
// 0.2t late, less than half an interval, so frame 3 keeps its deadline of 3t. Frame 3 moves the
// clock to 4.6t, 0.6t past the deadline 4t, so the rhythm restarts there: frame 4 runs at 4.6t and
// frame 5 at 5.6t.
TEST_F(ApplicationTest, LateFramesKeepTheRhythmUntilHalfAnIntervalLate) {
    TestApplication application(clock);
    std::vector<std::int64_t> frameStarts;
    std::int64_t interval = 0;
    application.launchHook = [&] { interval = application.getAnimationIntervalTicks(); };
    application.frameHook = [&](int frame) {
        frameStarts.push_back(clock.time);
        if (frame == 1) {
            clock.time += interval * 12 / 10; // the next frame starts 1.2 intervals after this deadline
        } else if (frame == 3) {
            clock.time += interval * 16 / 10; // 1.6 intervals: the rhythm starts again
        } else if (frame == 5) {
            application.view->requestClose();
        }
    };
    EXPECT_EQ(application.run(), 0);
    // Repeats the conversion in single precision and truncates, since double arithmetic could give
    // another tick count. It is asserted because the times below are multiples of it.
    ASSERT_EQ(interval,
              static_cast<std::int64_t>(static_cast<float>(os::kPerformanceFrequency) * static_cast<float>(1.0 / 60)));
    const std::int64_t t = interval;
    // The products are written as in the hook, t * 12 / 10, so that integer division truncates
    // both sides alike.
    EXPECT_EQ(frameStarts,
              (std::vector<std::int64_t>{t, t + t * 12 / 10, 3 * t, 3 * t + t * 16 / 10, 4 * t + t * 16 / 10}));
    // Each sleep goes to an absolute deadline; no frame runs in a sleeping pass.
    EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{t, 3 * t, 4 * t + t * 16 / 10}));
    EXPECT_EQ(application.frames, 5);
}

// An interval of 1/1000 s comes out as 0 ticks, which turns pacing off: six frames run without a
// sleep, and the clock is not read again after the first pass.
TEST_F(ApplicationTest, ShortIntervalRunsFramesBackToBackWithoutReadingTheClock) {
    TestApplication application(clock);
    application.launchHook = [] { Director::getInstance()->setAnimationInterval(1.0f / 1000.0f); };
    application.frameHook = [&](int frame) {
        if (frame == 6) {
            application.view->requestClose();
        }
    };
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(application.getAnimationIntervalTicks(), 0);
    EXPECT_EQ(application.frames, 6);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(clock.reads, 2) << "one read at the start, one for the first pass";
}

TEST_F(ApplicationTest, ClosingTheWindowPurgesTheDirectorInOneLastMainLoop) {
    TestApplication application(clock);
    application.frameHook = [&](int frame) {
        if (frame == 2) {
            application.view->requestClose();
        }
    };
    ASSERT_EQ(application.run(), 0);
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    // The pass that purges the director polls no further frame, so the count stays at 2.
    EXPECT_EQ(application.frames, 2);
}

TEST_F(ApplicationTest, DirectorEndedByTheGameIsNotPurgedTwice) {
    TestApplication application(clock);
    FakeGLView* view = nullptr;
    application.frameHook = [&](int frame) {
        if (frame == 2) {
            view = application.view;
            // Keeps the view alive after the director gives up its reference, so that endCount()
            // can still be read after the run.
            view->retain();
            Director::getInstance()->end();
        }
    };
    ASSERT_EQ(application.run(), 0);
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    ASSERT_NE(view, nullptr);
    // Both the game's end() and the loop's own exit could end the view; it must happen once.
    EXPECT_EQ(view->endCount(), 1);
    view->release();
}

TEST_F(ApplicationTest, ApplicationPointerLivesWithTheApplication) {
    {
        TestApplication application(clock);
        EXPECT_EQ(Application::getInstance(), &application);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(ApplicationTest, VersionIsTheBuildsFourPartVersion) {
    TestApplication application(clock);
    EXPECT_TRUE(std::regex_match(application.getVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << application.getVersion();
}

// Language and code are checked apart because they can differ: fi_FI gives the code fi but the
// language ENGLISH. The locale C gives en, and a name without an encoding, uk_UA, is understood
// too.
TEST_F(ApplicationTest, LanguageFollowsTheLocaleVariables) {
    struct Case {
        const char* lang;
        engine::LanguageType language;
        const char* code;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", engine::LanguageType::RUSSIAN, "ru"}, {"de_DE.UTF-8", engine::LanguageType::GERMAN, "de"},
        {"uk_UA", engine::LanguageType::UKRAINIAN, "uk"},     {"nb_NO.UTF-8", engine::LanguageType::NORWEGIAN, "nb"},
        {"fi_FI.UTF-8", engine::LanguageType::ENGLISH, "fi"}, {"C", engine::LanguageType::ENGLISH, "en"},
    };
    // An empty optional marks a variable that was not set, which differs from one set to an empty
    // string. The values are copied, as setenv may invalidate what getenv returned.
    std::optional<std::string> saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(names[i])) {
            saved[i] = value;
        }
    }
    // Both take precedence over LANG and would hide the values set below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    TestApplication application(clock);
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(application.getCurrentLanguage(), c.language) << c.lang;
        EXPECT_STREQ(application.getCurrentLanguageCode(), c.code) << c.lang;
    }
    // The environment belongs to the whole process. The checks above are EXPECTs, which do not
    // leave the function, so this restore is reached even when one fails.
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

TEST_F(ApplicationTest, OnlyWebAddressesReachTheDesktop) {
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/help?code=3", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://", false},
        {" https://example.org", false},
        {"https://example.org/\n--help", false},
        {"", false},
    };
    std::vector<std::string> opened;
    // Stands in for the desktop and reports success, so a false from openURL below is the
    // application's own refusal.
    os::setShellOpenHandler([&opened](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    TestApplication application(clock);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(application.openURL(c.url), c.opened) << c.url;
        if (c.opened) {
            expected.push_back(c.url);
        }
    }
    EXPECT_EQ(opened, expected);
    // The address is acceptable this time, so the false comes from the handler and must be passed
    // on.
    os::setShellOpenHandler([](const std::string&) { return false; });
    EXPECT_FALSE(application.openURL("https://example.org/"));
    // The handler outlives the test unless it is taken out here.
    os::setShellOpenHandler(nullptr);
}

} // namespace
