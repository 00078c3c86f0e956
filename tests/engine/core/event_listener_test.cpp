/*
 * Exercises listeners and events directly, with no dispatcher in between: listeners are made
 * through create(), given callbacks and fed events by calling onEvent(). The tests never release a
 * listener themselves; the fixture clears the current autorelease pool after each test instead.
 * The two event tests at the end use no fixture, as they work on an event on the stack and a touch
 * released by hand.
 */
#include "engine/core/autorelease_pool.h"
#include "engine/core/event_custom.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/event_listener_acceleration.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/event_listener_keyboard.h"
#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_mouse.h"
#include "engine/core/touch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace engine;

class ListenerTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so locals that callbacks captured by reference are
    // already gone. Nothing may call a listener's callback from here on.
    void TearDown() override { AutoreleasePoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(ListenerTest, AvailabilityFollowsTheCallbacksOfEachKind) {
    // The rule differs by kind: mouse and acceleration listeners are available even with no
    // callback, while keyboard, custom and both touch kinds are not.
    struct Case {
        const char* name;
        // Returns the base pointer, so that factories for different listener classes fit in one
        // table.
        std::function<EventListener*()> make;
        bool available;
    };
    const Case cases[] = {
        {"keyboard without callbacks", [] { return EventListenerKeyboard::create(); }, false},
        {"keyboard with only a release",
         [] {
             auto* l = EventListenerKeyboard::create();
             l->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
             return l;
         },
         true},
        {"mouse without callbacks", [] { return EventListenerMouse::create(); }, true},
        {"custom with an empty callback", [] { return EventListenerCustom::create("x", nullptr); }, false},
        {"custom with a callback", [] { return EventListenerCustom::create("x", [](EventCustom*) {}); }, true},
        {"one-by-one without began", [] { return EventListenerTouchOneByOne::create(); }, false},
        {"one-by-one with began",
         [] {
             auto* l = EventListenerTouchOneByOne::create();
             l->onTouchBegan = [](Touch*, Event*) { return true; };
             return l;
         },
         true},
        {"all-at-once without callbacks", [] { return EventListenerTouchAllAtOnce::create(); }, false},
        {"all-at-once with only ended",
         [] {
             auto* l = EventListenerTouchAllAtOnce::create();
             l->onTouchesEnded = [](const std::vector<Touch*>&, Event*) {};
             return l;
         },
         true},
        {"acceleration without a callback", [] { return EventListenerAcceleration::create(nullptr); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventListener* listener = c.make();
        // A null listener ends the test here, before the checks below dereference it.
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->isAvailable(), c.available);
        EXPECT_FALSE(listener->isRegistered());
        EXPECT_TRUE(listener->isEnabled());
        EXPECT_FALSE(listener->isPaused());
    }
}

TEST_F(ListenerTest, KeyboardListenerWithOnlyAReleaseIgnoresPresses) {
    auto* listener = EventListenerKeyboard::create();
    std::vector<std::string> calls;
    listener->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) {
        calls.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    // The last argument tells a press from a release. No press callback is set, so the press must
    // pass without a call and leave no entry.
    EventKeyboard press(static_cast<EventKeyboard::KeyCode>(124), true);
    EventKeyboard release(static_cast<EventKeyboard::KeyCode>(124), false);
    listener->onEvent(&press);
    listener->onEvent(&release);
    EXPECT_EQ(calls, std::vector<std::string>{"released 124"});
}

TEST_F(ListenerTest, MouseListenerRoutesByKindAndIgnoresTheRest) {
    auto* silent = EventListenerMouse::create();
    auto* listener = EventListenerMouse::create();
    std::vector<std::string> calls;
    listener->onMouseDown = [&](EventMouse*) { calls.push_back("down"); };
    listener->onMouseScroll = [&](EventMouse*) { calls.push_back("scroll"); };
    // Five kinds go to both listeners. Only down and scroll have a callback on the second one, so
    // the other three add nothing to calls, and the silent one must accept them all without any
    // callback.
    for (auto kind : {EventMouse::MouseEventType::MOUSE_NONE, EventMouse::MouseEventType::MOUSE_DOWN,
                      EventMouse::MouseEventType::MOUSE_UP, EventMouse::MouseEventType::MOUSE_MOVE,
                      EventMouse::MouseEventType::MOUSE_SCROLL}) {
        EventMouse event(kind);
        silent->onEvent(&event);
        listener->onEvent(&event);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "scroll"}));
}

TEST_F(ListenerTest, ClonesAreFreshAndKeepTheCallbacks) {
    int customCalls = 0;
    auto* custom = EventListenerCustom::create("ping", [&](EventCustom*) { ++customCalls; });
    // Both flags are moved off their defaults, so the checks below show that a clone starts
    // enabled and unregistered instead of taking over the state of its source.
    custom->setEnabled(false);
    custom->setRegistered(true);
    EventListenerCustom* copy = custom->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getListenerId(), "ping");
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(copy->isRegistered());
    EventCustom event("ping");
    // Only the clone gets the event, so a count of 1 shows that it carries the callback, which
    // still refers to the same counter.
    copy->onEvent(&event);
    EXPECT_EQ(customCalls, 1);
    // Undone before the pool is cleared, so the listener is not left marked as registered at that
    // point.
    custom->setRegistered(false);
}

TEST_F(ListenerTest, AccelerationListenerPassesTheReading) {
    double seenX = 0.0;
    auto* listener = EventListenerAcceleration::create([&](Acceleration* a, Event*) { seenX = a->x; });
    EventAcceleration event(Acceleration{0.5, 0.0, 0.0, 0.0});
    listener->onEvent(&event);
    // 0.5 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(seenX, 0.5);
}

TEST(EventTest, MouseKeepsItsFirstPointAsStartAndPrevious) {
    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    EXPECT_EQ(event.getMouseButton(), EventMouse::MouseButton::BUTTON_UNSET);
    event.setCursorPoint(10.0f, 20.0f);
    // The current point becomes (30, 40), while start x still reads 10 and previous y still reads
    // 20 from the first call.
    event.setCursorPoint(30.0f, 40.0f);
    EXPECT_EQ(event.getStartPoint().x, 10.0f);
    EXPECT_EQ(event.getPreviousPoint().y, 20.0f);
    EXPECT_EQ(event.getPoint().x, 30.0f);
    EXPECT_EQ(event.getCursorY(), 40.0f);
}

TEST(EventTest, TouchStartsWithItsFirstPointEverywhere) {
    // This test holds the reference from new and gives it up with release() at the end. The EXPECT
    // checks do not return early, so that line is reached even when one fails.
    auto* touch = new Touch();
    touch->setTouchInfo(3, 5.0f, 6.0f);
    EXPECT_EQ(touch->getStartPoint().x, 5.0f);
    EXPECT_EQ(touch->getPreviousPoint().y, 6.0f);
    // Start and previous x both read 5 after this call: start stays at the first point, and
    // previous is the point set just before this one.
    touch->setTouchInfo(3, 7.0f, 8.0f, 0.5f, 1.0f);
    EXPECT_EQ(touch->getStartPoint().x, 5.0f);
    EXPECT_EQ(touch->getPreviousPoint().x, 5.0f);
    EXPECT_EQ(touch->getPoint().y, 8.0f);
    EXPECT_EQ(touch->getCurrentForce(), 0.5f);
    EXPECT_EQ(touch->getId(), 3);
    touch->release();
}

} // namespace
