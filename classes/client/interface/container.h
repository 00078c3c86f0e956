#pragma once

// The client's link to the one container of the world the player's robot
// has open (a crate, a wreck, a store): asked for, attached, given back.

#include "classes/entities/observers.h"

#include <cstdint>
#include <memory>

class Container;
class Entity;

// The container's observer on the attached entity: forwards its events and
// ends the link when the entity goes.
class ObsEntCnt : public ObserverDestroy {
public:
    ObsEntCnt(Observers* subject, Container& container) : ObserverDestroy(subject), container_(container) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;

private:
    Container& container_;
};

class Container : public Observers {
public:
    enum State : std::int32_t {
        kAttachAsked = 0,
        kAttached = 1,
        kDetachAsked = 2,
        kIdle = 3,
    };
    // Events the container sends to its observers.
    static constexpr std::int32_t kEventAttached = 42;
    static constexpr std::int32_t kEventDetached = 43;
    static constexpr std::int32_t kEventDetachSent = 44;
    static constexpr std::int32_t kEventAttachRejected = 45;
    static constexpr std::int32_t kEventDetachRejected = 46;

    Container() = default;
    ~Container() override;

    void Attach(Entity& entity, bool flag);
    void Detach(bool flag);
    void NotifyAttached(Entity& entity);
    void NotifyDetached();
    // Update 111: back to idle, event 45. Update 112: event 46 only.
    void OnAttachRejected();
    void OnDetachRejected();
    // Deletes the entity observer and zeroes the fields, idle.
    void Reset();

    std::int32_t GetState() const { return state; }
    std::uint32_t GetAttachedEntityId() const { return attachedEntityId; }

    std::unique_ptr<ObsEntCnt> entityObserver;
    std::uint32_t attachedEntityId = 0;
    std::uint32_t pendingEntityId = 0;
    bool pendingFlag = false;
    std::int32_t state = kIdle;
};
