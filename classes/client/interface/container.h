#pragma once

// The player's link to the one container of the world it has open (a crate,
// a wreck, a shop's store): the client asks the server to attach it, the
// server answers attached, detached or rejected, and the inventory menus
// show the content while it is attached. Dialogs and the interface watch it
// like any world object.

#include "classes/entities/observers.h"

#include <cstdint>
#include <memory>

class Client;
class Entity;
class Interface;
class ObsEntCnt;

class Container : public Observers {
public:
    enum State : std::int32_t {
        kAttachAsked = 0,
        kAttached = 1,
        kDetachAsked = 2,
        kIdle = 3,
    };
    // The events the container sends its observers besides those of the
    // attached entity, which it forwards unchanged.
    enum Event : std::int32_t {
        kEventAttached = 42,
        kEventDetached = 43,
        kEventDetachSent = 44,
        kEventAttachRejected = 45,
        kEventDetachRejected = 46,
    };
    static constexpr std::uint8_t kAttachRequest = 205;
    static constexpr std::uint8_t kDetachRequest = 206;

    // `owner` sends the requests and judges reach; without one nothing is
    // sent and nothing pending is in reach.
    explicit Container(Interface* owner = nullptr);
    void SetOwner(Interface* owner) { owner_ = owner; }
    ~Container() override;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Asks for the container `entity` (an active with a server id). While an
    // exchange is under way the entity waits as the pending one; only the
    // last one asked for waits.
    void Attach(Entity& entity, bool flag);
    // Gives the attached container back: in the game, whenever the attached
    // id names a valid entity, whatever the state.
    void Detach(bool flag);
    // The server confirmed the attachment of `entity`.
    void NotifyAttached(Entity& entity);
    // The server detached the container, or the attached entity went; a
    // pending entity still in reach is asked for next.
    void NotifyDetached();
    // The server's rejections: an attach goes back to idle, a detach stays
    // asked for (a further Detach sends again).
    void OnAttachRejected();
    void OnDetachRejected();
    // Back to idle with nothing attached or pending, without a word to the
    // observers (the interface's reset).
    void Reset();

    std::int32_t GetState() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }
    std::uint32_t GetAttachedEntityId() const { return static_cast<std::uint32_t>(attachedEntityId_); }
    std::int32_t GetPendingEntityId() const { return pendingEntityId_; }
    bool GetPendingFlag() const { return pendingFlag_ != 0; }
    bool HasEntityObserver() const { return entityObserver_ != nullptr; }

private:
    // The entity of an id when it may be sent for: it exists, is not
    // deleted, has a server id and is an active.
    static Entity* FindSendable(std::int32_t entityId);
    void SendRequest(std::uint8_t id, const Entity& entity, bool flag);
    void Tell(std::int32_t event) { Notify(event, 0, 0); }
    void ClearPending();

    Interface* owner_;
    std::unique_ptr<ObsEntCnt> entityObserver_;
    std::int32_t attachedEntityId_ = 0;
    std::int32_t pendingEntityId_ = 0;
    std::uint8_t pendingFlag_ = 0;
    std::int32_t state_ = kIdle;
};
