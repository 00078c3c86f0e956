// The item shop: the container attached to the shop building, the goods a
// second later in class and value order, the categories, the pages, the
// name filter, buying and selling by drag, and when it closes itself.

#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/shop_windows_fixture.h"

namespace {

using shop_testing::FakeGameServer;
using shop_testing::ItemKind;
using shop_testing::kAttach;
using shop_testing::kDetach;
using shop_testing::ShopWindowsTest;

// The shop window runs against a fake server: tests put goods into the shop building, open the
// window, answer its attach and then read item ids out of its slots. Time is moved by hand through
// the fixture's clock and frames, since the goods appear only after a delay. What the window asks
// of the server is compared as whole messages, and reading the new requests also drops them, so a
// test reads them once before the part it wants to check.
constexpr const char* kShop = "LocShop";
constexpr std::int32_t kPreviousPage = 30;
constexpr std::int32_t kNextPage = 31;
constexpr std::int32_t kCategories = 40;

class ShopTest : public ShopWindowsTest {
protected:
    // Goods of the shop at the next places of its list.
    std::int32_t Stock(const ItemKind& kind, std::int32_t amount = 1) {
        // The place is taken before the counter moves: the first item gets 0, the next 1. Two
        // goods of one test therefore never share a place.
        return static_cast<std::int32_t>(MakeItem(kind, amount, shop, 0, stocked++).GetId());
    }
    // Opens the shop, answers the attach and lets the first refresh run.
    void OpenShop() {
        ASSERT_TRUE(dialogs().OpenDialog(kShop));
        AnswerAttach(*shop);
        // The order matters: the slots stay empty until this refresh, so a test that reads them
        // earlier sees 0.
        FrameAfterFirstRefresh();
    }
    std::vector<std::int32_t> ShownItems(std::size_t count) {
        std::vector<std::int32_t> shown;
        for (std::size_t i = 0; i < count; ++i) {
            // An empty slot gives 0, so asking for one slot more than there are goods also proves
            // that nothing follows them.
            shown.push_back(ShownAt(kShop, static_cast<std::int32_t>(i)));
        }
        return shown;
    }
    void ChooseCategoryRow(std::size_t row) {
        auto* list = static_cast<DialogList*>(At(kShop, kCategories));
        // The cast is unchecked and relies on offset 40 being the list; a row past the end throws
        // in at() and fails the test.
        list->GetRows().at(row).button->Click(false);
    }
    bool Visible(std::int32_t offset) { return At(kShop, offset)->HasFlag(DialogItemFlag::Visible); }

    std::int32_t stocked = 0;
};

TEST_F(ShopTest, AttachesTheShopBuildingAndShowsItsGoodsASecondLaterByClassAndValue) {
    // Stocked out of order on purpose: class 3, class 1, class 3. The window must show class 1
    // first, then the plates by value, 3 before 10, whatever their places in the shop.
    const std::int32_t cheapPlate = Stock({3, 0, 3}, 2);
    const std::int32_t gun = Stock({1, 0, 100});
    const std::int32_t dearPlate = Stock({3, 0, 10});
    ASSERT_TRUE(dialogs().OpenDialog(kShop));
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{Request(kAttach, kShopServerId)});
    // Exactly 1000 ms is still too early and 1001 ms is enough, so the two frames pin the wait to
    // "more than a second".
    nowMs += 1000;
    Frame();
    EXPECT_EQ(ShownAt(kShop, 0), 0) << "the goods wait a second for the server's content";
    nowMs += 1;
    Frame();
    EXPECT_EQ(ShownItems(4), (std::vector<std::int32_t>{gun, cheapPlate, dearPlate, 0}));
    EXPECT_EQ(FindSlotItemState(Slot(kShop, 0))->owner, shop->GetId());
    const auto* list = static_cast<const DialogList*>(At(kShop, kCategories));
    ASSERT_EQ(list->GetRows().size(), 10u);
    EXPECT_EQ(list->GetRows().back().Data, 0) << "\"all\" last";
}

TEST_F(ShopTest, ACategoryShowsOnlyItsItemClasses) {
    // Stocked as classes 26, 13, 21. The "all" row sorts them 13, 21, 26, so its first two slots
    // hold the ore and the ammunition and the repair kit comes third.
    const std::int32_t repairKit = Stock({26});
    const std::int32_t ore = Stock({13});
    const std::int32_t ammunition = Stock({21});
    OpenShop();
    const struct {
        std::size_t row;
        std::vector<std::int32_t> shown;
    } cases[] = {
        {5, {repairKit, 0}},  // "used": classes 11, 12, 16, 17, 22, 24, 25, 26
        {6, {ore, 0}},        // "resource": class 13
        {7, {ammunition, 0}}, // "bullets": class 21
        {0, {0, 0}},          // "weapon": class 1
        {9, {ore, ammunition}},
    };
    // The window stays open through all rows, so each choice must also replace the one before it;
    // row 0 has no matching goods and must empty the slots.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ChooseCategoryRow(c.row);
        EXPECT_EQ(ShownItems(2), c.shown);
    }
}

TEST_F(ShopTest, PagingPastTheLastPageLandsOnTheLastPageWithGoods) {
    std::vector<std::int32_t> goods;
    // With twelve slots a page, fourteen goods give indexes 0 to 11 on the first page and 12 and
    // 13 on the second.
    for (int i = 0; i < 14; ++i) {
        goods.push_back(Stock({13}));
    }
    OpenShop();
    EXPECT_FALSE(Visible(kPreviousPage));
    EXPECT_TRUE(Visible(kNextPage));
    EXPECT_EQ(Click(kShop, kNextPage), kWorkHandled);
    // There is no third page. The click still counts as handled, and the window stays on the page
    // with goods 12 and 13.
    EXPECT_EQ(Click(kShop, kNextPage), kWorkHandled);
    EXPECT_EQ(ShownItems(3), (std::vector<std::int32_t>{goods[12], goods[13], 0}));
    EXPECT_TRUE(Visible(kPreviousPage));
    EXPECT_FALSE(Visible(kNextPage));
    Click(kShop, kPreviousPage);
    Click(kShop, kPreviousPage);
    EXPECT_EQ(ShownAt(kShop, 0), goods[0]) << "not below the first page";
}

TEST_F(ShopTest, GoodsThatFillTheLastPageExactlyLeaveNoEmptyPageBehindIt) {
    // Twelve goods fill the window's twelve slots.
    std::vector<std::int32_t> goods;
    for (int i = 0; i < 12; ++i) {
        goods.push_back(Stock({13}));
    }
    OpenShop();
    ASSERT_EQ(ShownItems(12), goods);
    EXPECT_TRUE(Visible(kNextPage)) << "a full page offers the next one";
    // The second click would show a page number that had crept up behind an unchanged view after
    // the first.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        EXPECT_EQ(Click(kShop, kNextPage), kWorkHandled);
        EXPECT_EQ(ShownItems(12), goods);
        EXPECT_FALSE(Visible(kPreviousPage)) << "still the first page";
    }
}

TEST_F(ShopTest, BuyingAndSellingAreDragsBetweenShopAndCargo) {
    Item& gun = MakeItem({1, 0, 100}, 1, shop, 0, 0);
    Item& ore = MakeItem({13}, 1, &robot(), 0, 0);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    OpenShop();
    DialogItem* root = Root(kShop);
    // The window itself as a place: any free place of the shop building.
    DlgWrk::SlotPlace place;
    // The worker writes its answer into the place through the pointer passed as a number, so the
    // place has to outlive the call.
    EXPECT_EQ(dialogs().CallWorker(root->Id, DialogMessage::Command, inventory_command::kDropPlace,
                                   reinterpret_cast<std::intptr_t>(&place)),
              kWorkHandled);
    EXPECT_EQ(place.owner, shop->GetId());
    EXPECT_EQ(place.kind, 0);
    EXPECT_EQ(place.index, -1);
    const auto mayDrop = [&](const DialogItem* source) {
        // Asks about a drop without doing it: source and target go by item id, and the worker's
        // return value is the answer, 1 for yes and 0 for no.
        DlgWrk::DropQuery query{0, source->Id, root->Id, 0};
        return dialogs().CallWorker(root->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                    reinterpret_cast<std::intptr_t>(&query));
    };
    EXPECT_EQ(mayDrop(Slot("InvCargo", 0)), 1);
    EXPECT_EQ(mayDrop(Slot(kShop, 0)), 0) << "not from the shop onto itself";
    SlotItemPage::SetFilterText(*FindInventoryViewState(root), "x");
    EXPECT_EQ(mayDrop(Slot("InvCargo", 0)), 1) << "a name filter does not stop a sale";
    SlotItemPage::SetFilterText(*FindInventoryViewState(root), "");

    // Drops the requests made while the windows opened, so that the comparison below holds just
    // the two drags.
    NewRequests();
    // The purchase names its target: cargo slot 1 goes out as 2. The sale is let go over shop slot
    // 3 but goes out with 0, so the slot under the mouse has no effect there.
    Drag(Slot(kShop, 0), Slot("InvCargo", 1));
    Drag(Slot("InvCargo", 0), Slot(kShop, 3));
    EXPECT_EQ(NewRequests(), (std::vector<FakeGameServer::Message>{
                                 ReplaceItem(population.robot->GetServerId(), 0, 2, gun.GetServerId(), 1),
                                 ReplaceItem(kShopServerId, 0, 0, ore.GetServerId(), 1)}));
}

TEST_F(ShopTest, GivesTheShopBackWhenItCloses) {
    OpenShop();
    // The attach sent on opening is taken out first; what remains must be the single detach.
    NewRequests();
    dialogs().CloseDialog(kShop);
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{Request(kDetach, kShopServerId)});
}

TEST_F(ShopTest, ClosesItselfWhenTheContainerIsBusyRefusedOrNeverAsked) {
    // Busy with a crate nearby: the shop closes on its first frame.
    ui().container.Attach(*population.crate, false);
    // The answer completes the crate's attach, so the container is really in use when the shop
    // opens.
    AnswerAttach(*population.crate);
    ASSERT_TRUE(dialogs().OpenDialog(kShop));
    EXPECT_TRUE(dialogs().IsDialogOpen(kShop));
    Frame();
    EXPECT_FALSE(dialogs().IsDialogOpen(kShop));
    // Frees the container again; otherwise the next case would close for being busy and not for
    // the refusal.
    ui().container.Reset();

    // The server refuses the attach: it closes at once.
    ASSERT_TRUE(dialogs().OpenDialog(kShop));
    // No frame runs between the refusal and the check, so the close has to happen inside this
    // call.
    ui().container.OnAttachRejected();
    EXPECT_FALSE(dialogs().IsDialogOpen(kShop));

    // A shop building the robot cannot use: nothing is asked for.
    NewRequests();
    // Overwrites the flags on the building's prototype and nothing puts them back, so this case
    // has to stay the last one in the test.
    const_cast<EntityPrototype*>(shop->GetPrototype())->SetFlags(prototype_flag::kGlobal);
    ASSERT_TRUE(dialogs().OpenDialog(kShop));
    Frame();
    EXPECT_FALSE(dialogs().IsDialogOpen(kShop));
    EXPECT_TRUE(NewRequests().empty());
}

} // namespace
