/*
 * Checks how locations, deposits and quests take in values, from SetParam or from a network
 * update, and which change bits they raise while doing so. Updates are written by hand into a
 * NetBitStream in the order the entity reads them, starting with a byte and a 32-bit integer
 * common to all three types. Change bits pile up until FlushChanges, so tests flush between steps
 * to see what a single step marked. Locations are made from prototypes and registered in the
 * world, because the holder tests find a holder by its id.
 */
#include "classes/entities/location.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/deposit.h"
#include "classes/entities/item.h"
#include "classes/entities/quest.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

namespace {

class LocationTest : public EntityTest {
protected:
    // Uses `id` for both the prototype and the entity, so a test that makes several locations must
    // give each its own. The fixture owns the result, and the returned reference is good until the
    // test ends.
    Location& MakeLocation(const char* kindName, std::uint32_t id) {
        entity_fixtures::PrototypeSpec spec;
        spec.classCode = class_code::PrototypeCodeOf(class_code::kLocation);
        spec.id = static_cast<std::int32_t>(id);
        spec.locationKindName = kindName;
        EntityPrototype* prototype = AddPrototype(spec);
        locations.emplace_back(static_cast<Location*>(prototype->CreateEntity()));
        Location& location = *locations.back();
        prototype->InitEntity(location, 0);
        location.SetId(id);
        world.entitiesById.emplace_back(id, &location);
        return location;
    }

    // Holding pointers rather than locations keeps earlier references valid when the vector grows,
    // which matters where a test makes several. The world's list points at the same objects.
    std::vector<std::unique_ptr<Location>> locations;
};

TEST_F(LocationTest, KindNamesAreComparedExactly) {
    // "none" is a name in its own right with its own kind, whereas an unknown name gives kOther. A
    // different case, a trailing space and an empty name all count as unknown.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"none", location_kind::kNone},
        {"City", location_kind::kCity},
        {"Shop", location_kind::kShop},
        {"Empty", location_kind::kEmpty},
        {"Government", location_kind::kGovernment},
        {"ShopBody", location_kind::kShopBody},
        {"Teleport", location_kind::kTeleport},
        {"OutOfGame", location_kind::kOutOfGame},
        {"city", location_kind::kOther},
        {"", location_kind::kOther},
        {"City ", location_kind::kOther},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(location_kind::OfName(name), kind) << '"' << name << '"';
    }
}

TEST_F(LocationTest, WhatACityTeleportOrOutOfGameHoldsIsInside) {
    const std::pair<const char*, bool> cases[] = {{"City", true},  {"Teleport", true}, {"OutOfGame", true},
                                                  {"Shop", false}, {"none", false},    {"city", false}};
    // The six cases take ids 40 to 45, clear of the 60 and 61 used further down.
    std::uint32_t id = 40;
    for (const auto& [name, inside] : cases) {
        Location& location = MakeLocation(name, id++);
        EXPECT_EQ(location.TestHolderChain(), inside) << name;
        EXPECT_EQ(LocationKindOf(location) == location_kind::kShop, std::string(name) == "Shop");
    }
    // A robot parked in a teleport, and an item in that robot's slot.
    Location& teleport = MakeLocation("Teleport", 60);
    // The last slot field is the holder's id, which makes a chain of two steps: the item names 61,
    // the robot, and the robot names 60, the teleport. The robot is registered so that 61 can be
    // resolved; the item isn't, as nothing names it as a holder.
    Active robot;
    robot.SetId(61);
    robot.SetSlot(SlotRecord{0, 0, 0, teleport.GetId()});
    world.entitiesById.emplace_back(61, &robot);
    Active item;
    item.SetSlot(SlotRecord{1, 8, 0, 61});
    EXPECT_TRUE(robot.TestHolderChain());
    EXPECT_TRUE(item.TestHolderChain());
    // An entity that isn't a location gives kNone, not the kOther of a location with an unknown
    // name.
    Active plain;
    EXPECT_EQ(LocationKindOf(plain), location_kind::kNone);
}

TEST_F(LocationTest, ValuesAreStoredAsIntegersAndMarkedOnlyWhenTheyDiffer) {
    Location& location = MakeLocation("City", 70);
    location.SetParam(Location::kValueParam, 3.0f, 1);
    EXPECT_EQ(location.GetParam(Location::kValueParam), 3.0f);
    EXPECT_EQ(location.GetChanged() & Location::kValueParam, Location::kValueParam);
    // Clears the bit raised above; otherwise the repeat of 3.0 below would still show it and the
    // check for 0 would fail.
    location.FlushChanges();
    location.SetParam(Location::kValueParam, 3.0f, 1);
    EXPECT_EQ(location.GetChanged(), 0u);
    // A fraction is cut off, and never equals what is kept: marked each time.
    location.SetParam(Location::kValueParam, 3.9f, 1);
    EXPECT_EQ(location.GetParam(Location::kValueParam), 3.0f);
    // Compares the whole mask, so this also shows that no other bit was raised, which the masked
    // check after the first SetParam does not.
    EXPECT_EQ(location.GetChanged(), Location::kValueParam);
    location.FlushChanges();
    location.SetParam(Location::kValueParam, 3.9f, 1);
    EXPECT_EQ(location.GetChanged(), Location::kValueParam);
    location.SetParam(Location::kHighValueParam, -5.0f, 0);
    EXPECT_EQ(location.GetParam(Location::kHighValueParam), -5.0f);
    // Others go to the active.
    location.SetParam(param_id::kNation, 4.0f, 0);
    EXPECT_EQ(location.GetNation(), 4);
}

TEST_F(LocationTest, OnlyACityReadsItsTextFromTheUpdate) {
    // Both kinds get the same update except for the text, which sits between the hit points and
    // the value. A shop that tried to read a text, or a city that skipped it, would take the
    // following integers from the wrong place.
    for (const char* kind : {"City", "Shop"}) {
        SCOPED_TRACE(kind);
        Location& location = MakeLocation(kind, std::string(kind) == "City" ? 80 : 81);
        NetBitStream update;
        update.WriteUInt8(2);   // nation
        update.WriteInt32(100); // hit points
        if (std::string(kind) == "City") {
            update.WriteString("Harbour town");
        }
        update.WriteInt32(12);
        update.WriteInt32(-3);
        update.WriteInt32(0x80);
        location.ReadUpdate(update, 0);
        // A read past the end would set the failure flag, so this confirms that the kind did not
        // ask for more than was written.
        EXPECT_FALSE(update.IsFailed());
        EXPECT_EQ(location.GetParam(Location::kValueParam), 12.0f);
        EXPECT_EQ(location.GetParam(Location::kHighValueParam), -3.0f);
        EXPECT_EQ(location.GetLocationFlags(), 0x80);
        EXPECT_EQ(location.GetText(), std::string(kind) == "City" ? "Harbour town" : "");
        // The text raises its bit even though the value, read in the same call, does not.
        EXPECT_EQ((location.GetChanged() & Location::kTextParam) != 0, std::string(kind) == "City");
        EXPECT_EQ(location.GetChanged() & Location::kValueParam, 0u); // read without notifying
    }
}

TEST_F(LocationTest, ACutUpdateKeepsTheFieldsItDidNotReach) {
    Location& location = MakeLocation("Shop", 90);
    // A non-zero value set beforehand tells a field that was kept from one that a failed read had
    // reset to 0.
    location.SetParam(Location::kHighValueParam, 8.0f, 0);
    NetBitStream update;
    update.WriteUInt8(2);
    update.WriteInt32(100);
    // The stream ends after the value. A shop has no text, so 12 is still read in full, while the
    // high value and the flags find nothing left and stay at 8 and at their initial setting.
    update.WriteInt32(12);
    location.ReadUpdate(update, 0);
    EXPECT_EQ(location.GetParam(Location::kValueParam), 12.0f);
    EXPECT_EQ(location.GetParam(Location::kHighValueParam), 8.0f);
    EXPECT_EQ(location.GetLocationFlags(), Location::kInitialFlags);
}

class DepositTest : public EntityTest {};

TEST_F(DepositTest, TheAmountNeverPassesTheMaximumAndRepeatsMarkNothing) {
    Deposit deposit;
    // Every call feeds the same deposit, so each update is judged against what the previous one
    // left. The maximum is a signed 32-bit field and comes before the amount, which is an unsigned
    // 16-bit one.
    auto update = [&](std::int32_t maximum, std::uint16_t amount) {
        NetBitStream out;
        out.WriteUInt8(1);
        out.WriteInt32(100);
        out.WriteInt32(maximum);
        out.WriteUInt16(amount);
        deposit.ReadUpdate(out, 0);
    };
    update(500, 320);
    EXPECT_EQ(deposit.GetMaxAmount(), 500);
    EXPECT_EQ(deposit.GetParam(Deposit::kAmountParam), 320.0f);
    EXPECT_EQ(deposit.GetChanged() & Deposit::kAmountParam, Deposit::kAmountParam);
    deposit.FlushChanges();
    update(500, 320);
    EXPECT_EQ(deposit.GetChanged() & Deposit::kAmountParam, 0u);
    // The amount is limited by the maximum from the same update: 900 becomes 200, not the 500 that
    // the earlier maximum would have allowed.
    update(200, 900);
    EXPECT_EQ(deposit.GetParam(Deposit::kAmountParam), 200.0f);
    // Parameters of no meaning to a deposit read as 0.
    EXPECT_EQ(deposit.GetParam(Location::kValueParam), 0.0f);
    deposit.SetName("Ore");
    // The label shows the amount after limiting, then the maximum, so the 900 that was sent
    // doesn't appear.
    EXPECT_EQ(deposit.LabelText(), "Ore 200/200");
}

TEST_F(DepositTest, QuestTextsComeAsTheyStandAndMarkTheirBit) {
    Quest quest;
    NetBitStream out;
    out.WriteUInt8(1);
    out.WriteInt32(100);
    // The text comes first and the description second. The %name% mark must come back unchanged,
    // since reading the update does not fill it in.
    out.WriteString("Find %name%");
    out.WriteString("East of the well");
    quest.ReadUpdate(out, 0);
    EXPECT_EQ(quest.GetText(), "Find %name%");
    EXPECT_EQ(quest.GetDescription(), "East of the well");
    EXPECT_EQ(quest.GetChanged() & Quest::kTextParam, Quest::kTextParam);
    // These fields are set directly because the update above doesn't carry them; the checks below
    // show that CopyTo takes them over to a fresh quest.
    quest.questValues = {1, 2};
    quest.questValueA = 5;
    Quest copy;
    quest.CopyTo(copy);
    EXPECT_EQ(copy.questValues, quest.questValues);
    EXPECT_EQ(copy.questValueA, 5);
}

} // namespace
