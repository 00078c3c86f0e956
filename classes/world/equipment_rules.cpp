/*
 * Fills a robot's slots from an equipment list and decides whether an item may go into a robot.
 * Equipping takes each entry through the host: find the prototype, draw a chance, create the item,
 * then offer it to the slots of its category in order. The install check works on plain facts and
 * runs from robot to pilot level to skill, returning at the first test that settles it. Table
 * lookups are range-checked, so an unknown category has no slots and an unknown weapon kind no
 * skill rule.
 */
#include "classes/world/equipment_rules.h"

#include "classes/common/game_random.h"
#include "classes/entities/entity.h"

#include <algorithm>

namespace {

// Skill parameters by item class (the item's weaponKind); 0: no skill rule.
constexpr std::uint32_t kSkillByWeaponKind[] = {
    0x80,     // 0
    0,        // 1
    0x200,    // 2
    0x100,    // 3
    0,        // 4: by its two values
    0,        // 5
    0x40,     // 6
    0x4000,   // 7
    0x1000,   // 8
    0x2000,   // 9
    0x10000,  // 10
    0x20000,  // 11
    0x40000,  // 12
    0x80000,  // 13
    0x100000, // 14
};
// The table holds 0 for this kind, so SkillParameterFor must test for it before the lookup;
// otherwise these items would need no skill.
constexpr std::int32_t kWeaponKindByValues = 4;
constexpr std::uint32_t kSkillWhenEnergyWithinImpact = 0x400;
constexpr std::uint32_t kSkillWhenEnergyAboveImpact = 0x800;

// Both numbers become float before the division, so the quotient keeps its fraction.
float ChanceDraw(GameRandom& random) {
    return static_cast<float>(random.NextDraw()) / static_cast<float>(GameRandom::kMaxDraw);
}

// The order in SlotsForCategory is the order of preference. A category without slots skips the
// loop and returns false, and the caller then removes the item.
bool PutIntoFirstFreeSlot(EquipmentHost& host, Entity& item, std::int32_t category) {
    for (std::int32_t slot : SlotsForCategory(category)) {
        if (host.PutIntoOverride(item, slot)) {
            return true;
        }
    }
    return false;
}

} // namespace

const std::vector<std::int32_t>& SlotsForCategory(std::int32_t category) {
    static const std::vector<std::int32_t> kSlots[] = {
        {},                             // 0
        {8, 9, 18, 19, 24, 25, 30, 31}, // 1
        {4, 5, 6, 7},                   // 2
        {10, 11, 12},                   // 3
        {0, 1, 26, 27},                 // 4
        {2, 3, 28, 29, 30, 31},         // 5
        {},                             // 6
        {14, 15, 16, 17, 22, 23},       // 7
        {20, 21},                       // 8
    };
    constexpr std::int32_t kCategories = static_cast<std::int32_t>(std::size(kSlots));
    return category >= 0 && category < kCategories ? kSlots[category] : kSlots[0];
}

bool EquipDefaultItems(const std::vector<EquipmentEntry>* entries, EquipmentHost& host, GameRandom& random) {
    if (entries == nullptr) {
        return false;
    }
    for (const EquipmentEntry& entry : *entries) {
        const std::int32_t index =
            entry.itemPrototypeIndex == 0 ? EntityPrototype::kDefaultPrototypeIndex : entry.itemPrototypeIndex;
        const ItemFacts* facts = host.FindItemPrototype(index);
        if (facts == nullptr) {
            // Skipped before the draw, so such an entry leaves the seed where it was.
            continue;
        }
        // Drawn for every item entry, so the seed advances the same however
        // the conditions are set.
        const float draw = ChanceDraw(random);
        // A draw equal to the chance passes: at chance 0.25, a draw of 0.25 goes on and 0.26 does
        // not.
        if (draw > entry.chance || entry.condition != -1) {
            continue;
        }
        const std::int32_t category = facts->category; // read before the world may change
        Entity* item = host.CreateItem(index, entry.data);
        if (item != nullptr && !PutIntoFirstFreeSlot(host, *item, category)) {
            host.RemoveItem(*item);
        }
    }
    return true;
}

std::uint32_t SkillParameterFor(const ItemFacts& item) {
    if (item.weaponKind == kWeaponKindByValues) {
        // Equal values count as within: impactMax 50 gives 0x400 with energyMax 50 and 0x800 with
        // energyMax 51.
        return item.energyMax <= item.impactMax ? kSkillWhenEnergyWithinImpact : kSkillWhenEnergyAboveImpact;
    }
    constexpr std::int32_t kKinds = static_cast<std::int32_t>(std::size(kSkillByWeaponKind));
    return item.weaponKind >= 0 && item.weaponKind < kKinds ? kSkillByWeaponKind[item.weaponKind] : 0;
}

bool CanInstallItem(const RobotFacts& robot, const ItemFacts& item, const PilotFacts* pilot,
                    std::int32_t minInstallLevel) {
    if (!robot.interactive) {
        return true;
    }
    if (item.robotCase != kAnyRobotCase && item.robotCase != robot.robotCase) {
        return false;
    }
    if (pilot == nullptr) {
        // Without a pilot only the robot class counts; levels and skills are not looked at.
        return true;
    }
    if (static_cast<float>(item.heroLevel) > pilot->level) {
        return false;
    }
    if (item.itemClass != kSkilledItemClass) {
        return true;
    }
    const std::uint32_t skill = SkillParameterFor(item);
    if (skill == 0) {
        return true;
    }
    // An unset function counts as skill level 0, which leaves minInstallLevel as the only
    // allowance.
    const std::int32_t skillLevel = pilot->skillLevel ? pilot->skillLevel(skill) : 0;
    // The higher allowance decides: with minInstallLevel 3 and skill level 5, an item of level 5
    // fits and one of level 6 does not.
    return item.heroLevel <= std::max(minInstallLevel, skillLevel);
}
