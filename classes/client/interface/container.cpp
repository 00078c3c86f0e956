// The container link's exchange with the server.

#include "classes/client/interface/container.h"

Container::~Container() {
    entityObserver.reset();
    Notify(0, ToNotifyWord(this), 0);
}

void Container::Reset() {
    entityObserver.reset();
    attachedEntityId = 0;
    pendingEntityId = 0;
    pendingFlag = false;
    state = kIdle;
}

void Container::OnAttachRejected() {
    state = kIdle;
    Notify(kEventAttachRejected, 0, 0);
}

void Container::OnDetachRejected() {
    Notify(kEventDetachRejected, 0, 0);
}

void Container::NotifyDetached() {
    entityObserver.reset();
    attachedEntityId = 0;
    state = kIdle;
    Notify(kEventDetached, 0, 0);
}

void ObsEntCnt::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    if (event != 0) {
        container_.Notify(event, object, extra);
        return;
    }
    container_.state = Container::kDetachAsked;
    container_.NotifyDetached(); // deletes this observer
}
