// Sections: Create; Refresh; buttons and keys; observer events; Destroy;
// the work function.
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inv_container.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/string_helper.h"
#include "classes/entities/active.h"
#include "classes/entities/item.h"

#include <algorithm>
#include <cstdio>

namespace {

using ContainerWindow = DlgWrk::MenuDataInvContainerMain;
using DlgWrk::HudState;

// Shows the contents of the container attached to the interface, a page of slots at a time, with
// the summed weight and a page counter. Menu_InvContainer receives the dialog's messages and works
// on one shared ContainerWindow record, which Create fills and the other functions rely on.
// Observer events about changed contents only set refreshPending, and the next Update message
// redraws. Destroy detaches a container that is still attached while the client is in game, and
// closes the cargo window if this window opened it.
constexpr const char* kDialog = "InvContainer";
// The flag of a prototype whose objects can be reached and used.
constexpr std::uint32_t kUsableFlag = 0x100;
// Heavier loads are shown as the bare number with grouped digits.
constexpr float kPlainWeightAbove = 9999999.0f;

// Null while no record exists, so each caller tests the result before using it.
ContainerWindow* Record() {
    return ContainerWindow::instance;
}

// Hands a missing parent on as null, so FindItems can look up names below MainPanel even when the
// layout has no such panel.
DialogItem* Under(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

// Null counts as no location, so a caller that needs an entity has to test for null as well.
bool IsLocationEntity(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kLocation);
}

// The entity attached to the interface's container, while it is attached.
Entity* AttachedEntity() {
    Client* client = GetClient();
    if (client == nullptr || client->GetInterface().container.GetState() != Container::kAttached) {
        return nullptr;
    }
    // The result can be null even in the attached state, so callers test the entity and not only
    // the container's state.
    return FindEntity(static_cast<std::int32_t>(client->GetInterface().container.GetAttachedEntityId()));
}

// Declared ahead of its definition because the page buttons' handlers in Create call it.
void Refresh(ContainerWindow& window);

// Moves no item itself: it sends a chat command, and the window redraws once observer events
// report the change. Nothing is sent for a location, a held object or one without the usable flag.
void PickAll() {
    Client* client = GetClient();
    Entity* attached = AttachedEntity();
    // The cast of a null entity gives null, so the test of active below also covers the case of
    // nothing attached.
    const auto* active = dynamic_cast<const Active*>(attached);
    const EntityPrototype* prototype = attached != nullptr ? attached->GetPrototype() : nullptr;
    if (client == nullptr || active == nullptr || IsLocationEntity(attached) || prototype == nullptr ||
        !prototype->HasFlag(kUsableFlag) || active->IsHeld()) {
        return;
    }
    client->SendChatString("/pick all");
}

// Needs a root that is not null. A name that is not found leaves a null field, which HookClick,
// SetItemText and CollectSlotItems accept.
void FindItems(ContainerWindow& window, DialogItem* root) {
    window.root = root;
    window.dialogSystem = root->GetDialogSystem();
    window.MainPanel = root->FindChild("MainPanel");
    window.ToolTips = Under(window.MainPanel, "ToolTips");
    window.RootCargo = Under(window.MainPanel, "RootCargo");
    window.Prev = Under(window.MainPanel, "Prev");
    window.Next = Under(window.MainPanel, "Next");
    window.PickAll = Under(window.MainPanel, "PickAll");
    window.Weight = Under(window.MainPanel, "Weight");
    window.Pages = Under(window.MainPanel, "Pages");
}

// Works in two stages: items, button hooks and the view are set up in any case, while the other
// windows, observers and first drawing follow only when a container is attached.
void Create(DialogItem* root) {
    ContainerWindow* window = Record();
    Client* client = GetClient();
    if (window == nullptr || client == nullptr) {
        return;
    }
    // Has to come first, since the next line dereferences the dialogSystem that FindItems stores.
    FindItems(*window, root);
    DialogSystem& system = *window->dialogSystem;
    window->data.Load(system);
    HookClick(window->Next, [](DialogItem*) {
        // The record is looked up at click time instead of being captured, so a click without a
        // record does nothing.
        if (ContainerWindow* record = Record()) {
            ++record->view.page;
            Refresh(*record);
        }
    });
    HookClick(window->Prev, [](DialogItem*) {
        if (ContainerWindow* record = Record()) {
            // Pages count from 0, so Prev on the first page gives max(0 - 1, 0) = 0 and merely
            // redraws it.
            record->view.page = std::max(record->view.page - 1, 0);
            Refresh(*record);
        }
    });
    HookClick(window->PickAll, [](DialogItem*) { PickAll(); });
    window->view.Reset();
    // From here on Menu_Inventory finds this view by the root; without the entry it would pass
    // messages to the default worker only.
    SetInventoryViewState(root, &window->view);
    window->openedCargo = false;
    window->refreshPending = false;
    Interface& ui = client->GetInterface();
    if (ui.container.GetState() != Container::kAttached) {
        return;
    }
    system.CloseDialog("InvInst");
    system.CloseDialog("InGame");
    if (!system.IsDialogOpen("InvCargo")) {
        // Set only when this window opened the cargo itself, so that Destroy leaves a cargo window
        // alone that was already open.
        window->openedCargo = system.OpenDialog("InvCargo");
    }
    Entity* attached = AttachedEntity();
    if (attached == nullptr || IsLocationEntity(attached)) {
        // Closes before any observer is made or the HUD flag is set, as there is no content to
        // show.
        system.CloseDialog(kDialog);
        return;
    }
    // The window names itself too, so a drag notice sent to the linked windows also reaches its
    // own slots.
    LinkInventoryWindows(system, window->view, {"InvInst", "InvCargo", "InvContainer", "LocShop"});
    // Must run before Refresh, which hands the collected slots over as part of the view.
    CollectSlotItems(system, window->RootCargo, window->view);
    // Both this observer and the hero's report to the same dialog id; Observed tells them apart by
    // comparing the sender with these pointers.
    window->view.observers[0] = std::make_unique<ObserverDialog>(&ui.container, root->Id, &system);
    if (Entity* hero = PlayerHeroEntity()) {
        window->heroObserver = std::make_unique<ObserverDialog>(hero, root->Id, &system);
    }
    HudOf(system).inventoryFlags[HudState::kContainerWindowFlag] = true;
    StopButtonFlashing(system, "InvCargo::MainPanel::OpenContainer");
    Refresh(*window);
}

// Redraws slots, weight and page counter from the current state. Without an attached entity the
// weight stays 0.
void Refresh(ContainerWindow& window) {
    DialogSystem& system = *window.dialogSystem;
    Entity* attached = AttachedEntity();
    SlotItemPage::ShowItems(attached, entity_list::kCargo, window.view, system,
                            window.Prev != nullptr ? window.Prev->Id : 0, window.Next != nullptr ? window.Next->Id : 0,
                            0);
    float weight = 0.0f;
    if (auto* active = dynamic_cast<Active*>(attached)) {
        // The sum runs over all children, not just the page shown. Ids of 0, ids without an entity
        // and children that are not items add nothing.
        for (const std::uint32_t id : active->GetChildren()) {
            Entity* item = id != 0 ? FindEntity(static_cast<std::int32_t>(id)) : nullptr;
            if (item != nullptr && class_code::IsKindOf(item->GetType(), class_code::kItem)) {
                weight += item->GetStat(stat_id::kWeight, 0.0f, true);
            }
        }
    }
    Client* client = GetClient();
    // The cast drops the fraction: a weight of 1234.9 is shown as 1234.
    const auto whole = static_cast<std::int32_t>(weight);
    if (weight > kPlainWeightAbove) {
        SetItemText(window.Weight, IntToGroupedString(whole));
    } else {
        const std::string label = client != nullptr ? client->GetText("inv_container_weight") : "";
        SetItemText(window.Weight, label + std::to_string(whole));
    }
    char pages[32];
    // The page is stored from 0 but shown from 1, so the first of three pages reads "1/3". Two
    // 32-bit numbers, the slash and the terminator need at most 24 characters.
    std::snprintf(pages, sizeof pages, "%d/%d", window.view.page + 1, SlotItemPage::CountPages(attached, window.view));
    SetItemText(window.Pages, pages);
}

// A key that is not handled here goes on to Menu_Inventory through the work function.
std::int32_t KeyDown(ContainerWindow& window, std::intptr_t key) {
    Client* client = GetClient();
    DialogSystem& system = *window.dialogSystem;
    if (key == DialogKey::Escape) {
        system.CloseDialog(kDialog);
        return kWorkHandled;
    }
    const std::int32_t attachKey = client != nullptr ? client->GetOptions().keyCodes[kKeyAttachContainer] : -1;
    if (key == attachKey && !system.IsModifierDown()) {
        // Goes through the button instead of calling PickAll directly. The key counts as handled
        // even when the dialog has no such button.
        if (DialogButton* button = window.PickAll != nullptr ? window.PickAll->AsButton() : nullptr) {
            button->Click(false);
        }
        return kWorkHandled;
    }
    return kWorkNotHandled;
}

std::int32_t Observed(ContainerWindow& window, std::intptr_t event, std::intptr_t param2) {
    const auto* record = reinterpret_cast<const ObserverEventArgs*>(param2);
    const Observer* from = record != nullptr ? record->observer : nullptr;
    switch (event) {
    case kEventDestroyed:
        // Losing the container closes the window, while losing the hero below only drops the
        // hero's observer and leaves the window open.
        if (from != nullptr && from == window.view.observers[0].get()) {
            window.view.observers[0].reset();
            window.dialogSystem->CloseDialog(kDialog);
        } else if (from != nullptr && from == window.heroObserver.get()) {
            window.heroObserver.reset();
        }
        return kWorkHandled;
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
        // Only marks the window, so five items moving before the next Update cause one redraw
        // instead of five.
        window.refreshPending = true;
        return kWorkHandled;
    case Container::kEventDetached:
        window.dialogSystem->CloseDialog(kDialog);
        return kWorkHandled;
    case Container::kEventDetachSent:
        // At this point the detach is only requested, so the window is hidden; kEventDetached
        // closes it.
        window.dialogSystem->HideItem(window.root->Id, true);
        return kWorkHandled;
    default:
        return Menu_Inventory(window.root, DialogMessage::ObservedEvent, event, param2);
    }
}

// Undoes what Create set up. It also has to cope with a Create that returned early, hence the
// tests of the container's state and of openedCargo.
void Destroy(DialogItem* root) {
    ContainerWindow* window = Record();
    Client* client = GetClient();
    if (window == nullptr) {
        return;
    }
    DialogSystem& system = *root->GetDialogSystem();
    HudOf(system).inventoryFlags[HudState::kContainerWindowFlag] = false;
    if (client != nullptr && client->GetInterface().container.GetState() == Container::kAttached &&
        client->GetConnectionState() == Client::kInGame) {
        client->GetInterface().container.Detach(false);
    }
    if (window->openedCargo) {
        // Cleared before the call, so nothing that runs inside CloseDialog finds the flag still
        // set.
        window->openedCargo = false;
        system.CloseDialog("InvCargo");
    }
    window->view.Release();
    // The registry holds a bare pointer to the view, so the entry goes as soon as the view is
    // released.
    SetInventoryViewState(root, nullptr);
    window->heroObserver.reset();
}

} // namespace

// A case that breaks passes the message on to Menu_Inventory, and one that returns ends it here.
std::int32_t Menu_InvContainer(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    ContainerWindow* window = Record();
    if (item == nullptr || window == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // The record is shared, so messages for an item other than its root must not act on it. Create
    // is exempt because it is what sets the root.
    const bool own = window->root == item;
    switch (message) {
    case DialogMessage::Create:
        Create(item);
        break;
    case DialogMessage::Destroy:
        Destroy(item);
        // Skips Menu_Inventory, as the view it would look up has just been unregistered.
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::Refresh:
        if (own) {
            Refresh(*window);
        }
        return kWorkHandled;
    case DialogMessage::Update:
        if (own && window->refreshPending) {
            // Cleared before the redraw, so an event raised during Refresh still marks the window
            // for the next Update.
            window->refreshPending = false;
            Refresh(*window);
        }
        break;
    case DialogMessage::KeyDown:
        if (own && KeyDown(*window, param1) == kWorkHandled) {
            return kWorkHandled;
        }
        break;
    case DialogMessage::ObservedEvent:
        if (own) {
            return Observed(*window, param1, param2);
        }
        break;
    case DialogMessage::ChildNotify:
        if ((param1 == DialogMessage::MouseEnter || param1 == DialogMessage::MouseLeave) &&
            window->ToolTips != nullptr) {
            // The tooltip item gets a copy of the enter and leave notices; the message still
            // continues to Menu_Inventory.
            window->dialogSystem->CallWorker(window->ToolTips->Id, DialogMessage::ChildNotify, param1, param2);
        }
        break;
    default:
        break;
    }
    return Menu_Inventory(item, message, param1, param2);
}
