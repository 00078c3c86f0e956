#pragma once

#include "engine/core/ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Scheduler;

// A member function of a scheduled object, called with the delta time.
using SchedulerSelector = void (Ref::*)(float);
// A scheduled callback, called with the delta time.
using SchedulerCallback = std::function<void(float)>;

// One timer of a scheduled target: a delay before the first firing, an
// interval between firings and a repeat count (repeat N fires N + 1 times).
class Timer : public Ref {
public:
    // Repeat value for a timer that never runs out.
    static constexpr std::uint32_t kRepeatForever = 0xFFFFFFFEu;

    void setupTimer(float interval, std::uint32_t repeat, float delay);
    bool isExhausted() const;
    // One scheduler frame for this timer.
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return interval_; }
    bool isAborted() const { return aborted_; }
    void setAborted() { aborted_ = true; }

protected:
    Timer() = default;

    Scheduler* scheduler_ = nullptr;

private:
    // -1 until the first update after setup has started the clock.
    static constexpr float kClockNotStarted = -1.0f;

    bool fireDelayed();
    void fireIntervals();

    float elapsed_ = kClockNotStarted;
    bool runForever_ = false;
    bool useDelay_ = false;
    std::uint32_t timesExecuted_ = 0;
    std::uint32_t repeat_ = 0;
    float delay_ = 0.0f;
    float interval_ = 0.0f;
    bool aborted_ = false;
};

// A timer that calls a member function of a reference-counted target.
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, SchedulerSelector selector, Ref* target, float interval,
                          std::uint32_t repeat, float delay);

    void trigger(float dt) override;
    void cancel() override;

    SchedulerSelector getSelector() const { return selector_; }

private:
    Ref* target_ = nullptr;
    SchedulerSelector selector_ = nullptr;
};

// A timer that calls a function under a key, for any target address.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback() = default;
    bool initWithCallback(Scheduler* scheduler, SchedulerCallback callback, void* target, std::string key,
                          float interval, std::uint32_t repeat, float delay);

    void trigger(float dt) override;
    void cancel() override;

    const std::string& getKey() const { return key_; }

private:
    void* target_ = nullptr;
    SchedulerCallback callback_;
    std::string key_;
};

} // namespace engine
