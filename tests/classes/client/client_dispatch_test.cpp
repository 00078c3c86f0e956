/*
 * Drives a real Client through its packet queue. Each test pushes message bytes onto packetQueue,
 * calls DispatchPackets one or more times, and checks what was consumed, what stayed queued for
 * another attempt, and how the client, its world and its dialogs changed. QueuedIds and
 * ReportedIds give the two sides of that outcome: what is still waiting, and what event 41
 * announced as done. Entities, prototypes, dialogs and handlers a message depends on have to be
 * registered before the dispatch that should find them. The fixture also sets process-wide state
 * (entity services, notice handler, notify window, prototypes), which TearDown resets so that
 * nothing leaks into the next test.
 */
#include "classes/client/client.h"
#include "classes/client/game_messages.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/modifier.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/platforms/desktop_notice.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/classes/client/test_active.h"
#include "tests/classes/world/world_test_support.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <list>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Of;

namespace {

// Takes its id at construction, so AddActive and AddItem can emplace a ready prototype into the
// fixture's list in one step.
class TestActivePrototype : public ActivePrototype {
public:
    explicit TestActivePrototype(std::int32_t id) { SetId(id); }
};

// The modifier prototype the item tests use.
constexpr std::int32_t kModifierId = 9;

// Builds the rules block of the game-entry message.
void WriteRules(NetBitStream& stream, std::uint16_t attachRadius) {
    // The fields carry no tags, so their order and widths are the format: one field too many or
    // too few shifts everything behind it, including the range the game-entry test writes next.
    // The block comes to 59 bytes plus one bit.
    stream.WriteUInt8(2);
    stream.WriteUInt8(1);
    for (int i = 0; i < 12; ++i) {
        // Only the second of the twelve values is set. With zeros around it, a reader that is off
        // by one field would return 0 instead of the radius the test expects.
        stream.WriteUInt16(i == 1 ? attachRadius : 0);
    }
    for (int i = 0; i < 2; ++i) {
        stream.WriteInt32(0);
    }
    stream.WriteUInt8(70);
    for (int i = 0; i < 3; ++i) {
        stream.WriteInt32(0);
    }
    for (int i = 0; i < 3; ++i) {
        stream.WriteUInt8(90);
    }
    stream.WriteInt32(0);
    stream.WriteInt32(0);
    stream.WriteUInt8(0);
    stream.WriteBit(false);
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEntityServices({});
        client.SetSeams(&seams);
        // The interface's desktop notice of a lost connection names the
        // reason (the texts are their keys here); the login screen's
        // console lines are recorded beside them.
        previousNotices = SetDesktopNoticeHandler(
            [this](const std::string&, const std::string& text) { calls.push_back("notice " + text); });
        // A window behind others: notices show.
        NotifyWindow window;
        window.hasView = [] { return true; };
        SetNotifyWindow(window);
        // Keeps the text key and drops the arguments. Notices and console lines share the one
        // calls list, so a test can compare both, and their order, in a single check.
        client.dialogSystem->GetLoginMenuData().data.screen.consolePrint =
            [this](const std::string& key, const DlgWrk::LoginTextArgs&) { calls.push_back("print " + key); };
        // QueueModifier sends this id, so the prototype has to be in the manager before a modifier
        // message is dispatched.
        auto modifier = std::make_unique<ModifierPrototype>();
        modifier->SetId(kModifierId);
        PrototypesManager::Instance().Store(std::move(modifier));
    }
    void TearDown() override {
        // The seams go before the client, whose end still tells them.
        client.SetSeams(nullptr);
        // The installed handler captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        SetDesktopNoticeHandler(previousNotices);
        SetNotifyWindow({});
        // Some tests end with a message still kept in the queue. It is dropped here, before the
        // prototypes and services are reset.
        client.packetQueue.clear();
        PrototypesManager::Instance().Clear();
        SetEntityServices({});
    }
    DesktopNoticeHandler previousNotices;

    void Queue(const Bytes& bytes) {
        net::Packet packet;
        packet.data = bytes;
        // The size is always a whole number of bytes, so a stream that ends in a partly filled
        // byte counts that byte in full.
        packet.bitSize = static_cast<std::uint32_t>(bytes.size() * 8);
        std::unique_ptr<QueuedPacket> record = QueuedPacket::Make(packet);
        // Stamped from the client's own clock rather than real time, which lets a test age a
        // message by calling Update instead of waiting.
        record->queuedAtMs = client.GetWorldClock().clientTimeMs;
        client.packetQueue.push_back(std::move(record));
    }
    void Queue(const NetBitStream& stream) { Queue(Of(stream)); }
    // A message of an id and one int32.
    void QueueIdAndInt(std::uint8_t id, std::int32_t value) {
        NetBitStream stream;
        stream.WriteUInt8(id);
        stream.WriteInt32(value);
        Queue(stream);
    }

    // An active entity of the world manager with a server id.
    TestActive& AddActive(std::uint32_t type, std::int32_t serverId) {
        // The size is read before the new element is added, so ids run 1, 2, 3 and so on, across
        // AddActive and AddItem together.
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1));
        auto object = std::make_unique<TestActive>(type);
        // Taken before the move below, which leaves object empty. The world manager owns the
        // entity from then on, and the returned reference is good only while it keeps it.
        TestActive* raw = object.get();
        raw->SetPrototype(&prototypes.back());
        raw->SetId(client.worldManager->entities.Add(std::move(object)) | World::kActiveIdBit);
        raw->SetServerId(serverId);
        // Messages name entities by server id. Setting the id on the object alone is not enough;
        // this entry is what the lookup by network id goes through.
        client.worldManager->SetEntityNetworkId(serverId, raw);
        return *raw;
    }
    // A real item of the world manager with a server id.
    Item& AddItem(std::int32_t serverId) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1));
        // A real Item rather than a TestActive with an item's class code, because the modifier
        // tests read the result back through GetModifiers.
        auto object = std::make_unique<Item>();
        Item* raw = object.get();
        raw->SetPrototype(&prototypes.back());
        raw->SetId(client.worldManager->entities.Add(std::move(object)) | World::kActiveIdBit);
        raw->SetServerId(serverId);
        client.worldManager->SetEntityNetworkId(serverId, raw);
        return *raw;
    }
    // Message 129 or 130 about the item of a server id.
    void QueueModifier(std::uint8_t id, std::uint8_t level, std::int32_t serverId) {
        // Eight bytes in all: one for the id, two for the modifier, one for the level and four for
        // the server id.
        NetBitStream stream;
        stream.WriteUInt8(id);
        stream.WriteUInt16(kModifierId);
        stream.WriteUInt8(level);
        stream.WriteInt32(serverId);
        Queue(stream);
    }

    // Takes the id from the first byte of each stored message, wherever earlier attempts left the
    // read position. It needs every queued message to have at least one byte.
    std::vector<std::int32_t> QueuedIds() const {
        std::vector<std::int32_t> ids;
        for (const auto& packet : client.packetQueue) {
            ids.push_back(packet->stream.GetData()[0]);
        }
        return ids;
    }
    // The ids reported as consumed (event 41), in order.
    std::vector<std::int32_t> ReportedIds() const {
        std::vector<std::int32_t> ids;
        for (const EventRecorder::Event& event : events.events) {
            if (event.id == 41) {
                ids.push_back(static_cast<std::int32_t>(event.object));
            }
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the client outlives the seams and the recorder
    // that refer to it. That is why TearDown has to detach the seams first.
    Client client;
    ClientSeams seams;
    std::vector<std::string> calls;
    EventRecorder events{&client};
    // A list, because entities are given the address of their prototype and list nodes do not move
    // as more are added. A vector could reallocate and leave earlier entities with dangling
    // pointers.
    std::list<TestActivePrototype> prototypes;
};

// A deletion of a watched entity cannot be carried out yet, so it stays queued while messages
// behind it still run. Here the deletion of 71 and the later world variable both pass the kept
// deletion of 70, which completes only once the flag is cleared.
TEST_F(DispatchTest, KeptMessagesStayAheadOfLaterOnesUntilTheirEntityIsFree) {
    TestActive& watched = AddActive(class_code::kRobot, 70);
    watched.AddFlags(entity_flag::kWatched);
    AddActive(class_code::kRobot, 71);
    QueueIdAndInt(MsgEntityDeleted, 70);
    QueueIdAndInt(MsgEntityDeleted, 71);
    client.DispatchPackets();
    EXPECT_EQ(QueuedIds(), std::vector<std::int32_t>{MsgEntityDeleted});
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>{MsgEntityDeleted});

    Queue(Hex("fc 00000001 00000002")); // a world variable, arriving later
    client.DispatchPackets();
    EXPECT_EQ(QueuedIds(), std::vector<std::int32_t>{MsgEntityDeleted});

    watched.ClearFlags(entity_flag::kWatched);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ReportedIds(), (std::vector<std::int32_t>{MsgEntityDeleted, MsgWorldVariableChanged, MsgEntityDeleted}));
    // The deletion of 70 went through three dispatches and that of 71 through one, yet the total
    // is 2: traffic is counted per message, not per attempt.
    EXPECT_EQ(client.GetTrafficStatistics().Received(MsgEntityDeleted).messagesTotal, 2u);
}

TEST_F(DispatchTest, KeptMessagesKeepTheirOrderAroundConsumedOnes) {
    TestActive& first = AddActive(class_code::kRobot, 70);
    TestActive& second = AddActive(class_code::kRobot, 71);
    first.AddFlags(entity_flag::kWatched);
    second.AddFlags(entity_flag::kWatched);
    // The queue alternates on purpose: variable, kept death, two variables, kept deletion. Taking
    // consumed messages out from before and between the kept ones must neither swap the two nor
    // lose one.
    Queue(Hex("fc 00000001 00000002"));
    QueueIdAndInt(MsgActiveDeath, 70);
    Queue(Hex("fc 00000003 00000004"));
    Queue(Hex("fc 00000005 00000006"));
    QueueIdAndInt(MsgEntityDeleted, 71);
    client.DispatchPackets();
    EXPECT_EQ(QueuedIds(), (std::vector<std::int32_t>{MsgActiveDeath, MsgEntityDeleted}));

    Queue(Hex("fc 00000007 00000008"));
    client.DispatchPackets();
    ASSERT_EQ(QueuedIds(), (std::vector<std::int32_t>{MsgActiveDeath, MsgEntityDeleted}));
    // Each dispatch adds one attempt to every message it keeps, so two passes give 2. The size
    // check above must hold before these elements are indexed.
    EXPECT_EQ(client.packetQueue[0]->attempts, 2);
    EXPECT_EQ(client.packetQueue[1]->attempts, 2);
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>(4, MsgWorldVariableChanged));
}

// The first attempt already cuts the link between server id and entity, although the deletion
// itself stays pending. A retry therefore cannot find its entity by server id and must rely on
// something remembered from the first attempt.
TEST_F(DispatchTest, AWatchedDeletionForgetsTheServerIdAtOnce) {
    TestActive& robot = AddActive(class_code::kRobot, 70);
    robot.AddFlags(entity_flag::kWatched);
    QueueIdAndInt(MsgEntityDeleted, 70);
    client.DispatchPackets();
    EXPECT_EQ(client.worldManager->GetEntityByNetworkId(70), nullptr);
    EXPECT_EQ(robot.GetServerId(), -1);
    ASSERT_EQ(client.packetQueue.size(), 1u);
    EXPECT_EQ(client.packetQueue[0]->attempts, 1);

    // A later message naming the same server id finds nothing and is not kept.
    QueueIdAndInt(MsgRobotStateChanged, 70);
    client.DispatchPackets();
    EXPECT_EQ(QueuedIds(), std::vector<std::int32_t>{MsgEntityDeleted});
    EXPECT_EQ(client.packetQueue[0]->attempts, 2);
}

// A kept message can outlive the entity it waits for. The next attempt must notice that the entity
// is gone and finish, rather than touch freed memory or wait on.
TEST_F(DispatchTest, AKeptMessageWhoseEntityWentFindsNothing) {
    TestActive& robot = AddActive(class_code::kRobot, 70);
    robot.AddFlags(entity_flag::kWatched);
    QueueIdAndInt(MsgEntityDeleted, 70);
    client.DispatchPackets();
    ASSERT_EQ(client.packetQueue.size(), 1u);
    // Removed and freed, as the storage does with removed entities.
    robot.AddFlags(entity_flag::kDeleted);
    client.worldManager->entities.MarkRemoved(robot.GetId());
    // The robot reference dangles from here on, so the remaining checks look only at the client.
    client.worldManager->entities.PurgeRemoved(0);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>{MsgEntityDeleted});
}

TEST_F(DispatchTest, UnknownIdsAreCountedUnderTheirNumberAndReported) {
    // 0x7d is 125. The id byte counts towards the traffic, so this message is 4 bytes, or 32 bits.
    Queue(Hex("7d 01 02 03"));
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    const TrafficStatistics& traffic = client.GetTrafficStatistics();
    EXPECT_EQ(traffic.Received(125).messagesTotal, 1u);
    EXPECT_EQ(traffic.Received(125).bitsTotal, 32u);
    EXPECT_EQ(traffic.ReceivedTotal().messagesTotal, 1u);
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>{125});
}

TEST_F(DispatchTest, TheStopFlagDropsEverythingAfterItsMessage) {
    TestActive& watched = AddActive(class_code::kRobot, 70);
    watched.AddFlags(entity_flag::kWatched);
    QueueIdAndInt(MsgEntityDeleted, 70); // kept
    Queue(Hex("7d"));
    // Stands in for a handler that stops receiving halfway through a dispatch. It returns true,
    // yet its message is not reported, because the flag is honoured before the report.
    client.SetMessageHandler(MsgRobotTeleport, [](Client& c, QueuedPacket&) {
        c.receivePaused = true;
        return true;
    });
    Queue(Hex("77"));
    Queue(Hex("7e"));
    client.DispatchPackets();
    // The deletion kept earlier in the same pass is gone too, so the stop empties the whole queue
    // and not just the part behind the teleport. The flag is then cleared, ready for later
    // dispatches.
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_FALSE(client.receivePaused.load());
    // The teleport was counted but nobody was told; what followed never ran.
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>{125});
    EXPECT_EQ(client.GetTrafficStatistics().Received(MsgRobotTeleport).messagesTotal, 1u);
    EXPECT_EQ(client.GetTrafficStatistics().Received(126).messagesTotal, 0u);
}

TEST_F(DispatchTest, AKeptMessageIsConsumedAfterSixtySecondsOfClientTime) {
    NetBitStream erased;
    erased.WriteUInt8(MsgModifierErased);
    erased.WriteUInt16(9);
    erased.WriteUInt8(2);
    erased.WriteInt32(555); // no such item yet
    Queue(erased);
    client.DispatchPackets();
    // Just short of the limit: the second attempt still finds no item 555 and keeps the message.
    client.Update(59.9f);
    client.DispatchPackets();
    ASSERT_EQ(client.packetQueue.size(), 1u);
    EXPECT_EQ(client.packetQueue[0]->attempts, 2);
    // Brings the age to 59.9 + 0.1 = 60 seconds. The third attempt gives up and reports the
    // message as consumed although the item never appeared.
    client.Update(0.1f);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ReportedIds(), std::vector<std::int32_t>{MsgModifierErased});
}

TEST_F(DispatchTest, AnErasedModifierWaitsForItsItem) {
    QueueModifier(MsgModifierErased, 2, 555);
    client.DispatchPackets();
    ASSERT_EQ(client.packetQueue.size(), 1u);
    Item& item = AddItem(555);
    // The item starts at level 3 and the waiting message takes off 2, which leaves the level 1
    // expected below.
    ASSERT_TRUE(item.AddModifier(kModifierId, 3));
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(item.GetModifiers(), (std::vector<ItemModifier>{{kModifierId, 1}}));
}

TEST_F(DispatchTest, ModifierMessagesChangeTheItemsModifierList) {
    Item& item = AddItem(555);
    // Levels of the same modifier add up in one entry, 2 + 1 = 3, rather than making two. Erasing
    // all 3 then removes the entry instead of leaving it at level 0.
    QueueModifier(MsgModifierInserted, 2, 555);
    QueueModifier(MsgModifierInserted, 1, 555);
    client.DispatchPackets();
    EXPECT_EQ(item.GetModifiers(), (std::vector<ItemModifier>{{kModifierId, 3}}));
    QueueModifier(MsgModifierErased, 3, 555);
    client.DispatchPackets();
    EXPECT_TRUE(item.GetModifiers().empty());
    EXPECT_TRUE(client.packetQueue.empty());

    // An inserted modifier for an unknown item, or for an object that only
    // carries an item's class code, is consumed without effect.
    AddActive(class_code::kItem, 556);
    QueueModifier(MsgModifierInserted, 1, 556);
    QueueModifier(MsgModifierInserted, 1, 557);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    // Three messages for item 555 and one each for 556 and 557. Unlike an erased modifier, an
    // inserted one does not wait for its item.
    EXPECT_EQ(ReportedIds().size(), 5u);
}

TEST_F(DispatchTest, ADetachedTradeClosesTheTradeWindowAndCraftComponentsNeedTheCraftWindow) {
    testing_support::TempDir temp;
    testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.file("dialogs"), {"Trade", "LocCraft"});
    ASSERT_TRUE(client.dialogSystem->OpenDialog("Trade"));
    Queue(Hex("80"));
    client.DispatchPackets();
    EXPECT_FALSE(client.dialogSystem->IsDialogOpen("Trade"));

    // Three values, one pair: read whole and dropped while the craft window
    // is closed, and consumed as well by an open one that is not the craft
    // window's own (what it shows is the craft window's tests' matter).
    const Bytes components = Hex("8d 00000001 00000002 00000003 00000001 0000000a 00000014");
    Queue(components);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    ASSERT_TRUE(client.dialogSystem->OpenDialog("LocCraft"));
    Queue(components);
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_TRUE(client.dialogSystem->IsDialogOpen("LocCraft"));
    // The craft window is still open here. It is closed and the search paths are put back before
    // the temporary directory goes out of scope.
    client.dialogSystem->CloseAllDialogs();
    testing_support::RestoreSearchPaths();
}

TEST_F(DispatchTest, ConnectionEventsSetTheStateAndTellTheInterface) {
    // Each row gives a message, the state before it, and the state and interface calls expected
    // after it. Message 0x15 takes its reason from the second byte, so 4 means leaving the game,
    // and a missing byte falls back to the server-stop text. 0x14 and 0x17 change nothing and stay
    // silent.
    const struct {
        Bytes message;
        std::int32_t startState;
        std::int32_t state;
        std::vector<std::string> calls;
    } cases[] = {
        {Hex("10"), Client::kNotConnected, Client::kConnectionAccepted, {"print login_on_connect"}},
        {Hex("11"), Client::kConnectionAccepted, Client::kNotConnected, {"notice DISCONNECT_REASON_CONNECT_FAILED"}},
        {Hex("14"), Client::kConnectionAccepted, Client::kConnectionAccepted, {}},
        {Hex("15 04"), Client::kInGame, Client::kNotConnected, {"notice DISCONNECT_REASON_EXIT_GAME"}},
        {Hex("15"), Client::kInGame, Client::kNotConnected, {"notice DISCONNECT_REASON_SERVER_STOP"}}, // no reason byte
        {Hex("16"), Client::kInGame, Client::kNotConnected, {"notice DISCONNECT_REASON_LOST_CONNECTION"}},
        {Hex("17"), Client::kInGame, Client::kInGame, {}},
    };
    bool& loginConnected = client.dialogSystem->GetLoginMenuData().data.connected;
    // State, flag and recorded calls are set afresh for each row, so no row depends on the one
    // before. The id is printed as an int because a byte would be streamed as a character.
    for (const auto& c : cases) {
        calls.clear();
        loginConnected = false;
        client.connectionState = c.startState;
        Queue(c.message);
        client.DispatchPackets();
        EXPECT_EQ(client.GetConnectionState(), c.state) << int(c.message[0]);
        EXPECT_EQ(calls, c.calls) << int(c.message[0]);
        // Only the accepted connection tells the login screen it is connected.
        EXPECT_EQ(loginConnected, c.message[0] == 0x10) << int(c.message[0]);
    }
}

TEST_F(DispatchTest, GameEntryStoresRulesAndRangeAndFindsTheLocation) {
    client.worldManager->Init(); // holders are found through the entity lookups
    TestActive& location = AddActive(class_code::kLocation, 3);
    TestActive& robot = AddActive(class_code::kRobot, 76);
    TestActive& hero = AddActive(class_code::kHero, 77);
    SlotRecord slot;
    // Holders are named by local entity id, not server id. The chain runs from hero to robot to
    // location, and the entry has to follow it upwards to conclude that the hero is in a location.
    slot.holder = location.GetId();
    robot.SetSlot(slot);
    slot.holder = robot.GetId();
    hero.SetSlot(slot);
    NetBitStream entered;
    entered.WriteUInt8(MsgGameEntered);
    entered.WriteInt32(77);
    WriteRules(entered, 321);
    entered.WriteFloat32(1000.0f);
    Queue(entered);
    client.DispatchPackets();
    EXPECT_EQ(client.GetConnectionState(), Client::kInGame);
    // The message carries 1000 and the client holds 1400, so the received range is enlarged before
    // it is stored.
    EXPECT_FLOAT_EQ(client.GetVisionRange(), 1400.0f);
    EXPECT_EQ(client.worldManager->rules.attachRadius, 321);
    EXPECT_EQ(client.player.heroServerId, 77);
    // The message names the hero only by server id 77; the local id comes from looking that up
    // among the registered entities.
    EXPECT_EQ(client.player.heroEntityId, hero.GetId());
    EXPECT_EQ(client.player.inGameState, PlayerRecord::kInLocation);
    // Without a world the interface takes no part in the entry.
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, LoginReadyTextIsKept) {
    NetBitStream ready;
    ready.WriteUInt8(MsgLoginReady);
    ready.WriteString("challenge-1");
    Queue(ready);
    client.DispatchPackets();
    EXPECT_EQ(client.GetLoginReadyText(), "challenge-1");
}

TEST_F(DispatchTest, CutShortOrEmptyMessagesAreConsumed) {
    // An empty message, a bare id, and messages that stop inside their fields. The erased modifier
    // 0x82, for instance, has 2 of its 8 bytes. Keeping them would be pointless, since no retry
    // can supply the rest, so one pass must consume all six.
    const Bytes cases[] = {Bytes{}, Hex("66"), Hex("82 00"), Hex("85 0000"), Hex("8d 01"), Hex("fb 00")};
    for (const Bytes& message : cases) {
        Queue(message);
    }
    client.DispatchPackets();
    EXPECT_TRUE(client.packetQueue.empty());
    EXPECT_EQ(ReportedIds().size(), std::size(cases));
}

TEST_F(DispatchTest, DelegatedIdsConsumeUntilTheirHandlerIsInstalled) {
    std::vector<std::int32_t> handled;
    Queue(Hex("65 01"));
    client.DispatchPackets();
    // Returning false keeps the message and true consumes it. The first call makes the list one
    // long and returns false; the second makes it two long and returns true.
    client.SetMessageHandler(MsgEntityCreated, [&handled](Client&, QueuedPacket& packet) {
        handled.push_back(packet.attempts);
        return handled.size() > 1;
    });
    Queue(Hex("65 02"));
    client.DispatchPackets();
    client.DispatchPackets();
    // The handler sees 1 on its first call, so the attempt is counted before the handler runs. The
    // message sent before it was installed never reached it.
    EXPECT_EQ(handled, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ReportedIds(), (std::vector<std::int32_t>{MsgEntityCreated, MsgEntityCreated}));
}

} // namespace
