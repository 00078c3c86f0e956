/*
 * Checks a scheduler that an update call with a frame time drives. Each update runs the per-frame
 * callbacks by priority, then the timers, then the functions posted for the main thread. Callbacks
 * are registered against a target address, and timers also by a key or selector, which is how they
 * are later found, replaced, paused or removed. The tests pass invented frame times and record the
 * calls, so the results do not depend on a real clock. Many cases change the schedule from inside
 * a callback, while the scheduler is still walking its lists.
 */
#include "engine/core/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;
using engine::Timer;

constexpr std::uint32_t kForever = Timer::kRepeatForever;

// Any distinct addresses serve as targets.
struct Target {
    char byte = 0;
};

struct TimerCase {
    const char* name;
    float interval;
    // Counts the firings after the first one, so 2 means three calls and 0 means one.
    std::uint32_t repeat;
    float delay;
    // The frame times passed to update, one call each. The first only starts the timer's clock,
    // and its time is not counted.
    std::vector<float> frames;
    // The time handed to the callback at each firing: the delay for a delayed first call, the
    // interval afterwards, or the whole frame time when the interval is 0.
    std::vector<float> firedWith;
};

TEST(SchedulerTimerTest, FiresAsTheFramesAccumulate) {
    // In the remainder case the 2.75 frame covers the delay of 2.0 and fires with 2.0. The 0.75
    // left over holds one interval of 0.5, so the timer fires again in the same update and carries
    // 0.25 on.
    const TimerCase cases[] = {
        {"first update only starts the clock", 1.0f, kForever, 0.0f, {5.0f, 0.5f, 0.5f}, {1.0f}},
        {"falling behind fires once per interval", 0.25f, kForever, 0.0f, {0.0f, 1.0f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"interval 0 fires every frame with the time since", 0.0f, kForever, 0.0f, {0.1f, 0.5f, 0.25f}, {0.5f, 0.25f}},
        {"delay first, then the interval", 0.5f, kForever, 2.0f, {0.0f, 1.0f, 1.0f, 0.5f, 0.5f}, {2.0f, 0.5f, 0.5f}},
        {"delay carries its remainder", 0.5f, kForever, 2.0f, {0.0f, 2.75f}, {2.0f, 0.5f}},
        {"repeat 2 fires three times", 1.0f, 2, 0.0f, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {"repeat 0 after a delay fires once", 1.0f, 0, 0.5f, {0.0f, 0.5f, 1.0f, 1.0f}, {0.5f}},
        {"catching up stops when the repeats run out", 0.25f, 1, 0.0f, {0.0f, 1.0f, 1.0f}, {0.25f, 0.25f}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler for each case keeps clocks and leftover timers from reaching the next
        // one.
        Scheduler scheduler;
        Target target;
        std::vector<float> fired;
        scheduler.schedule([&](float dt) { fired.push_back(dt); }, &target, c.interval, c.repeat, c.delay, false,
                           "timer");
        for (float frame : c.frames) {
            scheduler.update(frame);
        }
        // Exact comparison works because the counted times are sums of binary fractions such as
        // 0.25 and 0.5. The 0.1 frame only starts a clock.
        EXPECT_EQ(fired, c.firedWith);
    }
}

TEST(SchedulerTimerTest, SchedulingTheSameKeyAgainResetsTheOneTimer) {
    Scheduler scheduler;
    Target target;
    int calls = 0;
    auto callback = [&](float) { ++calls; };
    scheduler.schedule(callback, &target, 1.0f, kForever, 0.0f, false, "tick");
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    // The key and target match the running timer, so its interval is replaced and its elapsed 0.5
    // is dropped. An old timer left in place would fire in the next update, at 0.5 + 1.0.
    scheduler.schedule(callback, &target, 0.25f, kForever, 0.0f, false, "tick");
    scheduler.update(1.0f); // the restarted clock only starts again
    EXPECT_EQ(calls, 0);
    // The restarted clock is running now, and 0.5 holds two intervals of 0.25, hence two calls.
    scheduler.update(0.5f);
    EXPECT_EQ(calls, 2); // one timer at the new interval, not two
}

class SelectorTarget : public engine::Ref {
public:
    void tick(float dt) { ticks.push_back(dt); }
    std::vector<float> ticks;
};

TEST(SchedulerTimerTest, SelectorTimersCallTheirTargetUntilUnscheduled) {
    Scheduler scheduler;
    SelectorTarget target;
    // The cast turns a pointer to a member of SelectorTarget into the scheduler's own selector
    // type. A call through it is valid only on an object that really is a SelectorTarget, as the
    // one passed below is.
    auto selector = static_cast<engine::SchedulerSelector>(&SelectorTarget::tick);
    scheduler.scheduleSelector(selector, &target, 0.5f, kForever, 0.0f, false);
    // Repeating the same selector and target must not add a second timer, which would show up as
    // two ticks in the 0.5 update.
    scheduler.scheduleSelector(selector, &target, 0.5f, kForever, 0.0f, false);
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    EXPECT_EQ(target.ticks, std::vector<float>{0.5f});

    scheduler.unscheduleSelector(selector, &target);
    // A timer still in place would fire twice in this update, as 1.0 holds two intervals of 0.5.
    scheduler.update(1.0f);
    EXPECT_EQ(target.ticks.size(), 1u);
}

TEST(SchedulerTimerTest, TimerThatUnschedulesItselfLivesUntilItsCallbackReturns) {
    Scheduler scheduler;
    Target target;
    // The callback keeps its own copy of this pointer, so the weak pointer shows when the last
    // copy of the callback is destroyed.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    std::vector<std::string> calls;
    bool aliveAfterUnschedule = false;
    scheduler.schedule(
        [&, alive](float) {
            calls.push_back("self");
            // The callback removes the timer that is calling it. Destroying the function at this
            // point would pull the captured variables away from the lines that still have to run.
            scheduler.unscheduleKey("self", &target);
            aliveAfterUnschedule = !watch.expired();
        },
        &target, 0.0f, kForever, 0.0f, false, "self");
    // Drops the test's own reference. From here on only the scheduled callback keeps the value
    // alive.
    alive.reset();
    scheduler.schedule([&](float) { calls.push_back("next"); }, &target, 0.0f, kForever, 0.0f, false, "next");

    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_TRUE(aliveAfterUnschedule);
    // The removal is merely postponed: by the end of the update the callback and what it captured
    // are gone.
    EXPECT_TRUE(watch.expired());
    // The timer after the removed one must still get its turn in the same pass, neither skipped
    // nor called twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next"}));

    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next", "next"}));
}

TEST(SchedulerTimerTest, TargetEmptiedDuringItsTurnGoesAndOthersRunOn) {
    Scheduler scheduler;
    Target first;
    Target second;
    std::vector<std::string> calls;
    scheduler.schedule(
        [&](float) {
            calls.push_back("first.a");
            // Removes both timers of the target while the first is running, so "b" must not fire
            // although it was due in this pass. The walk still has to find its way to the second
            // target.
            scheduler.unscheduleTarget(&first);
        },
        &first, 0.0f, kForever, 0.0f, false, "a");
    scheduler.schedule([&](float) { calls.push_back("first.b"); }, &first, 0.0f, kForever, 0.0f, false, "b");
    scheduler.schedule([&](float) { calls.push_back("second"); }, &second, 0.0f, kForever, 0.0f, false, "c");

    scheduler.update(0.0f);
    // The update before this one only started the clocks, so the timers first fire here.
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first.a", "second", "second"}));
}

TEST(SchedulerTimerTest, TargetScheduledDuringTheTimerPassStartsItsClockInThatPass) {
    Scheduler scheduler;
    Target first;
    Target late;
    int lateCalls = 0;
    scheduler.schedule(
        [&](float) { scheduler.schedule([&](float) { ++lateCalls; }, &late, 1.0f, kForever, 0.0f, false, "late"); },
        &first, 0.0f, 0, 0.0f, false, "spawner");
    scheduler.update(0.0f);
    scheduler.update(0.0f); // the spawner fires once; the new timer starts its clock
    // The late timer fires here only because its clock started in the previous update. Had it been
    // left out of that pass, this update would merely start the clock and the count would stay 0.
    scheduler.update(1.0f);
    EXPECT_EQ(lateCalls, 1);
}

TEST(SchedulerTimerTest, TimerOfALaterTargetRemovedByAnEarlierCallbackDoesNotFire) {
    Scheduler scheduler;
    Target first;
    Target second;
    int secondCalls = 0;
    // Both timers are due in the same update. The earlier target removes the later one's timer
    // before the walk gets there, so the walk must notice the removal.
    scheduler.schedule([&](float) { scheduler.unscheduleKey("victim", &second); }, &first, 0.0f, kForever, 0.0f, false,
                       "killer");
    scheduler.schedule([&](float) { ++secondCalls; }, &second, 0.0f, kForever, 0.0f, false, "victim");
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(secondCalls, 0);
}

TEST(SchedulerTimerTest, TargetsDifferingOnlyInTheirHighAddressBytesAreApart) {
    Scheduler scheduler;
    // Keyed timers never touch their target, so bare addresses will do.
    void* low = reinterpret_cast<void*>(std::uintptr_t{0x0000000100000010});
    // Both addresses end in the same 32 bits and differ only above them, so a lookup that cut
    // pointers to 32 bits would take the two targets for one.
    void* high = reinterpret_cast<void*>(std::uintptr_t{0x0000000200000010});
    std::vector<std::string> calls;
    scheduler.schedule([&](float) { calls.push_back("low"); }, low, 0.0f, kForever, 0.0f, false, "t");
    scheduler.schedule([&](float) { calls.push_back("high"); }, high, 0.0f, kForever, 0.0f, false, "t");
    scheduler.scheduleUpdate([&](float) { calls.push_back("low update"); }, low, 0, false);
    scheduler.scheduleUpdate([&](float) { calls.push_back("high update"); }, high, 0, false);
    // Must drop both the timer and the per-frame callback of one address and leave the other
    // address alone.
    scheduler.unscheduleTarget(high);
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    // The per-frame callback runs in both updates. The timer is missing from the first, which only
    // starts its clock.
    EXPECT_EQ(calls, (std::vector<std::string>{"low update", "low update", "low"}));
}

TEST(SchedulerTimerTest, PausedTargetKeepsItsElapsedTime) {
    Scheduler scheduler;
    Target target;
    std::vector<float> fired;
    scheduler.schedule([&](float dt) { fired.push_back(dt); }, &target, 1.0f, kForever, 0.0f, false, "t");
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    // The pause stops the clock but keeps the 0.5 already elapsed. The 5.0 frame is not counted,
    // and 0.5 more after the resume completes the interval of 1.0.
    scheduler.pauseTarget(&target);
    scheduler.update(5.0f);
    EXPECT_TRUE(fired.empty());
    scheduler.resumeTarget(&target);
    scheduler.update(0.5f);
    EXPECT_EQ(fired, std::vector<float>{1.0f});
}

TEST(SchedulerTimerTest, UnscheduleOfUnknownThingsDoesNothing) {
    Scheduler scheduler;
    Target target;
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &target, 0.0f, kForever, 0.0f, false, "t");
    scheduler.unscheduleKey("other", &target);
    scheduler.unscheduleKey("", &target);
    scheduler.unscheduleKey("t", nullptr);
    // The target has a timer but no per-frame callback. The two kinds are kept apart, so this must
    // not touch the timer.
    scheduler.unscheduleUpdate(&target);
    scheduler.unscheduleTarget(nullptr);
    scheduler.update(0.0f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, 1);
}

// ---- per-frame updates -----------------------------------------------------

TEST(SchedulerUpdateTest, RunsByPriorityAndOlderFirstAmongEquals) {
    Scheduler scheduler;
    Target targets[4];
    // The two entries at -5 are scheduled first and last. The later one must go behind its equal
    // but still ahead of 0.
    const std::int32_t priorities[] = {-5, 0, 3, -5};
    const char* names[] = {"first -5", "0", "3", "second -5"};
    std::vector<std::string> calls;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the callbacks run after the loop variable is
        // gone.
        scheduler.scheduleUpdate([&, i](float) { calls.push_back(names[i]); }, &targets[i], priorities[i], false);
    }
    // Unlike timers, per-frame callbacks run in the very first update.
    scheduler.update(0.016f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first -5", "second -5", "0", "3"}));
}

TEST(SchedulerUpdateTest, SchedulingAgainAtTheSamePriorityChangesNothing) {
    Scheduler scheduler;
    Target target;
    std::vector<std::string> calls;
    scheduler.scheduleUpdate([&](float) { calls.push_back("original"); }, &target, 1, false);
    // Neither the new callback nor the paused flag may take effect. A replaced callback would log
    // another name, and a pause would log nothing.
    scheduler.scheduleUpdate([&](float) { calls.push_back("replacement"); }, &target, 1, true);
    scheduler.update(0.016f);
    // A different priority does replace the entry. The old callback must go with it, or both would
    // run in the next update.
    scheduler.scheduleUpdate([&](float) { calls.push_back("moved"); }, &target, 2, false);
    scheduler.update(0.016f);
    EXPECT_EQ(calls, (std::vector<std::string>{"original", "moved"}));
}

TEST(SchedulerUpdateTest, EntryRemovedByAnEarlierCallbackIsNotCalled) {
    Scheduler scheduler;
    Target killer;
    Target victim;
    Target last;
    std::vector<std::string> calls;
    scheduler.scheduleUpdate(
        [&](float) {
            calls.push_back("killer");
            // The victim is next in the same priority group, so the walk must skip it and still
            // reach the last entry.
            scheduler.unscheduleUpdate(&victim);
        },
        &killer, 0, false);
    scheduler.scheduleUpdate([&](float) { calls.push_back("victim"); }, &victim, 0, false);
    scheduler.scheduleUpdate([&](float) { calls.push_back("last"); }, &last, 0, false);
    scheduler.update(0.016f);
    EXPECT_EQ(calls, (std::vector<std::string>{"killer", "last"}));
}

TEST(SchedulerUpdateTest, EntryRemovingItselfCanBeScheduledAgainAtOnce) {
    Scheduler scheduler;
    Target target;
    std::vector<std::string> calls;
    scheduler.scheduleUpdate(
        [&](float) {
            calls.push_back("old");
            scheduler.unscheduleUpdate(&target);
            // The target must be free for a new entry while the old one is still on the call
            // stack. Going from priority -1 to 5 is why both run within the first update.
            scheduler.scheduleUpdate([&](float) { calls.push_back("new"); }, &target, 5, false);
        },
        &target, -1, false);
    scheduler.update(0.016f); // the new entry lands in a list walked later
    scheduler.update(0.016f);
    EXPECT_EQ(calls, (std::vector<std::string>{"old", "new", "new"}));
}

TEST(SchedulerUpdateTest, UnscheduleAllSparesNothing) {
    Scheduler scheduler;
    Target system;
    Target node;
    int calls = 0;
    // Even the lowest possible priority number gives no protection from the removal.
    scheduler.scheduleUpdate([&](float) { ++calls; }, &system, std::numeric_limits<std::int32_t>::min(), false);
    scheduler.scheduleUpdate([&](float) { ++calls; }, &node, 0, false);
    scheduler.schedule([&](float) { ++calls; }, &node, 0.0f, kForever, 0.0f, false, "t");
    scheduler.unscheduleAll();
    scheduler.update(0.0f);
    // The second update matters for the timer: one left behind would only start its clock in the
    // first and fire here.
    scheduler.update(1.0f);
    EXPECT_EQ(calls, 0);
}

TEST(SchedulerUpdateTest, TimeScaleStretchesDt) {
    Scheduler scheduler;
    Target target;
    float seen = 0.0f;
    scheduler.scheduleUpdate([&](float dt) { seen = dt; }, &target, 0, false);
    scheduler.setTimeScale(2.0f);
    scheduler.update(0.25f);
    // The frame time 0.25 times the scale 2.0 gives exactly 0.5.
    EXPECT_EQ(seen, 0.5f);
}

// ---- posted functions ------------------------------------------------------

TEST(SchedulerPostTest, PostedFunctionsRunAfterUpdatesAndTimers) {
    Scheduler scheduler;
    Target target;
    std::vector<std::string> calls;
    scheduler.postToMainThread([&] { calls.push_back("posted"); });
    scheduler.schedule([&](float) { calls.push_back("timer"); }, &target, 0.0f, kForever, 0.0f, false, "t");
    scheduler.update(0.0f); // starts the timer's clock
    // Drops what the first update logged, so that the final comparison covers a single update.
    calls.clear();
    // Posted before the per-frame callback is even scheduled, yet it must run last: the order
    // comes from the kind of work, not from the time of the request.
    scheduler.postToMainThread([&] { calls.push_back("posted"); });
    scheduler.scheduleUpdate([&](float) { calls.push_back("update"); }, &target, 0, false);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "timer", "posted"}));
}

TEST(SchedulerPostTest, FunctionPostedWhilePostedFunctionsRunWaitsForTheNextUpdate) {
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.postToMainThread([&] {
        calls.push_back("outer");
        // Posts from inside a posted function. Running the functions while holding a non-recursive
        // lock on the list would block here, and walking the live list would run this one too
        // early.
        scheduler.postToMainThread([&] { calls.push_back("inner"); });
    });
    scheduler.update(0.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"outer"});
    scheduler.update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST(SchedulerPostTest, ClearedFunctionsNeverRun) {
    Scheduler scheduler;
    int calls = 0;
    scheduler.postToMainThread([&] { ++calls; });
    scheduler.postToMainThread([&] { ++calls; });
    scheduler.clearPostedFunctions();
    scheduler.update(0.0f);
    EXPECT_EQ(calls, 0);
}

TEST(SchedulerPostTest, PostsFromFourThreadsRunOnceEachInPerThreadOrder) {
    constexpr int kThreads = 4;
    constexpr int kPostsPerThread = 2000;
    Scheduler scheduler;
    // Written by posted functions only, so only ever on this thread.
    std::vector<std::vector<int>> received(kThreads);
    std::atomic<int> finishedThreads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                // Thread and index are copied into the function, which runs later, when the worker
                // has moved on. The worker itself never touches the result lists.
                scheduler.postToMainThread([&received, t, i] { received[t].push_back(i); });
            }
            // Counted after the thread's last post, so once the count reaches four every post has
            // been handed over.
            finishedThreads.fetch_add(1);
        });
    }
    // Frames run while the workers post, so taking the list out races with
    // appending to it.
    while (finishedThreads.load() < kThreads) {
        scheduler.update(0.0f);
    }
    for (std::thread& thread : threads) {
        // A thread object must be joined before it is destroyed, or the program terminates.
        thread.join();
    }
    // Functions appended after the loop last took the list are still waiting, and this update runs
    // them.
    scheduler.update(0.0f);

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // A lost or repeated post changes the size. The check aborts on a mismatch, so the loop
        // below cannot index past the end.
        ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kPostsPerThread));
        for (int i = 0; i < kPostsPerThread; ++i) {
            ASSERT_EQ(received[t][i], i);
        }
    }
}

} // namespace
