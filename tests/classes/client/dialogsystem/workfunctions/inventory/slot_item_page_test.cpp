// The shared page helpers of the item windows, on the cargo window's first
// five slots: the page clamp and count, the filter, the shop's tabs and
// order, and which slots take which items.

#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

namespace {

using inventory_testing::InventoryTest;
using inventory_testing::ItemKind;

// The page size behind the expected numbers below: page p begins at list position p x 5.
constexpr std::size_t kSlots = 5;

// Builds a page state by hand around real slots of the open cargo window and calls the helpers on
// it directly. Show fills the slots, and ShownItems and Positions then read them back in the same
// order.
class SlotItemPageTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a half-built client.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
        // The order of this list is the order in which items appear on the page, and the expected
        // vectors follow it.
        for (std::size_t i = 0; i < kSlots; ++i) {
            page.slotItems.push_back(Slot("InvCargo", static_cast<std::int32_t>(i)));
        }
        previous = Find("InvCargo", "Prev");
        next = Find("InvCargo", "Next");
    }
    void Show(std::int32_t onPage) {
        // The page asked for is only a wish: ShowItems may lower page.page, and the tests read it
        // back afterwards.
        page.page = onPage;
        SlotItemPage::ShowItems(&robot(), entity_list::kCargo, page, dialogs(), previous->Id, next->Id, 0);
    }
    // Client entity ids, comparable with GetId; a slot without an item gives 0.
    std::vector<std::int32_t> ShownItems() {
        std::vector<std::int32_t> shown;
        for (DialogItem* slot : page.slotItems) {
            shown.push_back(Shown(slot));
        }
        return shown;
    }
    // The list position behind each slot, or -1 where the slot stands for no position. The state
    // is used without a null check, so every slot in the page must have one.
    std::vector<std::int32_t> Positions() {
        std::vector<std::int32_t> positions;
        for (DialogItem* slot : page.slotItems) {
            positions.push_back(FindSlotItemState(slot)->index);
        }
        return positions;
    }
    // Fills places 0 to count - 1 without a gap and returns the ids in place order.
    std::vector<std::int32_t> FillCargo(std::int32_t count) {
        std::vector<std::int32_t> ids;
        for (std::int32_t i = 0; i < count; ++i) {
            ids.push_back(static_cast<std::int32_t>(MakeItem({}, 1, &robot(), 0, i).GetId()));
        }
        return ids;
    }
    static bool Visible(const DialogItem* item) { return item->HasFlag(DialogItemFlag::Visible); }

    DlgWrk::InventoryViewState page;
    DialogItem* previous = nullptr;
    DialogItem* next = nullptr;
};

TEST_F(SlotItemPageTest, PagesOfAListAndTheirCount) {
    const std::vector<std::int32_t> ten = FillCargo(10);
    // Ten items fill pages 0 and 1 exactly, so page 2 is the one empty page allowed after them,
    // and a request for page 7 is lowered to it.
    const struct {
        std::int32_t askedPage;
        std::int32_t shownPage;
        std::int32_t pages;
        bool previousShown;
    } cases[] = {
        {0, 0, 2, false},
        {1, 1, 2, true},
        // The page after the last one stays and shows empty places.
        {2, 2, 3, true},
        {7, 2, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.askedPage);
        Show(c.askedPage);
        EXPECT_EQ(page.page, c.shownPage);
        // The count depends on the page being shown, so it's asked for after Show: it is 2 on
        // pages 0 and 1, and 3 once the empty page 2 is open.
        EXPECT_EQ(SlotItemPage::CountPages(&robot(), page), c.pages);
        EXPECT_EQ(Visible(previous), c.previousShown);
    }
    Show(1);
    EXPECT_EQ(ShownItems(), std::vector<std::int32_t>(ten.begin() + 5, ten.end()));
    EXPECT_TRUE(Visible(next)) << "a full page without empty places offers the next one";
    Show(2);
    EXPECT_EQ(ShownItems(), std::vector<std::int32_t>(kSlots, 0));
    // Empty places still carry real list positions, starting at 2 x 5 = 10.
    EXPECT_EQ(Positions(), (std::vector<std::int32_t>{10, 11, 12, 13, 14}));
    // The page is already past the last item, so there is no way further.
    EXPECT_FALSE(Visible(next));
}

TEST_F(SlotItemPageTest, AnEmptyHoldHasOnePage) {
    Show(0);
    // The count doesn't drop to 0, so page 0 exists even without items.
    EXPECT_EQ(SlotItemPage::CountPages(&robot(), page), 1);
    EXPECT_EQ(ShownItems(), std::vector<std::int32_t>(kSlots, 0));
}

TEST_F(SlotItemPageTest, AFilterHidesEmptyPlacesAndOtherNames) {
    // The items go to places 0, 2 and 4, leaving gaps at 1 and 3 that the unfiltered page has to
    // show.
    const std::int32_t ore = static_cast<std::int32_t>(MakeItem({13, 0, 0, 0, "Iron ore"}, 1, &robot(), 0, 0).GetId());
    const std::int32_t gold = static_cast<std::int32_t>(MakeItem({13, 0, 0, 0, "Gold"}, 1, &robot(), 0, 2).GetId());
    const std::int32_t ore2 =
        static_cast<std::int32_t>(MakeItem({13, 0, 0, 0, "Copper ore"}, 1, &robot(), 0, 4).GetId());
    Show(0);
    EXPECT_EQ(ShownItems(), (std::vector<std::int32_t>{ore, 0, gold, 0, ore2})) << "unfiltered: the places as they are";
    SlotItemPage::SetFilterText(page, "ore");
    // Setting the text doesn't refill the slots here; the page is shown again for that. "ore" is
    // found inside "Iron ore" and "Copper ore" but not in "Gold".
    Show(0);
    EXPECT_EQ(ShownItems(), (std::vector<std::int32_t>{ore, ore2, 0, 0, 0}));
    // Filtered items move together on the page but keep their places in the hold: the second slot
    // shows the item at place 4. Slots left over have no place, hence -1.
    EXPECT_EQ(Positions(), (std::vector<std::int32_t>{0, 4, -1, -1, -1}));
}

TEST_F(SlotItemPageTest, AShopTabShowsItsClassesByClassAndValue) {
    Active& shop = *population.otherRobot;
    const struct {
        std::int32_t itemClass;
        std::int32_t price;
        std::int32_t amount;
    } stock[] = {{9, 10, 5}, {7, 100, 1}, {1, 5, 1}, {8, 1, 1}, {9, 20, 1}, {7, 30, 1}};
    // ids[i] belongs to stock[i], so the expected order can be read against the table.
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < std::size(stock); ++i) {
        ids.push_back(static_cast<std::int32_t>(
            MakeItem({stock[i].itemClass, 0, stock[i].price}, stock[i].amount, &shop, 0, static_cast<std::int32_t>(i))
                .GetId()));
    }
    // On tab 5 the class 1 item, ids[2], is left out although it is among the cheapest. Value is
    // price times amount, so the stack of five at 10 counts as 50 and comes after the single item
    // at 20.
    SlotItemPage::ShowShopItems(&shop, page, dialogs(), previous->Id, next->Id, 5);
    // Class 7 (30 before 100), class 8, class 9 (20 before 10 x 5).
    EXPECT_EQ(ShownItems(), (std::vector<std::int32_t>{ids[5], ids[1], ids[3], ids[4], ids[0]}));
    // Five matching items fill all five slots, and a full page offers the next one.
    EXPECT_TRUE(Visible(next));
    // An item of class 1 appears on tabs 0 and 1 and on none of the others tried, -1 included.
    for (const std::int32_t tab : {0, 1, 5, 7, 9, 10, -1}) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(SlotItemPage::ShopTabShows(tab, 1), tab == 0 || tab == 1);
    }
}

TEST_F(SlotItemPageTest, WhichSlotsTakeWhichItems) {
    Item& shield = MakeItem({13, 4}, 1);
    Item& special = MakeItem({13, 6}, 1);
    Item& plain = MakeItem({13, 3}, 1);
    Item& notUniversal = MakeItem({13, 3}, 1);
    // The mark goes on the prototype, not the item. The plain item has the same class and category
    // and must still be accepted below, so the two must not share a prototype.
    const_cast<EntityPrototype*>(notUniversal.GetPrototype())->MutableVars().Set(vars::param_item_no_universal, 1);
    // A bare state with just the rule and category set is enough for SlotAcceptsItem; no window is
    // needed.
    const auto slot = [](std::int32_t rule, std::int32_t category) {
        DlgWrk::SlotItemState state;
        state.acceptRule = rule;
        state.category = category;
        return state;
    };
    // Under rule 1 the categories must match, except that category 9 is the universal slot: it
    // takes the plain item of category 3, while a slot of category 5 refuses the shield of
    // category 4.
    const struct {
        const char* what;
        DlgWrk::SlotItemState slot;
        Entity* item;
        bool accepted;
    } cases[] = {
        {"any rule takes anything", slot(0, 4), &special, true},
        {"same category", slot(1, 4), &shield, true},
        {"another category", slot(1, 5), &shield, false},
        {"rules 2 and 4 take nothing", slot(2, 9), &plain, false},
        {"rule 4", slot(4, 9), &plain, false},
        {"universal takes a plain item", slot(1, 9), &plain, true},
        {"universal refuses category 6", slot(1, 9), &special, false},
        {"universal refuses a marked prototype", slot(1, 9), &notUniversal, false},
        {"universal takes what is no item", slot(1, 9), population.otherRobot, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlotAcceptsItem(c.slot, static_cast<std::int32_t>(c.item->GetId())), c.accepted) << c.what;
    }
    // Rule 0 takes anything, but the id must still belong to an entity.
    EXPECT_FALSE(SlotAcceptsItem(slot(0, 9), 0)) << "an id of no entity";
}

} // namespace
