// The item storehouse: which of the hero's stored lists it shows, the
// container attached to the location with the storehouse's flag, and drops
// refused while a name filter hides the free places.

#include "classes/client/dialogsystem/workfunctions/inventory/slot_item_page.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/shop_windows_fixture.h"

namespace {

using shop_testing::FakeGameServer;
using shop_testing::kAttach;
using shop_testing::kDetach;
using shop_testing::ShopWindowsTest;

// The storehouse window shows items held by the hero, picked by the flags of the location's
// building, while the container attach runs beside it as a separate exchange with the server. Each
// test sets those flags before opening the window, since they decide both which list appears and
// whether anything is attached. Drops are checked by calling the window's worker directly with a
// query or a place to fill in.
constexpr const char* kStoreHouse = "LocStoreHouse";
constexpr std::int32_t kStoreHouseFlag = 0x20;
constexpr std::int32_t kOwnStoreFlag = 0x8000;
constexpr std::int32_t kStoredList = 3;

using StoreHouseTest = ShopWindowsTest;

TEST_F(StoreHouseTest, ShowsTheCommonStoreUnlessTheLocationKeepsItsOwn) {
    Item& common = MakeItem({13}, 1, &hero(), kStoredList, 0);
    const std::int32_t commonId = static_cast<std::int32_t>(common.GetId());
    Item& own = MakeItem({13}, 1);
    // An item of the location's own store has the same holder and list kind as a common one; the
    // location's server id in the extra field is what sets it apart.
    SlotRecord record;
    record.kind = kStoredList;
    record.extra = kLocationServerId;
    record.holder = hero().GetId();
    own.ApplySlotRecord(record);
    const std::int32_t ownId = static_cast<std::int32_t>(own.GetId());
    // Flags 0x20 alone select the common item; 0x20 with 0x8000, together 0x8020, select the one
    // tied to this location.
    const struct {
        std::int32_t flags;
        std::int32_t shown;
    } cases[] = {{kStoreHouseFlag, commonId}, {kStoreHouseFlag | kOwnStoreFlag, ownId}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        SetBuildingFlags(*location, c.flags);
        ASSERT_TRUE(dialogs().OpenDialog(kStoreHouse));
        // Read before the attach is answered and without a frame: the items come from the hero,
        // not from the container.
        EXPECT_EQ(ShownAt(kStoreHouse, 0), c.shown) << "shown at once";
        // An empty second slot proves that the two stores are not mixed.
        EXPECT_EQ(ShownAt(kStoreHouse, 1), 0);
        // The attach is answered so that closing has something to give back, and the reset below
        // lets the next pass attach anew.
        AnswerAttach(*location);
        dialogs().CloseDialog(kStoreHouse);
        ui().container.Reset();
    }
    // Both passes send the same pair, so the own-store flag changes the shown list but not the
    // requests.
    EXPECT_EQ(NewRequests(), (std::vector<FakeGameServer::Message>{Request(kAttach, kLocationServerId, true),
                                                                   Request(kDetach, kLocationServerId, true),
                                                                   Request(kAttach, kLocationServerId, true),
                                                                   Request(kDetach, kLocationServerId, true)}));
}

TEST_F(StoreHouseTest, ALocationWithoutAStorehouseAttachesNothingAndTheWindowCloses) {
    const std::int32_t stored = static_cast<std::int32_t>(MakeItem({13}, 1, &hero(), kStoredList, 0).GetId());
    SetBuildingFlags(*location, 0);
    ASSERT_TRUE(dialogs().OpenDialog(kStoreHouse));
    // Without the storehouse flag the list is still filled on opening; the window goes away on the
    // first frame.
    EXPECT_EQ(ShownAt(kStoreHouse, 0), stored);
    Frame();
    EXPECT_FALSE(dialogs().IsDialogOpen(kStoreHouse));
    EXPECT_TRUE(NewRequests().empty());
}

TEST_F(StoreHouseTest, ANameFilterRefusesDropsOnTheWindow) {
    MakeItem({13}, 1, &robot(), 0, 0);
    SetBuildingFlags(*location, kStoreHouseFlag);
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    ASSERT_TRUE(dialogs().OpenDialog(kStoreHouse));
    DialogItem* root = Root(kStoreHouse);
    const auto mayDrop = [&](const DialogItem* source) {
        DlgWrk::DropQuery query{0, source->Id, root->Id, 0};
        return dialogs().CallWorker(root->Id, DialogMessage::Command, inventory_command::kMayDrop,
                                    reinterpret_cast<std::intptr_t>(&query));
    };
    EXPECT_EQ(mayDrop(Slot("InvCargo", 0)), 1);
    EXPECT_EQ(mayDrop(Slot(kStoreHouse, 0)), 0) << "not from itself";
    // The same drop was accepted just above, so the filter alone turns the answer to 0. The shop,
    // in contrast, goes on accepting sales under a filter.
    SlotItemPage::SetFilterText(*FindInventoryViewState(root), "ore");
    EXPECT_EQ(mayDrop(Slot("InvCargo", 0)), 0);

    // The filter blocks only the question whether a drop is allowed; the place is still given as
    // the hero's stored list with index -1, any free place.
    DlgWrk::SlotPlace place;
    dialogs().CallWorker(root->Id, DialogMessage::Command, inventory_command::kDropPlace,
                         reinterpret_cast<std::intptr_t>(&place));
    EXPECT_EQ(place.owner, hero().GetId());
    EXPECT_EQ(place.kind, kStoredList);
    EXPECT_EQ(place.index, -1);
}

} // namespace
