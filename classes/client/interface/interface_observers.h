#pragma once

// The observers through which world objects report to the container, the
// menus and the interface. Each registers itself on its subject (as
// ObserverDestroy does) and leaves the subject's list when it is deleted;
// its owner deletes it, the subject never does.

#include "classes/entities/observers.h"

#include <cstdint>

class Container;
class DialogSystem;
class Interface;

// The container's observer on the attached entity: the entity's events go
// on to the container's own observers, and its destruction detaches the
// container (which deletes this observer).
class ObsEntCnt : public ObserverDestroy {
public:
    ObsEntCnt(Observers* subject, Container& container) : ObserverDestroy(subject), container_(container) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;

private:
    Container& container_;
};

// Hands every event to one dialog item as message 36 (ObservedEvent):
// param1 the event, param2 the address of the three-word record (alive only
// during the call). The item is kept by id; once it is gone nothing is sent.
class ObserverDialog : public ObserverDestroy {
public:
    // The dialogs of the process-wide client.
    ObserverDialog(Observers* subject, std::int32_t itemId);
    // The dialogs of `dialogs` (tests, tools).
    ObserverDialog(Observers* subject, std::int32_t itemId, DialogSystem* dialogs);
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;
    std::int32_t GetItemId() const { return itemId_; }

private:
    DialogSystem* FindDialogs() const;

    std::int32_t itemId_;
    DialogSystem* dialogs_ = nullptr;
};

// Hands the events 0 to 38 of an object the interface watches to
// Interface::OnObserverEvent; later events are none of the interface's.
class ObserverInterface : public ObserverDestroy {
public:
    static constexpr std::int32_t kLastForwardedEvent = 38;

    ObserverInterface(Observers* subject, Interface& owner) : ObserverDestroy(subject), owner_(owner) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;

private:
    Interface& owner_;
};
