#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class Entity;
class GameRandom;

// The world's two rules about a robot's item slots: the default equipment
// the player's robot receives from its prototype, and whether an item may be
// installed into a robot. They work on the few facts they read, so that the
// robots, items and heroes can bind them.

// One entry of an equipment list (a group prototype's member entries).
struct EquipmentEntry {
    std::int32_t itemPrototypeIndex = 0; // 0 names the default prototype
    std::int32_t condition = -1;         // the entry is used only at -1
    float chance = 0.0f;                 // 0..1
    std::int8_t data = 0;                // handed to the new item's initialisation
};

// What the rules read of an item prototype.
struct ItemFacts {
    std::int32_t category = 0;  // slot kind 1..8
    std::int32_t robotCase = 0; // robot class it fits; kAnyRobotCase fits all
    std::uint8_t heroLevel = 0; // level the pilot needs
    std::int32_t itemClass = 0; // kSkilledItemClass: subject to the skill rules
    std::int32_t weaponKind = 0;
    std::int32_t impactMax = 0;
    std::int32_t energyMax = 0;
};

// What the rules read of a robot prototype.
struct RobotFacts {
    bool interactive = false; // prototype flag 0x200; without it every item fits
    std::int32_t robotCase = 0;
};

// What the rules read of the pilot in the robot.
struct PilotFacts {
    float level = 0.0f; // parameter 0x20
    // The pilot's level in a skill: its experience in the skill parameter
    // through the hero's experience-to-level table.
    std::function<std::int32_t(std::uint32_t skillParameter)> skillLevel;
};

inline constexpr std::int32_t kAnyRobotCase = 4;
inline constexpr std::int32_t kSkilledItemClass = 1;

// What EquipDefaultItems does to the world and the robot.
class EquipmentHost {
public:
    virtual ~EquipmentHost() = default;
    // The facts of the item prototype at the index; null when the index names
    // no prototype or one that is not an item prototype.
    virtual const ItemFacts* FindItemPrototype(std::int32_t index) = 0;
    // A new item of the prototype, created in the world with the data value.
    virtual Entity* CreateItem(std::int32_t index, std::int8_t data) = 0;
    // Robot::PutIntoOverride: true when the slot was empty, the item's count
    // is at most 1, and the item now sits in the slot.
    virtual bool PutIntoOverride(Entity& item, std::int32_t slot) = 0;
    // Takes an item that no slot took out of the world again.
    virtual void RemoveItem(Entity& item) = 0;
};

// The slots tried for an item of a slot kind, in order; empty for kinds that
// have none.
const std::vector<std::int32_t>& SlotsForCategory(std::int32_t category);

// Equips the robot from its equipment list: for each item-prototype entry a
// draw of `random`, made before the entry's condition is looked at; a drawn
// entry whose condition is -1 creates its item and puts it into the first
// slot of its kind that takes it, or removes it again. False when the robot
// has no list.
bool EquipDefaultItems(const std::vector<EquipmentEntry>* entries, EquipmentHost& host, GameRandom& random);

// The skill parameter that rules an item class (0 when none does).
std::uint32_t SkillParameterFor(const ItemFacts& item);

// Whether the item may be installed into the robot; `pilot` is null for an
// empty robot, `minInstallLevel` the level up to which items need no skill.
bool CanInstallItem(const RobotFacts& robot, const ItemFacts& item, const PilotFacts* pilot,
                    std::int32_t minInstallLevel);
