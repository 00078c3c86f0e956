/*
 * These observers pass a watched subject's events on to the interface: to a container, to a dialog
 * item's worker, or to the owning interface. The last two pack the observer and both event words
 * into a record on the stack, so a receiver must copy what it wants to keep after the call
 * returns.
 */
#include "classes/client/interface/interface_observers.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/interface/container.h"
#include "classes/client/interface/interface.h"

void ObsEntCnt::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    if (event != kEventDestroyed) {
        container_.Notify(event, object, extra);
        return;
    }
    // Detaching deletes this observer, which leaves its subject's list: the
    // container is held in a local and nothing of this touched afterwards.
    Container& container = container_;
    // The state is set first, so code reached from the detach notice already finds it changed.
    container.SetState(Container::kDetachAsked);
    container.NotifyDetached();
}

ObserverDialog::ObserverDialog(Observers* subject, std::int32_t itemId) : ObserverDestroy(subject), itemId_(itemId) {}

ObserverDialog::ObserverDialog(Observers* subject, std::int32_t itemId, DialogSystem* dialogs)
    : ObserverDestroy(subject), itemId_(itemId), dialogs_(dialogs) {}

// Without a dialog system given at construction, the client's is looked up afresh on each call;
// null means there is none.
DialogSystem* ObserverDialog::FindDialogs() const {
    if (dialogs_ != nullptr) {
        return dialogs_;
    }
    Client* client = GetClient();
    return client != nullptr ? client->dialogSystem.get() : nullptr;
}

void ObserverDialog::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    DialogSystem* dialogs = FindDialogs();
    // The item is found by id for each event, so one that has gone drops the event.
    if (dialogs == nullptr || dialogs->FindItem(itemId_) == nullptr) {
        return;
    }
    ObserverEventArgs record{this, object, extra};
    dialogs->CallWorker(itemId_, DialogMessage::ObservedEvent, event, reinterpret_cast<std::intptr_t>(&record));
}

void ObserverInterface::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    // Both ends, 0 and kLastForwardedEvent, are forwarded.
    if (event < 0 || event > kLastForwardedEvent) {
        return;
    }
    ObserverEventArgs record{this, object, extra};
    owner_.OnObserverEvent(&record, this, event);
}
