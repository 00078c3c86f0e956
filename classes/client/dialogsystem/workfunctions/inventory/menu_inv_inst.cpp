// Sections: the slot table; Create; Refresh; observer events; Destroy; the
// work function.
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_inst.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"

#include <array>
#include <vector>

namespace {

using Installed = DlgWrk::MenuDataInvInstMain;
using DlgWrk::HudState;

// Shows the equipment installed in the player's robot, pairing the n-th slot item of the dialog
// with the robot's slot n. Menu_InvInst passes the messages to Create, Refresh, Observed and
// Destroy, which share one Installed record. Create has to find the items, register the view and
// collect the slots before the first Refresh, which fills each slot's state and tells it what to
// show. Observer events about the robot redraw at once, and drags and right clicks are left to
// Menu_Inventory.
constexpr std::size_t kSlotCount = 44;
// The slot category of each robot slot.
constexpr std::array<std::int32_t, kSlotCount> kSlotCategories = {
    4, 4, 5, 5, 2, 2, 2, 2, 1, 1, 3, 3, 3, 6, 7, 7, 7, 7, 1, 1, 8, 8,
    7, 7, 1, 1, 4, 4, 5, 5, 9, 9, 9, 9, 5, 5, 5, 5, 7, 7, 1, 1, 0, 0,
};
// The extra slots 32.. and the names of their slot, background and label.
constexpr std::int32_t kFirstExtraSlot = 32;
// The position gives the slot: "UNIVERSAL3" at 0 is slot 32, and "WEAPON7" at 8 is slot 40.
// Reordering the names would hide the wrong slots.
constexpr const char* kExtraSlotNames[] = {"UNIVERSAL3", "UNIVERSAL4",     "SPECIAL5",       "SPECIAL6", "SPECIAL7",
                                           "SPECIAL8",   "WEAPON7_BULLET", "WEAPON8_BULLET", "WEAPON7",  "WEAPON8"};

Installed* Record() {
    return Installed::instance;
}

// Hands a missing parent on as null, so a layout without MainPanel leaves null fields instead of
// failing in Create.
DialogItem* Under(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

// Declared ahead of its definition because Create ends by calling it.
void Refresh(Installed& installed);

// Without a robot no extra slot counts as enabled, so all of them are suspended.
void HideClosedExtraSlots(Installed& installed, const Robot* robot) {
    for (std::size_t extra = 0; extra < std::size(kExtraSlotNames); ++extra) {
        if (robot != nullptr && robot->IsSlotEnabled(kFirstExtraSlot + static_cast<std::int32_t>(extra))) {
            continue;
        }
        // The slot, its background and its label carry the same name under three different
        // parents, so all three are suspended together. One that is not found is skipped.
        for (DialogItem* parent : {installed.RootCargo, installed.RootCargoImageSlot, installed.RootCargoInfo}) {
            if (DialogItem* item = Under(parent, kExtraSlotNames[extra])) {
                item->Suspend();
            }
        }
    }
}

// Order matters here: the view is reset before it is registered, and the slots are collected
// before Refresh walks through them.
void Create(DialogItem* root) {
    Installed* installed = Record();
    if (installed == nullptr) {
        return;
    }
    DialogSystem& system = *root->GetDialogSystem();
    installed->root = root;
    installed->dialogSystem = &system;
    installed->MainPanel = root->FindChild("MainPanel");
    installed->ToolTips = Under(installed->MainPanel, "ToolTips");
    installed->RootCargo = Under(installed->MainPanel, "RootCargo");
    installed->RootCargoImageSlot = Under(installed->MainPanel, "RootCargoImageSlot");
    installed->RootCargoInfo = Under(installed->MainPanel, "RootCargoInfo");
    installed->data.Load(system);
    installed->view.Reset();
    SetInventoryViewState(root, &installed->view);
    // The command is sent only when the location dialog has a root item, since that item's id is
    // the address of the call.
    if (const DialogInfo* location = system.GetDialogInfo("Location");
        location != nullptr && location->rootItem != nullptr) {
        system.CallWorker(location->rootItem->Id, DialogMessage::Command, inventory_command::kLocationMakeWay, 0);
    }
    LinkInventoryWindows(system, installed->view, {"InvInst", "InvCargo", "InvContainer", "LocShop"});
    CollectSlotItems(system, installed->RootCargo, installed->view);
    // Decided once for each opening; Refresh does not look at the enabled slots again.
    HideClosedExtraSlots(*installed, AsRobot(PlayerRobotEntity()));
    installed->openedCargo = false;
    if (!system.IsDialogOpen("InvCargo")) {
        // Remembers whether this window opened the cargo, so that Destroy closes it only in that
        // case.
        installed->openedCargo = system.OpenDialog("InvCargo");
    }
    HudOf(system).inventoryFlags[HudState::kInstalledWindowFlag] = true;
    StopButtonFlashing(system, "InvCargo::MainPanel::OpenInvInst");
    Refresh(*installed);
}

void Refresh(Installed& installed) {
    DialogSystem& system = *installed.dialogSystem;
    Robot* robot = AsRobot(PlayerRobotEntity());
    // The observer is made here and not in Create, so after a destroyed robot's observer was
    // dropped, the next redraw attaches one to the new robot.
    if (robot != nullptr && installed.view.observers[0] == nullptr) {
        installed.view.observers[0] = std::make_unique<ObserverDialog>(robot, installed.root->Id, &system);
    }
    // A copy, so the loop stays valid even if a worker called below changes the view's own list.
    const std::vector<DialogItem*> slots = installed.view.slotItems;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::int32_t item = 0;
        std::int32_t placeKind = DlgWrk::slot_place::kInstalled;
        // Slot items beyond the robot's slots, or all of them without a robot, keep item 0 and are
        // shown empty.
        if (robot != nullptr && i < robot->GetSlots().size()) {
            item = static_cast<std::int32_t>(robot->GetSlots()[i]);
            // An override counts only where nothing is installed: slot 5 with installed 0 and
            // override 812 shows item 812 with the place kind kOverride.
            if (item == 0 && i < robot->GetOverrides().size() && robot->GetOverrides()[i] != 0) {
                item = static_cast<std::int32_t>(robot->GetOverrides()[i]);
                placeKind = DlgWrk::slot_place::kOverride;
            }
        }
        // The state is written before kShowItem is sent, so the slot's worker already finds the
        // new owner, category and index.
        if (DlgWrk::SlotItemState* state = FindSlotItemState(slots[i])) {
            state->owner = robot != nullptr ? static_cast<std::int32_t>(robot->GetId()) : 0;
            // The bound keeps a layout with more than 44 slot items from reading past the table;
            // those get category 0.
            state->category = i < kSlotCount ? kSlotCategories[i] : 0;
            state->acceptRule = DlgWrk::slot_accept::kSameCategory;
            state->placeKind = placeKind;
            state->index = static_cast<std::int32_t>(i);
        }
        // Also sent with item 0, so a slot whose equipment was removed is emptied.
        system.CallWorker(slots[i]->Id, DialogMessage::Command, inventory_command::kShowItem, item);
    }
}

std::int32_t Observed(Installed& installed, std::intptr_t event, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    switch (event) {
    case kEventDestroyed:
        // Events from an observer that was already replaced are ignored, though still reported as
        // handled.
        if (record != nullptr && record->observer == installed.view.observers[0].get()) {
            installed.view.observers[0].reset();
            Client* client = GetClient();
            // With the observer slot now empty, this redraw can attach to a new robot. Outside a
            // location the redraw is left to a later message.
            if (client != nullptr && client->GetInterface().IsInGame() == Interface::kInLocation) {
                Refresh(installed);
            }
        }
        return kWorkHandled;
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
        Refresh(installed);
        return kWorkHandled;
    default:
        return Menu_Inventory(installed.root, DialogMessage::ObservedEvent, event, param2);
    }
}

// Clears the HUD flag, closes the cargo window if this window opened it, and releases the view.
void Destroy(DialogItem* root) {
    Installed* installed = Record();
    if (installed == nullptr) {
        return;
    }
    DialogSystem& system = *root->GetDialogSystem();
    HudOf(system).inventoryFlags[HudState::kInstalledWindowFlag] = false;
    if (installed->openedCargo) {
        // Cleared before CloseDialog, so nothing that runs inside the call finds it still set.
        installed->openedCargo = false;
        system.CloseDialog("InvCargo");
    }
    installed->view.Release();
    // Removes the registry's bare pointer to the view just released.
    SetInventoryViewState(root, nullptr);
}

} // namespace

// A case that breaks ends in Menu_Inventory, which supplies the drag and right click handling for
// the view registered in Create.
std::int32_t Menu_InvInst(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Installed* installed = Record();
    if (item == nullptr || installed == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Create:
        Create(item);
        break;
    case DialogMessage::Destroy:
        Destroy(item);
        // Goes straight to the default worker, because Menu_Inventory would no longer find a view
        // for this root.
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::Refresh:
        // The record is shared, so a refresh meant for another item is answered without redrawing.
        if (installed->root == item) {
            Refresh(*installed);
        }
        return kWorkHandled;
    case DialogMessage::Command:
        // Nothing can be dropped on the window's background.
        if (param1 == inventory_command::kMayDrop) {
            return 0;
        }
        break;
    case DialogMessage::ToolTipsRequest:
        // Answered here, so the request reaches neither Menu_Inventory nor the default worker.
        return 0;
    case DialogMessage::ObservedEvent:
        return Observed(*installed, param1, param2);
    case DialogMessage::ChildNotify:
        if ((param1 == DialogMessage::MouseEnter || param1 == DialogMessage::MouseLeave) &&
            installed->ToolTips != nullptr) {
            installed->dialogSystem->CallWorker(installed->ToolTips->Id, DialogMessage::ChildNotify, param1, param2);
        }
        break;
    default:
        break;
    }
    return Menu_Inventory(item, message, param1, param2);
}
