#pragma once

#include <cstdint>
#include <vector>

class Entity;
class Observer;

// Observer events sent by entities, storages and worlds.
enum ObserverEvent : std::int32_t {
    kEventDestroyed = 0,
    kEventParamsChanged = 1,
    kEventMoved = 3,
    kEventSlotChanged = 5,
    kEventChildDetached = 6,
    kEventChildAttached = 7,
    kEventServerVarChanged = 36,
    kEventEntityCreated = 37,
    kEventEntityRemoved = 38,
};

// The two words that travel with an event: a pointer or a value, as the
// event says.
using NotifyWord = std::uintptr_t;

template <typename Pointer>
NotifyWord ToNotifyWord(Pointer* pointer) {
    return reinterpret_cast<NotifyWord>(pointer);
}

// The observer list of every entity, storage, world and world manager. A
// notification walks the list by a running index kept in the object, so an
// observer may unregister itself (or another) during the walk.
class Observers {
public:
    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;
    // Frees the list without notifying; observers still registered forget
    // their subject.
    virtual ~Observers();

    void Notify(std::int32_t event, NotifyWord object, NotifyWord extra);

    std::size_t ObserverCount() const { return observers_.size(); }

private:
    friend class Observer;
    void Add(Observer* observer);
    void Remove(Observer* observer);

    std::vector<Observer*> observers_;
    std::size_t running_ = 0;
};

// An observer registered in one subject's list; its destructor unregisters.
class Observer {
public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) = 0;
    virtual ~Observer();

    Observers* GetSubject() const { return subject_; }

protected:
    // Registers in the list of `subject` (once); null registers nowhere.
    void Register(Observers* subject);

private:
    friend class Observers;
    Observers* subject_ = nullptr;
};

// An observer that wants to know of the subject's destruction.
class ObserverDestroy : public Observer {
public:
    explicit ObserverDestroy(Observers* observed) { Register(observed); }
    void OnNotify(std::int32_t, NotifyWord, NotifyWord) override {}
};

// What ObserverEntity hands to its owner.
struct ObserverEventArgs {
    Observer* observer = nullptr;
    NotifyWord object = 0;
    NotifyWord extra = 0;
};

// Forwards the observed entity's events to an owning entity.
class ObserverEntity : public ObserverDestroy {
public:
    ObserverEntity(Observers* observed, Entity* owner) : ObserverDestroy(observed), owner_(owner) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;
    Entity* GetOwner() const { return owner_; }

private:
    Entity* owner_;
};
