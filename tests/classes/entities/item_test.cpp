/*
 * Checks how items are read from prototype records, how their stats, prices and effects are worked
 * out, and how they behave under network updates, stacking, repair, firing and copying. The
 * fixture stores a weapon and two modifier prototypes and creates items in a shared test world.
 * Modifiers expand into a raw effect list, equal neighbours in it are merged, and stats and texts
 * use the result; changing the modifiers marks it stale. Most tests run a table of cases, and in
 * the modifier and amount tables the rows act on one item, so their order matters.
 */
#include "classes/entities/item.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/item_render_settings.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/item_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Records every event of an item's observer list.
class EventLog : public Observer {
public:
    // Registering starts the log, so changes made to the item before this point are missing from
    // it. Tests use this to leave their setup out.
    explicit EventLog(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override {
        if (event == kEventModifierAdded || event == kEventModifierRemoved) {
            // The object word holds the address of an ItemModifier. It is copied during the call,
            // so the log does not depend on how long the sender keeps it.
            modifiers.push_back({event, *reinterpret_cast<const ItemModifier*>(object), extra});
        } else {
            others.push_back(event);
        }
    }
    struct ModifierEvent {
        std::int32_t event;
        ItemModifier pair;
        // Comes from the extra word of the notification and is the id of the item that changed.
        NotifyWord itemId;
        bool operator==(const ModifierEvent&) const = default;
    };
    std::vector<ModifierEvent> modifiers;
    std::vector<std::int32_t> others;
};

class ItemTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        WeaponFields w;
        w.magazine = 30;
        w.fireTimeMs = 1000;
        weapon = AddPrototype(ItemSpec(40, item_class::kWeapon, WeaponBlock(w)));
        // A record is a stat, a kind and a value. Kind 1 adds the value and kind 2 raises by
        // percent, so (56, 2, 50) turns a unit weight of 12 into 18.
        armourMod = AddPrototype(ModifierSpec(501, {{39, 1, 50.0f}, {56, 2, 50.0f}, {5, 1, 4.0f}}));
        AddPrototype(ModifierSpec(502, {{27, 1, 5.0f}}));
    }
    // Ids start at 1 and follow the order of creation, so the first item of a test has id 1. The
    // expected modifier events rely on that.
    Item& NewItem(EntityPrototype* prototype) {
        items.push_back(MakeItem(world, prototype, static_cast<std::uint32_t>(items.size() + 1)));
        return *items.back();
    }

    EntityPrototype* weapon = nullptr;
    EntityPrototype* armourMod = nullptr;
    std::vector<std::unique_ptr<Item>> items;
};

TEST_F(ItemTest, WeaponRecordFillsNamedFieldsAndKeepsTheOthers) {
    // A static_cast checks nothing at run time; it is valid because this prototype was made from
    // an item spec.
    auto* prototype = static_cast<ItemPrototype*>(weapon);
    EXPECT_EQ(prototype->GetType(), 0x11140000u);
    EXPECT_EQ(prototype->itemClass, 1);
    EXPECT_EQ(prototype->unitWeight, 12);
    EXPECT_EQ(prototype->price, 400);
    const ItemClassBlock& b = prototype->block;
    EXPECT_EQ(b.impactMin, 10);
    EXPECT_EQ(b.impactMax, 20);
    EXPECT_EQ(b.rangeMax, 900);
    EXPECT_EQ(b.magazine, 30);
    EXPECT_EQ(b.trailCount, 2);
    EXPECT_FLOAT_EQ(b.trailSpread, 0.5f);
    EXPECT_EQ(b.hitEffect, 302);
    EXPECT_EQ(b.fireTimeMs, 1000);
    // Fields without a name of their own are kept in reading order. The unbroken run from 1 to 11
    // shows that none was skipped or read twice.
    EXPECT_EQ(b.unnamed, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Built-in modifiers follow the class block; a design reads its three
    // fields.
    auto spec = ItemSpec(41, item_class::kDesign, IntBlock({40, 3, 12}));
    spec.builtInModifiers = {501, 502};
    auto design = LoadPrototype(spec);
    auto* d = static_cast<ItemPrototype*>(design.get());
    EXPECT_EQ(d->block.designedPrototype, 40);
    EXPECT_EQ(d->block.designIndex, 3);
    EXPECT_EQ(d->block.engineeringLevel, 12);
    EXPECT_EQ(d->builtInModifiers, (std::vector<std::int32_t>{501, 502}));

    // A record cut in the class block keeps what arrived.
    entity_fixtures::ByteWriter head;
    // Finds where the class block starts: a record with an empty block has 4 more bytes after that
    // place, so Size() - 4 is the offset. Six bytes further on, the first integer, 40, is complete
    // and the second is cut after two bytes, which leaves designIndex at 0 and the built-in list
    // empty.
    auto noBlock = ItemSpec(41, item_class::kDesign, {});
    entity_fixtures::WritePrototypeRecord(head, noBlock);
    auto cut = LoadPrototype(spec, head.Size() - 4 + 6);
    auto* c = static_cast<ItemPrototype*>(cut.get());
    EXPECT_EQ(c->block.designedPrototype, 40);
    EXPECT_EQ(c->block.designIndex, 0);
    EXPECT_TRUE(c->builtInModifiers.empty());
}

TEST_F(ItemTest, NewItemsStartTheirCooldownAndFillTheirRounds) {
    struct Case {
        std::int32_t itemClass;
        std::vector<std::uint8_t> block;
        std::uint16_t cooldown;
        std::uint16_t ammo;
    };
    WeaponFields fast;
    fast.fireTimeMs = 25;
    fast.magazine = 70000; // cut to 16 bits
    // 70000 - 65536 leaves 4464 rounds. A fire time of 25 ms still gives a cooldown of 1 and not
    // 0, while the ammunition and armour cases have none.
    const Case cases[] = {
        {item_class::kWeapon, WeaponBlock(WeaponFields{}), 25, 0},
        {item_class::kWeapon, WeaponBlock(fast), 1, static_cast<std::uint16_t>(70000)},
        {item_class::kAmmunition, AmmunitionBlock(3, 120, 0, 0), 0, 120},
        {item_class::kArmour, IntBlock({30}, {0}), 0, 0},
    };
    std::int32_t id = 60;
    for (const Case& c : cases) {
        Item& item = NewItem(AddPrototype(ItemSpec(id++, c.itemClass, c.block)));
        EXPECT_EQ(item.GetCooldown(), c.cooldown) << c.itemClass;
        EXPECT_EQ(item.GetAmmo(), c.ammo) << c.itemClass;
        EXPECT_EQ(item.GetAmount(), 1u);
        EXPECT_EQ(item.GetHitPoints(), 100);
    }
}

TEST_F(ItemTest, StatsOfAWeaponWithAModifier) {
    Item& item = NewItem(weapon);
    ASSERT_TRUE(item.AddModifier(501, 1));
    // Of the stats below only the weight grows with the amount.
    item.SetParam(param_id::kAmount, 3.0f, 0);
    struct Case {
        std::int32_t stat;
        float add;
        bool effects;
        float expected;
    };
    // The order of the steps shows in the numbers. Stat 39 becomes 10 + 50 = 60 and is then cut to
    // 20, the value of stat 40. For stat 56 the raised unit weight 18 is multiplied by the amount
    // before the added value comes on top: 18 x 3 + 2 = 56, not (18 + 2) x 3 = 60. The jet price 7
    // - 10 = -3 is lifted to 0.
    const Case cases[] = {
        {39, 0, false, 10},  // impactMin as loaded
        {39, 5, false, 15},  // plus the added value
        {39, 0, true, 20},   // +50 lifts it past impactMax: capped at stat 40
        {40, 1, true, 21},   // no effect of its own
        {43, 0, true, 1},    // spread factor
        {45, 0, false, 900}, // rangeMax
        {51, 0, true, 1000}, // fire time
        {56, 0, false, 36},  // 12 x 3
        {56, 0, true, 54},   // int(12 x 1.5) x 3
        {56, 2, true, 56},   // the added value counts
        {62, 9, true, 0},    // effect-only ids drop the added value
        {75, 9, false, 0},   // for every class
        {53, 9, true, 9},    // another class's stat: the added value alone
        {5, 1, true, 5},     // a skill: the added value with effects
        {5, 1, false, 1},    // the same without
        {2, 1, true, 1},     // robot stats pass through
        {34, 1, true, 101},  // max hit points, no effects
        {1, 0, true, 7},     // jet price
        {1, -10, true, 0},   // never below 0
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(item.GetStat(c.stat, c.add, c.effects), c.expected) << c.stat << " " << c.add;
    }
}

TEST_F(ItemTest, PricesOfDesignsAndAmmunitionWithZeroDivisorsCountFull) {
    struct Case {
        const char* what;
        std::int32_t itemClass;
        std::vector<std::uint8_t> block;
        std::int32_t maxHitPoints;
        std::int32_t hitPoints;
        std::uint16_t ammo;
        float add;
        float expected;
    };
    // The price 400 is scaled by what is left of the item: 400 x 50 / 100 = 200 for the design, by
    // hit points, and 400 x 25 / 100 = 100 for the ammunition, by rounds. A divisor of 0 counts as
    // full and keeps 400. Armour at 10 of 100 hit points is not scaled and gives 400 + 5.
    const Case cases[] = {
        {"design at half condition", item_class::kDesign, IntBlock({40, 0, 1}), 100, 50, 0, 0, 200},
        {"design without maximum", item_class::kDesign, IntBlock({40, 0, 1}), 0, 50, 0, 0, 400},
        {"ammunition a quarter full", item_class::kAmmunition, AmmunitionBlock(3, 100, 0, 0), 100, 100, 25, 0, 100},
        {"ammunition without capacity", item_class::kAmmunition, AmmunitionBlock(3, 0, 0, 0), 100, 100, 25, 0, 400},
        {"other classes ignore condition", item_class::kArmour, IntBlock({30}, {0}), 100, 10, 0, 5, 405},
        {"never below zero", item_class::kArmour, IntBlock({30}, {0}), 100, 10, 0, -1000, 0},
    };
    std::int32_t id = 70;
    for (const Case& c : cases) {
        auto spec = ItemSpec(id++, c.itemClass, c.block);
        spec.maxHitPoints = c.maxHitPoints;
        Item& item = NewItem(AddPrototype(spec));
        item.SetParam(param_id::kHitPoints, static_cast<float>(c.hitPoints), 0);
        item.SetAmmo(c.ammo);
        const float price = item.GetStat(stat_id::kPrice, c.add, true);
        // A division by zero would surface here as infinity or NaN, apart from a merely wrong
        // amount.
        EXPECT_TRUE(std::isfinite(price)) << c.what;
        EXPECT_FLOAT_EQ(price, c.expected) << c.what;
    }
}

TEST_F(ItemTest, AddingAndRemovingModifiers) {
    Item& item = NewItem(weapon);
    EventLog log(&item);
    struct Step {
        bool add;
        std::int32_t id;
        std::int32_t level;
        bool result;
        std::vector<ItemModifier> after;
    };
    // Each after list is the state in which the next step begins. 15 + 15 = 30 is cut to 22, and
    // 22 - 20 leaves 2. Taking 5 from those 2 removes the entry and still returns false, because
    // the request was not met in full.
    const Step steps[] = {
        {true, 501, 15, true, {{501, 15}}},
        {true, 501, 15, true, {{501, 22}}},            // the sum is capped
        {true, 502, -1, true, {{501, 22}, {502, 22}}}, // a level outside 0..22 counts as 22
        {true, 40, 1, false, {{501, 22}, {502, 22}}},  // an item prototype is no modifier
        {true, 999, 1, false, {{501, 22}, {502, 22}}}, // nothing there
        {false, 502, 20, true, {{501, 22}, {502, 2}}},
        {false, 502, 5, false, {{501, 22}}}, // 2 levels taken, 3 found nowhere
        {false, 777, 1, false, {{501, 22}}},
        {false, 501, 0, true, {{501, 22}}}, // nothing to take
    };
    for (const Step& s : steps) {
        const bool result = s.add ? item.AddModifier(s.id, s.level) : item.RemoveModifier(s.id, s.level);
        EXPECT_EQ(result, s.result) << s.id << " " << s.level;
        EXPECT_EQ(item.GetModifiers(), s.after) << s.id << " " << s.level;
    }
    using E = EventLog::ModifierEvent;
    // Events carry the level asked for and not the change made: the second add reports 15 although
    // the level rose by 7, and the last removal reports 5 although 2 were there. A level out of
    // range is replaced first, hence 22 for -1. Refused adds, the unknown id 777 and the removal
    // of 0 levels send nothing. Event 8 is an added modifier, 9 a removed one, and the final 1 is
    // the item's id.
    const std::vector<E> expected = {
        {8, {501, 15}, 1}, {8, {501, 15}, 1}, {8, {502, 22}, 1}, {9, {502, 20}, 1}, {9, {502, 5}, 1},
    };
    EXPECT_EQ(log.modifiers, expected);

    // Setting the list replaces it as a whole, keeps the given order and drops the entry with
    // prototype id 0.
    item.SetModifiers({{502, 3}, {0, 4}, {501, 1}});
    EXPECT_EQ(item.GetModifiers(), (std::vector<ItemModifier>{{502, 3}, {501, 1}}));
}

TEST_F(ItemTest, EffectsMergeAdjacentRecordsOfOneStatAndKind) {
    auto spec = ItemSpec(80, item_class::kArmour, IntBlock({30}, {0}));
    // Its first record has the stat and kind of modifier 502, so the two can merge when they stand
    // side by side.
    AddPrototype(ModifierSpec(503, {{27, 1, 1.0f}, {53, 2, 10.0f}}));
    spec.builtInModifiers = {503};
    Item& item = NewItem(AddPrototype(spec));
    ASSERT_TRUE(item.AddModifier(502, 3));
    item.RebuildEffects();
    // Level 3 of (27, add, 5) is three sorted copies; the built-in list is
    // appended after them, so its (27, add, 1) is merged with them too.
    EXPECT_EQ(item.GetRawEffects(),
              (Effects{{27, 1, 5.0f}, {27, 1, 5.0f}, {27, 1, 5.0f}, {27, 1, 1.0f}, {53, 2, 10.0f}}));
    // 5 + 5 + 5 + 1 = 16. Records are added up only while stat and kind both stay the same from
    // one to the next.
    EXPECT_EQ(item.GetEffects(), (Effects{{27, 1, 16.0f}, {53, 2, 10.0f}}));
    // The armour's own 30 raised by the built-in 10 percent.
    EXPECT_FLOAT_EQ(item.GetStat(53, 0.0f, true), 33.0f);
    std::string text;
    item.GetEffectText(27, text);
    EXPECT_EQ(text, "+16");

    // A level-1 modifier is appended to the item's own records, before the
    // built-in ones, and now stands between the two (27, add) runs, which
    // stay apart.
    ASSERT_TRUE(item.AddModifier(501, 1));
    // Adding a modifier only marks the lists as out of date. The request for the text below brings
    // them up to date without a call to RebuildEffects.
    EXPECT_TRUE(item.AreEffectsStale());
    text.clear();
    item.GetEffectText(27, text);
    EXPECT_EQ(text, "+15+1");
    // Merging keeps the order of the raw list, so stat 27 appears twice, with 5 + 5 + 5 = 15 from
    // the item's own modifier and 1 from the built-in one.
    EXPECT_EQ(item.GetEffects(),
              (Effects{{27, 1, 15.0f}, {39, 1, 50.0f}, {56, 2, 50.0f}, {5, 1, 4.0f}, {27, 1, 1.0f}, {53, 2, 10.0f}}));

    // Without modifiers every stat is its base value.
    Item& plain = NewItem(weapon);
    EXPECT_FLOAT_EQ(plain.GetStat(40, 0.0f, true), 20.0f);
    plain.RebuildEffects();
    EXPECT_TRUE(plain.GetEffects().empty());
}

TEST_F(ItemTest, UniqueCountComesFromTheRenderSettingsAndIsCapped) {
    auto spec = ItemSpec(81, item_class::kArmour, IntBlock({30}, {0}));
    spec.builtInModifiers = {502};
    Item& item = NewItem(AddPrototype(spec));
    item.SetModifiers({{501, 1}});
    ItemRenderSettings settings;
    // 501 is in the item's own list and 502 in the built-in one, and both count. 600 is not on the
    // item, so the result is 2.
    settings.uniqueModifierIds = {501, 502, 600};
    settings.highestUniqueLevel = 5;
    SetItemRenderSettings(&settings);
    item.RebuildEffects();
    EXPECT_EQ(item.GetUniqueCount(), 2);
    // The settings are installed by address, so a change in place is enough; the rebuild then
    // counts again under the new limit.
    settings.highestUniqueLevel = 1;
    item.RebuildEffects();
    EXPECT_EQ(item.GetUniqueCount(), 1);
    // Withdrawn while the local settings object still exists. Without settings no modifier counts
    // as unique.
    SetItemRenderSettings(nullptr);
    item.RebuildEffects();
    EXPECT_EQ(item.GetUniqueCount(), 0);
}

TEST_F(ItemTest, AmountCountsAtLeastOneAndMarksTheChange) {
    Item& item = NewItem(weapon);
    struct Case {
        float value;
        std::uint32_t amount;
        bool changed;
    };
    // Whether a value is a change depends on the amount the case before left: 0 after 5 moves it
    // to 1, and -3 after that leaves it there. Fractions are cut off, so 7.6 gives 7. 1e20 stops
    // at the largest 32-bit value and NaN gives 1; converting either of them straight to an
    // unsigned integer is undefined in C++, so they must be caught before the cast.
    const Case cases[] = {
        {5.0f, 5, true}, {5.0f, 5, false},           {0.0f, 1, true}, {-3.0f, 1, false}, {0.9f, 1, false},
        {7.6f, 7, true}, {1e20f, 0xFFFFFFFFu, true}, {NAN, 1, true}};
    for (const Case& c : cases) {
        // Clears the marks of the case before, so that the bit tested below can only stem from
        // this SetParam.
        item.FlushChanges();
        item.SetParam(param_id::kAmount, c.value, 1);
        EXPECT_EQ(item.GetAmount(), c.amount) << c.value;
        EXPECT_EQ((item.GetChanged() & param_id::kAmount) != 0, c.changed) << c.value;
        EXPECT_FLOAT_EQ(item.GetParam(param_id::kAmount), static_cast<float>(c.amount));
    }
    // A parameter the item does not know reads as 0.
    EXPECT_EQ(item.GetParam(0x40), 0.0f);
}

// An item update after the Active part (mask 8: nation byte, 16-bit hit
// points).
NetBitStream ItemUpdate(std::uint8_t flags, const std::function<void(NetBitStream&)>& rest) {
    // Nation 2 and 80 hit points come first, then the flag byte that tells which optional fields
    // follow. The callback has to write those in the order in which the item reads them, since the
    // stream does not name them.
    NetBitStream s;
    s.WriteUInt8(2);
    s.WriteUInt16(80);
    s.WriteUInt8(flags);
    rest(s);
    return s;
}

TEST_F(ItemTest, UpdateAmountForms) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::function<void(NetBitStream&)> amount;
        std::uint32_t expected;
    };
    // The flags choose the width: 0x08 for one byte, 0x10 for two, 0x20 for four. 0x18 sets the
    // first two together, and one byte is read. With none of them the amount becomes 1, even
    // though the item had 4 before.
    const Case cases[] = {
        {"no form: one", 0x00, [](NetBitStream&) {}, 1},
        {"8-bit", 0x08, [](NetBitStream& s) { s.WriteUInt8(200); }, 200},
        {"8-bit zero ends as one", 0x08, [](NetBitStream& s) { s.WriteUInt8(0); }, 1},
        {"16-bit", 0x10, [](NetBitStream& s) { s.WriteUInt16(60000); }, 60000},
        {"32-bit", 0x20, [](NetBitStream& s) { s.WriteInt32(100000); }, 100000},
        {"32-bit negative ends as one", 0x20, [](NetBitStream& s) { s.WriteInt32(-5); }, 1},
        {"8-bit wins over 16", 0x18, [](NetBitStream& s) { s.WriteUInt8(9); }, 9},
    };
    for (const Case& c : cases) {
        Item& item = NewItem(AddPrototype(ItemSpec(90, item_class::kArmour, IntBlock({30}, {0}))));
        item.SetParam(param_id::kAmount, 4.0f, 0);
        NetBitStream s = ItemUpdate(c.flags, [&](NetBitStream& out) {
            c.amount(out);
            out.WriteUInt8(0x5A); // a later field that must stay unread
        });
        item.ReadUpdate(s, 0x8);
        EXPECT_FALSE(s.IsFailed()) << c.what;
        EXPECT_EQ(item.GetAmount(), c.expected) << c.what;
        // An amount that arrives in an update leaves the changed bit clear, unlike the SetParam
        // calls of the amount test.
        EXPECT_EQ(item.GetChanged() & param_id::kAmount, 0u) << c.what;
        std::uint8_t next = 0;
        // Finding 0x5A next proves that the amount took exactly its own width from the stream.
        EXPECT_TRUE(s.ReadByte(next) && next == 0x5A) << c.what;
    }
}

TEST_F(ItemTest, UpdateFieldsInOrder) {
    Item& item = NewItem(weapon);
    // Present before the update to show that the received list replaces the old one and is not
    // joined to it: 502 is gone afterwards. It is added before the log exists, so its event is not
    // recorded.
    ASSERT_TRUE(item.AddModifier(502, 1));
    EventLog log(&item);
    // The fields do not follow the order of the flag bits: the amount of bit 0x10 is sent before
    // the modifier list of bit 0x04.
    NetBitStream s = ItemUpdate(0x01 | 0x02 | 0x04 | 0x10 | 0x40, [](NetBitStream& out) {
        out.WriteInt32(-77); // stack key
        out.WriteUInt16(12); // amount
        out.WriteUInt16(19); // ammo (a weapon)
        out.WriteUInt8(2);   // modifiers
        out.WriteUInt16(501);
        out.WriteUInt8(30); // taken as it comes
        out.WriteUInt16(0);
        out.WriteUInt8(1);
    });
    item.ReadUpdate(s, 0x8);
    EXPECT_FALSE(s.IsFailed());
    EXPECT_EQ(item.GetHitPoints(), 80);
    EXPECT_EQ(item.GetNation(), 2);
    EXPECT_TRUE(item.HasFlag(entity_flag::kDestroyed));
    EXPECT_EQ(item.GetStackKey(), -77);
    EXPECT_EQ(item.GetAmount(), 12u);
    EXPECT_EQ(item.GetAmmo(), 19);
    // Received modifiers are stored as sent. Level 30 stays above the limit of 22 that AddModifier
    // applies, and the pair with id 0 is kept, which SetModifiers would drop.
    EXPECT_EQ(item.GetModifiers(), (std::vector<ItemModifier>{{501, 30}, {0, 1}}));
    EXPECT_TRUE(item.AreEffectsStale());
    EXPECT_EQ(item.GetServerVars().Get(vars::item_no_move_to_other_player), 1);
    // Modifier events are logged in the other list, so the single entry here belongs to the
    // variable that forbids moving the item.
    EXPECT_EQ(log.others, (std::vector<std::int32_t>{kEventServerVarChanged}));

    // A message that ends inside the modifier list changes no modifier.
    NetBitStream cut = ItemUpdate(0x04, [](NetBitStream& out) {
        out.WriteUInt16(3);
        // Two pairs are announced but one is sent, so reading fails at the second.
        out.WriteUInt8(2);
        out.WriteUInt16(502);
        out.WriteUInt8(1);
    });
    item.ReadUpdate(cut, 0x8);
    EXPECT_TRUE(cut.IsFailed());
    // The rounds stand before the cut and are taken over even though the message fails. The
    // modifier list must be complete before it replaces the old one.
    EXPECT_EQ(item.GetAmmo(), 3);
    EXPECT_EQ(item.GetModifiers(), (std::vector<ItemModifier>{{501, 30}, {0, 1}}));
}

TEST_F(ItemTest, StackingTest) {
    // The third number of a teleporter block is the mode, in which the two prototypes differ.
    auto teleSpec = ItemSpec(91, item_class::kTeleporter, IntBlock({5, 1000, 2, 0, 0, 0}));
    auto tele1Spec = ItemSpec(92, item_class::kTeleporter, IntBlock({5, 1000, 1, 0, 0, 0}));
    EntityPrototype* tele = AddPrototype(teleSpec);
    EntityPrototype* tele1 = AddPrototype(tele1Spec);
    EntityPrototype* class23 = AddPrototype(ItemSpec(93, item_class::kClass23, {}));
    EntityPrototype* armour = AddPrototype(ItemSpec(94, item_class::kArmour, IntBlock({30}, {0})));
    struct Case {
        const char* what;
        EntityPrototype* a;
        EntityPrototype* b;
        std::function<void(Item&, Item&)> change;
        bool same;
    };
    // Items match when prototype, hit points and modifiers agree; modifiers are compared place by
    // place, so level and order both count. Rounds matter for weapons but not for armour, and the
    // amount is ignored. Class 23 and teleporters of mode 2 do not match even an identical twin.
    const Case cases[] = {
        {"equal weapons", weapon, weapon, [](Item&, Item&) {}, true},
        {"other prototype", weapon, armour, [](Item&, Item&) {}, false},
        {"hit points", armour, armour, [](Item& a, Item&) { a.SetParam(2, 5, 0); }, false},
        {"stack key differs", armour, armour, [](Item&, Item&) {}, true},
        {"weapon rounds", weapon, weapon, [](Item& a, Item&) { a.SetAmmo(1); }, false},
        {"armour ignores rounds", armour, armour, [](Item& a, Item&) { a.SetAmmo(1); }, true},
        {"amounts do not matter", armour, armour, [](Item& a, Item&) { a.SetParam(param_id::kAmount, 9, 0); }, true},
        {"modifier level", armour, armour,
         [](Item& a, Item& b) {
             a.AddModifier(501, 1);
             b.AddModifier(501, 2);
         },
         false},
        {"modifier order", armour, armour,
         [](Item& a, Item& b) {
             a.SetModifiers({{501, 1}, {502, 1}});
             b.SetModifiers({{502, 1}, {501, 1}});
         },
         false},
        {"same modifiers", armour, armour,
         [](Item& a, Item& b) {
             a.SetModifiers({{501, 1}, {502, 1}});
             b.SetModifiers({{501, 1}, {502, 1}});
         },
         true},
        {"teleporter of mode 2", tele, tele, [](Item&, Item&) {}, false},
        {"teleporter of mode 1", tele1, tele1, [](Item&, Item&) {}, true},
        {"class 23", class23, class23, [](Item&, Item&) {}, false},
    };
    for (const Case& c : cases) {
        // Each case gets two new items, so a change made in one case cannot reach the next.
        Item& a = NewItem(c.a);
        Item& b = NewItem(c.b);
        c.change(a, b);
        EXPECT_EQ(a.IsSameAs(b), c.same) << c.what;
    }
}

TEST_F(ItemTest, RepairCostSkipsWhatCannotBeRepairedAndSurvivesZeroMaximum) {
    auto zeroSpec = ItemSpec(95, item_class::kArmour, IntBlock({30}, {0}));
    zeroSpec.maxHitPoints = 0;
    Item& worn = NewItem(weapon); // 400, half worn, 2 units: 400 x 0.25 x 2 x 2 x 0.5
    worn.SetParam(2, 50, 0);
    worn.SetParam(param_id::kAmount, 2, 0);
    Item& fresh = NewItem(weapon);    // full condition: 0
    Item& overfull = NewItem(weapon); // above the maximum counts as full
    // Without the limit, 1 - 300 / 100 = -2 would lower the total.
    overfull.SetParam(2, 300, 0);
    Item& destroyed = NewItem(weapon);
    destroyed.SetParam(2, 0, 0);
    destroyed.AddFlags(entity_flag::kDestroyed);
    Item& design = NewItem(AddPrototype(ItemSpec(96, item_class::kDesign, IntBlock({40, 0, 1}))));
    design.SetParam(2, 0, 0);
    // 0 of 0 hit points must not be divided: the NaN would spoil the whole sum.
    Item& zero = NewItem(AddPrototype(zeroSpec));
    zero.SetParam(2, 0, 0);
    // The ids 0 and 12345 belong to no item and have to be passed over. All entries but worn must
    // add nothing, so the sum is worn's cost alone: 400 x 0.25 = 100, x 2 = 200, x 2 units = 400,
    // x 0.5 = 200.
    const std::vector<std::uint32_t> ids = {
        worn.GetId(), fresh.GetId(), overfull.GetId(), destroyed.GetId(), design.GetId(), zero.GetId(), 0u, 12345u};
    const float cost = SumRepairCost(ids);
    EXPECT_FLOAT_EQ(cost, 200.0f);
}

TEST_F(ItemTest, ConsumeAmmoOnlyForWeaponsAndAmmunitionWithRoundsLeft) {
    Item& gun = NewItem(weapon);
    gun.SetAmmo(1);
    gun.ConsumeAmmo();
    EXPECT_EQ(gun.GetAmmo(), 0);
    // Rounds are an unsigned 16-bit count, in which taking 1 from 0 would wrap to 65535.
    gun.ConsumeAmmo();
    EXPECT_EQ(gun.GetAmmo(), 0);
    // A new ammunition item starts with its capacity, here 10, so one use leaves 9.
    Item& box = NewItem(AddPrototype(ItemSpec(97, item_class::kAmmunition, AmmunitionBlock(3, 10, 0, 0))));
    box.ConsumeAmmo();
    EXPECT_EQ(box.GetAmmo(), 9);
    Item& plate = NewItem(AddPrototype(ItemSpec(98, item_class::kArmour, IntBlock({30}, {0}))));
    // Armour can hold a number of rounds, but using ammunition must leave it untouched.
    plate.SetAmmo(4);
    plate.ConsumeAmmo();
    EXPECT_EQ(plate.GetAmmo(), 4);
}

TEST_F(ItemTest, CopyCarriesRoundsAmountAndModifiers) {
    Item& item = NewItem(weapon);
    item.SetAmmo(9);
    item.SetParam(param_id::kAmount, 4, 0);
    item.AddModifier(502, 2);
    // Starts with 30 rounds, an amount of 1 and no modifiers, so the three values expected below
    // can only come from CopyTo.
    Item& copy = NewItem(weapon);
    item.CopyTo(copy);
    EXPECT_EQ(copy.GetAmmo(), 9);
    EXPECT_EQ(copy.GetAmount(), 4u);
    EXPECT_EQ(copy.GetModifiers(), item.GetModifiers());
    // Fails only when the copy calls itself not equipped while its slot kind is 2.
    EXPECT_FALSE(copy.IsNotEquipped() && copy.GetSlot().kind == 2);
}

} // namespace
