// Sections: Create; Refresh; the categories; the work function;
// registration.
#include "classes/client/dialogsystem/workfunctions/location/menu_shop.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_location.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_robot_confirm.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_shop_body.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_store_house.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_store_robots_house.h"
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/entities/location.h"

namespace {

using shop_grid::ItemGridWindow;

constexpr const char* kDialog = "LocShop";
// Item ids in this window are relative to the root: with a root id of 200 the page buttons are 230
// and 231 and the list is 240.
constexpr std::int32_t kPreviousPage = 30;
constexpr std::int32_t kNextPage = 31;
constexpr std::int32_t kCategoryList = 40;

// The category list's rows: the text key and the category.
struct CategoryRow {
    const char* key;
    std::int32_t category;
};
// The array order is the order on screen; the number is stored as the row's data and read back on
// selection. The two differ, as category 7 stands above 6 and category 0, all goods, comes last.
constexpr CategoryRow kCategories[] = {
    {"shop_item_type_weapon", 1},   {"shop_item_type_energy", 2},  {"shop_item_type_defence", 3},
    {"shop_item_type_computer", 4}, {"shop_item_type_special", 5}, {"shop_item_type_used", 7},
    {"shop_item_type_resource", 6}, {"shop_item_type_bullets", 8}, {"shop_item_type_color", 9},
    {"shop_item_type_all", 0},
};

// The open shop; the category survives only while it is open.
struct ShopWindow : ItemGridWindow {
    ShopWindow() : ItemGridWindow(kDialog) {}
    std::int32_t category = 0;
    // The list reports its layout as a selection change: no refresh before
    // the first one is due.
    bool fillingCategories = false;
};

ShopWindow& Window() {
    // One static window serves every opening, so Create has to reset what must not carry over.
    static ShopWindow window;
    return window;
}

void Refresh();

// ----- Create

void FillCategories(DialogItem* root) {
    DialogItem* item = shop_grid::Child(root, kCategoryList);
    // The type is checked before the static_cast, which would not notice a different kind of item.
    if (item == nullptr || item->GetType() != DialogClass::List) {
        return;
    }
    auto* list = static_cast<DialogList*>(item);
    Client* client = GetClient();
    // Raised before the list is touched and lowered after the layout, so SelectCategory ignores
    // the notices that come in between.
    Window().fillingCategories = true;
    list->Clear();
    for (const CategoryRow& row : kCategories) {
        // Without a client the bare key is shown, so the rows and their categories still exist.
        list->AddElement(client != nullptr ? client->GetText(row.key) : row.key, row.category, true);
    }
    list->UpdateRows();
    Window().fillingCategories = false;
}

void Create(DialogItem* root) {
    ShopWindow& window = Window();
    shop_grid::CreateView(window, root, "Menu_Shop");
    window.category = 0;
    // Done before the early returns below, so the button on the location screen is checked even if
    // no shop can be attached.
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Shop, true);
    if (shop_grid::ContainerBusy()) {
        // The container is still in use, so nothing is attached and the window is marked for
        // closing.
        window.closePending = true;
        return;
    }
    Entity* shop = FindBuildingByKind(shop_grid::PlayerLocation(), location_kind::kShop);
    const EntityPrototype* prototype = shop != nullptr ? shop->GetPrototype() : nullptr;
    // No shop building, no prototype or a prototype without the usable flag leaves the window open
    // but empty: no observer is set, so Refresh returns at once.
    if (prototype == nullptr || !prototype->HasFlag(shop_grid::kUsableFlag)) {
        return;
    }
    shop_grid::Attach(window, *shop, false);
    root->GetDialogSystem()->CloseDialog("InvInst");
    // Follows the attachment; Refresh depends on the observer of the shown building.
    shop_grid::LinkAndObserve(window, shop, {"InvInst", "InvCargo", "InvContainer", "LocShop"});
    FillCategories(root);
    // Set again after the list has been filled, so the first refresh starts with all goods.
    window.category = 0;
    shop_grid::ArmRefresh(window);
}

// ----- Refresh

void Refresh() {
    ShopWindow& window = Window();
    // A refresh can arrive before Create has finished or when no shop was found; without a root,
    // view or building observer there is nothing to draw from.
    if (window.root == nullptr || window.view == nullptr ||
        window.view->observers[shop_grid::kShownObserver] == nullptr) {
        return;
    }
    // The building is looked up by id each time, not kept as a pointer. The page buttons are
    // passed as absolute ids.
    SlotItemPage::ShowShopItems(FindEntity(window.shownEntityId), *window.view, *window.root->GetDialogSystem(),
                                window.root->Id + kPreviousPage, window.root->Id + kNextPage, window.category);
}

void Destroy() {
    ShopWindow& window = Window();
    // The container is let go while the view still exists; the view is destroyed next and the
    // location's button unchecked last.
    shop_grid::DetachIfAttached(false);
    shop_grid::DestroyView(window);
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::Shop, false);
}

// ----- the categories

bool SelectCategory(std::intptr_t notice, std::intptr_t child) {
    if (notice != DialogMessage::ListSelectionChanged) {
        // False tells the caller that this notice is not about the categories.
        return false;
    }
    ShopWindow& window = Window();
    DialogItem* list = shop_grid::Child(window.root, kCategoryList);
    // A selection notice raised during filling, or by another child, is swallowed: it returns true
    // but changes nothing.
    if (window.fillingCategories || list == nullptr || list->Id != child || list->GetType() != DialogClass::List) {
        return true;
    }
    std::int32_t category = 0;
    // With no row selected the shop falls back to category 0.
    window.category = DlgWrk::SelectedRowData(static_cast<DialogList*>(list), category) ? category : 0;
    Refresh();
    return true;
}

// The shared grid worker calls back through this table; it holds what sets this shop apart from
// other grid windows.
constexpr shop_grid::GridKind kShop = {
    &Create, &Destroy, &Refresh, kPreviousPage, kNextPage, DlgWrk::slot_place::kList, false, &SelectCategory,
};

} // namespace

std::int32_t Menu_Shop(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return shop_grid::Work(Window(), kShop, item, message, param1, param2);
}

void RegisterShopWorkFunctions(DialogSystem& system) {
    // These names must match the ones the dialogs use. The storehouse and robot windows are
    // registered here too, so this one call covers them.
    system.AddWorkFunction("Menu_Shop", &Menu_Shop);
    system.AddWorkFunction("Menu_StoreHouse", &Menu_StoreHouse);
    system.AddWorkFunction("Menu_ShopBody", &Menu_ShopBody);
    system.AddWorkFunction("Menu_StoreRobotsHouse", &Menu_StoreRobotsHouse);
    system.AddWorkFunction("Menu_RobotBuyConfirm", &Menu_RobotBuyConfirm);
    system.AddWorkFunction("Menu_RobotSellConfirm", &Menu_RobotSellConfirm);
}
