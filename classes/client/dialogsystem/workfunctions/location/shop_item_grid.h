#pragma once

// What the item shop ("LocShop") and the item storehouse ("LocStoreHouse")
// share: both are item grids over the interface's one container, which
// they attach on Create and give back on Destroy, both filter by name,
// refresh late (the first time a second after Create, later at most once a
// frame after a change) and hand every message they leave alone to
// Menu_Inventory.

#include "classes/client/dialogsystem/workfunctions/inventory_records.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

class DialogItem;
class DialogSystem;
class Entity;

namespace shop_grid {

// Items by their id relative to the window's root.
inline constexpr std::int32_t kFilterField = 16;
inline constexpr std::int32_t kClearFilter = 17;
inline constexpr std::int32_t kApplyFilter = 18;
inline constexpr std::int32_t kSlotParent = 100;
inline constexpr std::int32_t kToolTips = 700;
// The first refresh waits for the container's content to arrive.
inline constexpr std::int32_t kFirstRefreshDelayMs = 1000;
// The prototype flag of a building that the player's robot can reach and use.
inline constexpr std::uint32_t kUsableFlag = 0x100;

// The observers of a window's view state.
inline constexpr std::size_t kShownObserver = 0;
inline constexpr std::size_t kContainerObserver = 1;

// The open window of one kind (there is at most one): its view state
// (also registered for Menu_Inventory), the entity it shows and its
// deferred refresh and close.
struct ItemGridWindow {
    explicit ItemGridWindow(const char* dialogName) : dialog(dialogName) {}

    const char* dialog;
    DialogItem* root = nullptr;
    std::unique_ptr<DlgWrk::InventoryViewState> view;
    std::int32_t shownEntityId = 0;
    // The client clock at which the next refresh is due; 0: not armed.
    std::int32_t refreshAtMs = 0;
    bool refreshPending = false;
    bool closePending = false;
    // The storehouse's list key (0: the common storehouse).
    std::int32_t storeKey = 0;
};

// A new view state for `root` (a failed allocation is fatal); the flags
// cleared.
void CreateView(ItemGridWindow& window, DialogItem* root, const char* function);
// The view state and its observers go.
void DestroyView(ItemGridWindow& window);

// The root's item at `offset`; null when there is none.
DialogItem* Child(const DialogItem* root, std::int32_t offset);
// The entity of the player's robot's holder (the location it stands in).
Entity* PlayerLocation();
// Whether the container is attached or an attach is under way.
bool ContainerBusy();
// Whether the container is idle (nothing attached, nothing asked for).
bool ContainerIdle();
// Attaches the container to `entity` and observes it, links the item
// windows named, takes the slots and observes `shown`.
void Attach(ItemGridWindow& window, Entity& entity, bool storehouse);
void LinkAndObserve(ItemGridWindow& window, Entity* shown, std::initializer_list<const char*> windows);
// Gives the container back when it is attached.
void DetachIfAttached(bool storehouse);
void ArmRefresh(ItemGridWindow& window);

// The name filter: the field's text, or none (the field emptied too).
void ApplyFilter(ItemGridWindow& window);
void ClearFilter(ItemGridWindow& window);
// Enter in the name field applies its text (the field keeps the focus),
// Escape clears it; either refreshes.
void FilterKey(ItemGridWindow& window, std::intptr_t notice, void (*refresh)());

// Answers of the drag protocol to the window itself: whether a drop is
// allowed (the drag comes from another window, and `unfiltered` when
// asked), and the place a drop on the window names.
std::int32_t AnswerMayDrop(const DialogItem* root, std::intptr_t query, bool onlyUnfiltered, bool filtered);
std::int32_t AnswerPlace(std::intptr_t place, std::int32_t owner, std::int32_t kind);

// The observer events: the shown entity or the container gone and a
// refused attach close the window; a change refreshes it later.
std::int32_t Observed(ItemGridWindow& window, std::intptr_t event, std::intptr_t record);

// A frame: an idle container closes the window; a due refresh or one
// pending runs; a pending close closes it.
void Update(ItemGridWindow& window, void (*refresh)());

// The mouse entering or leaving a child goes to the tooltips first (the
// robot windows' too).
void ForwardHover(const DialogItem* root, std::intptr_t notice, std::intptr_t child);

// What tells one kind of grid window from the other.
struct GridKind {
    void (*create)(DialogItem* root);
    void (*destroy)();
    void (*refresh)();
    // The page buttons, by their id relative to the root.
    std::int32_t previousPage;
    std::int32_t nextPage;
    // The place kind a drop on the window names.
    std::int32_t placeKind;
    // Whether a drop needs an unfiltered page (a filtered one shows no
    // free places to drop on).
    bool dropOnlyUnfiltered;
    // A child notice the window answers itself before the grid does; true
    // when it did. Null: none.
    bool (*ownNotice)(std::intptr_t notice, std::intptr_t child);
};

// The work function of a grid window: Create, Destroy, Refresh, the
// frame, the clicks on pages and filter, the filter keys, the drag
// questions and the observer events; the rest goes to Menu_Inventory.
std::int32_t Work(ItemGridWindow& window, const GridKind& kind, DialogItem* item, std::uint32_t message,
                  std::intptr_t param1, std::intptr_t param2);

} // namespace shop_grid
