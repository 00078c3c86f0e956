#include "engine/core/scheduler.h"

#include "engine/core/ref_array.h"

#include <uthash.h>
#include <utlist.h>

// The tables are uthash tables keyed by the whole target pointer (not a part
// of it, so no two targets collide on 64-bit) and iterated in insertion order;
// the priority lists are utlist doubly linked lists whose head's previous link
// points to the last entry.

namespace engine {

namespace {
// Timers a target is expected to hold; the array doubles beyond this.
constexpr std::int32_t kTimersReservedPerTarget = 10;
} // namespace

struct Scheduler::UpdateEntry {
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
    SchedulerCallback callback;
    void* target = nullptr;
    std::int32_t priority = 0;
    bool paused = false;
    bool markedForDeletion = false;
};

struct Scheduler::UpdateHashElement {
    UpdateEntry** list = nullptr;
    UpdateEntry* entry = nullptr;
    void* target = nullptr;
    UT_hash_handle hh;
};

struct Scheduler::TimerElement {
    explicit TimerElement(void* key, bool isPaused) : target(key), paused(isPaused) {}

    RefArray timers{kTimersReservedPerTarget};
    void* target = nullptr;
    std::int32_t timerIndex = 0;
    Timer* currentTimer = nullptr;
    bool paused = false;
    UT_hash_handle hh;
};

Scheduler::Scheduler() {
    postedFunctions_.reserve(kPostedFunctionsReserved);
}

Scheduler::~Scheduler() {
    unscheduleAll();
    for (UpdateEntry* entry : deferredFrees_) {
        delete entry;
    }
}

// ---- timers ----------------------------------------------------------------

void Scheduler::scheduleSelector(SchedulerSelector selector, Ref* target, float interval, std::uint32_t repeat,
                                 float delay, bool paused) {
    TimerElement* element = findOrAddTimerElement(target, paused);
    for (std::int32_t i = 0; i < element->timers.getCount(); ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers.getObjectAtIndex(i));
        if (timer != nullptr && !timer->isExhausted() && timer->getSelector() == selector) {
            timer->setupTimer(interval, repeat, delay);
            return;
        }
    }
    auto* timer = new TimerTargetSelector();
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::schedule(SchedulerCallback callback, void* target, float interval, std::uint32_t repeat, float delay,
                         bool paused, const std::string& key) {
    TimerElement* element = findOrAddTimerElement(target, paused);
    for (std::int32_t i = 0; i < element->timers.getCount(); ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers.getObjectAtIndex(i));
        if (timer != nullptr && !timer->isExhausted() && timer->getKey() == key) {
            timer->setupTimer(interval, repeat, delay);
            return;
        }
    }
    auto* timer = new TimerTargetCallback();
    timer->initWithCallback(this, std::move(callback), target, key, interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::unscheduleSelector(SchedulerSelector selector, Ref* target) {
    if (selector == nullptr || target == nullptr) {
        return;
    }
    TimerElement* element = findTimerElement(target);
    if (element == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < element->timers.getCount(); ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers.getObjectAtIndex(i));
        if (timer != nullptr && timer->getSelector() == selector) {
            removeTimerAtIndex(element, i);
            return;
        }
    }
}

void Scheduler::unscheduleKey(const std::string& key, void* target) {
    if (target == nullptr || key.empty()) {
        return;
    }
    TimerElement* element = findTimerElement(target);
    if (element == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < element->timers.getCount(); ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(element->timers.getObjectAtIndex(i));
        if (timer != nullptr && timer->getKey() == key) {
            removeTimerAtIndex(element, i);
            return;
        }
    }
}

Scheduler::TimerElement* Scheduler::findTimerElement(void* target) const {
    TimerElement* element = nullptr;
    HASH_FIND_PTR(timerTable_, &target, element);
    return element;
}

Scheduler::TimerElement* Scheduler::findOrAddTimerElement(void* target, bool paused) {
    TimerElement* element = findTimerElement(target);
    if (element == nullptr) {
        element = new TimerElement(target, paused);
        HASH_ADD_PTR(timerTable_, target, element);
    }
    return element;
}

// The array takes its own reference; the creating one is dropped here.
void Scheduler::addTimer(TimerElement* element, Timer* timer) {
    element->timers.appendObject(timer);
    timer->release();
}

// A timer removed during its own turn survives until update is done with it;
// the element's index steps back so update continues with the next timer; an
// element emptied during its own turn is freed by update after that turn.
void Scheduler::removeTimerAtIndex(TimerElement* element, std::int32_t index) {
    abortIfCurrent(element, static_cast<Timer*>(element->timers.getObjectAtIndex(index)));
    element->timers.removeObjectAtIndex(index);
    if (element->timerIndex >= index) {
        --element->timerIndex;
    }
    if (element->timers.getCount() > 0) {
        return;
    }
    if (element == currentElement_) {
        currentElementSalvaged_ = true;
    } else {
        removeTimerElement(element);
    }
}

void Scheduler::abortIfCurrent(TimerElement* element, Timer* timer) {
    if (timer != nullptr && timer == element->currentTimer && !timer->isAborted()) {
        timer->retain();
        timer->setAborted();
    }
}

void Scheduler::removeTimerElement(TimerElement* element) {
    HASH_DEL(timerTable_, element);
    delete element;
}

// ---- per-frame updates -----------------------------------------------------

void Scheduler::scheduleUpdate(SchedulerCallback callback, void* target, std::int32_t priority, bool paused) {
    if (UpdateHashElement* existing = findUpdate(target)) {
        if (existing->entry->priority == priority) {
            return;
        }
        unscheduleUpdate(target);
    }
    if (priority == 0) {
        appendUpdate(&zeroUpdates_, std::move(callback), target, paused);
    } else {
        UpdateEntry** list = priority < 0 ? &negativeUpdates_ : &positiveUpdates_;
        insertUpdateByPriority(list, std::move(callback), target, priority, paused);
    }
}

void Scheduler::unscheduleUpdate(void* target) {
    if (target == nullptr) {
        return;
    }
    UpdateHashElement* element = findUpdate(target);
    if (element == nullptr) {
        return;
    }
    UpdateEntry* entry = element->entry;
    DL_DELETE(*element->list, entry);
    // A running walk may hold this entry as its next link: keep it readable,
    // marked, until the update ends.
    if (updateRunning_) {
        entry->markedForDeletion = true;
        deferredFrees_.push_back(entry);
    } else {
        delete entry;
    }
    HASH_DEL(updateTable_, element);
    delete element;
}

Scheduler::UpdateHashElement* Scheduler::findUpdate(void* target) const {
    UpdateHashElement* element = nullptr;
    HASH_FIND_PTR(updateTable_, &target, element);
    return element;
}

void Scheduler::appendUpdate(UpdateEntry** list, SchedulerCallback callback, void* target, bool paused) {
    auto* entry = new UpdateEntry();
    entry->callback = std::move(callback);
    entry->target = target;
    entry->paused = paused;
    DL_APPEND(*list, entry);
    addUpdateHashElement(list, entry);
}

// Before the first entry of strictly greater priority, so that among equal
// priorities the older entry runs first.
void Scheduler::insertUpdateByPriority(UpdateEntry** list, SchedulerCallback callback, void* target,
                                       std::int32_t priority, bool paused) {
    auto* entry = new UpdateEntry();
    entry->callback = std::move(callback);
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    UpdateEntry* before = *list;
    while (before != nullptr && before->priority <= priority) {
        before = before->next;
    }
    if (before != nullptr) {
        DL_PREPEND_ELEM(*list, before, entry);
    } else {
        DL_APPEND(*list, entry);
    }
    addUpdateHashElement(list, entry);
}

void Scheduler::addUpdateHashElement(UpdateEntry** list, UpdateEntry* entry) {
    auto* element = new UpdateHashElement();
    element->list = list;
    element->entry = entry;
    element->target = entry->target;
    HASH_ADD_PTR(updateTable_, target, element);
}

// ---- whole targets ---------------------------------------------------------

void Scheduler::unscheduleTarget(void* target) {
    if (target == nullptr) {
        return;
    }
    if (TimerElement* element = findTimerElement(target)) {
        if (element->timers.containsObject(element->currentTimer)) {
            abortIfCurrent(element, element->currentTimer);
        }
        element->timers.removeAllObjects();
        if (element == currentElement_) {
            currentElementSalvaged_ = true;
        } else {
            removeTimerElement(element);
        }
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() {
    // Each walk reads the successor before the current element goes.
    for (TimerElement* element = timerTable_; element != nullptr;) {
        TimerElement* next = static_cast<TimerElement*>(element->hh.next);
        unscheduleTarget(element->target);
        element = next;
    }
    for (UpdateEntry** list : {&negativeUpdates_, &zeroUpdates_, &positiveUpdates_}) {
        for (UpdateEntry* entry = *list; entry != nullptr;) {
            UpdateEntry* next = entry->next;
            unscheduleUpdate(entry->target);
            entry = next;
        }
    }
}

void Scheduler::pauseTarget(void* target) {
    if (TimerElement* element = findTimerElement(target)) {
        element->paused = true;
    }
    if (UpdateHashElement* element = findUpdate(target)) {
        element->entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target) {
    if (TimerElement* element = findTimerElement(target)) {
        element->paused = false;
    }
    if (UpdateHashElement* element = findUpdate(target)) {
        element->entry->paused = false;
    }
}

// ---- the frame -------------------------------------------------------------

void Scheduler::update(float dt) {
    updateRunning_ = true;
    if (timeScale_ != 1.0f) {
        dt *= timeScale_;
    }
    runUpdates(negativeUpdates_, dt);
    runUpdates(zeroUpdates_, dt);
    runUpdates(positiveUpdates_, dt);
    runTimers(dt);
    for (UpdateEntry* entry : deferredFrees_) {
        delete entry;
    }
    deferredFrees_.clear();
    updateRunning_ = false;
    currentElement_ = nullptr;
    runPostedFunctions();
}

// The next link is read before the callback runs; an entry removed meanwhile
// stays readable (deferred) and is skipped by its mark.
void Scheduler::runUpdates(UpdateEntry* list, float dt) {
    for (UpdateEntry* entry = list; entry != nullptr;) {
        UpdateEntry* next = entry->next;
        if (!entry->paused && !entry->markedForDeletion) {
            entry->callback(dt);
        }
        entry = next;
    }
}

// The current element cannot be freed during its turn (salvaged instead), so
// its successor is read after the turn: elements removed or added by the
// callbacks are seen as they now stand.
void Scheduler::runTimers(float dt) {
    for (TimerElement* element = timerTable_; element != nullptr;) {
        currentElement_ = element;
        currentElementSalvaged_ = false;
        if (!element->paused) {
            runTimersOf(element, dt);
        }
        TimerElement* next = static_cast<TimerElement*>(element->hh.next);
        if (currentElementSalvaged_ && element->timers.getCount() == 0) {
            removeTimerElement(element);
        }
        element = next;
    }
}

void Scheduler::runTimersOf(TimerElement* element, float dt) {
    for (element->timerIndex = 0; element->timerIndex < element->timers.getCount(); ++element->timerIndex) {
        Timer* timer = static_cast<Timer*>(element->timers.getObjectAtIndex(element->timerIndex));
        element->currentTimer = timer;
        timer->update(dt);
        if (timer->isAborted()) {
            timer->release();
        }
        element->currentTimer = nullptr;
    }
}

// Taken out whole under the lock, run outside it: other threads are never
// blocked by a running function, and what they post meanwhile waits for the
// next update.
void Scheduler::runPostedFunctions() {
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        if (postedFunctions_.empty()) {
            return;
        }
        taken.swap(postedFunctions_);
    }
    for (auto& function : taken) {
        function();
    }
}

void Scheduler::postToMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(postedMutex_);
    postedFunctions_.push_back(std::move(function));
}

void Scheduler::clearPostedFunctions() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        dropped.swap(postedFunctions_);
    }
}

std::size_t Scheduler::postedFunctionCount() {
    std::lock_guard<std::mutex> lock(postedMutex_);
    return postedFunctions_.size();
}

} // namespace engine
