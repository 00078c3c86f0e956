// The trade window: the offers' totals and status flags, its opening by
// update 127 and closing by 128, a lost connection or a container that goes,
// what it shows and follows, where a drag may start, and the commands and
// requests it sends, read back at the fake server byte for byte.

#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"
#include "tests/classes/client/dialogsystem/workfunctions/trade/trade_fixture.h"

#include <limits>

namespace {

using trade_testing::kMoneyMillion;
using trade_testing::kMoneyOne;
using trade_testing::kMoneyTenThousand;
using trade_testing::kOre;
using trade_testing::kReglsOne;
using trade_testing::kReglsThousand;
using trade_testing::Message;
using trade_testing::TradeTest;

// The children by their offset from the root's id.
constexpr std::int32_t kEndTrade = 3;
// Like the others, this offset is added to kTradeRoot by TradeItem, so it has to match the sample
// layout: the partner's name is item 18512.
constexpr std::int32_t kPartnerName = 12;
constexpr std::int32_t kOwnName = 13;
constexpr std::int32_t kPartnerMoney = 14;
constexpr std::int32_t kOwnMoney = 15;
constexpr std::int32_t kOwnOk = 21;
constexpr std::int32_t kPartnerOk = 22;
constexpr std::int32_t kOwnLock = 23;
constexpr std::int32_t kPartnerLock = 24;
constexpr std::int32_t kRobotChoice = 25;
constexpr std::int32_t kPartnerRegls = 27;
constexpr std::int32_t kOwnRegls = 28;
// Slots are numbered in a row from here, the partner's from 101 and the player's own from 301, so
// the second own slot is kFirstOwnSlot + 1.
constexpr std::int32_t kFirstPartnerSlot = 101;
constexpr std::int32_t kFirstOwnSlot = 301;
constexpr std::int32_t kDragImage = 1;
constexpr std::int32_t kChoiceSlot0 = 31;
constexpr std::int32_t kChoiceSlot1 = 32;
constexpr std::int32_t kOwnRobotSlot = 35;
constexpr std::int32_t kPartnerRobotSlot = 36;

// Opens the window once and then gives each case a container of its own, so no items carry over
// from one case to the next. The totals are read by the container's id, and the show functions are
// pointed at the open window's items with that same id.
TEST_F(TradeTest, TotalsAndStatusFlagsOfAnOffer) {
    struct Stack {
        trade_testing::ItemKind kind;
        std::int32_t amount;
    };
    // Each stack adds its amount times its kind's value: 3 x 10000 + 5 x 1 is 30005 money, and 2 x
    // 1000 + 4 x 1 is 2004 regls. Ore has a value of 5 too, yet nine of it add nothing. In the
    // last case both stacks fit in 32 bits, 2000000000 and 1000000000, and only their sum of
    // 3000000000 does not, so the adding itself must stop at the maximum.
    const struct {
        const char* what;
        std::vector<Stack> stacks;
        std::int32_t statusFlags;
        std::int32_t money;
        std::int32_t regls;
        const char* moneyText;
        // The OK button's shader follows bit 0x2 of the status flags, 84 when clear and 85 when
        // set. The lock button's follows bit 0x4 in the same way, with 95 and 98, so flags of 6
        // give 85 and 98.
        std::int32_t okShader;
        std::int32_t lockShader;
    } cases[] = {
        {"an empty offer", {}, 0, 0, 0, "0", 84, 95},
        {"units times their value", {{kMoneyTenThousand, 3}, {kMoneyOne, 5}}, 0, 30005, 0, "30 005", 84, 95},
        {"regls apart from money", {{kMoneyOne, 7}, {kReglsThousand, 2}, {kReglsOne, 4}}, 2, 7, 2004, "7", 85, 95},
        {"offered items count for nothing", {{kOre, 9}, {kMoneyMillion, 2}}, 4, 2000000, 0, "2 000 000", 84, 98},
        {"both flags", {{kMoneyOne, 1}}, 6, 1, 0, "1", 85, 98},
        {"a total past the 32-bit range is held",
         {{kMoneyMillion, 2000}, {kMoneyMillion, 1000}},
         0,
         std::numeric_limits<std::int32_t>::max(),
         0,
         "2 147 483 647",
         84,
         95},
    };
    MakeStatus(*own, 0);
    OpenTrade();
    // Counted up before use, so the cases take 9201 onwards and stay clear of the fixture's own
    // containers, 9101 and 9102.
    std::int32_t serverId = 9200;
    for (const auto& c : cases) {
        // The container is held by the player's robot but is neither of the two the window was
        // opened with, so the functions have to work from the id they are given.
        Active& container = MakeContainer(++serverId, robot());
        MakeStatus(container, c.statusFlags);
        for (const Stack& stack : c.stacks) {
            MakeItem(stack.kind, stack.amount, &container, 0, -1);
        }
        const auto id = static_cast<std::int32_t>(container.GetId());
        EXPECT_EQ(TradeMoneyTotal(id), c.money) << c.what;
        EXPECT_EQ(TradeReglsTotal(id), c.regls) << c.what;
        EXPECT_EQ(TradeStatusFlags(id), c.statusFlags) << c.what;
        // The shown forms, on the window's own items.
        TradeShowMoney(id, TradeItem(kOwnMoney));
        TradeShowStatus(id, TradeItem(kOwnOk), TradeItem(kOwnLock));
        EXPECT_EQ(TextOf(kOwnMoney), c.moneyText) << c.what;
        EXPECT_EQ(NormalShader(kOwnOk), c.okShader) << c.what;
        EXPECT_EQ(NormalShader(kOwnLock), c.lockShader) << c.what;
    }
}

// Sends update 127 with good and bad pairs of server ids. Both ids must lead to trade containers:
// a known entity of another kind is refused just as an unknown id is.
TEST_F(TradeTest, UpdateOpensTheWindowOnlyBetweenTwoTradeContainers) {
    const struct {
        const char* what;
        std::int32_t ownServerId;
        std::int32_t partnerServerId;
        // With nullopt the number is left out of the packet altogether. The window still opens,
        // and its state then holds 1 as the partner's prototype.
        std::optional<std::int32_t> prototype;
        bool opens;
        // Compared only when the window opens, so the 0 in the refused cases is a filler.
        std::int32_t partnerPrototype;
    } cases[] = {
        {"two containers", trade_testing::kOwnContainerServerId, trade_testing::kPartnerContainerServerId, 1653, true,
         1653},
        {"the prototype missing", trade_testing::kOwnContainerServerId, trade_testing::kPartnerContainerServerId,
         std::nullopt, true, 1},
        {"the partner a robot, no container", trade_testing::kOwnContainerServerId,
         testing_support::GameWorldPopulation::kOtherRobotServerId, 1653, false, 0},
        {"an unknown server id", trade_testing::kOwnContainerServerId, 9999, 1653, false, 0},
    };
    for (const auto& c : cases) {
        ReceiveTrade(c.ownServerId, c.partnerServerId, c.prototype);
        ASSERT_EQ(dialogs().IsDialogOpen("Trade"), c.opens) << c.what;
        if (c.opens) {
            ASSERT_NE(State(), nullptr) << c.what;
            EXPECT_EQ(State()->partnerPrototype, c.partnerPrototype) << c.what;
            EXPECT_EQ(State()->containers[TradeState::kOwn], static_cast<std::int32_t>(own->GetId())) << c.what;
            EXPECT_EQ(State()->containers[TradeState::kPartner], static_cast<std::int32_t>(partner->GetId())) << c.what;
        }
        // Sent after the refused cases as well, so an end with no window open has to pass quietly,
        // and the next case starts with no trade window.
        ReceiveTradeEnd();
        dialogs().RemoveDeletedItems();
        EXPECT_FALSE(dialogs().IsDialogOpen("Trade")) << c.what;
    }
}

// Fills both offers before the window opens, so everything checked here comes from the first
// filling and not from later changes. The two sides get different flags, items and currencies, so
// a mix-up of the sides would show.
TEST_F(TradeTest, WindowShowsBothOffers) {
    // Bit 0x2 marks the own offer as agreed and bit 0x4 the partner's as locked, which gives
    // shaders 85 and 95 on one side and 84 and 98 on the other.
    MakeStatus(*own, 0x2);
    MakeStatus(*partner, 0x4);
    Item& ore = MakeItem(kOre, 3, own, 0, -1);
    MakeItem(kMoneyTenThousand, 3, own, 0, -1);
    MakeItem(kMoneyOne, 5, own, 0, -1);
    Item& partnerOre = MakeItem(kOre, 1, partner, 0, -1);
    MakeItem(kReglsThousand, 2, partner, 0, -1);
    // The name shown for the partner is that of the robot holding the partner's container.
    population.otherRobot->SetName("Scout 1");
    EntityPrototype* robotKind =
        client->worldManager->GetPrototypeByIndex(testing_support::GameWorldPopulation::kRobotPrototype);
    ASSERT_NE(robotKind, nullptr);
    Entity& offered = *world->CreateEntity(*robotKind, 0);
    // The slot record names the partner's container as the holder, which makes the robot part of
    // the partner's offer.
    static_cast<Active&>(offered).ApplySlotRecord(SlotRecord{0, -1, 0, partner->GetId()});
    OpenTrade();
    EXPECT_EQ(TextOf(kOwnMoney), "30 005");
    EXPECT_EQ(TextOf(kOwnRegls), "0");
    EXPECT_EQ(TextOf(kPartnerMoney), "0");
    EXPECT_EQ(TextOf(kPartnerRegls), "2 000");
    EXPECT_EQ(TextOf(kPartnerName), "Scout 1");
    EXPECT_EQ(TextOf(kOwnName), robot().GetDisplayName());
    EXPECT_EQ(NormalShader(kOwnOk), 85);
    EXPECT_EQ(NormalShader(kOwnLock), 95);
    EXPECT_EQ(NormalShader(kPartnerOk), 84);
    EXPECT_EQ(NormalShader(kPartnerLock), 98);
    // The partner's two buttons only display that side's decisions, so they are disabled and the
    // player can't press them.
    EXPECT_FALSE(TradeItem(kPartnerOk)->HasFlag(DialogItemFlag::Enabled));
    EXPECT_FALSE(TradeItem(kPartnerLock)->HasFlag(DialogItemFlag::Enabled));
    // Money and status stay off the slots; the offered robot has its own.
    EXPECT_EQ(Shown(TradeItem(kFirstOwnSlot)), static_cast<std::int32_t>(ore.GetId()));
    // The own offer holds four items, the status, the ore and two stacks of money, but only the
    // ore takes a slot, so the second slot stays at 0.
    EXPECT_EQ(Shown(TradeItem(kFirstOwnSlot + 1)), 0);
    EXPECT_EQ(Shown(TradeItem(kFirstPartnerSlot)), static_cast<std::int32_t>(partnerOre.GetId()));
    // A robot slot keeps the robot's entity id in its UserData, and 0 when no robot is offered.
    EXPECT_EQ(TradeItem(kPartnerRobotSlot)->UserData, static_cast<std::int32_t>(offered.GetId()));
    EXPECT_EQ(TradeItem(kOwnRobotSlot)->UserData, 0);
    EXPECT_FALSE(Find("Trade", "SelectRobot")->HasFlag(DialogItemFlag::Visible));
    EXPECT_TRUE(dialogs().IsDialogOpen("InvCargo")) << "the window brings the cargo along";
}

// Changes the offers while the window is open and runs no frame in between, so each new value has
// to reach the window through its observers.
TEST_F(TradeTest, WindowFollowsTheOffers) {
    Item& ownStatus = MakeStatus(*own, 0);
    MakeStatus(*partner, 0);
    OpenTrade();
    ChangeStatus(ownStatus, 0x2 | 0x4);
    EXPECT_EQ(NormalShader(kOwnOk), 85) << "the status item's change shows at once";
    EXPECT_EQ(NormalShader(kOwnLock), 98);

    // Money that joins is watched: a later change of its amount shows too.
    Item& money = MakeItem(kMoneyTenThousand, 1, partner, 0, -1);
    EXPECT_EQ(TextOf(kPartnerMoney), "10 000");
    ASSERT_NE(State()->moneyObservers[TradeState::kPartner][1], nullptr);
    // The amount goes from 1 to 4, so the stack is worth 4 x 10000. FlushChanges follows SetParam
    // here just as in the fixture's ChangeStatus.
    money.SetParam(param_id::kAmount, 4.0f, 1);
    money.FlushChanges();
    EXPECT_EQ(TextOf(kPartnerMoney), "40 000");
    Item& ore = MakeItem(kOre, 1, partner, 0, -1);
    EXPECT_EQ(Shown(TradeItem(kFirstPartnerSlot)), static_cast<std::int32_t>(ore.GetId()));

    // Money that leaves is watched no more.
    money.ApplySlotRecord(SlotRecord{0, -1, 0, robot().GetId()});
    // The observer's place must be empty again, and the total has to fall back to 0 with the money
    // gone from the offer.
    EXPECT_EQ(State()->moneyObservers[TradeState::kPartner][1], nullptr);
    EXPECT_EQ(TextOf(kPartnerMoney), "0");
}

// Compares the number of observers before, during and after the trade. An observer left behind by
// a closed window would show as a higher count on the container, the status item or the money.
TEST_F(TradeTest, ClosingLeavesNothingBehind) {
    Item& ownStatus = MakeStatus(*own, 0);
    Item& money = MakeItem(kMoneyOne, 1, own, 0, -1);
    // The counts are taken once the items are in the container and before the window opens, so
    // they serve as the baseline for both comparisons below.
    const std::size_t containerWatchers = own->ObserverCount();
    const std::size_t statusWatchers = ownStatus.ObserverCount();
    const std::size_t moneyWatchers = money.ObserverCount();
    OpenTrade();
    // Without these checks the equal counts at the end would also hold for a window that never
    // watched anything.
    EXPECT_GT(own->ObserverCount(), containerWatchers);
    EXPECT_GT(ownStatus.ObserverCount(), statusWatchers);
    EXPECT_GT(money.ObserverCount(), moneyWatchers) << "money offered before the window opened is watched";
    ReceiveTradeEnd();
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("Trade"));
    EXPECT_FALSE(dialogs().IsDialogOpen("InvCargo")) << "the cargo window the trade opened closes with it";
    EXPECT_EQ(own->ObserverCount(), containerWatchers);
    EXPECT_EQ(ownStatus.ObserverCount(), statusWatchers);
    EXPECT_EQ(money.ObserverCount(), moneyWatchers);

    // A cargo window open before the trade stays.
    ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
    // This time the cargo window was already open, so the trade must not take it along when it
    // closes.
    OpenTrade();
    ReceiveTradeEnd();
    dialogs().RemoveDeletedItems();
    EXPECT_TRUE(dialogs().IsDialogOpen("InvCargo"));
}

// The container is removed with no update 128, so the window has to notice the loss by itself and
// not keep an id that leads nowhere.
TEST_F(TradeTest, PartnerContainerThatGoesEndsTheWindow) {
    OpenTrade();
    world->RemoveEntity(*partner);
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("Trade"));
}

TEST_F(TradeTest, LostConnectionClosesTheWindowWithNothingSent) {
    MakeStatus(*own, 0);
    OpenTrade();
    // Only messages after this point count, so whatever opening the window sent does not disturb
    // the comparison.
    const std::size_t before = server.Received().size();
    client->Disconnect();
    // One frame is run after the disconnect, before the window is checked.
    Frame();
    dialogs().RemoveDeletedItems();
    EXPECT_FALSE(dialogs().IsDialogOpen("Trade"));
    EXPECT_EQ(server.Received().size(), before) << "closing ends nothing on the server's side";
}

// Presses each of the player's decisions and reads the chat commands back in order. The window
// sends and then waits: what it shows changes only through updates from the server.
TEST_F(TradeTest, DecisionsGoOutAsCommands) {
    Item& ownStatus = MakeStatus(*own, 0);
    OpenTrade();
    LeftUpOn(kOwnOk);
    LeftUpOn(kOwnLock);
    // The lock button chooses its command by bit 0x4 of the status item, not by counting its own
    // clicks. The first press sent /tb with the bit clear; once the bit is set, the same button
    // sends /tub.
    ChangeStatus(ownStatus, 0x4);
    LeftUpOn(kOwnLock);
    LeftUpOn(kEndTrade);
    // Escape takes the same way out as the end button, which is why /te stands twice in the
    // expected list.
    dialogs().CallWorker(trade_testing::kTradeRoot, DialogMessage::KeyDown, DialogKey::Escape, 0);
    EXPECT_EQ(Requests(), (std::vector<Message>{ChatCommand("/tok"), ChatCommand("/tb"), ChatCommand("/tub"),
                                                ChatCommand("/te"), ChatCommand("/te")}));
    EXPECT_TRUE(dialogs().IsDialogOpen("Trade")) << "the server's update 128 closes the window";
}

// The choice panel mirrors the hero's list of stored robots place by place, so an empty place
// keeps its slot and the robots after it don't move up.
TEST_F(TradeTest, RobotChoiceOffersAStoredRobot) {
    auto* hero = dynamic_cast<Active*>(population.hero);
    ASSERT_NE(hero, nullptr);
    // The panel is filled from this list, which holds entity ids, with 0 for an empty place.
    std::vector<std::uint32_t>* stored = hero->GetChildList(4, 0);
    ASSERT_NE(stored, nullptr);
    // An empty place first: the robot keeps the slot of its own position.
    *stored = {0, population.otherRobot->GetId()};
    OpenTrade();
    DialogItem* panel = Find("Trade", "SelectRobot");
    LeftUpOn(kRobotChoice);
    ASSERT_TRUE(panel->HasFlag(DialogItemFlag::Visible));
    EXPECT_EQ(TradeItem(kChoiceSlot0)->UserData, 0);
    EXPECT_EQ(TradeItem(kChoiceSlot1)->UserData, static_cast<std::int32_t>(population.otherRobot->GetId()));
    // A choice is made on the press, not on the release as with the window's buttons. The slot
    // holds the local entity id, while the request carries the robot's server id.
    dialogs().CallWorker(trade_testing::kTradeRoot, DialogMessage::ChildNotify, DialogMessage::LeftDown,
                         trade_testing::kTradeRoot + kChoiceSlot1);
    EXPECT_FALSE(panel->HasFlag(DialogItemFlag::Visible)) << "a choice hides the panel";
    LeftUpOn(kRobotChoice);
    // An empty slot can be chosen as well: it sends an offer with id 0 and hides the panel like
    // any other choice.
    dialogs().CallWorker(trade_testing::kTradeRoot, DialogMessage::ChildNotify, DialogMessage::LeftDown,
                         trade_testing::kTradeRoot + kChoiceSlot0);
    // The panel is hidden at this point, so the first click shows it and the second hides it. Had
    // the empty choice left it open, the two clicks would end with it visible and the check would
    // fail.
    LeftUpOn(kRobotChoice);
    LeftUpOn(kRobotChoice);
    EXPECT_FALSE(panel->HasFlag(DialogItemFlag::Visible)) << "the button toggles the panel";
    EXPECT_EQ(Requests(), (std::vector<Message>{RobotOffer(testing_support::GameWorldPopulation::kOtherRobotServerId),
                                                RobotOffer(0)}));
}

// Both sides hold an ore in their first slot, so the partner's slot refuses the drag because of
// whose it is and not because it is empty.
TEST_F(TradeTest, DragStartsOnlyFromTheOwnOffer) {
    Item& mine = MakeItem(kOre, 1, own, 0, -1);
    MakeItem(kOre, 1, partner, 0, -1);
    OpenTrade();
    DialogItem* dragImage = TradeItem(kDragImage);
    dialogs().CallWorker(trade_testing::kTradeRoot, DialogMessage::ChildNotify, DialogMessage::LeftDown,
                         trade_testing::kTradeRoot + kFirstPartnerSlot);
    EXPECT_FALSE(dragImage->HasFlag(DialogItemFlag::Visible)) << "the partner's items are not the player's to move";
    // A dragSource of 0 means that no drag is under way.
    EXPECT_EQ(State()->pages[TradeState::kOwn].dragSource, 0);
    dialogs().CallWorker(trade_testing::kTradeRoot, DialogMessage::ChildNotify, DialogMessage::LeftDown,
                         trade_testing::kTradeRoot + kFirstOwnSlot);
    EXPECT_TRUE(dragImage->HasFlag(DialogItemFlag::Visible));
    // The page remembers the id of the slot the drag began on, while the drag state found through
    // the drag image holds the entity id of the item itself.
    EXPECT_EQ(State()->pages[TradeState::kOwn].dragSource, trade_testing::kTradeRoot + kFirstOwnSlot);
    const DlgWrk::DragState* drag = FindDragState(dragImage);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->item, static_cast<std::int32_t>(mine.GetId()));
}

// An item dragged from the cargo onto the own offer goes to the own trade
// container (218), and one dragged from the offer back to the cargo returns.
TEST_F(TradeTest, ItemsMoveBetweenTheCargoAndTheOwnOffer) {
    Item& cargoItem = MakeItem(kOre, 1, &robot(), 0, 0);
    Item& offeredItem = MakeItem(kOre, 1, own, 0, 0);
    OpenTrade();
    // The cargo window comes with the trade, and both drags below need its slots.
    ASSERT_TRUE(dialogs().IsDialogOpen("InvCargo"));
    // Dropped on the second own slot, so the request must carry index 2. The drag below ends on
    // cargo slot 3, which goes out as 4.
    Drag(Slot("InvCargo", 0), TradeItem(kFirstOwnSlot + 1));
    Frame();
    Drag(TradeItem(kFirstOwnSlot), Slot("InvCargo", 3));
    // Each request names the place the item goes to, its index counted from 1.
    EXPECT_EQ(Requests(),
              (std::vector<Message>{ReplaceItem(trade_testing::kOwnContainerServerId, 0, 2, cargoItem.GetServerId(), 1),
                                    ReplaceItem(testing_support::GameWorldPopulation::kRobotServerId, 0, 4,
                                                offeredItem.GetServerId(), 1)}));
}

} // namespace
