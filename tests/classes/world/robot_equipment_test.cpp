/*
 * Checks whether an item may be installed in a robot, using real robot, item, hero and prototype
 * objects. CanInstallItem weighs the robot's pilotable flag, the two robotCase values and, once a
 * hero is aboard, that pilot's level and skill experience. The fixture registers the entities in a
 * recording world before a test seats the hero, and a second test checks the facts copied from an
 * item prototype.
 */
#include "classes/world/robot_equipment.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/hero_levels.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "tests/support/recording_entity_world.h"

#include <gtest/gtest.h>

namespace {

// A robot, an item and a hero that may sit in the robot, with the install
// test read from them.
class RobotEquipmentTest : public ::testing::Test {
protected:
    // The starting values make a fitting pair: a robot of case 2 accepts an item of case 4, which
    // asks for hero level 60. The cases below change one condition at a time from there.
    void SetUp() override {
        SetEntityServices(world.MakeServices());
        robotPrototype.SetFlags(prototype_flag::kPilotable);
        robotPrototype.robotCase = 2;
        robot.SetPrototype(&robotPrototype);
        robot.SetId(1);
        world.entitiesById.emplace_back(1, &robot);
        itemPrototype.robotCase = 4;
        itemPrototype.heroLevel = 60;
        itemPrototype.itemClass = item_class::kWeapon;
        itemPrototype.block.weaponKind = 0; // skill 0x80
        item.SetPrototype(&itemPrototype);
        hero.SetPrototype(&heroPrototype);
        hero.SetId(2);
        world.entitiesById.emplace_back(2, &hero);
    }
    // The services come from this fixture's world, so they are cleared before it is destroyed.
    void TearDown() override { SetEntityServices({}); }
    void Board() { robot.AttachToSlot(SlotRecord{0, -1, 0, 1}, hero); }

    RecordingEntityWorld world;
    // Each prototype is declared before the entity that is given a pointer to it, so it is
    // destroyed after that entity.
    RobotPrototype robotPrototype;
    Robot robot;
    ItemPrototype itemPrototype;
    Item item;
    HeroPrototype heroPrototype;
    Hero hero;
};

TEST_F(RobotEquipmentTest, FactsComeFromTheRobotTheItemAndThePilot) {
    struct Case {
        const char* what;
        bool interactive;
        std::int32_t itemCase;
        bool pilot;
        float level;
        float skillExperience;
        bool installs;
    };
    // The experience of the extended table's level 61.
    const float skilled = HeroLevelThresholdExtended(60);
    // Order matters: the hero is never unseated, so the cases without a pilot must come first.
    // They pass with level 0 and no skill, as nobody aboard is measured; with a pilot, level 59
    // falls short of 60.
    const Case cases[] = {
        {"an empty robot takes a fitting item", true, 4, false, 0, 0, true},
        {"an empty robot refuses another case", true, 1, false, 0, 0, false},
        {"any robot takes anything", false, 1, true, 0, 0, true},
        {"another case does not fit", true, 1, true, 100, skilled, false},
        {"the pilot's level is too low", true, 4, true, 59, skilled, false},
        {"the skill is too low", true, 4, true, 100, 0, false},
        {"the skill is high enough", true, 4, true, 100, skilled, true},
    };
    for (const Case& c : cases) {
        robotPrototype.SetFlags(c.interactive ? prototype_flag::kPilotable : 0);
        itemPrototype.robotCase = c.itemCase;
        if (c.pilot && robot.GetPilot() == nullptr) {
            Board();
        }
        // Stops the test if a case without a pilot is placed after one that has boarded the hero.
        ASSERT_EQ(robot.GetPilot() != nullptr, c.pilot) << c.what;
        // Set anew for each case, so no value carries over from the case before.
        hero.SetParam(param_id::kLevel, c.level, 0);
        hero.SetParamEx(0x80, c.skillExperience, 0);
        EXPECT_EQ(CanInstallItem(robot, item), c.installs) << c.what;
    }
}

TEST_F(RobotEquipmentTest, FactsOfAnItemPrototype) {
    itemPrototype.category = 5;
    itemPrototype.block.impactMax = 7;
    itemPrototype.block.energyMax = 9;
    const ItemFacts facts = ItemFactsOf(itemPrototype);
    EXPECT_EQ(facts.category, 5);
    // The case, level and class come from SetUp; the weapon class arrives as the plain number 1.
    EXPECT_EQ(facts.robotCase, 4);
    EXPECT_EQ(facts.heroLevel, 60);
    EXPECT_EQ(facts.itemClass, 1);
    EXPECT_EQ(facts.impactMax, 7);
    EXPECT_EQ(facts.energyMax, 9);
    // A null prototype is accepted and gives facts that are not interactive.
    EXPECT_FALSE(RobotFactsOf(nullptr).interactive);
    // A robot prototype names no equipment list yet.
    EXPECT_EQ(EquipmentListOf(robotPrototype), nullptr);
}

} // namespace
