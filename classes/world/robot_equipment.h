#pragma once

#include "classes/world/equipment_rules.h"

#include <vector>

class EntityPrototype;
class Item;
class ItemPrototype;
class Robot;
class RobotPrototype;

// The equipment rules with their facts read from robots, items and heroes.

ItemFacts ItemFactsOf(const ItemPrototype& prototype);
RobotFacts RobotFactsOf(const RobotPrototype* prototype);

// The entries of the robot prototype's equipment list; null when it has
// none.
const std::vector<EquipmentEntry>* EquipmentListOf(const RobotPrototype& prototype);

// Whether the item may be installed into the robot, by its pilot's level and
// weapon skills and the game's minimum install level.
bool CanInstallItem(Robot& robot, Item& item);
