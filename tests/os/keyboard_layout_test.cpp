/*
 * Checks the switch to the US keyboard group and the way back, without a display. RecordingLayouts
 * stands in for the system: it reports the groups a test gives it and records each lock.
 * lockUsKeyboardLayout returns the group that was active before, or -1 if it locked nothing, and
 * restoreKeyboardGroup takes that value.
 */
#include "os/keyboard_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keyboard groups as a display would report them, with every lock recorded.
class RecordingLayouts : public os::KeyboardLayoutSystem {
public:
    std::vector<std::string> GroupLayouts() override { return layouts; }
    int CurrentGroup() override { return current; }
    void LockGroup(int group) override {
        locks.push_back(group);
        current = group;
    }

    std::vector<std::string> layouts;
    int current = 0;
    std::vector<int> locks;
};

class KeyboardLayoutTest : public testing::Test {
protected:
    // The system holds a pointer to this fixture's member, so TearDown must take it back before
    // the member is destroyed.
    void SetUp() override { os::setKeyboardLayoutSystem(&layouts); }
    void TearDown() override { os::setKeyboardLayoutSystem(nullptr); }

    RecordingLayouts layouts;
};

struct LockCase {
    const char* name;
    std::vector<std::string> layouts;
    int current;
    int answer;
    std::vector<int> locks;
};

TEST_F(KeyboardLayoutTest, TheUsGroupIsLockedOnlyWhenThereIsOne) {
    // With "us", "de", "ru" and group 2 active, the answer is 2 and group 0 is locked. The lock is
    // made even when US is already active. A variant such as "us(intl)" does not match.
    const LockCase cases[] = {
        {"us second, ru active", {"ru", "us"}, 0, 0, {1}},
        {"us first, de active", {"us", "de", "ru"}, 2, 2, {0}},
        {"us already active", {"us", "ru"}, 0, 0, {0}},
        {"no us group", {"ru", "de"}, 1, -1, {}},
        {"a us variant is not us", {"ru", "us(intl)"}, 0, -1, {}},
        {"no display", {}, -1, -1, {}},
        {"layouts but no state", {"ru", "us"}, -1, -1, {}},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        layouts.layouts = c.layouts;
        layouts.current = c.current;
        // All cases share one recorder, so the locks of the case before must go.
        layouts.locks.clear();
        EXPECT_EQ(os::lockUsKeyboardLayout(), c.answer);
        EXPECT_EQ(layouts.locks, c.locks);
    }
}

TEST_F(KeyboardLayoutTest, RestoringLocksThePreviousGroupAndNothingForNone) {
    layouts.layouts = {"ru", "us", "de"};
    layouts.current = 2;
    const int previous = os::lockUsKeyboardLayout();
    os::restoreKeyboardGroup(previous);
    EXPECT_EQ(layouts.locks, (std::vector<int>{1, 2}));
    EXPECT_EQ(layouts.current, 2);
    os::restoreKeyboardGroup(-1);
    EXPECT_EQ(layouts.locks.size(), 2u);
}

} // namespace
