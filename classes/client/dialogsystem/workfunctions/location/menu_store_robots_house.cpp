// Sections: Create; Refresh; clicks and observer events; the
// work function.
#include "classes/client/dialogsystem/workfunctions/location/menu_store_robots_house.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/dialogsystem/workfunctions/location/menu_robot_confirm.h"
#include "classes/client/dialogsystem/workfunctions/location/robot_list_state.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/game_messages.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/entity.h"

#include <cstdio>

namespace {

// Shows the hero's stored robots one at a time and lets the hero take or sell the one on view. The
// work function passes the dialog's messages to robot_list::Work, which calls back through the
// kStoreRobots table. Create makes the shared state, observes the hero and draws the first robot;
// later clicks and observer events lead back to Refresh, which collects the robots again. The
// callbacks use the static window's state without checking it, relying on Work to call them only
// while that state exists.
constexpr std::int32_t kTakeRobot = 12;
constexpr std::int32_t kSellRobot = 13;
// The robot storehouse is always the common one.
constexpr std::int32_t kStoreKey = 0;

constexpr const char* kDialog = "LocRobotStoreHouse";

// The open robot storehouse and the hero whose robots it lists.
struct StoreRobotsWindow : RobotWindow {
    // Kept as an id and looked up again for each listing; 0 when there was no hero at creation.
    std::int32_t heroId = 0;
};

StoreRobotsWindow& Window() {
    static StoreRobotsWindow window;
    return window;
}

void Refresh();

// ----- Create

void Create(DialogItem* root) {
    StoreRobotsWindow& window = Window();
    DialogSystem* system = root->GetDialogSystem();
    window.root = root;
    // Must come before the observer is stored and before Refresh runs, since both dereference the
    // state.
    window.state = robot_list::CreateState("Menu_StoreRobotsHouse");
    system->CloseDialog("InvInst");
    Entity* hero = PlayerHeroEntity();
    window.heroId = hero != nullptr ? hero->GetId() : 0;
    if (hero != nullptr) {
        window.state->ownerObserver = std::make_unique<ObserverDialog>(hero, root->Id, system);
    }
    robot_list::GiveResourceLists(root);
    DlgWrk::MarkLocationBuilding(DlgWrk::LocationBuilding::StoreRobots, true);
    Refresh();
}

// ----- Refresh

std::vector<Entity*> Robots(StoreRobotsWindow& window) {
    // Besides returning the robots, this updates the state's count and brings its index back into
    // range, so call it before reading either.
    return robot_list::CollectRobots(*window.state, FindEntity(window.heroId), entity_list::kRobots, kStoreKey);
}

void Refresh() {
    StoreRobotsWindow& window = Window();
    RobotListState& state = *window.state;
    const std::vector<Entity*> robots = Robots(window);
    Entity* robot = robot_list::RobotAtIndex(state, robots);
    if (robot == nullptr) {
        robot_list::ShowNoRobot(state, window.root);
        return;
    }
    robot_list::ShowRobot(state, window.root, *robot);
    char position[32];
    // The index counts from 0 and the text from 1: index 0 of 3 robots reads "1/3".
    std::snprintf(position, sizeof position, "%d/%d", state.index + 1, state.count);
    SetItemText(window.root->GetDialogSystem()->FindItem(window.root->Id + robot_list::kPriceOrPosition), position);
}

// ----- clicks and observer events

std::int32_t Click(std::intptr_t child) {
    StoreRobotsWindow& window = Window();
    RobotListState& state = *window.state;
    // Buttons are told apart by their distance from the root: with a root id of 500, child 512 is
    // the take button.
    const auto offset = static_cast<std::int32_t>(child - window.root->Id);
    // The previous and next buttons do not get this far, because robot_list::Work handles them
    // before calling here.
    if (offset != kTakeRobot && offset != kSellRobot) {
        return DialogItem::DefaultWorker(window.root, DialogMessage::ChildNotify, DialogMessage::LeftUp, child);
    }
    if (Robots(window).empty()) {
        return 0;
    }
    if (offset == kTakeRobot) {
        // A robot that is gone or has no server id sends no request, but the list is still drawn
        // again.
        if (const Entity* robot = robot_list::RequestableRobot(state.shownId)) {
            SendRobotRequest(MsgRequestChangeBody, *robot);
        }
        Refresh();
    } else if (state.shownId != 0) {
        window.root->GetDialogSystem()->OpenDialog("RobotSellConfirm", state.shownId, 0);
    }
    return kWorkHandled;
}

std::int32_t Observed(std::intptr_t event, std::intptr_t param2) {
    StoreRobotsWindow& window = Window();
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(param2);
    switch (event) {
    case kEventDestroyed:
        // Only the observer held by this window is released; the event of a different observer
        // leaves it in place.
        if (args != nullptr && args->observer == window.state->ownerObserver.get()) {
            window.state->ownerObserver.reset();
        }
        return kWorkHandled;
    case kEventChildDetached:
    case kEventChildAttached:
        // A robot added to or taken from the hero changes the list, so it is collected and drawn
        // afresh.
        Refresh();
        return kWorkHandled;
    default:
        return DialogItem::DefaultWorker(window.root, DialogMessage::ObservedEvent, event, param2);
    }
}

constexpr robot_list::WindowKind kStoreRobots = {
    kDialog, DlgWrk::LocationBuilding::StoreRobots, &Create, &Refresh, &Click, &Observed,
};

} // namespace

std::int32_t Menu_StoreRobotsHouse(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                   std::intptr_t param2) {
    return robot_list::Work(Window(), kStoreRobots, item, message, param1, param2);
}
