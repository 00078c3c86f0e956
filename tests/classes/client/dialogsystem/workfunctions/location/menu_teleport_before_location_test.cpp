// The teleport's destination list on the sample layout, in the game against
// the fake game server: what it asks (227) with and without a teleport
// location, the server's destinations (132) as rows, the prices of the
// selected row, and the travel request (228) that only a destination with a
// negative id sends.

#include "classes/client/dialogsystem/workfunctions/location/menu_teleport_before_location.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/game_messages.h"
#include "classes/entities/hero.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <optional>

namespace {

using inventory_testing::InventoryTest;
using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;

// The fake server answers the window's question with a fixed list of destinations, and the tests
// then select rows, click Ok and compare the recorded requests byte for byte. The helpers write
// both directions of that exchange, so their field order has to match what the client reads and
// sends. A window is opened with an entity id or 0 as its origin, while the requests carry the
// server's id of that entity. Rows arrive only after the client has run for a while, so tests wait
// for them before they select anything.
struct Destination {
    const char* name;
    std::int32_t id;
    std::int32_t money;
    std::int32_t regls;
};

// Update 132 as the server sends it.
FakeGameServer::Message Destinations(const std::vector<Destination>& destinations) {
    NetBitStream stream;
    stream.WriteUInt8(MsgTeleportLocations);
    // The count is a single byte, which limits one list to 255 destinations; the four offered here
    // go as 4.
    stream.WriteUInt8(static_cast<std::uint8_t>(destinations.size()));
    for (const Destination& d : destinations) {
        stream.WriteString(d.name);
        stream.WriteInt32(d.id);
        stream.WriteInt32(d.money);
        stream.WriteInt32(d.regls);
    }
    return message_bytes::Of(stream);
}

FakeGameServer::Message AskDestinations(std::optional<std::int32_t> origin) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestTeleportLocations);
    // One bit tells whether an origin follows. With no origin the message ends here and no 0 is
    // sent in its place.
    stream.WriteBit(origin.has_value());
    if (origin) {
        stream.WriteInt32(*origin);
    }
    return message_bytes::Of(stream);
}

FakeGameServer::Message TravelTo(std::int32_t destination, std::optional<std::int32_t> origin) {
    NetBitStream stream;
    stream.WriteUInt8(MsgRequestTeleportToLocation);
    stream.WriteInt32(destination);
    // As in the question, the bit comes before the optional origin; the destination ahead of it is
    // always written, negative ids included.
    stream.WriteBit(origin.has_value());
    if (origin) {
        stream.WriteInt32(*origin);
    }
    return message_bytes::Of(stream);
}

// Each row covers a case: free of charge, affordable, a positive id with both prices, and too
// expensive in money.
const std::vector<Destination> kOffered = {
    {"Harbour", -3, 0, 0},
    {"Fumes", -4, 250, 0},
    {"Closed gate", 5, 100, 2},
    {"Summit", -6, 5000, 3},
};

class TeleportBeforeLocationTest : public InventoryTest {
public:
    void SetUp() override {
        // Stops here when the base setup fails, because the lines below already use the server and
        // the hero.
        ASSERT_NO_FATAL_FAILURE(InventoryTest::SetUp());
        // Registered before any window opens, and the same list answers every question, including
        // the one a refresh sends.
        server.OnMessage(MsgRequestTeleportLocations, std::vector<FakeGameServer::Message>{Destinations(kOffered)});
        // With 1000 money, 250 can be paid and 5000 cannot. The 3 paid units exactly meet the
        // price of 3, so that price must not turn red.
        population.hero->SetParam(hero_param::kMoney, 1000.0f, 0);
        population.hero->SetParam(hero_param::kPaidAmount, 3.0f, 0);
    }

    // Opens the list as the HUD does (with the location's entity id) or as
    // the location screen does (0), and runs until the destinations are in.
    bool OpenAndReceive(std::int32_t origin) {
        if (!dialogs().OpenDialog(kTeleportBeforeLocationDialog, origin)) {
            return false;
        }
        // Waits for as many rows as were offered, up to twenty seconds. The list is looked up anew
        // on each check and may still be null at first.
        return client_testing::RunClientUntil(
            *client, [&] { return List() != nullptr && List()->GetRows().size() == kOffered.size(); },
            inventory_testing::kPollSlice, 0.0f, std::chrono::seconds(20));
    }
    TeleportBeforeLocationState* State() {
        return FindTeleportBeforeLocationState(Root(kTeleportBeforeLocationDialog));
    }
    // Goes through the window's state on every call, because a pointer kept from before a close
    // would be stale.
    DialogList* List() { return State() != nullptr ? State()->List : nullptr; }
    void Select(std::int32_t row) { List()->SetSelected(row); }
    void ClickOk() {
        // The button events carry no position, so the mouse has to be over Ok before the press and
        // the release.
        MouseOn(State()->Ok);
        dialogs().OnMouseButton(inventory_testing::kLeftButton, true);
        dialogs().OnMouseButton(inventory_testing::kLeftButton, false);
    }
    static bool Shown(const DialogText* text) { return text != nullptr && text->HasFlag(DialogItemFlag::Visible); }
};

TEST_F(TeleportBeforeLocationTest, AsksForTheDestinationsNamingTheTeleportOnlyFromOutside) {
    const struct {
        const char* from;
        bool withOrigin;
    } cases[] = {{"inside a location", false}, {"the HUD, at a teleport", true}};
    for (const auto& c : cases) {
        // The crate stands in for the teleport. The window gets its entity id, and the request
        // expected at the end names its server id instead.
        const std::int32_t origin = c.withOrigin ? static_cast<std::int32_t>(population.crate->GetId()) : 0;
        ASSERT_TRUE(OpenAndReceive(origin)) << c.from;
        dialogs().CloseDialog(kTeleportBeforeLocationDialog);
        // Once the deleted items are removed the window's state can no longer be found, so the
        // second pass begins with a new one.
        dialogs().RemoveDeletedItems();
        EXPECT_EQ(FindTeleportBeforeLocationState(Root(kTeleportBeforeLocationDialog)), nullptr);
    }
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{
                              AskDestinations(std::nullopt),
                              AskDestinations(GameWorldPopulation::kCrateServerId),
                          }));
}

TEST_F(TeleportBeforeLocationTest, ListsEveryDestinationAndEnablesOnlyNegativeIds) {
    ASSERT_TRUE(OpenAndReceive(0));
    const std::vector<DialogList::Row>& rows = List()->GetRows();
    // Rows keep the order of the server's list, so row i belongs to destination i. "Closed gate"
    // with id 5 is listed but disabled.
    for (std::size_t i = 0; i < kOffered.size(); ++i) {
        EXPECT_EQ(rows[i].button->GetText(), kOffered[i].name);
        EXPECT_EQ(rows[i].enabled, kOffered[i].id < 0) << kOffered[i].name;
    }
    ASSERT_EQ(State()->destinations.size(), kOffered.size());
    EXPECT_EQ(State()->destinations[3]->priceRegls, 3);

    // A refresh asks again and lists only what comes back.
    dialogs().CallWorker(Root(kTeleportBeforeLocationDialog)->Id, DialogMessage::Refresh, 0, 0);
    // The old destinations go at once, before the answer is in. The new list thus replaces them,
    // and four rows come back rather than eight.
    EXPECT_TRUE(State()->destinations.empty());
    EXPECT_TRUE(client_testing::RunClientUntil(
        *client, [&] { return List()->GetRows().size() == kOffered.size(); }, inventory_testing::kPollSlice, 0.0f,
        std::chrono::seconds(20)));
}

TEST_F(TeleportBeforeLocationTest, ShowsThePricesOfTheSelectionRedWhenTheHeroCannotPay) {
    ASSERT_TRUE(OpenAndReceive(0));
    const struct {
        std::int32_t row;
        const char* money; // null: hidden
        const char* regls;
    } cases[] = {
        {0, nullptr, nullptr},
        {1, "250", nullptr},
        {2, "100", "2"},
        {3, "\\c<245 100 100>5000\\b", "3"},
    };
    // One window serves all four rows, so each selection also has to undo the last. Row 2 shows
    // its prices although its id keeps it from being chosen for travel.
    for (const auto& c : cases) {
        Select(c.row);
        const TeleportBeforeLocationState& s = *State();
        EXPECT_EQ(Shown(s.NeedMoney), c.money != nullptr) << c.row;
        EXPECT_EQ(Shown(s.NeedMoneyText), c.money != nullptr) << c.row;
        EXPECT_EQ(Shown(s.NeedMoney1), c.regls != nullptr) << c.row;
        EXPECT_EQ(Shown(s.NeedMoneyText1), c.regls != nullptr) << c.row;
        // A hidden price must be empty as well, so that no amount of an earlier row stays behind
        // in the text.
        EXPECT_EQ(s.NeedMoney->GetText(), c.money != nullptr ? c.money : "") << c.row;
        EXPECT_EQ(s.NeedMoney1->GetText(), c.regls != nullptr ? c.regls : "") << c.row;
    }
}

TEST_F(TeleportBeforeLocationTest, OkTravelsOnlyToAChosenDestinationWithANegativeId) {
    const std::int32_t origin = static_cast<std::int32_t>(population.crate->GetId());
    ASSERT_TRUE(OpenAndReceive(origin));
    // Three clicks and one request: no selection sends nothing, id 5 sends nothing, and the third
    // row sends -6.
    ClickOk(); // nothing selected
    Select(2); // id 5: listed, not for travel
    ClickOk();
    // This destination costs 5000 and the hero has 1000, yet the request goes out: the window
    // marks the price red but does not refuse the trip.
    Select(3);
    ClickOk();
    EXPECT_TRUE(dialogs().IsDialogOpen(kTeleportBeforeLocationDialog)) << "the server's teleport closes it";
    EXPECT_EQ(Requests(), (std::vector<FakeGameServer::Message>{
                              AskDestinations(GameWorldPopulation::kCrateServerId),
                              TravelTo(-6, GameWorldPopulation::kCrateServerId),
                          }));
}

TEST_F(TeleportBeforeLocationTest, ATeleportGoneSinceTheListOpenedIsNotAskedAbout) {
    const std::int32_t origin = static_cast<std::int32_t>(population.crate->GetId());
    ASSERT_TRUE(OpenAndReceive(origin));
    Select(3);
    // The window still holds the crate's entity id from its opening. Removal and purge make that
    // id lead nowhere before Ok is clicked.
    population.crate->GetWorld()->RemoveEntity(*population.crate);
    client->worldManager->entities.PurgeRemoved(0);
    ClickOk();
    // Only the question from the opening is left. The trip is not sent without an origin either,
    // although the selected row has a negative id.
    EXPECT_EQ(Requests(), std::vector<FakeGameServer::Message>{AskDestinations(GameWorldPopulation::kCrateServerId)});
}

} // namespace
