#pragma once

// One trade between the player and a partner, from the server's update 127
// to its update 128: the two trade containers the server keeps the offers
// in, the pages of the "Trade" window that show them and the observers
// through which the window follows them. The client's handler of update 127
// makes it; the window takes it at its Create and deletes it at Destroy.

#include "classes/client/dialogsystem/workfunctions/inventory_records.h"
#include "classes/entities/observers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct TradeState {
    // The two parties, in the order of every per-party array.
    enum Party : std::size_t { kOwn = 0, kPartner = 1, kPartyCount = 2 };
    // The unit values of the money and regls items the window watches,
    // each its own observer.
    static constexpr std::array<std::int32_t, 3> kWatchedUnitValues = {1, 10000, 1000000};
    static constexpr std::size_t kWindowListRoom = 32;
    // Taken when update 127 ends before the partner's prototype.
    static constexpr std::int32_t kMissingPartnerPrototype = 1;

    TradeState(std::int32_t partnerPrototypeId, std::int32_t ownContainerId, std::int32_t partnerContainerId)
        : partnerPrototype(partnerPrototypeId), containers{ownContainerId, partnerContainerId} {
        pages[kOwn].linkedWindows.reserve(kWindowListRoom);
    }

    std::int32_t partnerPrototype = kMissingPartnerPrototype;
    // Entity ids of the trade containers.
    std::array<std::int32_t, kPartyCount> containers{};
    // Each party's offer page: its slots and page number. The own page also
    // keeps the drag source and the window list (the item windows that get
    // this window's drag notices).
    std::array<DlgWrk::InventoryViewState, kPartyCount> pages;
    std::array<std::unique_ptr<ObserverDestroy>, kPartyCount> containerObservers;
    std::array<std::unique_ptr<ObserverDestroy>, kPartyCount> statusObservers;
    // Per party, one per watched unit value; null where the offer holds no
    // such item.
    std::array<std::array<std::unique_ptr<ObserverDestroy>, kWatchedUnitValues.size()>, kPartyCount> moneyObservers;
    // The window opened the cargo window and closes it again.
    bool openedCargo = false;
};
