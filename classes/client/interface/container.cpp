/*
 * Runs the request and answer exchange that attaches one container entity at a time. Attach and
 * Detach send requests and move the state to asked; the notify and reject methods take the
 * answers, settle the state and tell the observers. An entity asked for during an exchange is
 * remembered as pending, and NotifyDetached asks for it once the current one is gone. Entities are
 * kept by id and looked up again at each use, so one that has vanished is simply not found.
 */
#include "classes/client/interface/container.h"

#include "classes/client/client.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity.h"
#include "classes/world/world_manager.h"

Container::Container(Interface* owner) : owner_(owner) {}

Container::~Container() {
    // No observer of the attached entity may outlive the container it
    // reports to.
    entityObserver_.reset();
    Notify(kEventDestroyed, ToNotifyWord(this), 0);
}

Entity* Container::FindSendable(std::int32_t entityId) {
    const WorldManager* manager = WorldManager::Current();
    // Id 0 stands for no entity and is turned away before the lookup.
    if (entityId == 0 || manager == nullptr) {
        return nullptr;
    }
    Entity* entity = manager->GetEntityById(entityId);
    if (entity == nullptr || entity->IsDeleted() || !entity->HasServerId() ||
        !class_code::IsKindOf(entity->GetType(), class_code::kActive)) {
        return nullptr;
    }
    return entity;
}

void Container::SendRequest(std::uint8_t id, const Entity& entity, bool flag) {
    Client* client = owner_ != nullptr ? &owner_->GetClient() : nullptr;
    if (client == nullptr) {
        return;
    }
    NetBitStream stream;
    stream.WriteUInt8(id);
    stream.WriteUInt32(static_cast<std::uint32_t>(entity.GetServerId()));
    // The server reads the flag's bit only when it is there.
    if (flag) {
        stream.WriteBit(true);
    }
    client->Send(stream);
}

void Container::ClearPending() {
    pendingEntityId_ = 0;
    pendingFlag_ = 0;
}

void Container::Attach(Entity& entity, bool flag) {
    const auto entityId = static_cast<std::int32_t>(entity.GetId());
    switch (state_) {
    case kIdle: {
        attachedEntityId_ = entityId;
        ClearPending();
        const Entity* sendable = FindSendable(entityId);
        if (sendable == nullptr) {
            return;
        }
        // The state changes after the request is written; when no sendable entity is found, it
        // stays idle and nothing waits for an answer.
        SendRequest(kAttachRequest, *sendable, flag);
        state_ = kAttachAsked;
        return;
    }
    case kAttachAsked:
    case kAttached:
        // Asking again for the same container changes nothing. While a detach is under way the
        // same id does become pending, since it is about to be let go.
        if (entityId == attachedEntityId_) {
            return;
        }
        [[fallthrough]];
    case kDetachAsked:
        pendingEntityId_ = entityId;
        pendingFlag_ = flag ? 1 : 0;
        return;
    default:
        return;
    }
}

void Container::Detach(bool flag) {
    const Client* client = owner_ != nullptr ? &owner_->GetClient() : nullptr;
    if (client == nullptr || client->GetConnectionState() != Client::kInGame) {
        return;
    }
    const Entity* entity = FindSendable(attachedEntityId_);
    if (entity == nullptr) {
        return;
    }
    SendRequest(kDetachRequest, *entity, flag);
    // Observers are told before the state changes, so during this event they still read the
    // previous state.
    Tell(kEventDetachSent);
    state_ = kDetachAsked;
}

void Container::NotifyAttached(Entity& entity) {
    state_ = kAttached;
    // A repeated confirmation replaces the observer: the old one would go on
    // forwarding its entity's events.
    entityObserver_.reset();
    entityObserver_ = std::make_unique<ObsEntCnt>(&entity, *this);
    Tell(kEventAttached);
}

void Container::NotifyDetached() {
    // The link is cleared before the observers hear of it, so they find the container idle with no
    // attached id.
    entityObserver_.reset();
    attachedEntityId_ = 0;
    state_ = kIdle;
    Tell(kEventDetached);
    if (pendingEntityId_ == 0) {
        return;
    }
    const WorldManager* manager = WorldManager::Current();
    Entity* pending = manager != nullptr ? manager->GetEntityById(pendingEntityId_) : nullptr;
    if (pending != nullptr && !pending->IsDeleted() && owner_ != nullptr && owner_->IsInReach(pending)) {
        // In the idle state Attach sends at once and clears the pending fields itself; the flag is
        // passed by value, so that clearing does not affect it.
        Attach(*pending, pendingFlag_ != 0);
        return;
    }
    ClearPending();
}

void Container::OnAttachRejected() {
    state_ = kIdle;
    Tell(kEventAttachRejected);
}

void Container::OnDetachRejected() {
    Tell(kEventDetachRejected);
}

void Container::Reset() {
    entityObserver_.reset();
    attachedEntityId_ = 0;
    ClearPending();
    state_ = kIdle;
}
