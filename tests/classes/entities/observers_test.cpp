/*
 * Checks the observer list through which entities report events: what a walk over the list does
 * when a callback destroys an observer, what an observer holds once its subject is gone, and how
 * an entity's changes reach an owner through a forwarding observer. An observer joins the list on
 * construction and leaves it on destruction, and the counts below rest on that. Recording
 * observers write their numbers to one shared log, so the order of a walk can be compared as a
 * plain list.
 */
#include "classes/entities/observers.h"

#include "classes/entities/entity.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class RecordingObserver : public Observer {
public:
    RecordingObserver(Observers& subject, int name, std::vector<int>& log) : name_(name), log_(log) {
        Register(&subject);
    }
    void OnNotify(std::int32_t, NotifyWord, NotifyWord) override {
        log_.push_back(name_);
        if (onNotify) {
            // Moved out before the call because the action may destroy this observer and the
            // member with it; the local keeps the running lambda alive.
            auto action = std::move(onNotify);
            action();
        }
    }
    std::function<void()> onNotify;

private:
    int name_;
    std::vector<int>& log_;
};

TEST(ObserversTest, UnregisteringDuringAWalkNeitherSkipsNorRepeats) {
    struct Case {
        const char* what;
        int notifier; // the observer whose call removes another
        int removed;
        std::vector<int> expected;
    };
    // With 1 removing 2, observer 2 is gone before its turn and the log is 0, 1, 3. With 2
    // removing 0, observer 0 has been called already, so the log is full.
    const Case cases[] = {
        {"itself", 1, 1, {0, 1, 2, 3}},
        {"one before it", 2, 0, {0, 1, 2, 3}},
        {"the first, from the first", 0, 0, {0, 1, 2, 3}},
        {"one after it", 1, 2, {0, 1, 3}},
        {"the last, from the last", 3, 3, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Observers subject;
        std::vector<int> log;
        std::vector<std::unique_ptr<RecordingObserver>> observers;
        for (int i = 0; i < 4; ++i) {
            observers.push_back(std::make_unique<RecordingObserver>(subject, i, log));
        }
        observers[static_cast<std::size_t>(c.notifier)]->onNotify = [&observers, &c] {
            observers[static_cast<std::size_t>(c.removed)].reset();
        };
        subject.Notify(kEventParamsChanged, 0, 0);
        EXPECT_EQ(log, c.expected) << c.what;
        EXPECT_EQ(subject.ObserverCount(), 3u) << c.what;
        log.clear();
        subject.Notify(kEventParamsChanged, 0, 0);
        EXPECT_EQ(log.size(), 3u) << c.what;
    }
}

TEST(ObserversTest, RegistersOnceAndForgetsADeadSubject) {
    std::vector<int> log;
    auto subject = std::make_unique<Observers>();
    ObserverDestroy watcher(subject.get());
    EXPECT_EQ(subject->ObserverCount(), 1u);
    EXPECT_EQ(watcher.GetSubject(), subject.get());
    subject.reset();
    EXPECT_EQ(watcher.GetSubject(), nullptr); // its destructor must not touch the freed list
}

class WatchingEntity : public Entity {
public:
    void OnObserverEvent(std::int32_t event, ObserverEventArgs* args) override {
        events.push_back(event);
        lastObject = args->object;
    }
    std::vector<std::int32_t> events;
    NotifyWord lastObject = 0;
};

TEST(ObserversTest, ObserverEntityForwardsToItsOwner) {
    Entity watched;
    WatchingEntity owner;
    {
        ObserverEntity observer(&watched, &owner);
        // The mask travels as the event's object word, so the owner receives one event whose
        // object is 2.
        watched.MarkChanged(2);
        watched.FlushChanges();
        watched.NotifyChanged(0); // nothing for an empty mask
        EXPECT_EQ(owner.events, std::vector<std::int32_t>({kEventParamsChanged}));
        EXPECT_EQ(owner.lastObject, 2u);
    }
    EXPECT_EQ(watched.ObserverCount(), 0u);
}

} // namespace
