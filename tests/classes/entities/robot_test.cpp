/*
 * Tests the robot entity without drawing: stats from prototype, pilot and items, slot choice,
 * damage texts and markers, weapon cooling, the network update and the prototype record. The
 * shared fixture makes one pilotable robot with id 1 in a fake world, and tests add items, pilots
 * and service callbacks to it. Most stat checks follow one path: items are attached to slots, the
 * stats are marked stale, and the next GetStat rebuilds them. Entities that are looked up by id
 * must be registered in the world first.
 */
#include "classes/entities/robot.h"

#include "classes/common/dialog_services.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/item.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/item_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

namespace {

// A damage marker: an effect-class object.
class FakeMarker : public Object {
public:
    std::uint32_t GetType() const override { return class_code::kEffect; }
};

// Knows a single font set, "small", of size 20. Damage text sizes are checked with it, for example
// 20 for a change of -100 and 14 for 0.
class SmallFontDialog : public DialogServices {
public:
    bool FindFontSet(const std::string& name, FontSet& found) const override {
        if (name != "small") {
            return false;
        }
        found.size = 20;
        return true;
    }
};

// Owns the robot, its prototype and the items. The round base values keep the stat formulas easy
// to follow by hand.
class RobotTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        robotPrototype.SetId(20);
        robotPrototype.SetFlags(robotPrototype.GetFlags() | prototype_flag::kPilotable);
        robotPrototype.armourBase = 100;
        robotPrototype.shieldBase = 50;
        robotPrototype.capacityBase = 1000;
        robotPrototype.maxHitPoints = 2000;
        robotPrototype.price = 1000;
        robot.reset(static_cast<Robot*>(robotPrototype.CreateEntity()));
        robot->SetWorld(&world);
        robotPrototype.InitEntity(*robot, 0);
        robot->SetId(1);
        Register(*robot);
    }
    // The world stores the id as it is now next to a plain pointer. An entity whose id changes
    // later has to be registered again, and the world does not keep it alive.
    void Register(Entity& entity) { world.entitiesById.emplace_back(entity.GetId(), &entity); }
    // Looks the prototype up by the spec's id first, so a spec counts only when its id is new.
    // Later calls with the same id share the stored prototype whatever else their spec says. Item
    // ids run from 100 in order of creation.
    Item& NewItem(const entity_fixtures::PrototypeSpec& spec) {
        EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(spec.id);
        if (prototype == nullptr) {
            prototype = AddPrototype(spec);
        }
        items.push_back(MakeItem(world, prototype, 100 + static_cast<std::uint32_t>(items.size())));
        // The vector holds pointers to the items, so this reference stays valid when later items
        // make the vector grow.
        return *items.back();
    }
    // Kind 0 means carried, kSlotKindInstalled fitted, and kSlotKindOverride an override. The kind
    // decides whether the robot lists the item among its children or in a slot list.
    void Install(Item& item, std::int32_t slot, std::int32_t kind = kSlotKindInstalled) {
        robot->AttachToSlot(SlotRecord{kind, slot, 0, robot->GetId()}, item);
    }

    // Declared before the robot and the items, so it is destroyed after them; the robot keeps
    // using its prototype during its whole life.
    RobotPrototype robotPrototype;
    std::unique_ptr<Robot> robot;
    std::vector<std::unique_ptr<Item>> items;
};

// Works through one full set: a pilot with skills, working armour and generator, and a broken
// armour. Each stat is read twice, as the base value and with the effects applied, so an effect
// that slips into the wrong one is noticed.
TEST_F(RobotTest, StatsOfARobotWithAPilotAndTwoModifiedItems) {
    FakePilot pilot;
    pilot.SetId(2);
    pilot.params = {{2048, 10},     {4096, 20},    {8192, 800},    {0x4000, 30},   {0x8000, 40},
                    {0x80000, 100}, {0x40000, 50}, {0x100000, 20}, {0x200000, 60}, {0x400000, 7}};
    Register(pilot);
    // A pilot is attached through the same call as an item, with slot kind 0 and index -1, and
    // GetPilot then finds it.
    robot->AttachToSlot(SlotRecord{0, -1, 0, robot->GetId()}, pilot);
    ASSERT_EQ(robot->GetPilot(), &pilot);

    // Each effect is a stat, a kind and a value. Here kind 1 adds and kind 2 is a percentage: {27,
    // 2, 10} becomes x 1.1.
    AddPrototype(ModifierSpec(501, {{27, 2, 10.0f}, {53, 1, 50.0f}}));
    AddPrototype(ModifierSpec(502, {{32, 1, 5.0f}, {14, 1, 20.0f}}));
    Item& armour = NewItem(ItemSpec(80, item_class::kArmour, IntBlock({200}, {0})));
    armour.AddModifier(501, 1);
    Item& generator = NewItem(ItemSpec(81, item_class::kGenerator, IntBlock({300}, {0})));
    // Level 2 applies the modifier twice: 5 becomes 10 for stat 32 and 20 becomes 40 for stat 14.
    generator.AddModifier(502, 2);
    Item& broken = NewItem(ItemSpec(80, item_class::kArmour, IntBlock({200}, {0})));
    broken.SetParam(param_id::kHitPoints, 1, 0);
    broken.AddModifier(501, 1);
    Install(armour, 20);
    Install(generator, 4);
    Install(broken, 21); // 1 hit point: neither its armour nor its effects count

    // The robot's effects, sorted: (14, add 40) [two level copies of 20
    // merged], (27, x1.1), (32, add 10), (53, add 50: the item's own stat).
    struct Case {
        std::int32_t stat;
        float base;
        float full;
    };
    // The base of stat 27 already uses the full value of stat 14, 140 and not 100. So 350 x (1 +
    // 2.1) = 1085 is the base, and the x 1.1 of the armour's modifier makes 1193.5 of it.
    const Case cases[] = {
        {3, 10, 10},
        {4, 20, 20},
        {5, 696, 696}, // trade is capped
        {6, 30, 30},
        {7, 40, 40},
        {13, 40, 40},
        {14, 100, 140},
        {15, 50, 50},
        {16, 20, 20},
        {17, 60, 60},
        {2, 5, 5},
        {26, 10, 10},
        // (100 + armour 200 + 50) x (1 + 140 x 0.015), then x 1.1
        {27, 350 * 3.1f, 350 * 3.1f * 1.1f},
        // 50 x (1 + 50 x 0.015)
        {28, 87.5f, 87.5f},
        // 1000 x (1 + 20 x 0.015)
        {29, 1300, 1300},
        {30, 0, 0},
        // weights 12 + 12 + 12 (the broken one is in a slot too)
        {31, 36, 36},
        // 300 x (1 + 60 x 0.0075), then + 10
        {32, 435, 445},
        {33, 0, 0},
        {34, 2000, 2000},
        {35, 0, 0},
        {36, 0, 0},
        // 1 + weapon skill 40 x 0.015; 25 takes engineering 30
        {18, 1.6f, 1.6f},
        {22, 1.6f, 1.6f},
        {24, 1.6f, 1.6f},
        {25, 1.45f, 1.45f},
    };
    // Forces a rebuild at the next read, so the expected values are compared with the pilot and
    // items attached above.
    robot->MarkStatsStale();
    for (const Case& c : cases) {
        EXPECT_NEAR(robot->GetStat(c.stat, 0.0f, false), c.base, 1e-3f) << c.stat;
        EXPECT_NEAR(robot->GetStat(c.stat, 0.0f, true), c.full, 1e-3f) << c.stat;
    }
    // The added value counts only for the prices and stat 37.
    EXPECT_NEAR(robot->GetStat(27, 100.0f, true), 350 * 3.1f * 1.1f, 1e-3f);
    // Stat 0 is the price, 1000 from the prototype plus the added 50. With no jet price stat 1
    // stays 0, and the added value does not turn it into 50.
    EXPECT_FLOAT_EQ(robot->GetStat(0, 50.0f, true), 1050.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(1, 50.0f, true), 0.0f); // no jet price
    // The added 3 joins the 7 that the pilot carries in parameter 0x400000. Without a pilot the
    // same call gives 3.
    EXPECT_FLOAT_EQ(robot->GetStat(37, 3.0f, true), 10.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(38, 0.0f, true), 100.0f);
    // A stat number the robot does not know gives 0 and drops the added value.
    EXPECT_FLOAT_EQ(robot->GetStat(99, 5.0f, true), 0.0f);

    std::string text;
    // Appends to the string and does not clear it. Only the armour's 10 percent shows up for stat
    // 27: the broken copy with the same modifier adds no second text.
    robot->AppendEffectTexts(text, 27);
    EXPECT_EQ(text, "+10^");
    // Taking the generator out makes the cache stale and the power 0.
    robot->DetachFromSlot(generator);
    EXPECT_TRUE(robot->AreStatsStale());
    // The generator's own 300 and the + 10 of its modifier both leave with it. The + 40 on stat 14
    // came from the same item, so that stat falls back to the pilot's 100.
    EXPECT_FLOAT_EQ(robot->GetStat(32, 0.0f, true), 0.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(14, 0.0f, true), 100.0f);
}

// The rebuild gathers the items' effects once for all stats; each stat's
// full value must still be its base with every working item's records for
// that stat applied in effect order, as a rebuild stat by stat would do,
// whatever the items, their slots and modifier levels, and after the items
// change between rebuilds.
TEST_F(RobotTest, FullStatsMatchAStatByStatRebuildOverRandomItemSets) {
    FakePilot pilot;
    pilot.SetId(2);
    pilot.params = {{0x80000, 100}, {0x40000, 50}, {0x100000, 20}, {0x200000, 60}, {0x8000, 40}, {0x4000, 30}};
    Register(pilot);
    robot->AttachToSlot(SlotRecord{0, -1, 0, robot->GetId()}, pilot);

    // The fixed seed makes the engine's numbers repeatable. std::shuffle may use them differently
    // in each standard library, so the expectations are computed from the actual items and not
    // written down as numbers.
    std::mt19937 random(20261218);
    const std::int32_t statsWithEffects[] = {2, 5, 14, 15, 16, 17, 18, 25, 27, 28, 29, 32, 33, 34, 36, 53};
    for (std::int32_t m = 0; m < 6; ++m) {
        std::vector<entity_fixtures::EffectSpec> effects;
        for (int e = 0; e < 4; ++e) {
            const std::int32_t stat = statsWithEffects[random() % std::size(statsWithEffects)];
            const auto kind = static_cast<std::int32_t>(random() % 3);
            // Values run from -10 to 29, so some effects lower a stat and can push it below 0,
            // which exercises the clamp at the end.
            effects.push_back({stat, kind, static_cast<float>(random() % 40) - 10.0f});
        }
        AddPrototype(ModifierSpec(600 + m, effects));
    }
    const std::int32_t classes[] = {item_class::kArmour, item_class::kGenerator};
    for (int i = 0; i < 24; ++i) {
        Item& item = NewItem(ItemSpec(90 + i % 2, classes[i % 2], IntBlock({100 + 10 * i}, {0})));
        item.AddModifier(600 + static_cast<std::int32_t>(random() % 6), 1 + static_cast<std::int32_t>(random() % 3));
        // Makes items 3, 10 and 17 broken, leaving 21 that count. A broken one can still be drawn
        // into a slot and must then contribute nothing.
        if (i % 7 == 3) {
            item.SetParam(param_id::kHitPoints, 1, 0); // broken: its effects do not count
        }
    }

    // Recomputes each full stat the slow way: gather the records of working items, sort them,
    // apply those of one stat to the base value, and clamp. The base itself comes from the robot,
    // so this checks the effects and not the base formulas.
    auto expectFullStatsByHand = [&](int round) {
        std::vector<EffectRecord> gathered;
        // Slots are visited in ascending order, which fixes the order of records that sort as
        // equal. Only slots below kRobotEffectSlotCount are gathered, while the rounds draw from
        // kRobotSlotCount.
        for (std::int32_t slot = 0; slot < kRobotEffectSlotCount; ++slot) {
            const std::uint32_t id = robot->GetSlotItem(slot);
            for (const auto& item : items) {
                // Id 0 marks an empty slot. Working means more than 1 hit point, the same limit
                // that the broken items are set to.
                if (id != 0 && item->GetId() == id && item->GetHitPoints() > 1) {
                    // An item keeps its own cache of effects, so a stale one is rebuilt before its
                    // records are copied.
                    if (item->AreEffectsStale()) {
                        item->RebuildEffects();
                    }
                    gathered.insert(gathered.end(), item->GetEffects().begin(), item->GetEffects().end());
                }
            }
        }
        // Order changes the result: 100 with + 10 and then x 1.1 gives 121, the other way round
        // 120. The sort has to be stable so that equal records keep their slot order.
        std::stable_sort(gathered.begin(), gathered.end(), EffectOrdersBefore);
        robot->MarkStatsStale();
        for (std::int32_t stat = 2; stat <= 36; ++stat) {
            if (stat == 31) {
                continue; // the children's weights: no effects
            }
            // Stat 30 has no records of its own here and takes the effects recorded for stat 29.
            const std::int32_t effectStat = stat == 30 ? 29 : stat;
            float expected = robot->GetStat(stat, 0.0f, false);
            for (const EffectRecord& record : gathered) {
                if (record.stat == effectStat) {
                    expected = ApplyEffectRecord(record, expected);
                }
            }
            // No full stat goes below 0, and stat 5 is also capped at 696. The limits are applied
            // after the last effect, not between effects.
            expected = std::max(stat == 5 ? std::min(expected, 696.0f) : expected, 0.0f);
            EXPECT_FLOAT_EQ(robot->GetStat(stat, 0.0f, true), expected) << "round " << round << ", stat " << stat;
        }
    };
    for (int round = 0; round < 8; ++round) {
        for (auto& item : items) {
            // Empties the robot first, so each round starts from loose items and also tests that
            // effects of removed items do not linger.
            if (item->GetSlot().GetHolder() != nullptr) {
                robot->DetachFromSlot(*item);
            }
        }
        std::vector<std::int32_t> slots(kRobotSlotCount);
        std::iota(slots.begin(), slots.end(), 0);
        // Shuffling a list of distinct slot numbers means that no two items of a round are put
        // into the same slot.
        std::shuffle(slots.begin(), slots.end(), random);
        // Makes 4 to 15 attempts. The same item may be drawn twice, and the second draw is skipped
        // because the item already has a holder, so fewer items can end up installed.
        const std::size_t installed = 4 + random() % 12;
        for (std::size_t i = 0; i < installed; ++i) {
            Item& item = *items[random() % items.size()];
            if (item.GetSlot().GetHolder() == nullptr) {
                Install(item, slots[i]);
            }
        }
        expectFullStatsByHand(round);
    }
}

// Both conditions are needed: nations 0, 2 and 11 are interactive and 1 and 10 are not, and nation
// 2 loses it as soon as the prototype is not pilotable.
TEST_F(RobotTest, OnlyPilotableRobotsOfPlayingNationsAreInteractive) {
    struct Case {
        std::int32_t nation;
        bool pilotable;
        bool interactive;
    };
    const Case cases[] = {{2, true, true},   {0, true, true},   {1, true, false},
                          {10, true, false}, {2, false, false}, {11, true, true}};
    const std::uint32_t flags = robotPrototype.GetFlags();
    for (const Case& c : cases) {
        // The flag belongs to the prototype and the nation to the robot. Both are changed on the
        // live objects, and IsInteractive has to follow without a new InitEntity.
        robotPrototype.SetFlags(c.pilotable ? flags | prototype_flag::kPilotable : flags & ~prototype_flag::kPilotable);
        robot->SetParam(param_id::kNation, static_cast<float>(c.nation), 0);
        EXPECT_EQ(robot->IsInteractive(), c.interactive) << c.nation << " " << c.pilotable;
    }
    robotPrototype.SetFlags(flags);
}

// The borders matter: below 0 is grade 0, exactly 0 is grade 1, above 0 up to and including 5 is
// grade 2, and anything higher is grade 3.
TEST_F(RobotTest, CrimeGradeFollowsParameter512AndTheDefaultThreshold) {
    class Graded : public Active {
    public:
        // Answers the one parameter under test from a plain field, so values such as -0.1 reach
        // the grading unchanged by any storing or clamping.
        float GetParam(std::uint32_t id) const override { return id == kCrimeParam ? crimes : Active::GetParam(id); }
        float crimes = 0.0f;
    };
    // Without game-entry settings the threshold is 5.
    const std::pair<float, std::int32_t> cases[] = {{-1.0f, 0}, {-0.1f, 0}, {0.0f, 1},  {0.5f, 2},
                                                    {5.0f, 2},  {5.5f, 3},  {100.0f, 3}};
    Graded active;
    for (const auto& [crimes, grade] : cases) {
        active.crimes = crimes;
        EXPECT_EQ(active.GradeParam512(), grade) << crimes;
    }
}

// The two carried items of prototype 87 add up to 3 + 4 = 7, so 7 is enough and 8 is not. The 50
// of prototype 88 must not be mixed in.
TEST_F(RobotTest, ItemAmountsAddUpOverTheChildItemsOfOnePrototype) {
    Item& first = NewItem(ItemSpec(87, item_class::kArmour, IntBlock({10}, {0})));
    Item& second = NewItem(ItemSpec(87, item_class::kArmour, IntBlock({10}, {0})));
    Item& other = NewItem(ItemSpec(88, item_class::kArmour, IntBlock({10}, {0})));
    first.SetParam(param_id::kAmount, 3.0f, 0);
    second.SetParam(param_id::kAmount, 4.0f, 0);
    other.SetParam(param_id::kAmount, 50.0f, 0);
    // Carried items (slot kind 0) are the robot's children; installed ones
    // sit in its slot lists.
    Install(first, 0, 0);
    Install(second, 1, 0);
    Install(other, 2, 0);
    Install(NewItem(ItemSpec(87, item_class::kArmour, IntBlock({10}, {0}))), 3);
    // This is the item installed on the line above. Its 100 would make the check for 8 succeed if
    // installed items were counted.
    items.back()->SetParam(param_id::kAmount, 100.0f, 0);
    EXPECT_TRUE(robot->HasItemAmount(87, 7));
    EXPECT_FALSE(robot->HasItemAmount(87, 8));
    EXPECT_TRUE(robot->HasItemAmount(88, 50));
    EXPECT_FALSE(robot->HasItemAmount(89, 1));
    // An amount of 0 is met even by a prototype of which the robot has no item.
    EXPECT_TRUE(robot->HasItemAmount(89, 0));
}

// Without a pilot each skill factor is 1: armour is 100 from the prototype plus 200 from the item,
// and a stat that comes straight from the pilot is 0.
TEST_F(RobotTest, StatsWithoutAPilotUseNoSkillFactors) {
    Item& armour = NewItem(ItemSpec(80, item_class::kArmour, IntBlock({200}, {0})));
    Install(armour, 20);
    robot->MarkStatsStale();
    EXPECT_FLOAT_EQ(robot->GetStat(27, 0.0f, true), 300.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(18, 0.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(3, 0.0f, true), 0.0f);
    EXPECT_FLOAT_EQ(robot->GetStat(37, 3.0f, true), 3.0f);
}

// Follows the search for a slot until nothing is left. InstallItem only sends a request and does
// not move the item, so the test fills slots itself to take them out of the search.
TEST_F(RobotTest, InstallPicksTheFirstFreeEnabledSlotOfTheCategory) {
    std::vector<SlotRecord> sent;
    InstallServices([&](EntityServices& s) {
        s.sendReplaceItem = [&](std::uint32_t, std::int32_t amount, const SlotRecord&, const SlotRecord& to) {
            EXPECT_EQ(amount, 1);
            sent.push_back(to);
        };
    });
    // The bits of this variable count from slot 32: 0x100 is bit 8 and enables slot 40. Bit 9 is
    // clear, so 41 stays off. Slot 42 is enabled although its bit is clear too.
    robotPrototype.MutableVars().Set(vars::robot_slots_ex_enable, 0x100);
    auto spec = ItemSpec(82, item_class::kWeapon, WeaponBlock({}));
    // Keeps the weapon out of the universal slots. Once its own slots are full, InstallItem then
    // has nowhere to go and sends nothing.
    spec.vars = {{vars::param_item_no_universal, 1}};
    Item& weapon = NewItem(spec);
    Item& filler = NewItem(spec);
    for (std::int32_t slot : {8, 9, 18, 19, 24}) {
        // One filler is entered in several slots at once. That is enough here, since the search
        // only needs each slot to hold some id.
        Install(filler, slot);
    }
    Install(filler, 25, kSlotKindOverride); // an override takes the slot too
    robot->InstallItem(weapon, 0, 77);
    ASSERT_EQ(sent.size(), 1u);
    // The third argument of InstallItem comes back as the third field of the target record, next
    // to the chosen slot 40 and the robot's id.
    EXPECT_EQ(sent[0], (SlotRecord{kSlotKindInstalled, 40, 77, robot->GetId()}));
    // The request before left slot 40 empty, so it is filled by hand to bring the next search to
    // its end.
    Install(filler, 40);
    robot->InstallItem(weapon, 0, 77); // 41 is not enabled, no universal slots
    EXPECT_EQ(sent.size(), 1u);
    robot->InstallItem(weapon, 1, 5); // the server chooses
    ASSERT_EQ(sent.size(), 2u);
    // Index -1 leaves the choice of slot to the receiver, so the request goes out even though the
    // robot itself found no free slot.
    EXPECT_EQ(sent[1].index, -1);

    EXPECT_TRUE(robot->IsSlotEnabled(40));
    EXPECT_FALSE(robot->IsSlotEnabled(41));
    EXPECT_TRUE(robot->IsSlotEnabled(42));
    EXPECT_EQ(robot->GetSlotItem(25), filler.GetId());
    EXPECT_EQ(robot->GetSlotItem(43), 0u);

    // A universal-capable category gets 32, 33 (both disabled here), then 30.
    Item& engine = NewItem(ItemSpec(83, item_class::kEngine, {}));
    static_cast<ItemPrototype*>(engine.GetPrototype())->category = 5;
    // With no bit set, slots 32 and 33 are both off. Together with the four slots filled below,
    // this leads the search to slot 30.
    robotPrototype.MutableVars().Set(vars::robot_slots_ex_enable, 0);
    for (std::int32_t slot : {2, 3, 28, 29}) {
        Install(filler, slot);
    }
    robot->InstallItem(engine, 0, 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].index, 30);
}

// Unlike InstallItem, this puts the item in place at once: the override list and the item's own
// slot record both change, and the stats become stale. A taken slot, an amount above 1 and index
// 43 are each refused.
TEST_F(RobotTest, PutIntoOverrideRefusesTakenSlotsAndStacks) {
    Item& a = NewItem(ItemSpec(84, item_class::kArmour, IntBlock({1}, {0})));
    Item& b = NewItem(ItemSpec(84, item_class::kArmour, IntBlock({1}, {0})));
    Item& stack = NewItem(ItemSpec(84, item_class::kArmour, IntBlock({1}, {0})));
    stack.SetParam(param_id::kAmount, 3, 0);
    // Gives the items a slot record without a holder, so the record checked below can only come
    // from PutIntoOverride.
    a.SetSlot(SlotRecord{0, -1, 0, 0});
    b.SetSlot(SlotRecord{0, -1, 0, 0});
    EXPECT_TRUE(robot->PutIntoOverride(a, 20));
    EXPECT_EQ(robot->GetOverrides()[20], a.GetId());
    EXPECT_EQ(a.GetSlot(), (SlotRecord{kSlotKindOverride, 20, 0, robot->GetId()}));
    EXPECT_FALSE(a.IsNotEquipped());
    EXPECT_FALSE(robot->PutIntoOverride(b, 20));
    EXPECT_FALSE(robot->PutIntoOverride(stack, 21));
    EXPECT_FALSE(robot->PutIntoOverride(b, 43));
    EXPECT_TRUE(robot->AreStatsStale());
}

// One step is 40 ms: 1000 ms make 25 steps. A time other than 0 gives at least one step, so 30 and
// even -5 become 1, while exactly 0 gives none.
TEST_F(RobotTest, HeadStateSteps) {
    struct Case {
        std::int32_t state;
        std::int32_t ms;
        std::int32_t steps;
    };
    const Case cases[] = {{3, 30, 1}, {3, 0, 0}, {3, 40, 1}, {3, 1000, 25}, {3, -5, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        // The flag is cleared for each case so that the check below shows this call setting it,
        // also for state 0 with no time.
        robot->SetLabelStale(false);
        robot->SetHeadState(c.state, c.ms);
        EXPECT_EQ(robot->GetHeadState(), c.state);
        EXPECT_EQ(robot->GetHeadStepsTotal(), c.steps) << c.ms;
        EXPECT_EQ(robot->GetHeadStepsLeft(), c.steps) << c.ms;
        EXPECT_TRUE(robot->IsLabelStale());
    }
}

// The size grows with the amount of the change, from 14 at 0 to 50 at -200000. The colour has
// three cases: losses up to and including 1000, larger losses, and changes of 0 or more, which
// also get a plus sign.
TEST_F(RobotTest, DamageTextsSizeColourAndCount) {
    SmallFontDialog dialog;
    SetDialogServices(&dialog);
    struct Case {
        std::int32_t amount;
        std::int32_t size;
        std::uint32_t color;
        const char* text;
    };
    const Case cases[] = {
        {-150, 20, 0xFF9696FFu, "-150"},    {-100, 20, 0xFF9696FFu, "-100"},     {-50, 17, 0xFF9696FFu, "-50"},
        {-1000, 20, 0xFF9696FFu, "-1000"},  {-1001, 20, 0xFF0000FFu, "-1001"},   {0, 14, 0xFF64FA64u, "+0"},
        {30000, 30, 0xFF64FA64u, "+30000"}, {-30000, 28, 0xFF0000FFu, "-30000"}, {-200000, 50, 0xFF0000FFu, "-200000"},
    };
    for (const Case& c : cases) {
        robot->ShowDamageText(c.amount, false);
        // The newest text is at the front, so the text just made is found there whatever came
        // before it.
        const DamageText& text = robot->GetDamageTexts().front();
        EXPECT_EQ(text.fontSize, c.size) << c.amount;
        EXPECT_EQ(text.colorRgba, c.color) << c.amount;
        EXPECT_EQ(text.text, c.text);
    }
    EXPECT_EQ(robot->GetDamageTexts().size(), 9u);
    robot->ShowDamageText(-5, false);
    robot->ShowDamageText(-6, false);
    // The nine cases and two more make eleven texts, one above the limit of ten. The oldest is
    // dropped from the back, which leaves the second case as the last one.
    EXPECT_EQ(robot->GetDamageTexts().size(), 10u);
    EXPECT_EQ(robot->GetDamageTexts().front().text, "-6");
    EXPECT_EQ(robot->GetDamageTexts().back().text, "-100"); // -150 pushed out

    // Fireworks show no damage.
    robot->MutableOwnVars().Set(vars::robot_is_firework, 1);
    robot->ShowDamageText(-7, false);
    EXPECT_EQ(robot->GetDamageTexts().front().text, "-6");
    SetDialogServices(nullptr);
}

// Against a maximum of 1000, 290 and 100 hit points give the heavy marker 3850, 450 and 600 the
// light one 3851, and 610 none. The upper limit of 0.6 is thus inclusive.
TEST_F(RobotTest, DamageMarkersFollowTheHealthRatio) {
    std::vector<std::unique_ptr<FakeMarker>> made;
    EntityPrototype heavy;
    heavy.SetId(3850);
    EntityPrototype light;
    light.SetId(3851);
    // Stands in for the world's creation of entities. The robot keeps its markers by id, so each
    // new one is registered and also listed as an own entity; the vector outside keeps the objects
    // alive.
    world.createEntity = [&](std::int32_t index) -> Entity* {
        made.push_back(std::make_unique<FakeMarker>());
        FakeMarker& marker = *made.back();
        marker.SetPrototype(index == 3850 ? &heavy : &light);
        marker.SetWorld(&world);
        // The size is read after the insertion, so the ids run from 501 upwards and no two markers
        // share one.
        marker.SetId(500 + static_cast<std::uint32_t>(made.size()));
        Register(marker);
        world.ownEntities.emplace_back(marker.GetId(), &marker);
        return &marker;
    };
    robot->SetServerVar(vars::robot_max_health, 1000, false);
    auto markers = [&]() {
        std::vector<std::int32_t> ids;
        for (std::uint32_t id : robot->GetAttachedIds()) {
            // Ids that the world can no longer resolve are left out, so the list holds only
            // markers that still exist.
            if (Entity* e = entity_services::GetEntityById(id)) {
                ids.push_back(e->GetPrototype()->GetId());
            }
        }
        return ids;
    };
    struct Step {
        std::int32_t hitPoints;
        std::vector<std::int32_t> markers;
    };
    // The repeated 290 and the step from 450 to 600 stay within one range and must keep the marker
    // they have. The order of the steps matters, because each starts from the marker left by the
    // one before.
    const Step steps[] = {{290, {3850}}, {290, {3850}}, {450, {3851}}, {600, {3851}}, {610, {}}, {100, {3850}}};
    for (const Step& s : steps) {
        robot->SetParam(param_id::kHitPoints, static_cast<float>(s.hitPoints), 0);
        robot->UpdateDamageMarkers();
        EXPECT_EQ(markers(), s.markers) << s.hitPoints;
    }
    // One creation each for 290, 450 and 100. A higher count would mean that an unchanged marker
    // is being replaced.
    EXPECT_EQ(made.size(), 3u);
}

// Each group of slots cools on its own divisor of the step count: 1 for slot 8, 3 for 18, 5 for 24
// and 7 for 40. In 15 steps that makes 15, 5, 3 and 2 decrements.
TEST_F(RobotTest, SlowWeaponsCoolOnTheirPhase) {
    // With the id chosen so that id XOR the key is 0, the phase is the step.
    robot->SetId(0xFFC64E6Du);
    // The world still lists the robot under its old id 1, so the list is emptied and the robot
    // entered again under the new one.
    world.entitiesById.clear();
    Register(*robot);
    // Adds 0.5 to stat 43, the spread factor, which brings it from 1 to 1.5. Only a weapon with a
    // raised factor cools slowly, as the plain weapon below shows.
    AddPrototype(ModifierSpec(501, {{43, 1, 0.5f}}));
    auto slowSpec = ItemSpec(85, item_class::kWeapon, WeaponBlock({}));
    slowSpec.builtInModifiers = {501};
    const std::int32_t slots[] = {8, 18, 24, 40};
    std::vector<Item*> weapons;
    for (std::int32_t slot : slots) {
        Item& weapon = NewItem(slowSpec);
        weapon.SetCooldown(100);
        Install(weapon, slot);
        weapons.push_back(&weapon);
    }
    Item& plain = NewItem(ItemSpec(86, item_class::kWeapon, WeaponBlock({})));
    plain.SetCooldown(100);
    Install(plain, 19); // spread factor 1: never cools slowly
    for (int step = 0; step < 15; ++step) {
        robot->Tick();
    }
    EXPECT_EQ(weapons[0]->GetCooldown(), 100 - 15); // every step
    EXPECT_EQ(weapons[1]->GetCooldown(), 100 - 5);  // steps 3, 6, 9, 12, 15
    EXPECT_EQ(weapons[2]->GetCooldown(), 100 - 3);  // 5, 10, 15
    EXPECT_EQ(weapons[3]->GetCooldown(), 100 - 2);  // 7, 14
    EXPECT_EQ(plain.GetCooldown(), 100);

    // The prototype's divisors replace the defaults.
    robotPrototype.MutableVars().Set(vars::robot_reload_x34, 2);
    robot->Tick(); // step 16
    EXPECT_EQ(weapons[1]->GetCooldown(), 100 - 6);
}

// Writes the fixed start of an update and leaves two gaps: the block sent only for pilotable
// prototypes and the part after it. The stream has no field names, so the calls must write in
// exactly the order in which ReadUpdate reads.
NetBitStream RobotUpdate(std::uint8_t flags, const std::function<void(NetBitStream&)>& pilotable,
                         const std::function<void(NetBitStream&)>& rest) {
    NetBitStream s;
    s.WriteUInt8(4);   // nation
    s.WriteUInt16(90); // hit points (mask 8)
    s.WriteUInt8(flags);
    pilotable(s);
    rest(s);
    return s;
}

// Sends one message with all flag bits set, a short one for a plain prototype and one that ends
// too early. They go to the same robot, so values left by the first message serve as the starting
// point for the others.
TEST_F(RobotTest, UpdateFieldsInOrder) {
    NetBitStream s = RobotUpdate(
        0xFF,
        [](NetBitStream& out) {
            out.WriteUInt16(300);        // value 8
            out.WriteUInt8(7);           // speed factor
            out.WriteUInt32(9);          // grade (0x40)
            out.WriteUInt16(12);         // clan
            out.WriteShortString("Ace"); // title (0x20)
            out.WriteUInt8(2);           // value 864
        },
        [](NetBitStream& out) {
            out.WriteUInt8(33);                              // pilot level
            out.WriteUInt8(2);                               // head state (0x10)
            out.WriteUInt32(400);                            // its milliseconds
            out.WriteUInt8(static_cast<std::uint8_t>(-127)); // dx
            out.WriteUInt8(0);                               // dy
            out.WriteUInt32(5000);                           // max health (0x08)
        });
    robot->ReadUpdate(s, 0x8);
    EXPECT_FALSE(s.IsFailed());
    EXPECT_EQ(robot->GetHitPoints(), 90);
    EXPECT_FLOAT_EQ(robot->GetParam(8), 300.0f);
    EXPECT_FLOAT_EQ(robot->GetParam(16), 7.0f);
    EXPECT_FLOAT_EQ(robot->GetParam(512), 9.0f);
    EXPECT_FLOAT_EQ(robot->GetParamEx(16), 1.0f);
    EXPECT_FLOAT_EQ(robot->GetParam(0x10000000), 12.0f);
    EXPECT_EQ(robot->GetTitle(), "Ace");
    EXPECT_EQ(robot->GetValue864(), 2);
    EXPECT_FLOAT_EQ(robot->GetParam(0x2000000), 33.0f);
    EXPECT_EQ(robot->GetHeadState(), 2);
    // The 400 ms of the message are turned into steps of 40 ms, the same conversion as in
    // SetHeadState.
    EXPECT_EQ(robot->GetHeadStepsTotal(), 10);
    // The direction arrives as two signed bytes. -127 stands for -1, so the robot's first basis
    // vector points along negative x.
    EXPECT_NEAR(robot->GetBasis()[0].x, -1.0f, 1e-5f);
    EXPECT_EQ(robot->GetServerVars().Get(vars::robot_max_health), 5000);
    EXPECT_TRUE(robot->GetHideFlag());
    EXPECT_TRUE(robot->IsOwnGroupFlag());
    EXPECT_TRUE(robot->IsPlayerFlag());
    EXPECT_EQ(robot->GetName(), "Player");
    EXPECT_NE(robot->GetChanged() & param_id::kName, 0u);
    // Values read from an update are stored without marking a change. Only the name is marked, so
    // anything else in the mask would mean that the update was treated as a local change.
    EXPECT_EQ(robot->GetChanged() & ~param_id::kName, 0u); // no notify

    // A robot of a plain prototype skips the pilotable block.
    robotPrototype.SetFlags(robotPrototype.GetFlags() & ~prototype_flag::kPilotable);
    NetBitStream plain = RobotUpdate(
        0x00, [](NetBitStream&) {},
        [](NetBitStream& out) {
            // With flags 0 neither a head state nor a maximum health follows, so the pilot level
            // is directly followed by the two direction bytes.
            out.WriteUInt8(5);
            out.WriteUInt8(0);
            out.WriteUInt8(127);
        });
    robot->ReadUpdate(plain, 0x8);
    EXPECT_FALSE(plain.IsFailed());
    EXPECT_FLOAT_EQ(robot->GetParam(0x2000000), 5.0f);
    EXPECT_FALSE(robot->IsPlayerFlag());
    EXPECT_NEAR(robot->GetBasis()[0].y, 1.0f, 1e-5f);

    // A message cut short changes nothing after the cut.
    NetBitStream cut = RobotUpdate(
        0x10, [](NetBitStream&) {}, [](NetBitStream& out) { out.WriteUInt8(6); });
    robot->ReadUpdate(cut, 0x8);
    EXPECT_TRUE(cut.IsFailed());
    EXPECT_EQ(robot->GetHeadState(), 2);
}

// The cases run in order on one robot, so each depends on the value stored before it. Parameter 8
// is clamped to 0..65535. Writing the same value again marks parameter 512 as changed but not
// 0x10000000.
TEST_F(RobotTest, ParametersAndTheirChangeMarks) {
    struct Case {
        std::uint32_t id;
        float value;
        float stored;
        bool marked;
    };
    const Case cases[] = {
        {8, -5, 0, false}, {8, 70000, 65535, true}, {512, 0, 0, false},       {512, 4, 4, true},
        {512, 4, 4, true}, {0x2000000, 3, 3, true}, {0x10000000, 8, 8, true}, {0x10000000, 8, 8, false},
    };
    for (const Case& c : cases) {
        // Clears the marks of the case before; otherwise an old bit could pass for a mark made by
        // this call.
        robot->FlushChanges();
        robot->SetParam(c.id, c.value, 1);
        EXPECT_FLOAT_EQ(robot->GetParam(c.id), c.stored) << c.id;
        EXPECT_EQ((robot->GetChanged() & c.id) != 0, c.marked) << c.id << " " << c.value;
    }
    robot->FlushChanges();
    robot->SetParamEx(16, 3, 1);
    EXPECT_NE(robot->GetChanged() & 0x10, 0u);
    // An id with no extended parameter behind it is ignored, and reading it gives 0 and not the
    // value written.
    robot->SetParamEx(99, 3, 1);
    EXPECT_FLOAT_EQ(robot->GetParamEx(99), 0.0f);
}

// Writes a record by hand, field by field in the order in which Load reads it: the shared part,
// then the person's fields from speed on, then the robot's. One value of a wrong width would shift
// all that follow.
TEST_F(RobotTest, RecordContinuesThePersonRecord) {
    entity_fixtures::PrototypeSpec spec;
    spec.classCode = 0x11100000u;
    spec.id = 21;
    entity_fixtures::ByteWriter w;
    entity_fixtures::WritePrototypeRecord(w, spec);
    w.F32(6.0f); // speed
    w.I32(0);    // attached prototype
    w.I32(0);    // order kind: plain
    w.I32(0);    // its state
    // Four different numbers show a swap of fields: the first must arrive as armourBase and the
    // last as capacity2Base.
    const std::int32_t ints[] = {11, 12, 13, 14};
    for (std::int32_t v : ints) {
        w.I32(v);
    }
    w.U8(1);
    w.I32(500); // price
    w.I32(-1);  // jet price
    w.I32(3);   // robot case
    w.I32(0);
    w.I32(77); // invisible shader
    w.I32(0);
    w.U8(0);
    w.I32(2); // label size
    w.I32(0);
    w.U8(0);
    w.I32(1); // restore without death
    w.I32(0);
    w.I32(0);
    for (int i = 0; i < 4; ++i) {
        w.U8(0);
    }
    w.I32(0);
    // Six floats fill the two muzzle offsets, three each, so the last one, 6, is the z of the
    // second.
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        w.F32(f);
    }
    w.U8(0);
    // The count is far larger than the single number that follows. Load must stop at the end of
    // the record with nothing remaining, and the fields after the list keep 0 and false.
    w.I32(1000000); // a discarded list longer than the record
    w.I32(9);
    FileReader reader;
    SetReaderBytes(reader, w.Bytes());
    auto prototype = AbstractFactory::Instance().CreateEntityPrototype(0x11112000u);
    prototype->Load(reader);
    auto* r = static_cast<RobotPrototype*>(prototype.get());
    EXPECT_EQ(r->armourBase, 11);
    EXPECT_EQ(r->capacity2Base, 14);
    EXPECT_EQ(r->price, 500);
    EXPECT_EQ(r->robotCase, 3);
    EXPECT_EQ(r->invisibleShader, 77);
    EXPECT_EQ(r->labelSize, 2);
    EXPECT_EQ(r->restoreWithoutDeath, 1);
    EXPECT_FLOAT_EQ(r->muzzleOffset2.z, 6.0f);
    EXPECT_EQ(reader.Remaining(), 0);
    EXPECT_EQ(r->GetEquipmentListIndex(), 0);
    EXPECT_FALSE(r->HasEquipmentListByte());

    std::unique_ptr<Entity> made(r->CreateEntity());
    r->InitEntity(*made, 0);
    // The speed at the start of the person's part passes from the record to the prototype and on
    // to parameter 16 of an entity made from it.
    EXPECT_FLOAT_EQ(made->GetParam(16), 6.0f);
}

} // namespace

namespace {

// Loads a whole prototype table into the shared manager instead of one record, then checks that
// the robot and the weapon come out with their own types and values.
TEST_F(RobotTest, SampleTableHoldsARobotAWeaponAndItsModifier) {
    FileReader reader;
    SetReaderBytes(reader, entity_fixtures::PrototypeTableFile(entity_fixtures::SamplePrototypes(), true));
    ASSERT_TRUE(PrototypesManager::Instance().Load(reader).Ok());
    auto* sampleRobot = dynamic_cast<RobotPrototype*>(GetPrototypeByIndex(1653));
    ASSERT_NE(sampleRobot, nullptr);
    EXPECT_EQ(sampleRobot->capacityBase, 1000);
    EXPECT_EQ(sampleRobot->price, 5000);
    EXPECT_FLOAT_EQ(sampleRobot->muzzleOffset1.y, 2.0f);
    // NewItem finds index 1654 in the loaded table and uses that prototype, so the class 0 and the
    // empty block given here do not count. The weapon class checked below comes from the table.
    Item& weapon = NewItem(ItemSpec(1654, 0, {})); // the stored sample prototype
    EXPECT_EQ(weapon.GetItemClass(), item_class::kWeapon);
    EXPECT_EQ(weapon.GetAmmo(), 30);
    EXPECT_FLOAT_EQ(weapon.GetStat(40, 0.0f, true), 25.0f);
    EXPECT_FLOAT_EQ(weapon.GetStat(45, 0.0f, true), 900.0f);
}

} // namespace

namespace {

// Entering the teleportation state creates one entity of prototype 1707, and leaving the state
// deletes it again. The extraction state creates none.
TEST_F(RobotTest, TeleportationCloudComesAndGoesWithTheState) {
    std::vector<std::unique_ptr<FakeMarker>> made;
    EntityPrototype cloudPrototype;
    cloudPrototype.SetId(1707);
    world.createEntity = [&](std::int32_t index) -> Entity* {
        made.push_back(std::make_unique<FakeMarker>());
        made.back()->SetPrototype(&cloudPrototype);
        made.back()->SetWorld(&world);
        // The id is 700 + 1707 % 100 = 707, different from the robot's id 1. The robot needs it to
        // find the cloud again when the state ends.
        made.back()->SetId(700 + static_cast<std::uint32_t>(index % 100));
        Register(*made.back());
        world.ownEntities.emplace_back(made.back()->GetId(), made.back().get());
        return made.back().get();
    };
    robot->SetHeadState(kHeadTeleportation, 2000);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(world.CallsNamed("Create")[0].index, 1707);
    EXPECT_FALSE(made[0]->IsDeleted());
    robot->SetHeadState(kHeadNone, 0);
    // Deleting only marks the entity. The object itself is still owned by the vector, so it can be
    // asked here.
    EXPECT_TRUE(made[0]->IsDeleted());
    // Extraction makes nothing.
    robot->SetHeadState(kHeadExtraction, 2000);
    EXPECT_EQ(made.size(), 1u);
}

} // namespace

namespace {

// The robot's hooks of the active's steps, reached from outside.
class HookProbe : public Robot {
public:
    using Robot::GetSinkDivisor;
};

// The text shows the difference to the stored value: 500 to 380 gives -120. It depends on the
// notify argument, so 0 and 2 store the new hit points without a text.
TEST_F(RobotTest, AHitPointChangeNotifiedOnceShowsItsDamageText) {
    SmallFontDialog dialog;
    SetDialogServices(&dialog);
    robot->SetParam(param_id::kHitPoints, 500.0f, 0);
    ASSERT_TRUE(robot->GetDamageTexts().empty()) << "an update's value shows nothing";
    robot->SetParam(param_id::kHitPoints, 380.0f, 1);
    ASSERT_EQ(robot->GetDamageTexts().size(), 1u);
    EXPECT_EQ(robot->GetDamageTexts().front().text, "-120");
    robot->SetParam(param_id::kHitPoints, 300.0f, 2);
    EXPECT_EQ(robot->GetDamageTexts().size(), 1u) << "only a notify of exactly 1 shows the change";
    SetDialogServices(nullptr);
}

// Two things must come together for the divisor 500: a low height, here 300 and not 500, and
// either a pilotable prototype or label size 2. Each other case shows that one of them alone
// leaves 50.
TEST_F(RobotTest, LowPilotableAndBigLabelRobotsSinkTenTimesSlower) {
    const struct {
        bool pilotable;
        std::int32_t labelSize;
        float height;
        float divisor;
    } cases[] = {{true, 0, 300.0f, 500.0f},
                 {false, 2, 300.0f, 500.0f},
                 {false, 1, 300.0f, 50.0f},
                 {true, 0, 500.0f, 50.0f},
                 {false, 0, 100.0f, 50.0f}};
    for (const auto& c : cases) {
        RobotPrototype prototype;
        prototype.SetFlags(c.pilotable ? prototype_flag::kPilotable : 0);
        prototype.labelSize = c.labelSize;
        prototype.size = {100.0f, 100.0f, c.height};
        // The probe is a robot made directly and not by CreateEntity, because only the derived
        // type gives access to the divisor. The prototype is declared first and so outlives it.
        HookProbe probe;
        prototype.InitEntity(probe, 0);
        EXPECT_EQ(probe.GetSinkDivisor(), c.divisor) << c.pilotable << " " << c.labelSize << " " << c.height;
    }
}

// Either source is enough. The server's value is set back to 0 before the prototype's is switched
// on, so the last check rests on the prototype alone.
TEST_F(RobotTest, RobotsRestoreWithoutDeathByTheirPrototypeOrTheServersWord) {
    EXPECT_FALSE(robot->IsAlwaysRestoreNoDeath());
    robot->SetServerVar(vars::always_restore_no_death, 1, false);
    EXPECT_TRUE(robot->IsAlwaysRestoreNoDeath());
    robot->SetServerVar(vars::always_restore_no_death, 0, false);
    robotPrototype.restoreWithoutDeath = 1;
    EXPECT_TRUE(robot->IsAlwaysRestoreNoDeath());
}

} // namespace

namespace {

class WeaponSlotCooldownTest : public RobotTest {};

// Entering a weapon slot as an installed item sets the cooldown to the full fire time. The
// exception is a slow weapon moved from one slow slot to another, which keeps the time it has
// left.
TEST_F(WeaponSlotCooldownTest, AWeaponPutIntoAWeaponSlotStartsItsCooldownAnew) {
    // A fire time of 2000 ms is 50 steps; the slow weapon's spread factor
    // 1.5 lets it cool slowly in the slots 18 to 41.
    AddPrototype(ModifierSpec(501, {{43, 1, 0.5f}}));
    WeaponFields fields;
    fields.fireTimeMs = 2000;
    auto slowSpec = ItemSpec(85, item_class::kWeapon, WeaponBlock(fields));
    slowSpec.builtInModifiers = {501};
    const auto plainSpec = ItemSpec(86, item_class::kWeapon, WeaponBlock(fields));
    const SlotRecord inWorld{0, -1, 0, 0};
    struct Case {
        const char* what;
        bool slow;
        SlotRecord from; // kind 0: from the world
        std::int32_t kind;
        std::int32_t index;
        std::uint16_t cooldown;
    };
    const Case cases[] = {
        {"a weapon from the world into slot 8", false, inWorld, kSlotKindInstalled, 8, 50},
        {"into slot 41", false, inWorld, kSlotKindInstalled, 41, 50},
        {"a slow weapon from the world into slot 18", true, inWorld, kSlotKindInstalled, 18, 50},
        {"a slow weapon moved from slot 19 to 18 keeps cooling",
         true,
         {kSlotKindInstalled, 19, 0, 1},
         kSlotKindInstalled,
         18,
         7},
        {"a plain weapon moved from slot 19 to 18 starts again",
         false,
         {kSlotKindInstalled, 19, 0, 1},
         kSlotKindInstalled,
         18,
         50},
        {"slot 10 is no weapon slot", false, inWorld, kSlotKindInstalled, 10, 7},
        {"an override slot 8", false, inWorld, kSlotKindOverride, 8, 7},
    };
    for (const Case& c : cases) {
        Item& weapon = NewItem(c.slow ? slowSpec : plainSpec);
        Register(weapon);
        // Items from the world have no slot to start from. The others are installed first, so that
        // ApplySlotRecord sees a move from one slot to the next.
        if (c.from.kind != 0) {
            Install(weapon, c.from.index, c.from.kind);
        }
        // Set after the first installation so that this step cannot change it. A result of 7 then
        // means that the move left the cooldown alone, and 50 that it started again.
        weapon.SetCooldown(7);
        weapon.ApplySlotRecord(SlotRecord{c.kind, c.index, 0, robot->GetId()});
        EXPECT_EQ(weapon.GetCooldown(), c.cooldown) << c.what;
        // Frees the slot for the next case, since several cases use slots 8, 18 and 19 of the same
        // robot.
        robot->DetachFromSlot(weapon);
    }
}

} // namespace
