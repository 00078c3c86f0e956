// Sections: Create; Refresh and Destroy; clicks and the filter; the work
// function.
#include "classes/client/dialogsystem/workfunctions/location/menu_store_house.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/entities/location.h"

#include <algorithm>

namespace {

using shop_grid::ItemGridWindow;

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
        window.closePending = true;
        return;
    }
    const auto* location = dynamic_cast<const Location*>(shop_grid::PlayerLocation());
    const std::int32_t flags = location != nullptr ? location->GetLocationFlags() : 0;
    if ((flags & kStoreHouseFlag) != 0) {
        shop_grid::Attach(window, *shop_grid::PlayerLocation(), true);
        if ((flags & kOwnStoreFlag) != 0) {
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
    if (window.root == nullptr || window.view == nullptr) {
        return;
    }
    SlotItemPage::ShowItems(FindEntity(window.shownEntityId), entity_list::kStored, *window.view,
                            *window.root->GetDialogSystem(), window.root->Id + kPreviousPage,
                            window.root->Id + kNextPage, window.storeKey);
}

void Destroy() {
    shop_grid::DetachIfAttached(true);
    shop_grid::DestroyView(Window());
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::StoreHouse, false);
}

// ----- clicks and the filter

std::int32_t Click(ItemGridWindow& window, DialogItem* root, std::intptr_t child) {
    switch (child - root->Id) {
    case kPreviousPage:
        window.view->page = std::max(window.view->page - 1, 0);
        break;
    case kNextPage:
        ++window.view->page;
        break;
    case shop_grid::kClearFilter:
        shop_grid::ClearFilter(window);
        break;
    case shop_grid::kApplyFilter:
        shop_grid::ApplyFilter(window);
        break;
    default:
        return Menu_Inventory(root, DialogMessage::ChildNotify, DialogMessage::LeftUp, child);
    }
    Refresh();
    return kWorkHandled;
}

std::int32_t ChildNotify(ItemGridWindow& window, DialogItem* root, std::intptr_t notice, std::intptr_t child) {
    switch (notice) {
    case DialogMessage::LeftUp:
        return Click(window, root, child);
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        shop_grid::ForwardHover(root, notice, child);
        break;
    case DialogMessage::TextFieldEnter:
    case DialogMessage::TextFieldEscape:
        shop_grid::FilterKey(window, notice, &Refresh);
        return kWorkHandled;
    default:
        break;
    }
    return Menu_Inventory(root, DialogMessage::ChildNotify, notice, child);
}

std::int32_t Command(ItemGridWindow& window, DialogItem* root, std::intptr_t code, std::intptr_t param2) {
    switch (code) {
    case inventory_command::kMayDrop:
        // A filtered page shows no free places to drop on.
        return shop_grid::AnswerMayDrop(root, param2, true, !window.view->filter.empty());
    case inventory_command::kSourcePlace:
    case inventory_command::kDropPlace:
        return shop_grid::AnswerPlace(param2, window.shownEntityId, entity_list::kStored);
    default:
        return Menu_Inventory(root, DialogMessage::Command, code, param2);
    }
}

} // namespace

std::int32_t Menu_StoreHouse(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    ItemGridWindow& window = Window();
    if (message == DialogMessage::Create) {
        Create(item);
        return Menu_Inventory(item, message, param1, param2);
    }
    if (window.root != item || window.view == nullptr) {
        return Menu_Inventory(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Destroy:
        Destroy();
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::Refresh:
        Refresh();
        return kWorkHandled;
    case DialogMessage::Update:
        shop_grid::Update(window, &Refresh);
        break;
    case DialogMessage::ChildNotify:
        return ChildNotify(window, item, param1, param2);
    case DialogMessage::Command:
        return Command(window, item, param1, param2);
    case DialogMessage::ObservedEvent:
        return shop_grid::Observed(window, param1, param2);
    default:
        break;
    }
    return Menu_Inventory(item, message, param1, param2);
}
