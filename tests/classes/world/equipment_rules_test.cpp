/*
 * Tests two sets of rules: fitting a robot with its default items, and deciding whether a robot
 * may install an item. The first walks a list of entries, looks up the prototype through a host,
 * takes a random draw, checks condition and chance, then creates the item and tries slots for it.
 * An item that finds no slot is removed. A fake host plays the robot and records the outcome,
 * while seeded generators make the draws repeatable. The second works on plain facts about robot,
 * item and pilot, asking for the pilot's skill through a callback.
 */
#include "classes/world/equipment_rules.h"

#include "classes/common/game_random.h"
#include "classes/entities/entity.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr std::uint32_t kFixedSeed = 20261216;

// Item prototypes by index, a robot with a set of taken slots, and a record
// of what the rules did.
class FakeEquipmentHost : public EquipmentHost {
public:
    // Added when an item is created, with slot -1, and updated once the item gets a slot. The
    // record stays after a removal, so the number of records is the number of items created.
    struct Placed {
        std::int32_t index;
        std::int8_t data;
        std::int32_t slot; // -1: removed again
    };

    const ItemFacts* FindItemPrototype(std::int32_t index) override {
        const auto it = items.find(index);
        return it != items.end() ? &it->second : nullptr;
    }
    Entity* CreateItem(std::int32_t index, std::int8_t data) override {
        // The host owns the items through pointers, so an address handed out stays valid while the
        // vector grows. This vector and the records grow together, and the last element of both is
        // the item in hand.
        created_.push_back(std::make_unique<Entity>());
        placed.push_back({index, data, -1});
        return created_.back().get();
    }
    bool PutIntoOverride(Entity& item, std::int32_t slot) override {
        EXPECT_EQ(&item, created_.back().get());
        // The insertion tests and claims the slot in one step. A refusal leaves the record at -1,
        // so the rules can offer the same item another slot.
        if (!takenSlots.insert(slot).second) {
            return false;
        }
        placed.back().slot = slot;
        return true;
    }
    void RemoveItem(Entity& item) override {
        EXPECT_EQ(&item, created_.back().get());
        // Removal is expected just for an item that got no slot. The entity itself lives on in the
        // host until the host is destroyed.
        EXPECT_EQ(placed.back().slot, -1);
        ++removed;
    }

    std::map<std::int32_t, ItemFacts> items;
    std::set<std::int32_t> takenSlots;
    std::vector<Placed> placed;
    std::int32_t removed = 0;

private:
    std::vector<std::unique_ptr<Entity>> created_;
};

ItemFacts ItemOfCategory(std::int32_t category) {
    ItemFacts item;
    item.category = category;
    return item;
}

// Condition -1 lets the entry through and chance 1.0 accepts the draw, so the outcome depends on
// the item's category and the free slots alone.
EquipmentEntry Always(std::int32_t index, std::int8_t data = 0) {
    return {index, -1, 1.0f, data};
}

// Repeats the first draw after a seed on a separate generator, so a test can set a chance exactly
// at that value or just below it.
float DrawAfter(std::uint32_t seed) {
    GameRandom random;
    random.Seed(seed);
    return static_cast<float>(random.NextDraw()) / 32767.0f;
}

TEST(EquipDefaultItemsTest, EachSlotKindGoesToItsFirstSlot) {
    // Category 6 gets no slot, and 0, 9 and -1 lie outside the range 1 to 8. Such an item is still
    // created before it is removed, which is why each row expects one record.
    const struct {
        std::int32_t category;
        std::int32_t slot; // -1: no slot, the item is removed
    } cases[] = {
        {1, 8}, {2, 4}, {3, 10}, {4, 0}, {5, 2}, {6, -1}, {7, 14}, {8, 20}, {0, -1}, {9, -1}, {-1, -1},
    };
    for (const auto& c : cases) {
        FakeEquipmentHost host;
        host.items[100] = ItemOfCategory(c.category);
        const std::vector<EquipmentEntry> entries = {Always(100, 7)};
        GameRandom random;
        random.Seed(kFixedSeed);
        EXPECT_TRUE(EquipDefaultItems(&entries, host, random)) << c.category;
        ASSERT_EQ(host.placed.size(), 1u) << c.category;
        EXPECT_EQ(host.placed[0].index, 100);
        EXPECT_EQ(host.placed[0].data, 7);
        EXPECT_EQ(host.placed[0].slot, c.slot) << c.category;
        EXPECT_EQ(host.removed, c.slot < 0 ? 1 : 0) << c.category;
    }
}

TEST(EquipDefaultItemsTest, TakenSlotsPassTheItemOnDownTheList) {
    FakeEquipmentHost host;
    host.items[1] = ItemOfCategory(5);
    // Kind 5 starts at slot 2, as in the table above. With 2, 3 and 28 taken the first item lands
    // in 29, and since a fitted item claims its slot, the next moves on to 30.
    host.takenSlots = {2, 3, 28};
    // Five items of kind 5: slots 29, 30, 31, then none left.
    const std::vector<EquipmentEntry> entries(5, Always(1));
    GameRandom random;
    random.Seed(kFixedSeed);
    EquipDefaultItems(&entries, host, random);
    ASSERT_EQ(host.placed.size(), 5u);
    EXPECT_EQ(host.placed[0].slot, 29);
    EXPECT_EQ(host.placed[1].slot, 30);
    EXPECT_EQ(host.placed[2].slot, 31);
    EXPECT_EQ(host.placed[3].slot, -1);
    EXPECT_EQ(host.placed[4].slot, -1);
    // Running out of slots does not end the walk: the fourth and fifth items are both created and
    // then removed.
    EXPECT_EQ(host.removed, 2);
}

TEST(EquipDefaultItemsTest, EveryItemEntryDrawsBeforeItsConditionIsLookedAt) {
    FakeEquipmentHost host;
    host.items[10] = ItemOfCategory(2);
    // Registered under the default index and not under 0, so the last entry finds an item only if
    // its 0 is replaced before the lookup. Category 3 then leads to slot 10.
    host.items[EntityPrototype::kDefaultPrototypeIndex] = ItemOfCategory(3);
    const std::vector<EquipmentEntry> entries = {
        {55, -1, 1.0f, 0},  // not an item prototype: no draw
        {10, 0, 1.0f, 0},   // condition not -1: a draw, no item
        {10, -1, -0.5f, 0}, // never drawn high enough: a draw, no item
        {0, -1, 1.0f, 3},   // index 0 stands for the default prototype
    };
    GameRandom random;
    random.Seed(kFixedSeed);
    EXPECT_TRUE(EquipDefaultItems(&entries, host, random));

    GameRandom expected;
    expected.Seed(kFixedSeed);
    // Three of the four entries cost a draw. Comparing the generator states catches a draw skipped
    // or added, which would shift later results from the same generator.
    for (int draw = 0; draw < 3; ++draw) {
        expected.NextSeed();
    }
    EXPECT_EQ(random.GetSeed(), expected.GetSeed());
    ASSERT_EQ(host.placed.size(), 1u);
    EXPECT_EQ(host.placed[0].index, EntityPrototype::kDefaultPrototypeIndex);
    EXPECT_EQ(host.placed[0].data, 3);
    EXPECT_EQ(host.placed[0].slot, 10);
}

TEST(EquipDefaultItemsTest, ChanceIsComparedWithTheDraw) {
    // The fixed seed's first draw, between the chances below.
    const float draw = DrawAfter(kFixedSeed);
    // Equality counts as a hit, so a draw of exactly 0 would equip the row with chance 0.0. The
    // table holds for a draw strictly between 0 and 1.
    ASSERT_GT(draw, 0.0f);
    ASSERT_LT(draw, 1.0f);
    const struct {
        float chance;
        bool equipped;
    } cases[] = {
        {1.0f, true}, {draw, true}, {draw - 1e-4f, false}, {0.0f, false}, {-0.1f, false},
    };
    for (const auto& c : cases) {
        FakeEquipmentHost host;
        host.items[10] = ItemOfCategory(8);
        const std::vector<EquipmentEntry> entries = {{10, -1, c.chance, 0}};
        GameRandom random;
        random.Seed(kFixedSeed);
        EquipDefaultItems(&entries, host, random);
        EXPECT_EQ(host.placed.size(), c.equipped ? 1u : 0u) << c.chance;
    }
}

TEST(EquipDefaultItemsTest, NoListIsFalseAndDrawsNothing) {
    FakeEquipmentHost host;
    GameRandom random;
    random.Seed(kFixedSeed);
    EXPECT_FALSE(EquipDefaultItems(nullptr, host, random));
    // An empty list differs from a missing one: it returns true, though it takes no draw either.
    const std::vector<EquipmentEntry> none;
    EXPECT_TRUE(EquipDefaultItems(&none, host, random));
    EXPECT_EQ(random.GetSeed(), kFixedSeed);
}

TEST(CanInstallItemTest, SkillParameterByItemClass) {
    // Kind 4 splits on its maxima: 0x400 while the impact value is at least the energy value, as
    // with 5 and 5, and 0x800 once energy is higher, as with 5 and 6. A result of 0 means that no
    // skill applies, also for kinds out of range such as -1.
    const struct {
        std::int32_t weaponKind;
        std::int32_t impactMax;
        std::int32_t energyMax;
        std::uint32_t parameter;
    } cases[] = {
        {0, 0, 0, 0x80},     {1, 0, 0, 0},         {2, 0, 0, 0x200},    {3, 0, 0, 0x100},    {4, 5, 5, 0x400},
        {4, 5, 4, 0x400},    {4, 5, 6, 0x800},     {5, 0, 0, 0},        {6, 0, 0, 0x40},     {7, 0, 0, 0x4000},
        {8, 0, 0, 0x1000},   {9, 0, 0, 0x2000},    {10, 0, 0, 0x10000}, {11, 0, 0, 0x20000}, {12, 0, 0, 0x40000},
        {13, 0, 0, 0x80000}, {14, 0, 0, 0x100000}, {15, 0, 0, 0},       {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ItemFacts item;
        item.weaponKind = c.weaponKind;
        item.impactMax = c.impactMax;
        item.energyMax = c.energyMax;
        EXPECT_EQ(SkillParameterFor(item), c.parameter) << c.weaponKind << " " << c.impactMax << " " << c.energyMax;
    }
}

TEST(CanInstallItemTest, Rules) {
    // Both robots are of class 2 and differ in the interactive flag alone. Without it, a wrong
    // class and a level of 200 against the pilot's 80 do not matter.
    const RobotFacts interactive{true, 2};
    const RobotFacts plain{false, 2};
    struct Case {
        const char* what;
        RobotFacts robot;
        std::int32_t robotCase;
        std::uint8_t heroLevel;
        std::int32_t itemClass;
        std::int32_t weaponKind;
        bool withPilot;
        std::int32_t skill;
        bool installs;
    };
    // The pilot is level 80.
    const Case cases[] = {
        {"robot without the interactive flag takes anything", plain, 3, 200, 1, 0, true, 0, true},
        {"other robot class", interactive, 3, 0, 0, 0, true, 0, false},
        {"any robot class", interactive, kAnyRobotCase, 0, 0, 0, true, 0, true},
        {"no pilot", interactive, 2, 200, 1, 0, false, 0, true},
        {"pilot's level too low", interactive, 2, 81, 0, 0, true, 0, false},
        {"pilot's level reached", interactive, 2, 80, 0, 0, true, 0, true},
        {"not a skilled item", interactive, 2, 70, 0, 0, true, 0, true},
        {"skilled item of a class without a skill", interactive, 2, 70, 1, 5, true, 0, true},
        {"at the threshold no skill is needed", interactive, 2, 50, 1, 0, true, 0, true},
        {"above the threshold the skill must reach it", interactive, 2, 70, 1, 0, true, 69, false},
        {"skill reached", interactive, 2, 70, 1, 0, true, 70, true},
    };
    for (const Case& c : cases) {
        ItemFacts item;
        item.robotCase = c.robotCase;
        item.heroLevel = c.heroLevel;
        item.itemClass = c.itemClass;
        item.weaponKind = c.weaponKind;
        // Stays empty in rows decided before the skill is consulted. Otherwise it must hold
        // exactly one request, for the parameter of weapon kind 0.
        std::vector<std::uint32_t> asked;
        PilotFacts pilot;
        pilot.level = 80.0f;
        pilot.skillLevel = [&](std::uint32_t parameter) {
            asked.push_back(parameter);
            return c.skill;
        };
        // The last argument is the threshold. An item of level 70 passes the pilot's level 80 but
        // is above 50, so the skill must reach 70: 69 fails and 70 passes. An item of level 50 is
        // not above it and needs no skill.
        EXPECT_EQ(CanInstallItem(c.robot, item, c.withPilot ? &pilot : nullptr, 50), c.installs) << c.what;
        if (!asked.empty()) {
            EXPECT_EQ(asked, std::vector<std::uint32_t>{0x80}) << c.what;
        }
    }
}

TEST(CanInstallItemTest, ThresholdComesFromTheCaller) {
    ItemFacts item;
    item.robotCase = kAnyRobotCase;
    item.heroLevel = 60;
    item.itemClass = kSkilledItemClass;
    item.weaponKind = 2;
    PilotFacts pilot;
    pilot.level = 100.0f;
    pilot.skillLevel = [](std::uint32_t) { return 0; };
    // With a skill of 0, the level 60 item is refused once the threshold is 59 and accepted at 60,
    // so the comparison is strict.
    EXPECT_FALSE(CanInstallItem({true, 1}, item, &pilot, 59));
    EXPECT_TRUE(CanInstallItem({true, 1}, item, &pilot, 60));
}

} // namespace
