#include "engine/core/timer.h"

#include "engine/core/scheduler.h"

namespace engine {

void Timer::setupTimer(float interval, std::uint32_t repeat, float delay) {
    elapsed_ = kClockNotStarted;
    interval_ = interval;
    delay_ = delay;
    useDelay_ = delay > 0.0f;
    repeat_ = repeat;
    runForever_ = repeat == kRepeatForever;
    timesExecuted_ = 0;
}

bool Timer::isExhausted() const {
    return !runForever_ && timesExecuted_ > repeat_;
}

// The first update after setup only starts the clock; its dt is not counted.
// A timer that falls behind fires several times in one update, each time with
// dt equal to its interval, and carries the remainder.
void Timer::update(float dt) {
    if (elapsed_ == kClockNotStarted) {
        elapsed_ = 0.0f;
        timesExecuted_ = 0;
        return;
    }
    elapsed_ += dt;
    if (useDelay_ && !fireDelayed()) {
        return;
    }
    fireIntervals();
}

// False when the timer must not go on in this update: the delay is still
// running, or the first firing used the timer up.
bool Timer::fireDelayed() {
    if (elapsed_ < delay_) {
        return false;
    }
    ++timesExecuted_;
    trigger(delay_);
    elapsed_ -= delay_;
    useDelay_ = false;
    if (isExhausted()) {
        cancel();
        return false;
    }
    return true;
}

void Timer::fireIntervals() {
    // An interval of 0 or less fires once per frame with the time accumulated.
    float step = interval_ > 0.0f ? interval_ : elapsed_;
    if (elapsed_ < step) {
        return;
    }
    do {
        if (aborted_) {
            return;
        }
        ++timesExecuted_;
        trigger(step);
        elapsed_ -= step;
        if (isExhausted()) {
            cancel();
            return;
        }
    } while (elapsed_ > 0.0f && elapsed_ >= step);
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SchedulerSelector selector, Ref* target,
                                           float interval, std::uint32_t repeat, float delay) {
    scheduler_ = scheduler;
    target_ = target;
    selector_ = selector;
    setupTimer(interval, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt) {
    if (target_ != nullptr && selector_ != nullptr) {
        (target_->*selector_)(dt);
    }
}

void TimerTargetSelector::cancel() {
    scheduler_->unscheduleSelector(selector_, target_);
}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, SchedulerCallback callback, void* target,
                                           std::string key, float interval, std::uint32_t repeat, float delay) {
    scheduler_ = scheduler;
    callback_ = std::move(callback);
    target_ = target;
    key_ = std::move(key);
    setupTimer(interval, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt) {
    if (callback_) {
        callback_(dt);
    }
}

void TimerTargetCallback::cancel() {
    scheduler_->unscheduleKey(key_, target_);
}

} // namespace engine
