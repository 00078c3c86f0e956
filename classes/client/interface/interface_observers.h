#pragma once

// Observers that forward a subject's events to a dialog item or to the
// interface.

#include "classes/entities/observers.h"

#include <cstdint>

class Interface;

// Forwards events to a dialog item as dialog message 36, by item id.
class ObserverDialog : public ObserverDestroy {
public:
    ObserverDialog(Observers* subject, std::int32_t itemId) : ObserverDestroy(subject), itemId_(itemId) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;
    std::int32_t GetItemId() const { return itemId_; }

private:
    std::int32_t itemId_;
};

// Forwards events 0 to 38 to the interface; later events are dropped.
class ObserverInterface : public ObserverDestroy {
public:
    ObserverInterface(Observers* subject, Interface& owner) : ObserverDestroy(subject), owner_(owner) {}
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override;

private:
    Interface& owner_;
};
