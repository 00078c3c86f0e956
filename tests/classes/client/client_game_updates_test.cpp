/*
 * Feeds hand-built server messages to the client and checks what it keeps from them: weapon
 * cooldowns, question dialogs, party and upgrade lists, and clan records. A test starts from
 * BareMessage, appends the fields in wire order, dispatches the stream and compares the client's
 * state or the recorded events. The clan tests build on the general fixture: their set-up adds a
 * player and creates one clan through a message, and later messages address that clan by its id or
 * through the player's robot. Several cases cut a message short or name something unknown, where
 * the state must stay as it was.
 */
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/server_update_fixture.h"
#include "tests/classes/world/world_test_support.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using server_update_fixture::ServerUpdateTest;
using server_update_fixture::UpdateHero;
using server_update_fixture::UpdateItem;

namespace {

constexpr std::int32_t kWeaponServerId = 40;
constexpr std::int32_t kClanId = 3;
// Weapon ids 0 and 1 in a message count from this slot, so they name slots 8 and 9. A larger id
// such as 40 is looked up as a server id.
constexpr std::int32_t kFirstWeaponSlot = 8;

// Writes the id byte alone. The caller appends the fields in the exact order and width the handler
// reads, because the stream carries no field names.
NetBitStream BareMessage(std::uint8_t id) {
    NetBitStream s;
    s.WriteUInt8(id);
    return s;
}

class GameUpdatesTest : public ServerUpdateTest {
protected:
    UpdateItem& AddWeapon(float reloadMs) {
        UpdateItem& item = Register(std::make_unique<UpdateItem>(), kWeaponServerId);
        item.reloadMs = reloadMs;
        return item;
    }
    // The player's hero (server id 1) in a robot (server id 2) that carries
    // the weapon in its first weapon slot and nothing in the second.
    void SeatPlayerWithWeapon(UpdateItem& weapon) {
        // Message id 0 is resolved along this chain: the player record names the hero, the hero's
        // slot names the robot, and the robot's slot 8 holds the weapon. The links use the local
        // ids from GetId, not the server ids 1 and 2 given at registration.
        UpdateHero& hero = Register(std::make_unique<UpdateHero>(), 1);
        Robot& robot = Register(std::make_unique<Robot>(), 2);
        SlotRecord seat;
        seat.holder = robot.GetId();
        hero.SetSlot(seat);
        SlotRecord slot;
        slot.kind = kSlotKindInstalled;
        slot.index = kFirstWeaponSlot;
        slot.holder = robot.GetId();
        robot.AttachToSlot(slot, weapon);
        client.player.heroEntityId = hero.GetId();
    }
    std::uint16_t Confirm(std::int32_t weaponId) {
        NetBitStream s = BareMessage(MsgAttackConfirmed);
        s.WriteInt32(weaponId);
        // Raised before each dispatch, so that a false flag afterwards shows that the handler
        // accepted the weapon and cleared it.
        client.gameInterface.sentFlag = true;
        Dispatch(s);
        // The result is the cooldown of weapon 40 whatever id was sent, so a refused message
        // returns the value left from before. The weapon must be registered first, as the lookup
        // result is used unchecked.
        return static_cast<UpdateItem*>(client.worldManager->GetEntityByNetworkId(kWeaponServerId))->GetCooldown();
    }
};

// One row of the countdown table. A world step is 40 ms here, so a 1000 ms reload with a ping of
// 120 gives (1000 - 120) / 40 = 22 steps, and 44 where the sky entry doubles it.
struct CountdownCase {
    const char* name;
    float reloadMs;
    std::int32_t pingMs;
    bool firstSkyList;
    std::uint32_t skyIndex;
    std::uint16_t steps;
};

TEST_F(GameUpdatesTest, AttackConfirmSetsTheReloadCountdownInWorldSteps) {
    const CountdownCase cases[] = {
        {"ping taken off", 1000.0f, 120, false, 0, 22},
        {"no ping", 1000.0f, 0, false, 0, 25},
        {"ping of a second is not believed", 1000.0f, 1000, false, 0, 25},
        {"reload under the ping", 100.0f, 120, false, 0, 0},
        {"under one step", 30.0f, 0, false, 0, 1},
        {"first sky list at entry 0", 1000.0f, 0, false, 0, 25},
        {"first sky list at entry 5 doubles", 1000.0f, 120, true, 5, 44},
        {"first sky list at entry 0 doubles", 1000.0f, 0, true, 0, 50},
        {"first sky list at entry 3", 1000.0f, 0, true, 3, 25},
        {"a huge reload time is clamped", 1.0e12f, 0, false, 0, 0xFFFF},
        {"a negative reload time is none", -500.0f, 0, false, 0, 0},
    };
    UpdateItem& weapon = AddWeapon(0.0f);
    // All rows share one weapon, and its cooldown is not reset between them. A row that expects 0
    // follows one that left a larger number, so it also proves that 0 is really written.
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        weapon.reloadMs = c.reloadMs;
        client.pingMs = c.pingMs;
        // The list flag is set for the second list; the first list is flag 0.
        client.gameInterface.sky.listFlag = !c.firstSkyList;
        // The index counts only together with the list: entries 0 and 5 of the first list double
        // the countdown, entry 3 does not, and entry 0 of the second list does not either.
        client.gameInterface.sky.index = c.skyIndex;
        EXPECT_EQ(Confirm(kWeaponServerId), c.steps);
        EXPECT_FALSE(client.gameInterface.sentFlag);
    }
}

TEST_F(GameUpdatesTest, AttackConfirmForSlotIdsAndNonItemsLeavesThePendingFlagAlone) {
    UpdateItem& weapon = AddWeapon(400.0f);
    SeatPlayerWithWeapon(weapon);
    // Id 0 is the weapon in the player's robot's slot 8: its reload starts
    // and the next shot may be asked for.
    EXPECT_EQ(Confirm(0), 10);
    EXPECT_FALSE(client.gameInterface.sentFlag);
    // Cleared by hand, since the first confirm left 10 (400 / 40). The 0 returned for the empty
    // slot then means that no new reload was started.
    weapon.SetCooldown(0);
    // Id 1 is slot 9, empty here.
    EXPECT_EQ(Confirm(1), 0);
    EXPECT_TRUE(client.gameInterface.sentFlag);
    // The flag is still up from Confirm(1). The handler must look at the object's real type,
    // because the class code alone would make it treat this object as an item.
    AddActive(class_code::kItem, 41); // an item's class code on another object
    NetBitStream s = BareMessage(MsgAttackConfirmed);
    s.WriteInt32(41);
    Dispatch(s);
    EXPECT_TRUE(client.gameInterface.sentFlag);
}

TEST_F(GameUpdatesTest, WeaponReloadedEndsTheReloadOfTheWeaponItNames) {
    UpdateItem& weapon = AddWeapon(0.0f);
    SeatPlayerWithWeapon(weapon);
    const struct {
        const char* name;
        std::int32_t id;
        std::uint16_t left;
    } cases[] = {
        {"slot 8 by weapon id 0", 0, 0},
        {"slot 9 by weapon id 1, empty", 1, 500},
        {"by server id", kWeaponServerId, 0},
        {"an unknown server id", 99, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row: 500 left over means that the id matched no weapon, 0 means that
        // the reload was ended. The message must leave the queue in both cases.
        weapon.SetCooldown(500);
        NetBitStream s = BareMessage(MsgWeaponReloaded);
        s.WriteInt32(c.id);
        Dispatch(s);
        EXPECT_EQ(weapon.GetCooldown(), c.left);
        EXPECT_TRUE(client.packetQueue.empty());
    }
}

// The order on the wire differs from the order in the request: b ends up in values[0], the 9 after
// it in values[1], and the 7 written before the texts in values[2].
NetBitStream ScriptQuestion(std::uint8_t kind, const std::string& text, const std::string& dialog, std::int32_t b) {
    NetBitStream s = BareMessage(MsgScriptQuestion);
    s.WriteUInt8(kind);
    s.WriteInt32(7);
    s.WriteString(text);
    s.WriteString(dialog);
    s.WriteInt32(b);
    s.WriteInt32(9);
    s.WriteBit(true);
    s.WriteInt32(1);
    s.WriteInt32(5);
    s.WriteInt32(6);
    return s;
}

TEST_F(GameUpdatesTest, ScriptQuestionExpandsTheTextUnlessANamedDialogAsksForItRaw) {
    testing_support::TempDir temp;
    testing_support::InstallRecordingDialogs(*client.dialogSystem, temp.path(), {"QuestionMsgSmall"});
    client.GetLocalization().Set("who", "Ann");
    // A question opens its dialog with the request, text expanded.
    Dispatch(ScriptQuestion(1, "hi {who}", "Dlg{who}", 0));
    const auto opened = testing_support::MessagesOf("QuestionMsgSmall", DialogMessage::Create);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].request.text, "hi Ann");
    EXPECT_EQ(opened[0].request.dialogName, "DlgAnn");
    EXPECT_EQ(opened[0].request.kind, 1);
    EXPECT_EQ(opened[0].request.values[0], 0);
    EXPECT_EQ(opened[0].request.values[1], 9);
    EXPECT_EQ(opened[0].request.values[2], 7);
    // A named panel (kind 3) is built from the text, which a raw marker
    // (-1) keeps as the server sent it.
    const struct {
        std::int32_t b;
        const char* child;
    } cases[] = {{0, "Ann"}, {-1, "{who}"}};
    // The marker spares only the text. The dialog name is expanded in both rounds, so the panel is
    // called DlgAnn each time, while its child is named Ann or keeps the raw {who}.
    for (const auto& c : cases) {
        Dispatch(ScriptQuestion(3, "<Item Name=\"{who}\"/>", "Dlg{who}", c.b));
        const DialogItem* panel = client.dialogSystem->GetInfoPanelRoot()->FindChild("DlgAnn");
        ASSERT_NE(panel, nullptr) << c.b;
        EXPECT_NE(panel->FindChild(c.child), nullptr) << c.b;
        // Both rounds look for a panel of the same name, so deleted items are cleared away before
        // the next one is built.
        client.dialogSystem->RemoveDeletedItems();
    }
    client.dialogSystem->CloseAllDialogs();
    client.dialogSystem->RemoveDeletedItems();
    testing_support::RestoreSearchPaths();
}

TEST_F(GameUpdatesTest, PartyListReadsNamesOrPrototypesBySignedByte) {
    // Filled with four entries beforehand: the three expected below show that a message replaces
    // the list and does not add to it.
    client.gameInterface.partyList.resize(4);
    NetBitStream s = BareMessage(MsgPartyPositions);
    s.WriteInt32(2);
    s.WriteUInt8(2);
    s.WriteString("Ann");
    s.WriteUInt8(4);
    s.WriteInt32(100);
    s.WriteInt32(200);
    // A negative first byte means that a prototype id follows in place of a name and that no kind
    // byte is sent, so the kind becomes 1. The position is kept without its sign: -3 gives 3.
    s.WriteUInt8(static_cast<std::uint8_t>(-3));
    s.WriteUInt16(77);
    s.WriteInt32(1);
    s.WriteInt32(2);
    // The second group has its own 16-bit count and another layout: name and prototype id both
    // come, and the position byte stands last. Here the sign is kept, so -2 stays -2.
    s.WriteUInt16(1);
    s.WriteString("Bo");
    s.WriteUInt16(88);
    s.WriteInt32(5);
    s.WriteInt32(6);
    s.WriteUInt8(static_cast<std::uint8_t>(-2));
    Dispatch(s);
    const std::vector<PartyMember>& party = client.gameInterface.partyList;
    ASSERT_EQ(party.size(), 3u);
    EXPECT_EQ(party[0].name, "Ann");
    EXPECT_EQ(party[0].kindValue, 4);
    EXPECT_EQ(party[0].position, 2);
    EXPECT_EQ(party[0].secondValue, 200);
    EXPECT_EQ(party[1].name, "");
    EXPECT_EQ(party[1].prototypeId, 77);
    EXPECT_EQ(party[1].kindValue, 1);
    EXPECT_EQ(party[1].position, 3);
    EXPECT_EQ(party[2].name, "Bo");
    EXPECT_EQ(party[2].position, -2);
    EXPECT_EQ(party[2].kindValue, 1);
}

TEST_F(GameUpdatesTest, CountsBeyondTheMessageReadNothingAndACutEntryIsNotKept) {
    NetBitStream huge = BareMessage(MsgPartyPositions);
    // The count promises over two thousand million entries and one byte follows. It has to be
    // checked against what is left before anything is reserved or read.
    huge.WriteInt32(0x7FFFFFFF);
    huge.WriteUInt8(1);
    Dispatch(huge);
    EXPECT_TRUE(client.gameInterface.partyList.empty());

    NetBitStream cut = BareMessage(MsgPartyPositions);
    cut.WriteInt32(2);
    cut.WriteUInt8(static_cast<std::uint8_t>(-1));
    cut.WriteUInt16(5);
    cut.WriteInt32(1);
    cut.WriteInt32(2);
    cut.WriteUInt8(1);
    cut.WriteString("Zed");
    cut.WriteUInt8(0);
    // The second entry ends after the first of its two numbers. It is dropped whole, while the
    // complete entry before it stays in the list.
    cut.WriteInt32(3);
    Dispatch(cut);
    ASSERT_EQ(client.gameInterface.partyList.size(), 1u);
    EXPECT_EQ(client.gameInterface.partyList[0].prototypeId, 5);

    NetBitStream offer = BareMessage(MsgRobotUpgradeOffer);
    offer.WriteInt32(1);
    offer.WriteUInt8(2);
    offer.WriteUInt16(3);
    offer.WriteUInt16(4);
    // A pair takes 8 bytes, so this many pairs need 0x200000000 bytes, which is 0 in 32 bits. A
    // length check multiplied in 32 bits would let the count pass. The kind below stays 0 although
    // 1 was sent, so nothing of a broken offer is kept.
    offer.WriteInt32(0x40000000);
    offer.WriteInt32(1);
    Dispatch(offer);
    EXPECT_EQ(client.gameInterface.upgradeRequirements.kind, 0);
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(GameUpdatesTest, UpgradeRequirementsAreKeptWholeAndLeaveTheTargetAsItWas) {
    // The message carries no target, so the handler must fill the other fields without resetting
    // the whole record.
    client.gameInterface.upgradeRequirements.target = 77;
    NetBitStream s = BareMessage(MsgRobotUpgradeOffer);
    s.WriteInt32(16);
    s.WriteUInt8(2);
    s.WriteUInt16(3);
    s.WriteUInt16(4);
    // Both counts give pairs, not numbers: 1 is followed by two integers and the 2 further down by
    // four.
    s.WriteInt32(1);
    s.WriteInt32(10);
    s.WriteInt32(11);
    s.WriteInt32(2);
    s.WriteInt32(20);
    s.WriteInt32(21);
    s.WriteInt32(22);
    s.WriteInt32(23);
    Dispatch(s);
    const UpgradeRequirements& kept = client.gameInterface.upgradeRequirements;
    EXPECT_EQ(kept.target, 77);
    EXPECT_EQ(kept.kind, 16);
    EXPECT_EQ(kept.flags, 2);
    EXPECT_EQ(kept.moneyShare, 3);
    EXPECT_EQ(kept.regls, 4);
    EXPECT_EQ(kept.requirements, (std::vector<UpgradeRequirements::Pair>{{10, 11}}));
    EXPECT_EQ(kept.modifiers, (std::vector<UpgradeRequirements::Pair>{{20, 21}, {22, 23}}));
}

// Adds a player, a recorder on the player's hero and one clan with id 3. The clan comes from a
// dispatched header, so these tests also rely on the header being read correctly.
class ClanUpdatesTest : public GameUpdatesTest {
protected:
    void SetUp() override {
        GameUpdatesTest::SetUp();
        hero = &AddPlayer();
        heroEvents = std::make_unique<EventRecorder>(hero);
        NetBitStream header = BareMessage(MsgClan);
        header.WriteInt32(kClanId);
        header.WriteString("Wolves");
        header.WriteInt32(1);
        Dispatch(header);
        clan = client.worldManager->clans.GetClan(kClanId);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the clan
        // pointer without checking it again.
        ASSERT_NE(clan, nullptr);
    }
    void TearDown() override {
        // The recorder was made on the hero, so it goes first, while the base fixture still keeps
        // the hero alive.
        heroEvents.reset();
        GameUpdatesTest::TearDown();
    }

    // The part shared by the added and changed messages. A change for an unknown name needs one
    // more bit after it, which the caller writes.
    static void WriteMember(NetBitStream& s, const char* name, std::int32_t value, bool leader, bool online) {
        s.WriteString(name);
        s.WriteInt32(value);
        s.WriteBit(leader);
        s.WriteBit(online);
    }
    void AddMember(const char* name, std::int32_t value, bool leader) {
        NetBitStream s = BareMessage(MsgClanMemberAdded);
        s.WriteInt32(kClanId);
        WriteMember(s, name, value, leader, false);
        Dispatch(s);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& member : clan->members) {
            // Puts name, value and the leader mark into one string, so a leader Ann with value 9
            // reads "Ann/9L" and one comparison covers content and order.
            names.push_back(member->name + "/" + std::to_string(member->memberValue) + (member->isLeader ? "L" : ""));
        }
        return names;
    }

    UpdateHero* hero = nullptr;
    std::unique_ptr<EventRecorder> heroEvents;
    Clan* clan = nullptr;
};

TEST_F(ClanUpdatesTest, AddingAKnownNameKeepsTheOldRecordAndChangeUpdatesIt) {
    AddMember("Ann", 5, false);
    AddMember("Ann", 9, true);
    AddMember("Bob", 1, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann/5", "Bob/1"}));
    // Three adds give three events although the second changed nothing: the hero is told even when
    // the name is already known.
    EXPECT_EQ(heroEvents->Ids(), (std::vector<std::int32_t>{30, 30, 30}));

    NetBitStream change = BareMessage(MsgClanMemberChanged);
    change.WriteInt32(kClanId);
    WriteMember(change, "Ann", 9, true, true);
    Dispatch(change);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann/9L", "Bob/1"}));
    EXPECT_TRUE(clan->members[0]->isOnline);
    EXPECT_EQ(heroEvents->Ids().back(), 32);
}

TEST_F(ClanUpdatesTest, ChangeOfAnUnknownNameRenamesOnlyWithItsBit) {
    AddMember("Ann", 5, false);
    heroEvents->events.clear();
    NetBitStream noBit = BareMessage(MsgClanMemberChanged);
    noBit.WriteInt32(kClanId);
    WriteMember(noBit, "Anna", 7, false, false);
    noBit.WriteBit(false);
    Dispatch(noBit);
    EXPECT_EQ(Names(), std::vector<std::string>{"Ann/5"});
    EXPECT_TRUE(heroEvents->events.empty());

    NetBitStream rename = BareMessage(MsgClanMemberChanged);
    rename.WriteInt32(kClanId);
    WriteMember(rename, "Anna", 7, false, false);
    rename.WriteBit(true);
    // The member record carries the new name and the old one comes last, behind the set bit. The
    // record found under Ann takes over the new name and the value 7, and event 33 is sent in
    // place of 32.
    rename.WriteString("Ann");
    Dispatch(rename);
    EXPECT_EQ(Names(), std::vector<std::string>{"Anna/7"});
    EXPECT_EQ(heroEvents->Ids(), std::vector<std::int32_t>{33});
}

TEST_F(ClanUpdatesTest, DeleteRemovesTheFirstMemberOfTheNameAndTellsTheHero) {
    AddMember("Ann", 5, false);
    AddMember("Bob", 1, false);
    heroEvents->events.clear();
    // Names are compared with their case: "ann" finds nobody and sends nothing, so the single
    // event 31 belongs to the second round.
    for (const char* name : {"ann", "Ann"}) {
        NetBitStream s = BareMessage(MsgClanMemberDeleted);
        s.WriteInt32(kClanId);
        s.WriteString(name);
        Dispatch(s);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Bob/1"});
    EXPECT_EQ(heroEvents->Ids(), std::vector<std::int32_t>{31});
}

TEST_F(ClanUpdatesTest, UnknownClanIdsAreConsumedWithoutChanges) {
    // Only clan 3 exists. The ids cover zero, a negative number, the next number up and one far
    // beyond, and none of them may reach the clan or block the queue.
    for (const std::int32_t id : {0, -5, 4, 1000000}) {
        NetBitStream s = BareMessage(MsgClanMemberAdded);
        s.WriteInt32(id);
        WriteMember(s, "Ann", 5, false, false);
        Dispatch(s);
    }
    EXPECT_TRUE(clan->members.empty());
    EXPECT_TRUE(client.packetQueue.empty());
}

TEST_F(ClanUpdatesTest, RelationChangesKeepEachListFreeOfDuplicates) {
    // The relation message names only the other clan. The player's own clan is taken from these
    // two fields of the robot, so they must be set before the first relate call.
    playerRobot->paramId = 0x10000000u;
    playerRobot->paramValue = kClanId;
    auto relate = [&](std::int32_t other, std::uint8_t relation) {
        NetBitStream s = BareMessage(MsgClanRelationChanged);
        s.WriteInt32(other);
        s.WriteUInt8(relation);
        Dispatch(s);
    };
    relate(8, 1);
    relate(8, 1);
    relate(9, 2);
    EXPECT_EQ(clan->firstRelations, std::vector<std::int32_t>{8});
    EXPECT_EQ(clan->secondRelations, std::vector<std::int32_t>{9});
    // Moving clan 9 to relation 1 also takes it out of the second list, so a clan is never in
    // both. Relation 0 then removes clan 8 without adding it anywhere.
    relate(9, 1);
    EXPECT_EQ(clan->firstRelations, (std::vector<std::int32_t>{8, 9}));
    EXPECT_TRUE(clan->secondRelations.empty());
    relate(8, 0);
    EXPECT_EQ(clan->firstRelations, std::vector<std::int32_t>{9});
    EXPECT_EQ(heroEvents->events.back().id, 35);
    EXPECT_EQ(heroEvents->events.back().object, 8u);
    EXPECT_EQ(heroEvents->events.back().extra, 0u);
    // A clan number past the integer range (the server's) is no clan.
    playerRobot->paramValue = 4.0e9f;
    relate(8, 1);
    EXPECT_EQ(clan->firstRelations, std::vector<std::int32_t>{9});
}

TEST_F(ClanUpdatesTest, DeletedClanTellsItsObserversAndLosesItsId) {
    EventRecorder clanEvents(clan);
    NetBitStream s = BareMessage(MsgClanDeleted);
    s.WriteInt32(kClanId);
    Dispatch(s);
    EXPECT_EQ(clanEvents.Ids(), std::vector<std::int32_t>{0});
    // The record is still readable after the message: it is marked by id 0 and not destroyed at
    // once, so pointers held by observers stay usable here.
    EXPECT_EQ(clan->id, 0);
}

} // namespace
