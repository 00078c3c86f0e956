#pragma once

#include "engine/core/ref.h"
#include "engine/core/timer.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Everything that runs by time on the main thread: one per-frame update per
// target ordered by priority, any number of timers per target, and functions
// that other threads post to run on the main thread. Targets are identified by
// address only and are not retained.
//
// Only postToMainThread and clearPostedFunctions may be called from other
// threads; everything else, and every callback, runs on the main thread.
class Scheduler : public Ref {
public:
    // Functions posted between two updates; reserved so posting rarely grows.
    static constexpr std::size_t kPostedFunctionsReserved = 30;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return timeScale_; }
    void setTimeScale(float timeScale) { timeScale_ = timeScale; }

    // Adds a timer, or sets up again the target's timer for the same selector.
    void scheduleSelector(SchedulerSelector selector, Ref* target, float interval, std::uint32_t repeat, float delay,
                          bool paused);
    // Adds a timer, or sets up again the target's timer under the same key.
    void schedule(SchedulerCallback callback, void* target, float interval, std::uint32_t repeat, float delay,
                  bool paused, const std::string& key);
    void unscheduleSelector(SchedulerSelector selector, Ref* target);
    void unscheduleKey(const std::string& key, void* target);

    // Gives the target its per-frame update. A target that already has one at
    // the same priority keeps it unchanged (callback and paused flag too).
    void scheduleUpdate(SchedulerCallback callback, void* target, std::int32_t priority, bool paused);
    void unscheduleUpdate(void* target);

    // Every timer of the target, then its per-frame update.
    void unscheduleTarget(void* target);
    // Every target, the system's own updates included.
    void unscheduleAll();

    // Timers keep their elapsed time while paused.
    void pauseTarget(void* target);
    void resumeTarget(void* target);

    // One frame: per-frame updates by priority, then timers, then the functions
    // posted since the last update.
    void update(float dt);

    // Any thread.
    void postToMainThread(std::function<void()> function);
    // Any thread: drops every waiting function without running it.
    void clearPostedFunctions();
    // Any thread: how many posted functions wait for the next update.
    std::size_t postedFunctionCount();

private:
    struct UpdateEntry;
    struct UpdateHashElement;
    struct TimerElement;

    TimerElement* findTimerElement(void* target) const;
    TimerElement* findOrAddTimerElement(void* target, bool paused);
    void addTimer(TimerElement* element, Timer* timer);
    void removeTimerAtIndex(TimerElement* element, std::int32_t index);
    void removeTimerElement(TimerElement* element);
    void abortIfCurrent(TimerElement* element, Timer* timer);

    UpdateHashElement* findUpdate(void* target) const;
    void appendUpdate(UpdateEntry** list, SchedulerCallback callback, void* target, bool paused);
    void insertUpdateByPriority(UpdateEntry** list, SchedulerCallback callback, void* target, std::int32_t priority,
                                bool paused);
    void addUpdateHashElement(UpdateEntry** list, UpdateEntry* entry);

    void runUpdates(UpdateEntry* list, float dt);
    void runTimers(float dt);
    void runTimersOf(TimerElement* element, float dt);
    void runPostedFunctions();

    float timeScale_ = 1.0f;
    UpdateEntry* negativeUpdates_ = nullptr;
    UpdateEntry* zeroUpdates_ = nullptr;
    UpdateEntry* positiveUpdates_ = nullptr;
    UpdateHashElement* updateTable_ = nullptr;
    std::vector<UpdateEntry*> deferredFrees_;
    TimerElement* timerTable_ = nullptr;
    TimerElement* currentElement_ = nullptr;
    bool currentElementSalvaged_ = false;
    bool updateRunning_ = false;
    std::vector<std::function<void()>> postedFunctions_;
    std::mutex postedMutex_;
};

} // namespace engine
