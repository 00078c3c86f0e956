// Sections: lookups; Create; Refresh; the per-frame update (capacity bar,
// buttons, container check); tooltips; buttons; drops on the window;
// observer events; Destroy; the work function.
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_cargo.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/client/visible_system.h"
#include "classes/common/string_helper.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Cargo = DlgWrk::MenuDataInvCargoMain;
using DlgWrk::HudState;

// Runs the window that shows what the player's robot carries, page by page, with its weight,
// capacity bar and buttons. Menu_InvCargo receives the window's messages and works on one shared
// record, Cargo::instance, which has to exist beforehand and still holds the page number after the
// window closes. Create fills the record's item pointers and the view before anything else uses
// them. After that, observer events only mark the contents as stale, and the next per-frame update
// lays the page out again. Messages not fully dealt with here go on to Menu_Inventory, while
// Destroy ends in the default worker.
constexpr const char* kDialog = "InvCargo";
// Robot stats of the hold.
constexpr std::int32_t kStatCarried = 31;
constexpr std::int32_t kStatCapacity = 29;
// A second capacity figure. The bar measures against the larger of this and kStatCapacity, while
// the weight line and the tooltip use kStatCapacity alone.
constexpr std::int32_t kStatCapacityLimit = 30;
// Weights from this value on are shown in thousands.
constexpr float kThousandsFrom = 100000.0f;
constexpr std::int32_t kThousand = 1000;
// The bar's share from which the hold counts as nearly full.
constexpr float kNearlyFullShare = 0.7f;
// The client's three capacity pictures, in their order.
constexpr std::size_t kSmallPicture = 0;
// Used from a share of 0.7 up to and including a full hold.
constexpr std::size_t kMidPicture = 1;
constexpr std::size_t kOverPicture = 2;
// The dialog system's sounds of opening and closing the window.
constexpr std::int32_t kOpenSound = 3;
constexpr std::int32_t kCloseSound = 4;
// How often the container button looks for a container in reach.
constexpr std::int32_t kContainerCheckMs = 500;
// Text colours (alpha, red, green, blue).
constexpr TextColor kColourGood{1.0f, 100.0f / 255, 250.0f / 255, 100.0f / 255};
// Marks a load above capacity, both in the weight line and in the capacity tooltip.
constexpr TextColor kColourOver{1.0f, 1.0f, 150.0f / 255, 150.0f / 255};
constexpr TextColor kColourNearlyFull{1.0f, 250.0f / 255, 250.0f / 255, 100.0f / 255};

// May be null, so the click handlers fetch the record at the time of the click and check it
// instead of keeping a pointer.
Cargo* Record() {
    return Cargo::instance;
}

Client* TheClient() {
    return GetClient();
}

// Accepts a null parent, so a layout without the panel leaves the items below it null instead of
// crashing the lookup.
DialogItem* Under(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

// Without a robot each stat reads as 0, which lets the weight line, the bar and the tooltip run
// without a check of their own.
float RobotStat(Entity* robot, std::int32_t stat) {
    return robot != nullptr ? robot->GetStat(stat, 0.0f, true) : 0.0f;
}

// ----- Create

void FindItems(Cargo& cargo, DialogItem* root) {
    // The root and its dialog system are stored first because the rest of the window reaches both
    // through the record.
    cargo.root = root;
    cargo.dialogSystem = root->GetDialogSystem();
    cargo.MainPanel = root->FindChild("MainPanel");
    DialogItem* panel = cargo.MainPanel;
    cargo.ToolTips = Under(panel, "ToolTips");
    cargo.Next = Under(panel, "Next");
    cargo.Prev = Under(panel, "Prev");
    cargo.OutAll = Under(panel, "OutAll");
    cargo.OpenInvInst = Under(panel, "OpenInvInst");
    cargo.OpenContainer = Under(panel, "OpenContainer");
    // Looked up below the button, not the panel, so OpenContainer has to be found before it.
    cargo.OpenContainerDisable = Under(cargo.OpenContainer, "Disable");
    cargo.CloseInvCargo = Under(panel, "CloseInvCargo");
    cargo.ProgressCapacity = Under(panel, "ProgressCapacity");
    cargo.ToolTipsCapacity = Under(panel, "ToolTipsCapacity");
    cargo.RootCargo = Under(panel, "RootCargo");
    cargo.Weight = Under(panel, "Weight");
    cargo.Pages = Under(panel, "Pages");
    // Hidden once here and not kept in the record, since no other code in this window needs it.
    SetItemVisible(Under(panel, "ConfirmOutAll"), false);
}

// Declared ahead because the click hooks below call functions that are defined further down.
void Refresh(Cargo& cargo);
void OnOutAll();
void OnOpenInvInst();
void OnOpenContainer();

// Needs the item pointers from FindItems. The lambdas capture nothing and go through Record() or
// the clicked item.
void RegisterHooks(Cargo& cargo) {
    HookClick(cargo.Next, [](DialogItem*) {
        if (Cargo* record = Record()) {
            // No upper check is needed here: Refresh moves a page past the end back to the last
            // one.
            ++record->view.page;
            Refresh(*record);
        }
    });
    HookClick(cargo.Prev, [](DialogItem*) {
        if (Cargo* record = Record()) {
            // Stops at page 0, the first page; Refresh corrects only pages that are too high.
            record->view.page = std::max(record->view.page - 1, 0);
            Refresh(*record);
        }
    });
    HookClick(cargo.OutAll, [](DialogItem*) { OnOutAll(); });
    HookClick(cargo.OpenInvInst, [](DialogItem*) { OnOpenInvInst(); });
    HookClick(cargo.OpenContainer, [](DialogItem*) { OnOpenContainer(); });
    HookClick(cargo.CloseInvCargo, [](DialogItem* item) { item->GetDialogSystem()->CloseDialog(kDialog); });
}

void UpdateCapacityBar(Cargo& cargo, bool force);

// The order matters: FindItems supplies the dialog system that the loading, the linking and the
// slot collection use, and the view has to be reset and linked to the root before its page is laid
// out.
void Create(DialogItem* root) {
    Cargo* cargo = Record();
    Client* client = TheClient();
    if (cargo == nullptr || client == nullptr) {
        return;
    }
    FindItems(*cargo, root);
    cargo->data.Load(*cargo->dialogSystem);
    RegisterHooks(*cargo);
    cargo->view.Reset();
    SetInventoryViewState(root, &cargo->view);
    // Set after Reset so that the page stored by the last Destroy is what counts. A negative value
    // becomes 0, and a page that no longer exists is corrected by Refresh at the end.
    cargo->view.page = std::max(cargo->data.savedPage, 0);
    HudState& hud = HudOf(*cargo->dialogSystem);
    cargo->shownInstalledOpen = hud.inventoryFlags[HudState::kInstalledWindowFlag];
    cargo->shownContainerOpen = hud.inventoryFlags[HudState::kContainerWindowFlag];
    cargo->containerState = Cargo::kContainerUnknown;
    cargo->containerCheckMs = 0;
    LinkInventoryWindows(*cargo->dialogSystem, cargo->view,
                         {"InvInst", "InvCargo", "InvContainer", "LocShop", "LocStoreHouse", "LocRobotStoreHouse"});
    // The slots have to be collected before the Refresh below can show items in them.
    CollectSlotItems(*cargo->dialogSystem, cargo->RootCargo, cargo->view);
    cargo->dialogSystem->PlaySound(kOpenSound);
    // The hero is watched from the start, whereas the robot's observer is made in Refresh, because
    // a robot may turn up later.
    if (Entity* hero = PlayerHeroEntity()) {
        cargo->heroObserver = std::make_unique<ObserverDialog>(hero, root->Id, cargo->dialogSystem);
    }
    // Forced because the record outlives the window: the load may equal the one shown last time,
    // and the fresh bar would then keep its initial look.
    UpdateCapacityBar(*cargo, true);
    SetButtonChecked(hud.items.OpenInvCrg, true);
    if (DialogButton* button = hud.items.OpenInvCrg != nullptr ? hud.items.OpenInvCrg->AsButton() : nullptr) {
        // Opening the window answers the flashing of the HUD button that leads to it.
        button->StopFlashing();
    }
    // A mark left from before is dropped, as the full Refresh on the next line covers it.
    cargo->refreshPending = false;
    Refresh(*cargo);
}

// ----- Refresh

void ShowWeight(Cargo& cargo, Entity* robot) {
    DialogText* text = cargo.Weight != nullptr ? cargo.Weight->AsText() : nullptr;
    if (text == nullptr) {
        return;
    }
    // Overload is judged against kStatCapacity here, so this text can already be coloured while
    // the bar still shows the middle picture.
    const CargoWeightText parts = FormatCargoWeight(RobotStat(robot, kStatCarried), RobotStat(robot, kStatCapacity));
    text->ClearText();
    // The colour is opened and closed under the same condition. It covers the carried part with
    // its slash, for example "120/", and leaves the capacity in the normal colour.
    if (parts.overloaded) {
        text->AppendColor(kColourOver);
    }
    text->AppendText(parts.carried.c_str());
    if (parts.overloaded) {
        text->AppendColorEnd();
    }
    text->AppendText(parts.capacity.c_str());
    // Comes last, after all parts have been appended.
    text->RebuildText(true);
}

void Refresh(Cargo& cargo) {
    DialogSystem& system = *cargo.dialogSystem;
    Entity* robot = PlayerRobotEntity();
    // An observer is made only when none is held. The destroyed event clears the old one, so the
    // next Refresh starts watching the robot that is there by then.
    if (robot != nullptr && cargo.robotObserver == nullptr) {
        cargo.robotObserver = std::make_unique<ObserverDialog>(robot, cargo.root->Id, &system);
    }
    // A missing button is passed on as id 0.
    const std::int32_t previousId = cargo.Prev != nullptr ? cargo.Prev->Id : 0;
    const std::int32_t nextId = cargo.Next != nullptr ? cargo.Next->Id : 0;
    std::int32_t pages = 0;
    // A stale page falls back to the last page; the second pass lays it out.
    for (int pass = 0; pass < 2; ++pass) {
        SlotItemPage::ShowItems(robot, entity_list::kCargo, cargo.view, system, previousId, nextId, 0);
        pages = SlotItemPage::CountPages(robot, cargo.view);
        // Pages count from 0, so page 3 needs at least 4 pages. With 2 pages left, the first pass
        // sets the page to 1, and the second lays that page out and stops here, as 2 >= 2.
        if (pages >= cargo.view.page + 1) {
            break;
        }
        cargo.view.page = std::max(pages - 1, 0);
    }
    char text[32];
    // The page is shown counting from 1: page 1 of 2 pages reads "2/2".
    std::snprintf(text, sizeof text, "%d/%d", cargo.view.page + 1, pages);
    SetItemText(cargo.Pages, text);
    ShowWeight(cargo, robot);
}

// ----- the per-frame update

// The client's picture of the bar for how full the hold is: below the
// nearly-full share, up to full, over it.
std::int32_t CapacityPicture(bool over, float share) {
    Client* client = TheClient();
    if (client == nullptr || client->visibleSystem == nullptr) {
        return 0;
    }
    const auto& pictures = client->visibleSystem->settings.capacityShaders;
    // Overload is tested first, so the share matters only for a hold that is not over. A share of
    // 0.69 takes the small picture, and exactly 0.7 takes the middle one.
    return pictures[over ? kOverPicture : share < kNearlyFullShare ? kSmallPicture : kMidPicture];
}

// Called each frame, it touches the bar only when the load or the maximum differs from what was
// last shown, or when forced.
void UpdateCapacityBar(Cargo& cargo, bool force) {
    auto* bar = dynamic_cast<DialogProgress*>(cargo.ProgressCapacity);
    Entity* robot = PlayerRobotEntity();
    const float carried = RobotStat(robot, kStatCarried);
    // The larger figure counts. With capacity 100, limit 200 and 150 carried, the bar stands at
    // 0.75 and is not over, although the weight line is already coloured as overloaded.
    const float maximum = std::max(RobotStat(robot, kStatCapacity), RobotStat(robot, kStatCapacityLimit));
    if (bar == nullptr || (!force && carried == cargo.shownCarried && maximum == cargo.shownMaximum)) {
        return;
    }
    // Stored only once a bar is known to exist, so the next comparison is against values that were
    // really shown.
    cargo.shownCarried = carried;
    cargo.shownMaximum = maximum;
    const bool over = carried > maximum;
    // A maximum of 0 would divide by zero, so the share is 0 then. Any load above 0 still counts
    // as over and fills the bar.
    const float share = maximum > 0.0f ? carried / maximum : 0.0f;
    bar->SetShader(CapacityPicture(over, share));
    bar->SetValue(over ? 1.0f : std::clamp(share, 0.0f, 1.0f));
}

// The two windows can be opened and closed from elsewhere, so the buttons follow the HUD's flags
// instead of their own clicks. Comparing with the last state seen keeps the buttons untouched in
// frames without a change.
void FollowOpenFlags(Cargo& cargo) {
    const HudState& hud = HudOf(*cargo.dialogSystem);
    const bool installed = hud.inventoryFlags[HudState::kInstalledWindowFlag];
    const bool container = hud.inventoryFlags[HudState::kContainerWindowFlag];
    if (installed != cargo.shownInstalledOpen) {
        cargo.shownInstalledOpen = installed;
        SetButtonChecked(cargo.OpenInvInst, installed);
    }
    if (container != cargo.shownContainerOpen) {
        cargo.shownContainerOpen = container;
        SetButtonChecked(cargo.OpenContainer, container);
    }
}

// The nearest free container in reach, unless it is a location.
Entity* ContainerInReach(Interface& ui, bool open) {
    Entity* found = ui.FindNearestContainer(open);
    const bool location = found != nullptr && class_code::IsKindOf(found->GetType(), class_code::kLocation);
    // Null stands for three cases alike: no container found, the nearest one is a location, or it
    // is out of reach. A location that is nearest therefore hides a container further away.
    return found != nullptr && !location && ui.IsInReach(found) ? found : nullptr;
}

// Searches when the robot enters another cell, or at the latest 500 ms after the previous check,
// because containers may appear or go while the robot stands still.
void CheckContainer(Cargo& cargo) {
    Client* client = TheClient();
    Entity* robot = PlayerRobotEntity();
    auto* object = dynamic_cast<Object*>(robot);
    World* world = client != nullptr && client->worldManager ? client->worldManager->GetCurrentWorld() : nullptr;
    if (client == nullptr || object == nullptr || world == nullptr) {
        return;
    }
    const GridPos cell = world->passability.PositionToCell(object->GetPosition().x, object->GetPosition().y);
    const std::int32_t now = client->NowMs();
    const bool moved = static_cast<std::int32_t>(cell.column) != cargo.containerCheckCellX ||
                       static_cast<std::int32_t>(cell.row) != cargo.containerCheckCellY;
    // With the last check at 10000 ms, a robot in the same cell waits until 10500 ms, while one
    // that changed cells is checked at once.
    if (!moved && now - cargo.containerCheckMs < kContainerCheckMs) {
        return;
    }
    // Cell and time are stored before the menu check below, so a check that stops there also uses
    // up its interval.
    cargo.containerCheckCellX = static_cast<std::int32_t>(cell.column);
    cargo.containerCheckCellY = static_cast<std::int32_t>(cell.row);
    cargo.containerCheckMs = now;
    Interface& ui = client->GetInterface();
    // While menuFlag is set, the button is not newly enabled. If a container was in reach, the
    // check goes on, so that losing it still disables the button.
    if (ui.menuFlag != 0 && cargo.containerState != Cargo::kContainerInReach) {
        return;
    }
    cargo.containerState =
        ContainerInReach(ui, false) != nullptr ? Cargo::kContainerInReach : Cargo::kNoContainerInReach;
    const bool inReach = cargo.containerState == Cargo::kContainerInReach;
    // The cover item appears exactly when the button is disabled. It then takes the hover, and
    // ToolTip answers it with a text of its own.
    SetShownAndEnabled(cargo.OpenContainerDisable, !inReach);
    if (cargo.OpenContainer != nullptr) {
        // Changes the Enabled bit alone and leaves the item's other flags as they are.
        cargo.OpenContainer->Flags = inReach ? (cargo.OpenContainer->Flags | DialogItemFlag::Enabled)
                                             : (cargo.OpenContainer->Flags & ~DialogItemFlag::Enabled);
    }
}

void Update(Cargo& cargo) {
    if (cargo.refreshPending) {
        // Cleared before the call, so a change reported during Refresh keeps its mark and is
        // handled in the next frame.
        cargo.refreshPending = false;
        Refresh(cargo);
    }
    UpdateCapacityBar(cargo, false);
    FollowOpenFlags(cargo);
    CheckContainer(cargo);
}

// ----- tooltips

std::int32_t CapacityToolTip(DialogText& text) {
    Client* client = TheClient();
    Entity* robot = PlayerRobotEntity();
    const float carried = RobotStat(robot, kStatCarried);
    const float capacity = RobotStat(robot, kStatCapacity);
    TextColor colour = kColourGood;
    std::string key = "tooltip_inv_cargo_capacity";
    // Checked before the share, so an overload takes the red colour and its own heading. Below
    // that, 70 of 100 turns the line yellow and 69 of 100 leaves it green. A capacity of 0 skips
    // the division.
    if (carried > capacity) {
        key = "tooltip_capacity_full";
        colour = kColourOver;
    } else if (capacity > 0.0f && carried / capacity >= kNearlyFullShare) {
        colour = kColourNearlyFull;
    }
    const std::string carriedText = IntToGroupedString(static_cast<std::int32_t>(carried));
    const std::string capacityText = IntToGroupedString(static_cast<std::int32_t>(capacity));
    std::string padding;
    // Adds two spaces for each character the carried number is shorter, to bring the ends of both
    // lines together: 3 characters against 6 give six spaces.
    for (std::size_t width = carriedText.size(); width < capacityText.size(); ++width) {
        padding += "  ";
    }
    text.ClearText();
    text.AppendText(client != nullptr ? client->GetText(key).c_str() : key.c_str());
    text.AppendNewLine();
    text.AppendColor(colour);
    text.AppendText((padding + carriedText).c_str());
    text.AppendColorEnd();
    text.AppendNewLine();
    text.AppendColor(kColourGood);
    text.AppendText(capacityText.c_str());
    text.AppendColorEnd();
    return kWorkHandled;
}

// The request reaches the root from the hovered item (param2 is the
// tooltip's own id).
std::int32_t ToolTip(Cargo& cargo, std::intptr_t param1) {
    auto* text = reinterpret_cast<DialogText*>(param1);
    // The hovered item decides which text is wanted, since param1 carries only the tooltip to
    // fill.
    DialogItem* asking = cargo.dialogSystem->FindItem(cargo.dialogSystem->GetHoveredId());
    Client* client = TheClient();
    if (text == nullptr || asking == nullptr || client == nullptr) {
        return 0;
    }
    const HudState& hud = HudOf(*cargo.dialogSystem);
    std::string key;
    // This tooltip has several coloured lines and fills the text itself, unlike the others, which
    // just choose a key.
    if (asking == cargo.ToolTipsCapacity) {
        return CapacityToolTip(*text);
    }
    if (asking == cargo.OpenInvInst) {
        // The button works as a toggle, so its text names what the next click will do.
        key = hud.inventoryFlags[HudState::kInstalledWindowFlag] ? "tooltip_exit_inst" : "tooltip_open_inst";
    } else if (asking == cargo.OpenContainer) {
        key = hud.inventoryFlags[HudState::kContainerWindowFlag] ? "tooltip_inv_cargo_container_close"
                                                                 : "tooltip_inv_cargo_container_open";
    } else if (asking == cargo.OpenContainerDisable) {
        key = "tooltip_inv_cargo_container_info";
    } else {
        // Returning 0 reports the request as not handled for items without a text here.
        return 0;
    }
    text->SetText(client->GetText(key).c_str());
    return kWorkHandled;
}

// ----- buttons

void OnOutAll() {
    Cargo* cargo = Record();
    Entity* robot = PlayerRobotEntity();
    auto* active = dynamic_cast<Active*>(robot);
    if (cargo == nullptr || active == nullptr) {
        return;
    }
    DialogSystem& system = *cargo->dialogSystem;
    // A held robot can use the storehouse or the shop, with the storehouse asked first. If neither
    // window is open, the click does nothing.
    if (active->IsHeld()) {
        if (system.IsDialogOpen("LocStoreHouse")) {
            system.OpenDialog("InvCargoStore");
        } else if (system.IsDialogOpen("LocShop")) {
            system.OpenDialog("InvCargoSell");
        }
        return;
    }
    // The robot keeps no busy value of its own yet: a robot in the world
    // is taken as free.
    system.OpenDialog(system.IsDialogOpen("Trade") ? "InvCargoTrade" : "InvCargoDrop");
}

void OnOpenInvInst() {
    Cargo* cargo = Record();
    if (cargo == nullptr) {
        return;
    }
    DialogSystem& system = *cargo->dialogSystem;
    // The HUD's flag decides between opening and closing; FollowOpenFlags then updates the
    // button's check mark in a later frame.
    if (HudOf(system).inventoryFlags[HudState::kInstalledWindowFlag]) {
        system.CloseDialog("InvInst");
    } else {
        system.OpenDialog("InvInst");
    }
}

void OnOpenContainer() {
    Cargo* cargo = Record();
    Client* client = TheClient();
    if (cargo == nullptr || client == nullptr) {
        return;
    }
    DialogSystem& system = *cargo->dialogSystem;
    // Closing comes before the reach test, so an open container window can be closed even when no
    // container is near.
    if (HudOf(system).inventoryFlags[HudState::kContainerWindowFlag]) {
        system.CloseDialog("InvContainer");
        return;
    }
    Interface& ui = client->GetInterface();
    // The first search passes false and only looks. The search with true follows only if the
    // result is in reach and no location, which the second call does not test by itself.
    if (ContainerInReach(ui, false) != nullptr) {
        ui.FindNearestContainer(true);
    }
}

// ----- drops on the window itself

std::int32_t Command(DialogItem* root, std::intptr_t code, std::intptr_t param2) {
    DialogSystem& system = *root->GetDialogSystem();
    if (code == inventory_command::kMayDrop) {
        const auto* query = reinterpret_cast<const std::int32_t*>(param2);
        // The query's second field is the source slot.
        return query != nullptr && system.GetRootId(query[1]) != root->Id ? 1 : 0;
    }
    if (code == inventory_command::kSourcePlace || code == inventory_command::kDropPlace) {
        auto* place = reinterpret_cast<DlgWrk::SlotPlace*>(param2);
        Entity* robot = PlayerRobotEntity();
        // Both place requests get the same answer: the robot's list, with index -1 instead of a
        // certain slot. Without a robot there is no owner to name, so the request stays
        // unanswered.
        if (place != nullptr && robot != nullptr) {
            place->owner = static_cast<std::int32_t>(robot->GetId());
            place->kind = DlgWrk::slot_place::kList;
            place->index = -1;
            return kWorkHandled;
        }
        return 0;
    }
    return Menu_Inventory(root, DialogMessage::Command, code, param2);
}

// ----- observer events

std::int32_t Observed(Cargo& cargo, std::intptr_t event, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    // Used to tell the hero's observer from the robot's, as both report to this window.
    const Observer* from = record != nullptr ? record->observer : nullptr;
    Client* client = TheClient();
    switch (event) {
    case kEventDestroyed:
        if (from != nullptr && from == cargo.heroObserver.get()) {
            // Resetting deletes the observer that sent the event, so `from` must not be used after
            // this point.
            cargo.heroObserver.reset();
            if (client != nullptr && client->GetInterface().IsInGame() == Interface::kInLocation) {
                Refresh(cargo);
            }
        } else if (from != nullptr && from == cargo.robotObserver.get()) {
            // Leaves the pointer empty, which is what lets Refresh attach an observer to the next
            // robot.
            cargo.robotObserver.reset();
        }
        return kWorkHandled;
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
        // Only marks the contents. Ten items moved within one frame then cost one Refresh in
        // Update instead of ten.
        cargo.refreshPending = true;
        return kWorkHandled;
    case Container::kEventDetached:
        // Once detached, the window closes for good, whereas the case below just hides it after
        // the detach was sent.
        cargo.dialogSystem->CloseDialog(kDialog);
        return kWorkHandled;
    case Container::kEventDetachSent:
        cargo.dialogSystem->HideItem(cargo.root->Id, true);
        return kWorkHandled;
    default:
        return Menu_Inventory(cargo.root, DialogMessage::ObservedEvent, event, param2);
    }
}

// ----- Destroy

void Destroy(DialogItem* root) {
    Cargo* cargo = Record();
    if (cargo == nullptr) {
        return;
    }
    // Create reads this back, so the window opens again on the page it was left on.
    cargo->data.savedPage = cargo->view.page;
    cargo->dialogSystem->PlaySound(kCloseSound);
    cargo->view.Release();
    // The view belongs to the record and outlives the root, so the link has to be taken off
    // explicitly.
    SetInventoryViewState(root, nullptr);
    cargo->robotObserver.reset();
    cargo->heroObserver.reset();
    SetButtonChecked(HudOf(*cargo->dialogSystem).items.OpenInvCrg, false);
}

} // namespace

// Returns the two parts separately so that the caller can colour the first. Carried 120500 of
// 250000 gives "120k/" and "250k"; carried 99999 of 250000 gives "99999/" and "250k". The
// fractions are cut off, not rounded.
CargoWeightText FormatCargoWeight(float carried, float capacity) {
    char carriedText[32];
    char capacityText[32];
    const auto carriedValue = static_cast<std::int32_t>(carried);
    const auto capacityValue = static_cast<std::int32_t>(capacity);
    // The capacity decides first: at 100000 or less, both numbers are written in full, even a
    // carried weight above 100000.
    if (capacity > kThousandsFrom) {
        std::snprintf(capacityText, sizeof capacityText, "%dk", capacityValue / kThousand);
        if (carried > kThousandsFrom) {
            std::snprintf(carriedText, sizeof carriedText, "%dk/", carriedValue / kThousand);
        } else {
            std::snprintf(carriedText, sizeof carriedText, "%d/", carriedValue);
        }
    } else {
        std::snprintf(carriedText, sizeof carriedText, "%d/", carriedValue);
        std::snprintf(capacityText, sizeof capacityText, "%d", capacityValue);
    }
    // Compares the unrounded values, so 120900 of 120100 counts as overloaded although both read
    // 120k.
    return {carriedText, capacityText, carried > capacity};
}

// Cases that break continue into Menu_Inventory with the same message; those that return end the
// handling here.
std::int32_t Menu_InvCargo(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Cargo* cargo = Record();
    // Without a record or a dialog system none of the handlers could work, so the default worker
    // takes the message.
    if (item == nullptr || cargo == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        Create(item);
        // The shared inventory handling runs after the window's own setup, when the view is
        // already linked to the root.
        break;
    case DialogMessage::Destroy:
        Destroy(item);
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::Refresh:
        // The record serves one window at a time, so a message for any item other than its current
        // root must not touch it.
        if (cargo->root == item) {
            Refresh(*cargo);
        }
        return kWorkHandled;
    case DialogMessage::Update:
        if (cargo->root == item) {
            Update(*cargo);
        }
        break;
    case DialogMessage::ToolTipsRequest:
        return ToolTip(*cargo, param1);
    case DialogMessage::Command:
        return Command(item, param1, param2);
    case DialogMessage::ObservedEvent:
        return Observed(*cargo, param1, param2);
    case DialogMessage::ChildNotify:
        if ((param1 == DialogMessage::MouseEnter || param1 == DialogMessage::MouseLeave) &&
            cargo->ToolTips != nullptr) {
            // The tooltip item hears of the mouse entering or leaving a child, and the message
            // then still goes on to Menu_Inventory.
            cargo->dialogSystem->CallWorker(cargo->ToolTips->Id, DialogMessage::ChildNotify, param1, param2);
        }
        break;
    default:
        break;
    }
    return Menu_Inventory(item, message, param1, param2);
}
