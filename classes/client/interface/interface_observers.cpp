// Observers that forward to a dialog item or to the interface.

#include "classes/client/interface/interface_observers.h"

#include "classes/client/interface/interface.h"

void ObserverInterface::OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) {
    if (event < 0 || event > Interface::kLastForwardedEvent) {
        return;
    }
    ObserverEventArgs record{this, object, extra};
    owner_.OnObserverEvent(&record, this, event);
}
