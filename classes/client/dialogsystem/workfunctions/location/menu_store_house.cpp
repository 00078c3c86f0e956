// Sections: Create; Refresh and Destroy; the work function.
#include "classes/client/dialogsystem/workfunctions/location/menu_store_house.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/entities/location.h"

namespace {

using shop_grid::ItemGridWindow;

// Shows a location's stored items in a paged item grid. The callbacks here are gathered in the
// kStoreHouse table, which the work function hands to shop_grid::Work together with the single
// static window. Create builds the view and settles which store is shown, Refresh fills the view
// from that choice, and Destroy takes down the view and the building mark. The storeKey that
// Create leaves in the window is what Refresh later reads, so it must be set before the first
// Refresh message.
constexpr const char* kDialog = "LocStoreHouse";
constexpr std::int32_t kPreviousPage = 5;
constexpr std::int32_t kNextPage = 6;
// Building flags: the location has a storehouse; it keeps one of its own.
constexpr std::int32_t kStoreHouseFlag = 0x20;
constexpr std::int32_t kOwnStoreFlag = 0x8000;

ItemGridWindow& Window() {
    static ItemGridWindow window(kDialog);
    return window;
}

void Refresh();

// ----- Create

void Create(DialogItem* root) {
    ItemGridWindow& window = Window();
    DialogSystem& system = *root->GetDialogSystem();
    system.CloseDialog("InvInst");
    shop_grid::CreateView(window, root, "Menu_StoreHouse");
    window.storeKey = 0;
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::StoreHouse, true);
    if (shop_grid::ContainerBusy()) {
        // The dialog is only flagged for closing here. The view and the building mark already
        // exist by now, and Destroy removes both.
        window.closePending = true;
        return;
    }
    const auto* location = dynamic_cast<const Location*>(shop_grid::PlayerLocation());
    const std::int32_t flags = location != nullptr ? location->GetLocationFlags() : 0;
    if ((flags & kStoreHouseFlag) != 0) {
        shop_grid::Attach(window, *shop_grid::PlayerLocation(), true);
        if ((flags & kOwnStoreFlag) != 0) {
            // Flags 0x8020 select the location's own store by its server id; 0x20 alone leaves the
            // key at 0, the common store.
            window.storeKey = location->GetServerId();
        }
        shop_grid::ArmRefresh(window);
    }
    shop_grid::LinkAndObserve(window, PlayerHeroEntity(),
                              {"InvInst", "InvCargo", "InvContainer", "LocShop", "LocStoreHouse"});
    system.CallWorker(root->Id, DialogMessage::Refresh, 0, 0);
}

// ----- Refresh and Destroy

void Refresh() {
    ItemGridWindow& window = Window();
    // A refresh without a root or a view has nothing to fill and is dropped.
    if (window.root == nullptr || window.view == nullptr) {
        return;
    }
    // The page buttons are passed as absolute ids: with a root id of 100 they are 105 and 106.
    SlotItemPage::ShowItems(FindEntity(window.shownEntityId), entity_list::kStored, *window.view,
                            *window.root->GetDialogSystem(), window.root->Id + kPreviousPage,
                            window.root->Id + kNextPage, window.storeKey);
}

void Destroy() {
    shop_grid::DetachIfAttached(true);
    shop_grid::DestroyView(Window());
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::StoreHouse, false);
}

constexpr shop_grid::GridKind kStoreHouse = {
    &Create, &Destroy, &Refresh, kPreviousPage, kNextPage, entity_list::kStored, true, nullptr,
};

} // namespace

std::int32_t Menu_StoreHouse(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return shop_grid::Work(Window(), kStoreHouse, item, message, param1, param2);
}
