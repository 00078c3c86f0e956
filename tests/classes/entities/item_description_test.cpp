/*
 * Checks the text an item writes about itself. Each test builds an item from a prototype spec,
 * lets FillDescription write into a DescriptionText that records the markup as plain characters,
 * and compares the whole result or searches it for single lines. The fixture replaces name and
 * text lookups by functions that echo ids and keys, so expectations consist of keys, colour tags
 * and numbers. The holder robot and the described prototype id are fixture members read while
 * Describe runs, so a test sets them before that call.
 */
#include "classes/entities/description_text.h"
#include "classes/entities/item.h"
#include "classes/entities/location.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/item_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Writes the markup the dialog text would receive, with texts looked up by
// key (no client: every text is its key).
class RecordingText : public DescriptionText {
public:
    void AppendColor(float r, float g, float b) override {
        char buffer[64];
        // Channels arrive as fractions and are written as whole numbers, rounded by %.0f: 50 / 255
        // is recorded as 50. That makes the tags comparable with the colour constants below.
        std::snprintf(buffer, sizeof(buffer), "\\c<%.0f %.0f %.0f>", r * 255.0, g * 255.0, b * 255.0);
        text += buffer;
    }
    void AppendSpanEnd() override { text += "\\b"; }
    void AppendLineBreak() override { text += "\\n"; }
    void TrimLastChars(std::int32_t count) override {
        // A zero or negative count removes nothing, and a count larger than the text stops at
        // empty. Recorded tags count by their characters, so a line break, stored as a backslash
        // and an n, needs a count of 2. For the two-byte character 0xC3 0xA9 the inner loop drops
        // 0xA9 and the step after it drops 0xC3.
        while (count-- > 0 && !text.empty()) {
            // One UTF-8 character: continuation bytes and their lead byte.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
                text.pop_back();
            }
            if (!text.empty()) {
                text.pop_back();
            }
        }
    }
    void AppendText(const std::string& more) override { text += more; }

    std::string text;
};

const char* const kLabel = "\\c<220 220 220>";

// Builds a key in the label colour and a value in the given colour, each closed by its own span
// end. The key game_item_weight with kNote and " 12" becomes \c<220 220
// 220>game_item_weight\b\c<250 250 100> 12\b\n, so the value has to bring its own leading space.
// Pass false for lineBreak where an effect follows on the same line or the text ends.
std::string Line(const std::string& key, const std::string& color, const std::string& value, bool lineBreak = true) {
    return kLabel + key + "\\b" + color + value + "\\b" + (lineBreak ? "\\n" : "");
}

class ItemDescriptionTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        InstallServices([this](EntityServices& s) {
            s.getPrototypeName = [](const EntityPrototype& p) { return "entity_name_" + std::to_string(p.GetId()); };
            // False means the prototype has no description. With describedId at its initial 0 this
            // holds for all prototypes made here, so a test must set the id to get one.
            s.getPrototypeDescription = [this](const EntityPrototype& p, std::string& text) {
                if (p.GetId() != describedId) {
                    return false;
                }
                text = "entity_description_" + std::to_string(p.GetId());
                return true;
            };
            s.getPlayerHolder = [this]() -> Entity* { return playerRobot; };
            // The number in brackets is what the item hands out for CraftLevel, so a test can tell
            // which of two variables was used.
            s.getTextWithVars = [](const char* key, const VarSource& vars) {
                return std::string(key) + "(" + std::to_string(vars(VarId("CraftLevel"))) + ")";
            };
        });
    }
    // Ids count up from 100, apart from the ids 50, 52 and 60 that the price test gives its own
    // entities. The items sit behind unique_ptr, so a returned reference survives later growth of
    // the vector.
    Item& NewItem(const entity_fixtures::PrototypeSpec& spec) {
        items.push_back(MakeItem(world, AddPrototype(spec), 100 + static_cast<std::uint32_t>(items.size())));
        return *items.back();
    }
    std::string Describe(Item& item) {
        RecordingText text;
        item.FillDescription(text);
        return text.text;
    }

    std::vector<std::unique_ptr<Item>> items;
    std::int32_t describedId = 0;
    // Not owned. It points to a robot local to a test, so Describe may be called only while that
    // robot lives.
    Entity* playerRobot = nullptr;
};

const std::string kValue = "\\c<50 200 255>";
const std::string kGood = "\\c<100 250 100>";
const std::string kBad = "\\c<255 150 150>";
const std::string kNote = "\\c<250 250 100>";
const std::string kEffect = "\\c<128 153 255>";

TEST_F(ItemDescriptionTest, PlainItemEndsWithTheRobotCaseLine) {
    Item& item = NewItem(ItemSpec(80, item_class::kArmour, IntBlock({30}, {0})));
    const std::string expected = "entity_name_80\\n\\n" + Line("game_item_special_armour_armour", kValue, " 30") +
                                 Line("game_item_weight", kNote, " 12") + Line("game_item_health", kGood, " 100/100") +
                                 Line("game_item_robot_case", kGood, " robot_case_any", false);
    EXPECT_EQ(Describe(item), expected);
}

TEST_F(ItemDescriptionTest, WeaponWithModifiersStacksAndNotes) {
    // Modifier 501 must be stored before AddModifier can find it. Its records come out in
    // different places: (43, 2, 50) as (+50^) behind the minimum damage, (27, 1, 5) as +5 in a
    // block of its own after the basic lines.
    AddPrototype(ModifierSpec(501, {{43, 2, 50.0f}, {27, 1, 5.0f}}));
    WeaponFields w;
    w.weaponKind = 5;
    w.magazine = 30;
    w.fireTimeMs = 2000;
    w.damageArea = 2.5f;
    auto spec = ItemSpec(81, item_class::kWeapon, WeaponBlock(w));
    spec.heroLevel = 3;
    spec.robotCase = 2;
    Item& item = NewItem(spec);
    ASSERT_TRUE(item.AddModifier(501, 1));
    item.SetParam(param_id::kAmount, 5, 0);
    item.SetSlot(SlotRecord{kSlotKindInstalled, 18, 0, 0});
    item.SetAmmo(7);
    item.SetCooldown(0); // ready
    // A scout drives: the trader's item does not fit.
    RobotPrototype scout;
    scout.robotCase = 1;
    Robot robot;
    robot.SetPrototype(&scout);
    playerRobot = &robot;

    // The numbers follow from the setup: 60000 / 2000 ms is a fire rate of 30.00, a damage area of
    // 2.5 is shown as 2, five units of weight 12 read 12/60, and 7 rounds in a magazine of 30 read
    // 7/30.
    const std::string expected =
        "entity_name_81\\n\\n" + Line("game_item_weapon_repair", kBad, " 10-20") +
        Line("game_item_weapon_min_damage", kBad, " +5", false) + kEffect + "  (+50^)\\b\\n" +
        Line("game_item_weapon_range", kGood, " 100-900") + Line("game_item_weapon_damage_area", kGood, " 2") +
        Line("game_item_weapon_cost", kNote, " 3") + Line("game_item_weapon_firetime", kNote, " 30.00") +
        Line("game_item_weapon_ready", kGood, " 100^") + Line("game_item_hero_level", kBad, " 3") +
        Line("game_item_weight", kNote, " 12/60") + Line("game_item_health", kGood, " 100/100") +
        Line("game_item_bullets_repair", kBad, " 7/30") + Line("game_item_robot_case", kBad, " robot_case_trader") +
        "\\n" + Line("tooltip_mod_robot_armour", kValue, "", false) + kEffect + "+5\\b\\n" + "\\n" + kNote +
        "game_item_always_reload\\b";
    EXPECT_EQ(Describe(item), expected);

    // A weapon still cooling shows how far it is, in the reloading colour.
    item.SetCooldown(10);
    // 80 percent done is what 10 left of a full count of 50 gives.
    EXPECT_NE(Describe(item).find(Line("game_item_weapon_ready", kNote, " 80^")), std::string::npos);
}

TEST_F(ItemDescriptionTest, FireRateOfAWeaponWithoutFireTimeIsZero) {
    WeaponFields w;
    // Dividing by this zero in floating point would print inf, so the rate has to be settled
    // before the division.
    w.fireTimeMs = 0;
    Item& item = NewItem(ItemSpec(82, item_class::kWeapon, WeaponBlock(w)));
    const std::string text = Describe(item);
    EXPECT_NE(text.find(Line("game_item_weapon_firetime", kNote, " 0.00")), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST_F(ItemDescriptionTest, PricesWhereTheItemIsForSale) {
    // A held robot with trade 255 sells an item of price 400 for
    // floor(100 + 100 x 255 / 255 x 0.5) = 150.
    RobotPrototype robotPrototype;
    // The world keeps plain pointers to the robot, the pilot and the location, so looking them up
    // by id is valid only while this test body runs. The robot's prototype is declared first and
    // therefore outlives it.
    Robot robot;
    robot.SetPrototype(&robotPrototype);
    robot.SetId(50);
    robot.SetSlot(SlotRecord{3, 0, 0, 51});
    world.entitiesById.emplace_back(50, &robot);
    FakePilot pilot;
    pilot.SetId(52);
    // Trade belongs to the attached pilot, as parameter 8192. At 255 the fraction in the formula
    // above is exactly 1.
    pilot.params = {{8192, 255.0f}};
    world.entitiesById.emplace_back(52, &pilot);
    robot.AttachToSlot(SlotRecord{0, -1, 0, 50}, pilot);

    Item& sold = NewItem(ItemSpec(83, item_class::kArmour, IntBlock({30}, {0})));
    // The last slot field names the holder, robot 50. Expecting 150 also rules out that the plain
    // price of 400 is printed.
    sold.SetSlot(SlotRecord{kSlotKindInstalled, 20, 0, 50});
    EXPECT_NE(Describe(sold).find(Line("game_item_cost", kValue, " 150")), std::string::npos) << Describe(sold);

    // In a location that is no shop: the price and the old price, never the
    // jet lines.
    LocationPrototype locationPrototype;
    Location location;
    location.SetPrototype(&locationPrototype);
    location.SetId(60);
    location.SetServerVar(vars::sale_cost_money, 300, false);
    // Set from the start, so that the missing jet lines in the city are due to the kind of
    // location and not to a missing value.
    location.SetServerVar(vars::sale_cost_money1, 9, false);
    world.entitiesById.emplace_back(60, &location);
    Item& offered = NewItem(ItemSpec(84, item_class::kArmour, IntBlock({30}, {0})));
    offered.SetSlot(SlotRecord{0, 0, 0, 60});
    // With two units each price shows the unit and the total, such as 300/600.
    offered.SetParam(param_id::kAmount, 2, 0);
    // The location refers to this prototype by pointer, so changing the kind here is enough to
    // turn the same location into a shop further down.
    locationPrototype.locationKind = location_kind::kCity;
    std::string text = Describe(offered);
    EXPECT_NE(text.find(Line("game_item_cost_old", kValue, " 400/800") + Line("game_item_cost", kValue, " 300/600")),
              std::string::npos)
        << text;
    // The key of the old jet price begins with the same characters, so one search rules out both
    // jet lines.
    EXPECT_EQ(text.find("game_item_cost_jet"), std::string::npos);
    // A shop adds them: 7 per unit, the sale value as the new one.
    locationPrototype.locationKind = location_kind::kShop;
    text = Describe(offered);
    EXPECT_NE(text.find(Line("game_item_cost_jet_old", kValue, " 7/14") + Line("game_item_cost_jet", kValue, " 9/18")),
              std::string::npos)
        << text;
    // Not for sale in the world.
    offered.SetSlot(SlotRecord{0, -1, 0, 0});
    // The four price keys used above all begin like this, so no price line may be left.
    EXPECT_EQ(Describe(offered).find("game_item_cost"), std::string::npos);
}

TEST_F(ItemDescriptionTest, DescriptionsNotesAndConditions) {
    struct Case {
        const char* what;
        std::function<void(entity_fixtures::PrototypeSpec&)> spec;
        std::function<void(Item&)> change;
        std::string contains;
        // Left empty when there is nothing to exclude. Searching for an empty string succeeds at
        // position 0, so the check has to be skipped then.
        std::string absent;
    };
    // Parameter 2 is the hit points. At 1 of 100 the item already counts as broken and loses its
    // health line, while 0 together with the destroyed flag gives the destruct line instead.
    const Case cases[] = {
        {"a prototype without variables gets an empty line before its description", [](auto&) {}, [](Item&) {},
         "robot_case_any\\b\\n\\nentity_description_85", ""},
        {"with variables it does not",
         [](auto& s) {
             s.vars = {{77, 1}};
         },
         [](Item&) {}, "robot_case_any\\b\\nentity_description_85", "\\n\\nentity_description_85"},
        {"a broken item", [](auto&) {}, [](Item& i) { i.SetParam(2, 1, 0); }, kBad + "game_item_broke\\b\\n",
         "game_item_health"},
        {"destroyed for good", [](auto&) {},
         [](Item& i) {
             i.SetParam(2, 0, 0);
             i.AddFlags(entity_flag::kDestroyed);
         },
         kBad + "game_item_destruct\\b", "game_item_broke"},
        {"kept by its owner", [](auto&) {},
         [](Item& i) { i.SetServerVar(vars::item_no_move_to_other_player, 1, false); },
         "entity_description_85\\n\\ngame_item_no_move_to_other_player", ""},
        {"holiday note", [](auto&) {}, [](Item& i) { i.SetServerVar(vars::item_always_holiday_mode, 1, false); },
         "\\n" + kNote + "game_item_always_holiday_mode\\b\\n", ""},
    };
    describedId = 85;
    for (const Case& c : cases) {
        // Each case stores its own version of prototype 85, so the one of the case before is
        // removed first.
        PrototypesManager::Instance().Clear();
        auto spec = ItemSpec(85, item_class::kArmour, IntBlock({30}, {0}));
        c.spec(spec);
        Item& item = NewItem(spec);
        c.change(item);
        const std::string text = Describe(item);
        EXPECT_NE(text.find(c.contains), std::string::npos) << c.what << "\n" << text;
        if (!c.absent.empty()) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.what << "\n" << text;
        }
        // Two characters are compared because a recorded line break is a backslash and an n. The
        // text starts with the item's name, so size() - 2 cannot wrap below zero.
        EXPECT_NE(text.substr(text.size() - 2), "\\n") << c.what;
    }
}

TEST_F(ItemDescriptionTest, DesignNotesReadTheItemsVariablesFirst) {
    auto spec = ItemSpec(86, item_class::kDesign, IntBlock({40, 0, 12}));
    spec.vars = {{VarId("item_prot_design_craft_level"), 4}};
    Item& design = NewItem(spec);
    // The item's own 6 must win over the 4 of its prototype, which the note shows as (6).
    design.MutableOwnVars().Set(vars::item_prot_design_craft_level, 6);
    // Set on the item alone. The text key for this variable lacks the prot_ part, while the craft
    // level key keeps it.
    design.MutableOwnVars().Set(vars::item_prot_design_rand_weapon_min_damage, 1);
    const std::string text = Describe(design);
    EXPECT_NE(text.find(Line("game_item_heroskill_engineering_level", kValue, " 12")), std::string::npos) << text;
    EXPECT_NE(text.find(kNote + "game_item_prot_design_craft_level(6)\\b"), std::string::npos) << text;
    EXPECT_NE(text.find(kNote + "game_item_design_rand_weapon_min_damage\\b"), std::string::npos) << text;
    // Designs show no robot case.
    EXPECT_EQ(text.find("game_item_robot_case"), std::string::npos);
}

} // namespace
