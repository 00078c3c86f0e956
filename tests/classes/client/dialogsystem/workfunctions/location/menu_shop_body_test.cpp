// The robot shop and its buy confirmation: the robots of the shop building
// one at a time once the container is attached, their texts and prices,
// the empty shop, the turning model and the buy request (209) byte for
// byte.

#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/common/string_helper.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/shop_windows_fixture.h"

#include <cmath>

namespace {

using shop_testing::FakeGameServer;
using shop_testing::kAttach;
using shop_testing::kConfirm;
using shop_testing::kName;
using shop_testing::kNextRobot;
using shop_testing::ShopWindowsTest;

// Drives the robot shop and its buy confirmation by clicks on numbered items, then compares the
// shown texts, the model and the requests that reached the fake server. Robots are put into the
// shop first; OpenShopBody then opens the window and answers its attach request, because nothing
// is listed before that answer. Which robot is on show is read indirectly, through the
// confirmation that the buy button opens.
constexpr const char* kShopBody = "LocShopBody";
constexpr const char* kBuyConfirm = "RobotBuyConfirm";
// Item numbers count within one window: kCancel is used with the confirmation, the others here
// with the shop.
constexpr std::int32_t kModel = 9;
constexpr std::int32_t kPreviousRobot = 10;
constexpr std::int32_t kBuy = 12;
constexpr std::int32_t kHealth = 23;
constexpr std::int32_t kSpeed = 27;
constexpr std::int32_t kCase = 47;
constexpr std::int32_t kRepair = 52;
constexpr std::int32_t kPrice = 8;
constexpr std::int32_t kPriceRegls = 49;
constexpr std::int32_t kCancel = 5;
constexpr std::uint8_t kBuyBody = 209;

class ShopBodyTest : public ShopWindowsTest {
protected:
    // A failed ASSERT_TRUE leaves only this helper, so the calling test runs on with the attach
    // unanswered.
    void OpenShopBody() {
        ASSERT_TRUE(dialogs().OpenDialog(kShopBody));
        AnswerAttach(*robotShop);
    }
    // The cast checks nothing: the window must be open and the item must be a DialogModel.
    DialogModel& Model() { return static_cast<DialogModel&>(*At(kShopBody, kModel)); }
    // Returns the robot's local id, or 0 when no confirmation opens. Closing the confirmation
    // again lets the next call start from a fresh one.
    std::int32_t ShownRobot() {
        // The buy button hands the shown robot to the confirmation.
        Click(kShopBody, kBuy);
        DialogItem* confirm = Root(kBuyConfirm);
        const std::int32_t shown = confirm != nullptr ? confirm->UserData : 0;
        dialogs().CloseDialog(kBuyConfirm);
        return shown;
    }
};

TEST_F(ShopBodyTest, ShowsTheShopsRobotsOneAtATimeOnceAttached) {
    Robot& first = MakeRobot(*robotShop);
    Robot& second = MakeRobot(*robotShop);
    ASSERT_TRUE(dialogs().OpenDialog(kShopBody));
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{Request(kAttach, kRobotShopServerId)});
    EXPECT_EQ(TextAt(kShopBody, kName), "");
    AnswerAttach(*robotShop);
    EXPECT_EQ(ShownRobot(), first.GetId());
    EXPECT_NE(TextAt(kShopBody, kName), "");
    // The cast drops the fraction, so a stat of 99.9 reads "99".
    EXPECT_EQ(TextAt(kShopBody, kHealth), std::to_string(static_cast<int>(first.GetStat(34, 0.0f, true))));
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f", static_cast<double>(first.GetStat(2, 0.0f, true)));
    EXPECT_EQ(TextAt(kShopBody, kSpeed), speed);
    EXPECT_EQ(TextAt(kShopBody, kCase), client->GetText("robot_case_fighter"));
    EXPECT_EQ(TextAt(kShopBody, kRepair), "0") << "the sample robot does not repair itself";
    EXPECT_EQ(TextAt(kShopBody, kPrice), IntToGroupedString(static_cast<int>(first.GetStat(0, 0.0f, true))));
    EXPECT_EQ(Model().Model, first.GetObjectPrototype()->model);

    Click(kShopBody, kNextRobot);
    EXPECT_EQ(ShownRobot(), second.GetId());
    Click(kShopBody, kNextRobot);
    EXPECT_EQ(ShownRobot(), second.GetId()) << "not past the last one";
    // From the second robot the first click already reaches the first one; the extra click tests
    // the lower bound.
    Click(kShopBody, kPreviousRobot);
    Click(kShopBody, kPreviousRobot);
    EXPECT_EQ(ShownRobot(), first.GetId()) << "not below the first one";
}

TEST_F(ShopBodyTest, ARobotsOwnSalePricesStandForItsPrototypes) {
    Robot& robot = MakeRobot(*robotShop);
    robot.SetServerVar(vars::sale_cost_money, 1234567, false);
    robot.SetServerVar(vars::sale_cost_money1, 42, false);
    OpenShopBody();
    EXPECT_EQ(TextAt(kShopBody, kPrice), IntToGroupedString(1234567));
    EXPECT_EQ(TextAt(kShopBody, kPriceRegls), "42");
}

TEST_F(ShopBodyTest, TheLastRobotSoldLeavesADashAndAnEmptyModel) {
    Robot& robot = MakeRobot(*robotShop);
    // A model other than 0 is needed here, or the later check for 0 would pass without the window
    // clearing anything.
    const_cast<ObjectPrototype*>(robot.GetObjectPrototype())->model = 3;
    OpenShopBody();
    ASSERT_EQ(Model().Model, 3);
    // The robot passes to the hero while the window is open. No Frame() follows, so the window has
    // to react to the change itself.
    Hold(robot, hero(), 4, 0);
    EXPECT_EQ(TextAt(kShopBody, kPrice), "-");
    EXPECT_EQ(Model().Model, 0);
    EXPECT_EQ(TextAt(kShopBody, kName), "");
    EXPECT_EQ(ShownRobot(), 0) << "nothing to buy";
    EXPECT_FALSE(dialogs().IsDialogOpen(kBuyConfirm));
}

TEST_F(ShopBodyTest, TheModelTurnsAboutTheVerticalAxisEveryFrame) {
    MakeRobot(*robotShop);
    OpenShopBody();
    Model().orientation = {engine::Vec3(1.0f, 0.0f, 0.0f), engine::Vec3(0.0f, 1.0f, 0.0f),
                           engine::Vec3(0.0f, 0.0f, 1.0f)};
    Frame();
    Frame();
    // Two frames of 2 x 0.00198 radians each.
    const float angle = 4 * 0.00198f;
    // The angle is 0.00792, whose cosine is about 0.0000314 below 1, more than the tolerance, so
    // an unturned model fails. The sine is compared without its sign, so either direction of
    // turning passes.
    EXPECT_NEAR(Model().orientation[0].x, std::cos(angle), 1e-5f);
    EXPECT_NEAR(std::abs(Model().orientation[0].y), std::sin(angle), 1e-5f);
    EXPECT_NEAR(Model().orientation[0].z, 0.0f, 1e-6f);
    EXPECT_NEAR(Model().orientation[2].z, 1.0f, 1e-6f) << "the vertical axis stays";
}

TEST_F(ShopBodyTest, TheConfirmationSendsTheBuyForALiveRobotOnly) {
    Robot& robot = MakeRobot(*robotShop);
    OpenShopBody();
    // Discards the attach request, so that the later comparison sees the buy alone.
    NewRequests();
    Click(kShopBody, kBuy);
    ASSERT_TRUE(dialogs().IsDialogOpen(kBuyConfirm));
    // Cancel must send nothing: the single request expected below comes from the second, confirmed
    // round.
    Click(kBuyConfirm, kCancel);
    Click(kShopBody, kBuy);
    Click(kBuyConfirm, kConfirm);
    EXPECT_EQ(NewRequests(), std::vector<FakeGameServer::Message>{Request(kBuyBody, robot.GetServerId())});

    // A robot without a server id is named in no request.
    robot.SetServerId(-1);
    dialogs().CloseDialog(kBuyConfirm);
    // Opened directly with the local id, which stays valid although the server id is now -1.
    dialogs().OpenDialog(kBuyConfirm, robot.GetId(), 0);
    Click(kBuyConfirm, kConfirm);
    EXPECT_TRUE(NewRequests().empty());
}

TEST_F(ShopBodyTest, ABusyContainerClosesTheRobotShop) {
    // The container is taken by the crate before the shop opens. Opening still succeeds; the
    // window closes by the next frame.
    ui().container.Attach(*population.crate, false);
    ASSERT_TRUE(dialogs().OpenDialog(kShopBody));
    Frame();
    EXPECT_FALSE(dialogs().IsDialogOpen(kShopBody));
}

} // namespace
