// The location screen: what it shows of the city the player's robot enters
// (name, salutation, money, the robots present, the offered buildings), the
// building buttons that swap the building windows, and the end of the visit
// when the player's own robot leaves.

#include "classes/client/dialogsystem/workfunctions/location/menu_location.h"

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/interface/interface.h"
#include "tests/classes/client/dialogsystem/workfunctions/location/location_screen_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using location_testing::LocationScreenTest;
using testing_support::GameWorldPopulation;

const char* const kBuildingButtons[] = {"GetQuests",  "Shop",        "ShopRobot", "Insurance", "Research",
                                        "StoreHouse", "StoreRobots", "Teleport",  "Craft",     "Color"};

class MenuLocationTest : public LocationScreenTest {
public:
    std::set<std::string> ShownButtons() {
        std::set<std::string> shown;
        for (const char* name : kBuildingButtons) {
            const DialogButton* button = Button("Location", name);
            if (button != nullptr && button->HasFlag(DialogItemFlag::Visible) &&
                button->HasFlag(DialogItemFlag::Enabled)) {
                shown.insert(name);
            }
        }
        return shown;
    }
    void ClickBuilding(const char* name) {
        DialogButton* button = Button("Location", name);
        ASSERT_NE(button, nullptr) << name;
        button->Click(false);
    }
    std::set<std::string> CheckedButtons() {
        std::set<std::string> checked;
        for (const char* name : kBuildingButtons) {
            const DialogButton* button = Button("Location", name);
            if (button != nullptr && button->IsChecked()) {
                checked.insert(name);
            }
        }
        return checked;
    }
};

TEST_F(MenuLocationTest, EnteringTheCityShowsItsNameSalutationMoneyAndTheCargo) {
    Hero().SetParam(hero_param::kMoney, 1234567.0f, 0);
    dialogs().CloseDialog("InvCargo");
    ASSERT_NE(EnterCity(scripted_world::kCityBuildings), nullptr);
    ASSERT_TRUE(Open("Location"));
    EXPECT_EQ(ui().player.inGameState, Interface::kInLocation);
    EXPECT_EQ(entity_services::GetInterfaceView().screenMode, Interface::kInLocation)
        << "the cities' floating names hide behind the screen";
    EXPECT_EQ(TextOf(Find("Location", "NameCity")), scripted_world::kCityName);
    EXPECT_EQ(TextOf(Find("Location", "Salutation")), scripted_world::kCitySalutation);
    EXPECT_EQ(TextOf(Find("Location", "Money")), "1 234 567");
    EXPECT_TRUE(Open("InvCargo")) << "the screen opens the cargo";

    dialogs().CloseDialog("Location");
    EXPECT_FALSE(Open("InvCargo")) << "the cargo the screen opened closes with it";
}

// A cargo window the player had open stays when the screen closes.
TEST_F(MenuLocationTest, ACargoWindowOpenBeforeStaysAfterTheScreen) {
    dialogs().OpenDialog("InvCargo");
    ASSERT_TRUE(Open("InvCargo"));
    ASSERT_NE(EnterCity(scripted_world::kCityBuildings), nullptr);
    dialogs().CloseDialog("Location");
    EXPECT_TRUE(Open("InvCargo"));
}

// A nameless city shows its prototype's name.
TEST_F(MenuLocationTest, ANamelessCityShowsItsPrototypesName) {
    server_messages::LocationState city = City(scripted_world::kCityBuildings);
    city.name.clear();
    ASSERT_NE(MakeLocation(city), nullptr);
    ASSERT_TRUE(PutInto(GameWorldPopulation::kRobotServerId, city.serverId, location_testing::kRobotPlace));
    EXPECT_EQ(TextOf(Find("Location", "NameCity")), "sample_city");
}

// The building flags alone decide the buttons; a bit of two (Research,
// Craft) shows its button once, and a city without any shows none.
TEST_F(MenuLocationTest, TheBuildingFlagsDecideWhichBuildingButtonsShow) {
    const struct {
        std::uint32_t flags;
        std::set<std::string> shown;
    } cases[] = {
        {scripted_world::kCityBuildings, {"Shop", "Insurance", "Research", "StoreHouse", "Teleport", "Craft"}},
        {0x1010, {"Research"}},
        {0x1000, {"Research"}},
        {0x200, {"Craft"}},
        {0x2000, {"Craft"}},
        {0x1 | 0x4 | 0x40 | 0x4000, {"GetQuests", "ShopRobot", "StoreRobots", "Color"}},
        {Location::kInitialFlags, {}},
    };
    std::int32_t serverId = 8100;
    for (const auto& c : cases) {
        ASSERT_NE(EnterCity(c.flags, ++serverId), nullptr) << std::hex << c.flags;
        ASSERT_TRUE(Open("Location"));
        EXPECT_EQ(ShownButtons(), c.shown) << std::hex << c.flags;
        EXPECT_EQ(TextOf(Find("Location", "NameCity")), scripted_world::kCityName) << "shown whatever the flags";
        ASSERT_TRUE(LeaveCity());
        ASSERT_FALSE(Open("Location"));
    }
}

// Each robot's name once, in byte order; another robot leaving changes the
// list, and the screen stays.
TEST_F(MenuLocationTest, TheRobotListNamesEachRobotOnceInOrderAndFollowsArrivalsAndDepartures) {
    Location* city = EnterCity(scripted_world::kCityBuildings);
    ASSERT_NE(city, nullptr);
    population.robot->SetName("Zed");
    population.otherRobot->SetName("Amy");
    ASSERT_TRUE(PutInto(GameWorldPopulation::kOtherRobotServerId, city->GetServerId(), 1));
    EXPECT_EQ(RowTexts(Find("Location", "HeroList")), (std::vector<std::string>{"Amy", "Zed"}));

    testing_support::AddScatteredRobots(*client->worldManager, *client->worldManager->GetCurrentWorld(), 1, 100.0f);
    Entity* twin = client->worldManager->GetEntityByNetworkId(10000);
    ASSERT_NE(twin, nullptr);
    twin->SetName("Amy");
    ASSERT_TRUE(PutInto(10000, city->GetServerId(), 2));
    EXPECT_EQ(RowTexts(Find("Location", "HeroList")), (std::vector<std::string>{"Amy", "Zed"}));

    ASSERT_TRUE(PutInto(GameWorldPopulation::kOtherRobotServerId, 0, 0));
    ASSERT_TRUE(PutInto(10000, 0, 0));
    EXPECT_TRUE(Open("Location")) << "another robot leaving keeps the screen";
    EXPECT_EQ(RowTexts(Find("Location", "HeroList")), (std::vector<std::string>{"Zed"}));
}

// A building button opens its window, which checks it; another button swaps
// the window; the checked button of the open window closes it and leaves
// every button unchecked.
TEST_F(MenuLocationTest, BuildingButtonsSwapTheOneBuildingWindowAndTheOpenOnesButtonClosesIt) {
    ASSERT_NE(EnterCity(0x1 | 0x8 | 0x4000), nullptr);
    ClickBuilding("GetQuests");
    EXPECT_TRUE(Open("LocGetQuests"));
    EXPECT_EQ(CheckedButtons(), (std::set<std::string>{"GetQuests"}));

    ClickBuilding("Insurance");
    EXPECT_FALSE(Open("LocGetQuests"));
    EXPECT_TRUE(Open("LocInsurance"));
    EXPECT_EQ(CheckedButtons(), (std::set<std::string>{"Insurance"}));

    ClickBuilding("Color");
    EXPECT_FALSE(Open("LocInsurance"));
    EXPECT_TRUE(Open("Color"));
    EXPECT_EQ(CheckedButtons(), (std::set<std::string>{"Color"}));

    ClickBuilding("Color");
    EXPECT_FALSE(Open("Color"));
    EXPECT_EQ(CheckedButtons(), (std::set<std::string>{}));

    // A window closed by its own close button unchecks its button too.
    ClickBuilding("GetQuests");
    ASSERT_TRUE(Open("LocGetQuests"));
    dialogs().CloseDialog("LocGetQuests");
    EXPECT_EQ(CheckedButtons(), (std::set<std::string>{}));
}

TEST_F(MenuLocationTest, ThePlayersRobotLeavingClosesTheScreenAndTheBuildingWindowAndLeavesTheLocationMode) {
    ASSERT_NE(EnterCity(0x1), nullptr);
    ClickBuilding("GetQuests");
    ASSERT_TRUE(Open("LocGetQuests"));
    ASSERT_TRUE(LeaveCity());
    EXPECT_FALSE(Open("Location"));
    EXPECT_FALSE(Open("LocGetQuests"));
    EXPECT_EQ(ui().player.inGameState, Interface::kInGame);
    // The buttons are gone with the screen: a building window opened now
    // marks nothing.
    EXPECT_TRUE(dialogs().OpenDialog("LocGetQuests"));
}

// The money follows the hero from frame to frame; the salutation follows
// the location's text.
TEST_F(MenuLocationTest, TheMoneyFollowsTheHeroEachFrameAndTheSalutationItsLocation) {
    Location* city = EnterCity(scripted_world::kCityBuildings);
    ASSERT_NE(city, nullptr);
    dialogs().Update();
    Hero().SetParam(hero_param::kMoney, 5000.0f, 0);
    dialogs().Update();
    EXPECT_EQ(TextOf(Find("Location", "Money")), "5 000");

    city->SetText("Closed for the night.");
    city->Notify(kEventParamsChanged, Location::kTextParam, 0);
    EXPECT_EQ(TextOf(Find("Location", "Salutation")), "Closed for the night.");
}

// The exchange button opens the exchange window once and closes nothing.
TEST_F(MenuLocationTest, TheExchangeButtonOpensTheExchangeWindow) {
    ASSERT_NE(EnterCity(0x1), nullptr);
    ClickBuilding("GetQuests");
    DialogButton* exchange = Button("Location", "ChangeMoney1");
    ASSERT_NE(exchange, nullptr);
    exchange->Click(false);
    EXPECT_TRUE(Open("ConvertMoney1"));
    EXPECT_TRUE(Open("LocGetQuests"));
    const std::int32_t rootId = Root("ConvertMoney1")->Id;
    exchange->Click(false);
    EXPECT_EQ(Root("ConvertMoney1")->Id, rootId) << "not opened a second time";
}

TEST_F(MenuLocationTest, FindBuildingByKindGivesTheFirstLiveBuildingOfTheKind) {
    Location* city = MakeLocation(City(scripted_world::kCityBuildings));
    ASSERT_NE(city, nullptr);
    const auto building = [&](std::int32_t serverId, std::int32_t place) {
        server_messages::LocationState shop;
        shop.serverId = serverId;
        shop.prototype = static_cast<std::uint16_t>(scripted_world::kShopPrototype);
        shop.holder = city->GetServerId();
        shop.index = place;
        return MakeLocation(shop);
    };
    EXPECT_EQ(FindBuildingByKind(city, location_kind::kShop), nullptr) << "no building yet";
    ASSERT_TRUE(PutInto(GameWorldPopulation::kRobotServerId, city->GetServerId(), 0));
    Location* first = building(8201, 1);
    Location* second = building(8202, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindBuildingByKind(city, location_kind::kShop), first);
    EXPECT_EQ(FindBuildingByKind(city, location_kind::kCity), nullptr);
    EXPECT_EQ(FindBuildingByKind(population.robot, location_kind::kShop), nullptr);
    EXPECT_EQ(FindBuildingByKind(nullptr, location_kind::kShop), nullptr);
    ASSERT_TRUE(Deliver(server_messages::EntityDeleted(8201)));
    EXPECT_EQ(FindBuildingByKind(city, location_kind::kShop), second) << "the deleted one is passed over";
}

} // namespace
