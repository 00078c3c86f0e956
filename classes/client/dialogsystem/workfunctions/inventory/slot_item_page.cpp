/*
 * Lays the child lists of entities out on pages of item slots for cargo, storage, robots, shop and
 * trade. A show function picks the entries that count, clamps the page number in the window's view
 * state, starts at page times slots and hands each slot its owner, list position and item id.
 * Slots left over are filled with id 0, and the page buttons are switched to match. slotItems has
 * to be collected beforehand; without slots neither slots nor page buttons are touched. The other
 * functions look up entities, decide what a slot accepts and match the name filter.
 */
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/common/case_map.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <vector>

namespace {

using DlgWrk::InventoryViewState;
using DlgWrk::SlotItemState;

// The part of an id that indexes the entity table.
constexpr std::uint32_t kEntityIndexMask = 0x7FFFFFFFu;
// Slot categories a universal slot never takes.
constexpr std::int32_t kNotUniversalCategories[] = {0, 6, 7};
// Item classes the trade window leaves out: the status item, money, regls.
constexpr std::int32_t kTradeHiddenClasses[] = {14, 15, 19};
// No position: the empty slots of a filtered page.
constexpr std::int32_t kNoPosition = -1;

// Item classes by shop tab; tab 0 shows every class.
const std::vector<std::int32_t> kShopTabClasses[] = {
    {}, {1}, {2, 3}, {4, 5, 10}, {6}, {7, 8, 9}, {13}, {11, 12, 16, 17, 22, 24, 25, 26}, {21}, {23},
};
constexpr std::int32_t kShopTabCount = static_cast<std::int32_t>(std::size(kShopTabClasses));

bool IsItemEntity(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kItem);
}

bool IsRobotEntity(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kRobot);
}

// The class is checked before the static_cast, so null and entities of other classes both give
// null and callers need one test.
Active* AsActiveEntity(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive)
               ? static_cast<Active*>(entity)
               : nullptr;
}

// 0 without an item prototype. No shop tab lists class 0, so such an item appears only under tab
// 0.
std::int32_t ItemClassOf(const Entity& entity) {
    const auto* prototype = PrototypeAs<ItemPrototype>(entity, class_code::PrototypeCodeOf(class_code::kItem));
    return prototype != nullptr ? prototype->itemClass : 0;
}

std::int32_t CategoryOf(const Entity& entity) {
    const auto* prototype = PrototypeAs<ItemPrototype>(entity, class_code::PrototypeCodeOf(class_code::kItem));
    return prototype != nullptr ? prototype->category : 0;
}

// The list of a kind and key; an empty list when the entity keeps none.
const std::vector<std::uint32_t>& ListOf(Entity* entity, std::int32_t kind, std::int32_t key) {
    // Static because a reference to it is returned. The other result refers to the entity's own
    // list, so it must not be held across a change to that list.
    static const std::vector<std::uint32_t> kEmpty;
    Active* active = AsActiveEntity(entity);
    const std::vector<std::uint32_t>* list = active != nullptr ? active->GetChildList(kind, key) : nullptr;
    return list != nullptr ? *list : kEmpty;
}

// The slot's state is written before the command goes out, so its worker already finds the new
// owner and position. A slot without a state still gets the command. An id of 0 shows the slot as
// empty.
void FillSlot(DialogSystem& system, DialogItem* slot, std::int32_t owner, std::int32_t kind, std::int32_t position,
              std::int32_t id) {
    if (SlotItemState* state = FindSlotItemState(slot)) {
        state->owner = owner;
        state->acceptRule = DlgWrk::slot_accept::kAny;
        state->category = DlgWrk::kUniversalCategory;
        state->placeKind = kind;
        state->index = position;
    }
    system.CallWorker(slot->Id, DialogMessage::Command, inventory_command::kShowItem, id);
}

void SuspendOrRestore(DialogSystem& system, std::int32_t id, bool shown) {
    if (DialogItem* button = system.FindItem(id)) {
        if (shown) {
            button->Restore();
        } else {
            button->Suspend();
        }
    }
}

void SetShownAndEnabled(DialogSystem& system, std::int32_t id, bool shown) {
    constexpr std::uint32_t kBoth = DialogItemFlag::Enabled | DialogItemFlag::Visible;
    if (DialogItem* button = system.FindItem(id)) {
        // Both flags change together and the others are kept. Only this item's flags are written,
        // not those of its children.
        button->Flags = shown ? (button->Flags | kBoth) : (button->Flags & ~kBoth);
    }
}

// The page that still holds entries: a page at or past the end of `count`
// entries falls back to count / slots.
void ClampPage(InventoryViewState& page, std::size_t count, std::size_t slots) {
    // With 12 slots, 30 entries and page 5 this gives 30 / 12 = 2, the page with the last 6. With
    // 24 entries it also gives 2, a page past the last entry whose slots are free places to drop
    // into. slots must not be 0.
    if (static_cast<std::size_t>(page.page) * slots >= count) {
        page.page = static_cast<std::int32_t>(count / slots);
    }
}

// The shop has no places to drop into past its goods: a page at or past the
// end falls back to the last page that still shows one of `count` goods.
void ClampPageToGoods(InventoryViewState& page, std::size_t count, std::size_t slots) {
    // With 12 slots and 24 goods, page 2 starts at 24, which is past the end, and falls back to 23
    // / 12 = 1. No goods are handled apart, because count - 1 would wrap around at 0.
    if (static_cast<std::size_t>(page.page) * slots >= count) {
        page.page = count == 0 ? 0 : static_cast<std::int32_t>((count - 1) / slots);
    }
}

const CaseMap& SharedCaseMap() {
    static const CaseMap kPlain;
    Client* client = GetClient();
    return client != nullptr ? client->GetCaseMap() : kPlain;
}

} // namespace

// The top bit of the id is ignored, and index 0 means no entity. An entity marked as deleted
// counts as absent, so callers need no check of their own for that.
Entity* FindEntity(std::int32_t id) {
    const std::uint32_t index = static_cast<std::uint32_t>(id) & kEntityIndexMask;
    if (index == 0) {
        return nullptr;
    }
    Entity* entity = entity_services::GetEntityById(index);
    return entity != nullptr && !entity->IsDeleted() ? entity : nullptr;
}

std::int32_t GetEntityIconIndex(std::int32_t id) {
    Active* active = AsActiveEntity(FindEntity(id));
    const ActivePrototype* prototype = active != nullptr ? active->GetActivePrototype() : nullptr;
    return prototype != nullptr ? prototype->icon : 0;
}

// Puts the value into the first free (0) place and returns its position: 9 added to {5, 0, 7}
// lands at 1, added to {5, 7} it lands at 2. Returns -1 when the entity is missing, is not of the
// active class or has no such list.
std::int32_t AppendToEntityList(std::int32_t value, std::int32_t entityId, std::int32_t listKind) {
    Active* active = AsActiveEntity(FindEntity(entityId));
    std::vector<std::uint32_t>* list = active != nullptr ? active->GetSlotList(listKind, 0) : nullptr;
    if (list == nullptr) {
        return -1;
    }
    auto free = std::find(list->begin(), list->end(), 0u);
    if (free == list->end()) {
        list->push_back(0);
        // push_back may move the list's memory, which makes the old iterator useless, so it is
        // taken anew.
        free = list->end() - 1;
    }
    *free = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(free - list->begin());
}

// The rule decides first: the two "none" rules refuse, kSameCategory goes on to the category
// checks, and other rules take any entity that exists.
bool SlotAcceptsItem(const SlotItemState& slot, std::int32_t itemId) {
    const Entity* entity = FindEntity(itemId);
    if (entity == nullptr) {
        return false;
    }
    switch (slot.acceptRule) {
    case DlgWrk::slot_accept::kNoneA:
    case DlgWrk::slot_accept::kNoneB:
        return false;
    case DlgWrk::slot_accept::kSameCategory:
        break;
    default:
        return true;
    }
    // A slot with a category of its own takes items of just that category; a robot or other entity
    // is refused.
    if (slot.category != DlgWrk::kUniversalCategory) {
        return IsItemEntity(entity) && CategoryOf(*entity) == slot.category;
    }
    // A universal slot takes whatever is not an item, such as a robot; the exclusions below
    // concern items.
    if (!IsItemEntity(entity)) {
        return true;
    }
    const std::int32_t category = CategoryOf(*entity);
    const bool excluded = std::find(std::begin(kNotUniversalCategories), std::end(kNotUniversalCategories), category) !=
                          std::end(kNotUniversalCategories);
    const EntityPrototype* prototype = entity->GetPrototype();
    const bool notUniversal = prototype != nullptr && prototype->GetVars().Get(vars::param_item_no_universal) != 0;
    // CategoryOf gives 0 for an item without an item prototype, and 0 is among the excluded
    // categories, so such an item is refused here as well.
    return !excluded && !notUniversal;
}

namespace SlotItemPage {

// An unknown tab shows nothing, while tab 0, with its empty class list, shows everything. Tab 2
// shows classes 2 and 3.
bool ShopTabShows(std::int32_t tab, std::int32_t itemClass) {
    if (tab < 0 || tab >= kShopTabCount) {
        return false;
    }
    const std::vector<std::int32_t>& classes = kShopTabClasses[tab];
    return classes.empty() || std::find(classes.begin(), classes.end(), itemClass) != classes.end();
}

// Keeps the two forms of the filter in step: FilterMatches tests the plain text for being empty
// but searches with the lower-case wide one. Setting page.filter alone would search for the old
// text.
void SetFilterText(InventoryViewState& page, const std::string& text) {
    page.filter = text;
    page.filterWide.clear();
    SharedCaseMap().ToLowerWide(text, page.filterWide);
}

// Searches the prototype's name without regard to case. With a filter set, an entity without a
// prototype has no name to search and does not match.
bool FilterMatches(const Entity& entity, const InventoryViewState& page) {
    if (page.filter.empty()) {
        return true;
    }
    const EntityPrototype* prototype = entity.GetPrototype();
    if (prototype == nullptr) {
        return false;
    }
    return SharedCaseMap().ContainsNoCase(page.filterWide, entity_services::GetPrototypeName(*prototype));
}

void ShowItems(Entity* entity, std::int32_t listKind, InventoryViewState& page, DialogSystem& system,
               std::int32_t previousId, std::int32_t nextId, std::int32_t listKey) {
    const std::vector<std::uint32_t>& list = ListOf(entity, listKind, listKey);
    const bool filtered = !page.filter.empty();
    const auto matchesKind = [listKind](const Entity* found) {
        if (listKind == entity_list::kCargo || listKind == entity_list::kStored) {
            return IsItemEntity(found);
        }
        // A list kind other than cargo, stored or robots matches no entity, so only its empty
        // places can show.
        return listKind == entity_list::kRobots && IsRobotEntity(found);
    };
    // 1: an entity of the list's class that passes the filter; 2: an empty
    // place shown as such (only without a filter); 0: not shown.
    const auto match = [&](std::uint32_t id) {
        if (id == 0) {
            return filtered ? 0 : 2;
        }
        const Entity* found = FindEntity(static_cast<std::int32_t>(id));
        return found != nullptr && matchesKind(found) && FilterMatches(*found, page) ? 1 : 0;
    };
    const std::size_t slots = page.slotItems.size();
    if (slots == 0) {
        return;
    }
    // Counts with the same test the walk below uses; if the two differed, the clamped page and the
    // number of entries to skip would not fit together.
    const auto matching = static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](std::uint32_t id) { return match(id) != 0; }));
    ClampPage(page, matching, slots);
    const std::int32_t owner = entity != nullptr ? static_cast<std::int32_t>(entity->GetId()) : 0;
    std::size_t skip = static_cast<std::size_t>(page.page) * slots;
    std::size_t filled = 0;
    bool emptiesWalked = false;
    bool laterMatch = false;
    for (std::size_t position = 0; position < list.size(); ++position) {
        const int kind = match(list[position]);
        if (kind == 0) {
            continue;
        }
        // The page is full, but the walk goes on to learn whether a real entry follows, which
        // decides the next button.
        if (filled == slots) {
            laterMatch = laterMatch || kind == 1;
            continue;
        }
        // Noted before the skip, so empty places on earlier pages count too, not just those on the
        // page shown.
        emptiesWalked = emptiesWalked || kind == 2;
        if (skip > 0) {
            --skip;
            continue;
        }
        FillSlot(system, page.slotItems[filled++], owner, listKind, static_cast<std::int32_t>(position),
                 static_cast<std::int32_t>(list[position]));
    }
    SuspendOrRestore(system, previousId, page.page >= 1);
    if (filled == slots) {
        // A full page leads on if no empty place was met so far or a real entry follows. With 12
        // slots and 12 items without a gap, next is on and page 1 offers places 12 to 23. With a
        // gap among those 12 and nothing after them, next is off.
        SuspendOrRestore(system, nextId, !emptiesWalked || laterMatch);
        return;
    }
    SuspendOrRestore(system, nextId, false);
    // Free slots get the positions after the list's end, which no entry uses: a list of 5 on 12
    // slots gives 5 to 11. Under a filter the gaps say nothing about free places, so the slots get
    // no position.
    auto following = static_cast<std::int32_t>(list.size());
    for (; filled < slots; ++filled) {
        FillSlot(system, page.slotItems[filled], owner, listKind, filtered ? kNoPosition : following++, 0);
    }
}

// Gathers the goods that pass tab and filter, sorts them and shows one page. Each good carries its
// position in the shop's cargo, because after sorting its place on the page no longer tells where
// it lies in the list.
void ShowShopItems(Entity* shop, InventoryViewState& page, DialogSystem& system, std::int32_t previousId,
                   std::int32_t nextId, std::int32_t tab) {
    struct Offered {
        std::int32_t itemClass;
        float value;
        std::int32_t position;
        std::int32_t id;
    };
    const std::vector<std::uint32_t>& list = ListOf(shop, entity_list::kCargo, 0);
    std::vector<Offered> offered;
    for (std::size_t position = 0; position < list.size(); ++position) {
        Entity* item = list[position] != 0 ? FindEntity(static_cast<std::int32_t>(list[position])) : nullptr;
        if (!IsItemEntity(item) || !ShopTabShows(tab, ItemClassOf(*item)) || !FilterMatches(*item, page)) {
            continue;
        }
        // The value of the whole stack, not of one piece: price times amount.
        const float value = item->GetStat(stat_id::kPrice, 0.0f, true) * item->GetParam(param_id::kAmount);
        offered.push_back({ItemClassOf(*item), value, static_cast<std::int32_t>(position),
                           static_cast<std::int32_t>(list[position])});
    }
    // Ordered by item class, then from cheap to dear. The stable sort leaves goods of equal class
    // and value in list order, so they do not change places between refreshes.
    std::stable_sort(offered.begin(), offered.end(), [](const Offered& a, const Offered& b) {
        return a.itemClass != b.itemClass ? a.itemClass < b.itemClass : a.value < b.value;
    });
    const std::size_t slots = page.slotItems.size();
    if (slots == 0) {
        return;
    }
    ClampPageToGoods(page, offered.size(), slots);
    const std::int32_t owner = shop != nullptr ? static_cast<std::int32_t>(shop->GetId()) : 0;
    std::size_t next = static_cast<std::size_t>(page.page) * slots;
    std::size_t filled = 0;
    for (; filled < slots && next < offered.size(); ++filled, ++next) {
        FillSlot(system, page.slotItems[filled], owner, entity_list::kCargo, offered[next].position, offered[next].id);
    }
    SetShownAndEnabled(system, previousId, page.page >= 1);
    SetShownAndEnabled(system, nextId, filled == slots);
    // The shop's empty slots get no position, unlike those of a cargo page, where the places after
    // the end can be used.
    for (; filled < slots; ++filled) {
        FillSlot(system, page.slotItems[filled], owner, entity_list::kCargo, kNoPosition, 0);
    }
}

// Counts places up to the last item, so gaps between items count and empty places after it do not.
// With 12 slots, an item, 12 gaps and another item make 14 places, hence 2 pages. The filter plays
// no part.
std::int32_t CountPages(Entity* entity, const InventoryViewState& page) {
    const std::size_t slots = page.slotItems.size();
    if (slots == 0) {
        return 0;
    }
    const std::vector<std::uint32_t>& list = ListOf(entity, entity_list::kCargo, 0);
    std::size_t counted = 0;
    std::size_t upToLastItem = 0;
    for (const std::uint32_t id : list) {
        if (id == 0) {
            ++counted;
        } else if (IsItemEntity(FindEntity(static_cast<std::int32_t>(id)))) {
            upToLastItem = ++counted;
        }
    }
    const auto pages = static_cast<std::int32_t>((upToLastItem + slots - 1) / slots);
    // A viewed page past the last item adds one: with 2 pages and page.page at 2 the result is 3.
    // An empty cargo on page 0 gives 1 in the same way.
    return page.page + 1 <= pages ? pages : pages + 1;
}

} // namespace SlotItemPage

namespace {

void ShowTradeParty(Entity* party, InventoryViewState& page, DialogSystem& system, const TradePageButtons& buttons) {
    const std::vector<std::uint32_t>& list = ListOf(party, entity_list::kCargo, 0);
    // The last robot in the party's cargo becomes the picture's UserData, or 0 when there is none,
    // and is set before the refresh that follows. This happens ahead of the slot check, so the
    // picture is updated even for a page without slots.
    if (buttons.robotImage != nullptr) {
        std::int32_t lastRobot = 0;
        for (const std::uint32_t id : list) {
            lastRobot = IsRobotEntity(id != 0 ? FindEntity(static_cast<std::int32_t>(id)) : nullptr)
                            ? static_cast<std::int32_t>(id)
                            : lastRobot;
        }
        buttons.robotImage->UserData = lastRobot;
        system.CallWorker(buttons.robotImage->Id, DialogMessage::Refresh, 0, 0);
    }
    // An empty place counts and is shown (2); an item counts unless it is
    // the status item or money (1).
    const auto counts = [](std::uint32_t id) {
        if (id == 0) {
            return 2;
        }
        const Entity* found = FindEntity(static_cast<std::int32_t>(id));
        if (!IsItemEntity(found)) {
            return 0;
        }
        const std::int32_t itemClass = ItemClassOf(*found);
        return std::find(std::begin(kTradeHiddenClasses), std::end(kTradeHiddenClasses), itemClass) ==
                       std::end(kTradeHiddenClasses)
                   ? 1
                   : 0;
    };
    const std::size_t slots = page.slotItems.size();
    if (slots == 0) {
        return;
    }
    // The predicate's 1 and 2 both count as true here, so items and empty places are numbered
    // together, as in the walk below.
    const auto counted =
        static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](std::uint32_t id) { return counts(id); }));
    ClampPage(page, counted, slots);
    const std::int32_t owner = party != nullptr ? static_cast<std::int32_t>(party->GetId()) : 0;
    std::size_t skip = static_cast<std::size_t>(page.page) * slots;
    std::size_t filled = 0;
    bool emptiesShown = false;
    bool laterItem = false;
    for (std::size_t position = 0; position < list.size(); ++position) {
        const int kind = counts(list[position]);
        if (filled == slots) {
            laterItem =
                laterItem ||
                IsItemEntity(list[position] != 0 ? FindEntity(static_cast<std::int32_t>(list[position])) : nullptr);
            continue;
        }
        if (kind == 0) {
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        // Noted after the skip, so only empty places on the page shown count here; ShowItems also
        // counts those on earlier pages.
        emptiesShown = emptiesShown || kind == 2;
        FillSlot(system, page.slotItems[filled++], owner, entity_list::kCargo, static_cast<std::int32_t>(position),
                 static_cast<std::int32_t>(list[position]));
    }
    SetShownAndEnabled(system, buttons.previousId, page.page >= 1);
    if (filled == slots) {
        SetShownAndEnabled(system, buttons.nextId, !emptiesShown || laterItem);
        return;
    }
    SetShownAndEnabled(system, buttons.nextId, false);
    // As in ShowItems, the free slots stand for the places after the list's end.
    auto following = static_cast<std::int32_t>(list.size());
    for (; filled < slots; ++filled) {
        FillSlot(system, page.slotItems[filled], owner, entity_list::kCargo, following++, 0);
    }
}

} // namespace

// The two sides are independent: each has its own page, buttons and robot picture, so paging
// through one leaves the other where it was.
void ShowTradeItems(Entity* ownParty, Entity* otherParty, InventoryViewState& ownPage, InventoryViewState& otherPage,
                    DialogSystem& system, const TradePageButtons& own, const TradePageButtons& other) {
    ShowTradeParty(ownParty, ownPage, system, own);
    ShowTradeParty(otherParty, otherPage, system, other);
}
