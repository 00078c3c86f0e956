// The robot storehouse: the hero's stored robots one at a time with their
// position, taking one (217) and selling one through its confirmation (220),
// byte for byte; an empty store.

#include "tests/classes/client/dialogsystem/workfunctions/location/shop_windows_fixture.h"

namespace {

using shop_testing::FakeGameServer;
using shop_testing::kConfirm;
using shop_testing::kName;
using shop_testing::kNextRobot;
using shop_testing::ShopWindowsTest;

// Robots are put straight into the hero's store, and the window is paged, clicked and read through
// its texts. Taking a robot sends its request at once, while selling first opens a second dialog
// and sends only after the confirmation there. The fake server's recorded messages show which
// robot was meant.
constexpr const char* kStoreRobots = "LocRobotStoreHouse";
constexpr const char* kSellConfirm = "RobotSellConfirm";
constexpr std::int32_t kTake = 12;
constexpr std::int32_t kSell = 13;
constexpr std::int32_t kPosition = 8;
constexpr std::int32_t kStoredRobots = 4;
constexpr std::uint8_t kChangeBody = 217;
constexpr std::uint8_t kSellRobot = 220;

using StoreRobotsTest = ShopWindowsTest;

TEST_F(StoreRobotsTest, ShowsTheStoredRobotsWithTheirPosition) {
    MakeRobot(hero(), kStoredRobots);
    MakeRobot(hero(), kStoredRobots);
    ASSERT_TRUE(dialogs().OpenDialog(kStoreRobots));
    EXPECT_EQ(TextAt(kStoreRobots, kPosition), "1/2");
    EXPECT_NE(TextAt(kStoreRobots, kName), "");
    Click(kStoreRobots, kNextRobot);
    EXPECT_EQ(TextAt(kStoreRobots, kPosition), "2/2");
    // Added with the window open and no click after it: the total goes from 2 to 3 while the shown
    // robot stays number 2.
    MakeRobot(hero(), kStoredRobots);
    EXPECT_EQ(TextAt(kStoreRobots, kPosition), "2/3") << "a robot stored meanwhile counts at once";
}

TEST_F(StoreRobotsTest, TakesTheShownRobotAndSellsItAfterAsking) {
    MakeRobot(hero(), kStoredRobots);
    // Paging to the second robot makes sure the requests name the shown robot and not simply the
    // first.
    Robot& second = MakeRobot(hero(), kStoredRobots);
    ASSERT_TRUE(dialogs().OpenDialog(kStoreRobots));
    Click(kStoreRobots, kNextRobot);
    NewRequests();
    EXPECT_EQ(Click(kStoreRobots, kTake), kWorkHandled);
    // Taking has not changed the window, so the sale still concerns the same robot.
    EXPECT_EQ(Click(kStoreRobots, kSell), kWorkHandled);
    ASSERT_TRUE(dialogs().IsDialogOpen(kSellConfirm));
    Click(kSellConfirm, kConfirm);
    EXPECT_EQ(NewRequests(), (std::vector<FakeGameServer::Message>{Request(kChangeBody, second.GetServerId()),
                                                                   Request(kSellRobot, second.GetServerId())}));
}

TEST_F(StoreRobotsTest, AnEmptyStoreRefusesTakeAndSell) {
    ASSERT_TRUE(dialogs().OpenDialog(kStoreRobots));
    EXPECT_EQ(TextAt(kStoreRobots, kPosition), "-");
    // A return of 0 means the click was not handled, unlike the clicks on a filled store.
    EXPECT_EQ(Click(kStoreRobots, kTake), 0);
    EXPECT_EQ(Click(kStoreRobots, kSell), 0);
    EXPECT_FALSE(dialogs().IsDialogOpen(kSellConfirm));
    EXPECT_TRUE(NewRequests().empty());
}

} // namespace
