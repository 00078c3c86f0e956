/*
 * Drives a grid window from its dialog messages: Work sends Create, Destroy and Refresh to the
 * kind's callbacks, answers clicks, filter keys and drag questions here, and leaves the rest to
 * Menu_Inventory. Both sides work on one ItemGridWindow, whose view is owned here and registered
 * with Menu_Inventory as a raw pointer. CreateView has to come first, because Attach and
 * LinkAndObserve use the root and view it sets. Observer events do not redraw at once; they set a
 * flag that Update turns into a refresh on a later frame.
 */
#include "classes/client/dialogsystem/workfunctions/location/shop_item_grid.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/client/interface/interface.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/active.h"

#include <algorithm>
#include <new>

namespace shop_grid {

namespace {

Container* TheContainer() {
    Client* client = GetClient();
    return client != nullptr ? &client->GetInterface().container : nullptr;
}

// Without a client the state reads as kIdle, so ContainerIdle holds and Update closes the window.
std::int32_t ContainerState() {
    const Container* container = TheContainer();
    return container != nullptr ? container->GetState() : Container::kIdle;
}

std::int32_t NowMs() {
    Client* client = GetClient();
    return client != nullptr ? client->NowMs() : 0;
}

DialogTextField* FilterField(const ItemGridWindow& window) {
    DialogItem* field = Child(window.root, kFilterField);
    return field != nullptr ? field->AsTextField() : nullptr;
}

// `child` is an absolute item id. With a root id of 5000, child 5017 gives offset 17, which is
// kClearFilter. Offsets that are neither filter nor page buttons go to Menu_Inventory and skip the
// refresh below.
std::int32_t Click(ItemGridWindow& window, const GridKind& kind, DialogItem* root, std::intptr_t child) {
    const std::intptr_t offset = child - root->Id;
    if (offset == kClearFilter) {
        ClearFilter(window);
    } else if (offset == kApplyFilter) {
        ApplyFilter(window);
    } else if (offset == kind.previousPage) {
        // Going back from page 0 stays on page 0.
        window.view->page = std::max(window.view->page - 1, 0);
    } else if (offset == kind.nextPage) {
        ++window.view->page;
    } else {
        return Menu_Inventory(root, DialogMessage::ChildNotify, DialogMessage::LeftUp, child);
    }
    kind.refresh();
    return kWorkHandled;
}

std::int32_t ChildNotify(ItemGridWindow& window, const GridKind& kind, DialogItem* root, std::intptr_t notice,
                         std::intptr_t child) {
    // The kind's own handler comes first; when it returns true, neither the grid nor
    // Menu_Inventory sees the notice.
    if (kind.ownNotice != nullptr && kind.ownNotice(notice, child)) {
        return kWorkHandled;
    }
    switch (notice) {
    case DialogMessage::LeftUp:
        return Click(window, kind, root, child);
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        // Hover is shared: after the tooltips have had it, the break lets Menu_Inventory receive
        // it as well.
        ForwardHover(root, notice, child);
        break;
    case DialogMessage::TextFieldEnter:
    case DialogMessage::TextFieldEscape:
        FilterKey(window, notice, kind.refresh);
        return kWorkHandled;
    default:
        break;
    }
    return Menu_Inventory(root, DialogMessage::ChildNotify, notice, child);
}

std::int32_t Command(ItemGridWindow& window, const GridKind& kind, DialogItem* root, std::intptr_t code,
                     std::intptr_t param2) {
    switch (code) {
    case inventory_command::kMayDrop:
        return AnswerMayDrop(root, param2, kind.dropOnlyUnfiltered, !window.view->filter.empty());
    // Source and drop questions get the same answer, as the window stands for one entity and one
    // place kind in both directions.
    case inventory_command::kSourcePlace:
    case inventory_command::kDropPlace:
        return AnswerPlace(param2, window.shownEntityId, kind.placeKind);
    default:
        return Menu_Inventory(root, DialogMessage::Command, code, param2);
    }
}

} // namespace

void CreateView(ItemGridWindow& window, DialogItem* root, const char* function) {
    // The nothrow form yields null on failure, so the assert below reports it under the caller's
    // function name instead of an exception leaving here.
    window.view.reset(new (std::nothrow) DlgWrk::InventoryViewState());
    if (window.view == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, function);
    }
    window.root = root;
    window.shownEntityId = 0;
    window.refreshAtMs = 0;
    window.refreshPending = false;
    window.closePending = false;
    SetInventoryViewState(root, window.view.get());
}

void DestroyView(ItemGridWindow& window) {
    if (window.root != nullptr) {
        // Unregistered before the view is freed, otherwise Menu_Inventory would be left with a
        // dangling pointer.
        SetInventoryViewState(window.root, nullptr);
    }
    window.view.reset();
    window.root = nullptr;
    window.shownEntityId = 0;
}

DialogItem* Child(const DialogItem* root, std::int32_t offset) {
    DialogSystem* system = root != nullptr ? root->GetDialogSystem() : nullptr;
    return system != nullptr ? system->FindItem(root->Id + offset) : nullptr;
}

Entity* PlayerLocation() {
    Client* client = GetClient();
    Entity* robot = PlayerRobotEntity();
    return client != nullptr && robot != nullptr ? client->GetInterface().GetHolder(robot) : nullptr;
}

bool ContainerBusy() {
    // Relies on the order of the container's state values: everything below kDetachAsked counts as
    // busy.
    return ContainerState() < Container::kDetachAsked;
}

bool ContainerIdle() {
    return ContainerState() == Container::kIdle;
}

void Attach(ItemGridWindow& window, Entity& entity, bool storehouse) {
    Container* container = TheContainer();
    if (container == nullptr || window.view == nullptr) {
        return;
    }
    container->Attach(entity, storehouse);
    // The observer lives in the view, so DestroyView ends the observation too. Assigning to the
    // slot releases an earlier observer.
    window.view->observers[kContainerObserver] =
        std::make_unique<ObserverDialog>(container, window.root->Id, window.root->GetDialogSystem());
}

// Root and view must exist, as both are dereferenced unchecked. With a null `shown` the entity id
// keeps the 0 from CreateView, and AnswerPlace then names owner 0.
void LinkAndObserve(ItemGridWindow& window, Entity* shown, std::initializer_list<const char*> windows) {
    DialogSystem& system = *window.root->GetDialogSystem();
    LinkInventoryWindows(system, *window.view, windows);
    CollectSlotItems(system, Child(window.root, kSlotParent), *window.view);
    if (shown != nullptr) {
        window.shownEntityId = shown->GetId();
        window.view->observers[kShownObserver] = std::make_unique<ObserverDialog>(shown, window.root->Id, &system);
    }
}

void DetachIfAttached(bool storehouse) {
    Container* container = TheContainer();
    // In other states the container is left as it is.
    if (container != nullptr && container->GetState() == Container::kAttached) {
        container->Detach(storehouse);
    }
}

// Armed at clock 5000, the refresh is due at 6000; Update compares with a strict greater-than, so
// it runs on the first frame at 6001 or later.
void ArmRefresh(ItemGridWindow& window) {
    window.refreshAtMs = NowMs() + kFirstRefreshDelayMs;
}

void ApplyFilter(ItemGridWindow& window) {
    const DialogTextField* field = FilterField(window);
    if (window.view != nullptr) {
        // A missing field counts as empty text, which removes the filter.
        SlotItemPage::SetFilterText(*window.view, field != nullptr ? field->GetText() : std::string());
    }
}

void ClearFilter(ItemGridWindow& window) {
    if (window.view != nullptr) {
        SlotItemPage::SetFilterText(*window.view, std::string());
    }
    // The filter in the view and the text in the field are separate, so each is emptied on its
    // own.
    if (DialogTextField* field = FilterField(window)) {
        field->SetTextFormat("%s", "");
    }
}

void FilterKey(ItemGridWindow& window, std::intptr_t notice, void (*refresh)()) {
    // Every notice other than Enter takes the clearing path.
    if (notice != DialogMessage::TextFieldEnter) {
        ClearFilter(window);
        refresh();
        return;
    }
    ApplyFilter(window);
    refresh();
    if (DialogItem* field = Child(window.root, kFilterField)) {
        // Taken after the refresh, so the focus ends on the field.
        field->TakeFocus();
    }
}

std::int32_t AnswerMayDrop(const DialogItem* root, std::intptr_t query, bool onlyUnfiltered, bool filtered) {
    const auto* drop = reinterpret_cast<const DlgWrk::DropQuery*>(query);
    DialogSystem* system = root->GetDialogSystem();
    if (drop == nullptr || system == nullptr || (onlyUnfiltered && filtered)) {
        return 0;
    }
    // Slots are compared by the root ids of their windows, so dragging between two slots of one
    // window gives 0.
    return system->GetRootId(drop->sourceSlotId) != system->GetRootId(drop->targetId) ? 1 : 0;
}

std::int32_t AnswerPlace(std::intptr_t place, std::int32_t owner, std::int32_t kind) {
    auto* answer = reinterpret_cast<DlgWrk::SlotPlace*>(place);
    if (answer != nullptr) {
        answer->owner = owner;
        answer->kind = kind;
        // A drop on the window itself names no particular slot, hence -1.
        answer->index = -1;
    }
    return kWorkHandled;
}

std::int32_t Observed(ItemGridWindow& window, std::intptr_t event, std::intptr_t record) {
    DialogSystem& system = *window.root->GetDialogSystem();
    const auto* args = reinterpret_cast<const ObserverEventArgs*>(record);
    const Observer* from = args != nullptr ? args->observer : nullptr;
    switch (event) {
    case kEventDestroyed:
        // Only the observer that sent the event is released here; the other stays until the view
        // goes. This is done before CloseDialog, since closing can lead to DestroyView.
        for (std::unique_ptr<ObserverDestroy>& observer : window.view->observers) {
            if (from != nullptr && observer.get() == from) {
                observer.reset();
            }
        }
        system.CloseDialog(window.dialog);
        return kWorkHandled;
    case Container::kEventAttachRejected:
        system.CloseDialog(window.dialog);
        return kWorkHandled;
    case kEventChildDetached:
    case kEventChildAttached:
    case Container::kEventAttached:
        // While the delayed refresh is armed it will show the change anyway, so nothing is marked.
        // An event at 5400 with a refresh due at 6000 leaves the flag as it was. Several events in
        // one frame merge into one refresh.
        window.refreshPending = window.refreshPending || window.refreshAtMs == 0;
        return kWorkHandled;
    default:
        return Menu_Inventory(window.root, DialogMessage::ObservedEvent, event, record);
    }
}

void Update(ItemGridWindow& window, void (*refresh)()) {
    DialogSystem& system = *window.root->GetDialogSystem();
    if (ContainerIdle()) {
        system.CloseDialog(window.dialog);
        return;
    }
    if (window.refreshAtMs != 0 && NowMs() > window.refreshAtMs) {
        // Cleared before the call, so that a refresh which arms another is not undone.
        window.refreshAtMs = 0;
        refresh();
    }
    if (window.refreshPending) {
        window.refreshPending = false;
        refresh();
    }
    // Tested last, so a close requested during a refresh takes effect in the same frame.
    if (window.closePending) {
        system.CloseDialog(window.dialog);
    }
}

void ForwardHover(const DialogItem* root, std::intptr_t notice, std::intptr_t child) {
    if (DialogItem* tips = Child(root, kToolTips)) {
        root->GetDialogSystem()->CallWorker(tips->Id, DialogMessage::ChildNotify, notice, child);
    }
}

std::int32_t Work(ItemGridWindow& window, const GridKind& kind, DialogItem* item, std::uint32_t message,
                  std::intptr_t param1, std::intptr_t param2) {
    if (item == nullptr || item->GetDialogSystem() == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    // Handled before the root test, because window.root is not yet this item. The callback runs
    // first, so Menu_Inventory receives Create after the window's own setup.
    if (message == DialogMessage::Create) {
        kind.create(item);
        return Menu_Inventory(item, message, param1, param2);
    }
    // Messages for another item, or arriving once DestroyView has run, bypass the grid; past this
    // point root and view are both valid.
    if (window.root != item || window.view == nullptr) {
        return Menu_Inventory(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::Destroy:
        kind.destroy();
        return DialogItem::DefaultWorker(item, message, param1, param2);
    case DialogMessage::Refresh:
        kind.refresh();
        return kWorkHandled;
    case DialogMessage::Update:
        // The frame goes on to Menu_Inventory afterwards, unlike the cases that return.
        Update(window, kind.refresh);
        break;
    case DialogMessage::ChildNotify:
        return ChildNotify(window, kind, item, param1, param2);
    case DialogMessage::Command:
        return Command(window, kind, item, param1, param2);
    case DialogMessage::ObservedEvent:
        return Observed(window, param1, param2);
    default:
        break;
    }
    return Menu_Inventory(item, message, param1, param2);
}

} // namespace shop_grid
