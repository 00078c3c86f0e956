// Sections: Create; Refresh; clicks and observer events; the
// work function.
#include "classes/client/dialogsystem/workfunctions/location/menu_shop_body.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_location.h"
#include "classes/client/dialogsystem/workfunctions/location/robot_list_state.h"
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/location.h"

namespace {

constexpr const char* kDialog = "LocShopBody";
// The buy button's id relative to the root, as used in Click.
constexpr std::int32_t kBuy = 12;

// The open robot shop and the building shown.
struct ShopBodyWindow : RobotWindow {
    // Kept as an id and resolved at each refresh; 0 means no building is attached.
    std::int32_t buildingId = 0;
};

ShopBodyWindow& Window() {
    static ShopBodyWindow window;
    return window;
}

// ----- Create

void Create(DialogItem* root) {
    ShopBodyWindow& window = Window();
    window.root = root;
    // A new state for each opening, so no observer or shown robot is left from the last one.
    window.state = robot_list::CreateState("Menu_ShopBody");
    window.buildingId = 0;
    // Marked before the checks below, so the button is checked even when no robot shop can be
    // shown.
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::ShopRobot, true);
    window.closePending = false;
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    Container& container = client->GetInterface().container;
    if (container.GetState() != Container::kIdle) {
        // The container is busy with something else, so this window attaches nothing and is marked
        // for closing.
        window.closePending = true;
        return;
    }
    Entity* building = FindBuildingByKind(shop_grid::PlayerLocation(), location_kind::kShopBody);
    const EntityPrototype* prototype = building != nullptr ? building->GetPrototype() : nullptr;
    // Without a usable building the observers stay unset, and Refresh then works without a
    // building.
    if (prototype == nullptr || !prototype->HasFlag(shop_grid::kUsableFlag)) {
        return;
    }
    DialogSystem* system = root->GetDialogSystem();
    // The container's answer comes later as an event: kEventAttached refreshes the window,
    // kEventAttachRejected closes it.
    container.Attach(*building, false);
    window.state->containerObserver = std::make_unique<ObserverDialog>(&container, root->Id, system);
    system->CloseDialog("InvInst");
    // Stored together with the owner observer; Refresh needs both to find the building.
    window.buildingId = building->GetId();
    window.state->ownerObserver = std::make_unique<ObserverDialog>(building, root->Id, system);
    robot_list::GiveResourceLists(root);
}

// ----- Refresh

void Refresh() {
    ShopBodyWindow& window = Window();
    RobotListState& state = *window.state;
    // The observer stands for a building that still exists: once its destroyed event has cleared
    // it, the id is not looked up again.
    Entity* building = state.ownerObserver != nullptr ? FindEntity(window.buildingId) : nullptr;
    const std::vector<Entity*> robots = robot_list::CollectRobots(state, building, entity_list::kCargo, 0);
    // Picks the robot at the state's current index; null, as with an empty shop, shows the empty
    // view.
    Entity* robot = robot_list::RobotAtIndex(state, robots);
    if (robot == nullptr) {
        robot_list::ShowNoRobot(state, window.root);
        return;
    }
    robot_list::ShowRobot(state, window.root, *robot);
    // Tested after ShowRobot, because prices are shown only if a robot is really on display.
    if (state.shownId != 0) {
        robot_list::ShowPrices(window.root, *robot);
    }
}

// ----- clicks and observer events

std::int32_t Click(std::intptr_t child) {
    ShopBodyWindow& window = Window();
    // With a root id of 100, child 112 gives 12, the buy button; other children go to the default
    // worker.
    if (child - window.root->Id == kBuy) {
        if (window.state->shownId != 0) {
            // Nothing is bought yet: the robot's id goes to the confirmation as its first
            // parameter, and the request is sent from there.
            window.root->GetDialogSystem()->OpenDialog("RobotBuyConfirm", window.state->shownId, 0);
        }
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(window.root, DialogMessage::ChildNotify, DialogMessage::LeftUp, child);
}

std::int32_t Observed(std::intptr_t event, std::intptr_t param2) {
    ShopBodyWindow& window = Window();
    // The second parameter carries a pointer to the event record and may be null, in which case no
    // observer matches below.
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(param2);
    const Observer* from = args != nullptr ? args->observer : nullptr;
    RobotListState& state = *window.state;
    switch (event) {
    case kEventDestroyed:
        // Only the observer that reported the loss is released, whether the building or the
        // container is gone; the window closes in either case.
        for (std::unique_ptr<ObserverDestroy>* observer : {&state.ownerObserver, &state.containerObserver}) {
            if (from != nullptr && observer->get() == from) {
                observer->reset();
            }
        }
        window.root->GetDialogSystem()->CloseDialog(kDialog);
        break;
    case Container::kEventAttachRejected:
        // The container refused the building, so there are no goods to show.
        window.root->GetDialogSystem()->CloseDialog(kDialog);
        break;
    case kEventChildDetached:
    case kEventChildAttached:
    case kEventServerVarChanged:
    case Container::kEventAttached:
        // Robots coming or going, a changed server variable and the finished attachment all lead
        // to a full redraw.
        Refresh();
        break;
    default:
        return DialogItem::DefaultWorker(window.root, DialogMessage::ObservedEvent, event, param2);
    }
    return kWorkHandled;
}

// The shared robot window worker uses this table to reach the functions above.
constexpr robot_list::WindowKind kShopBody = {
    kDialog, DlgWrk::LocationBuilding::ShopRobot, &Create, &Refresh, &Click, &Observed,
};

} // namespace

std::int32_t Menu_ShopBody(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Window state and table are handed over together, so messages other than these callbacks are
    // dealt with in the shared worker.
    return robot_list::Work(Window(), kShopBody, item, message, param1, param2);
}
