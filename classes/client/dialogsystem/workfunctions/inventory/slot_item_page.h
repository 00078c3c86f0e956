#pragma once

// What the item windows share to lay a world object's items onto a page of
// slot images: the page of a list, the shop's sorted and filtered page, the
// two lists of the trade window, the page count, the name filter and the
// test whether a slot takes an item. The helpers keep no state: they write
// the page number back into the page state and the slot records into the
// slot images (request kShowItem).

#include "classes/client/dialogsystem/workfunctions/inventory_records.h"

#include <cstdint>
#include <string>

class DialogItem;
class DialogSystem;
class Entity;

// List kinds of a world object.
namespace entity_list {
inline constexpr std::int32_t kCargo = 0;
inline constexpr std::int32_t kStored = 3;
inline constexpr std::int32_t kRobots = 4;
} // namespace entity_list

// The entity of an id, or null for 0, an id beyond the table, an empty
// entry or a removed entity.
Entity* FindEntity(std::int32_t id);
// The icon index (1-based) of an active's prototype; 0 for anything else.
std::int32_t GetEntityIconIndex(std::int32_t id);
// Stores `value` in the first empty position of the entity's slot list of
// that kind, or in a new one at the end; the position, or -1 when the id
// names no entity with such a list.
std::int32_t AppendToEntityList(std::int32_t value, std::int32_t entityId, std::int32_t listKind);
// Whether a slot may take the item of `itemId`, by the slot's accept rule.
bool SlotAcceptsItem(const DlgWrk::SlotItemState& slot, std::int32_t itemId);

namespace SlotItemPage {

// Item classes of the shop's tabs.
bool ShopTabShows(std::int32_t tab, std::int32_t itemClass);

void SetFilterText(DlgWrk::InventoryViewState& page, const std::string& text);
// True without a filter; else whether the entity's prototype name holds the
// filter, case aside.
bool FilterMatches(const Entity& entity, const DlgWrk::InventoryViewState& page);
// Lays the entity's list of `listKind` (and `listKey`) onto the page's
// slots from the page on, and shows or hides the two page buttons.
void ShowItems(Entity* entity, std::int32_t listKind, DlgWrk::InventoryViewState& page, DialogSystem& system,
               std::int32_t previousId, std::int32_t nextId, std::int32_t listKey);
// The shop's items of a tab, sorted by item class and then money value.
void ShowShopItems(Entity* shop, DlgWrk::InventoryViewState& page, DialogSystem& system, std::int32_t previousId,
                   std::int32_t nextId, std::int32_t tab);
// Pages the entity's cargo needs at the page's slot count; a page at or
// beyond the end counts one page more, so that the page shown exists. 0
// for a page without slots.
std::int32_t CountPages(Entity* entity, const DlgWrk::InventoryViewState& page);

} // namespace SlotItemPage

// The trade window's two lists, each party on its own page (own first),
// leaving out the status item and the money; each robot image gets the id
// of the last robot in its party's list.
struct TradePageButtons {
    std::int32_t previousId = 0;
    std::int32_t nextId = 0;
    DialogItem* robotImage = nullptr;
};
void ShowTradeItems(Entity* ownParty, Entity* otherParty, DlgWrk::InventoryViewState& ownPage,
                    DlgWrk::InventoryViewState& otherPage, DialogSystem& system, const TradePageButtons& own,
                    const TradePageButtons& other);
