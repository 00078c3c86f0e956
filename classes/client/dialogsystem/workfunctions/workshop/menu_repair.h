#pragma once

// The repair window (dialog "Repair"), which the game screen's action button
// opens and closes while the player's robot stands in a repair area: the
// robot turning in a model view, the share of its damage still to repair,
// and three prices (the robot's body, every item it carries, the items the
// player dragged into the window's slots). Five buttons send the repair
// request (212); while the window is open it asks for one repair step
// itself every kAutomaticStepUpdates updates when the robot has energy to
// spare. It closes when the robot leaves the repair area. Its state lives
// in DlgWrk::MenuDataRepairMain; each slot keeps the item slots' record.

#include <cstdint>
#include <vector>

class DialogItem;
class DialogSystem;

std::int32_t Menu_Repair(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Image_SlotItemRepair(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

namespace repair {

// The window asks for a repair step on every update whose count (from 0)
// is a multiple of this...
inline constexpr std::uint32_t kAutomaticStepUpdates = 250;
// ... while the robot's energy (whole units) is above this and it is
// damaged.
inline constexpr std::int32_t kAutomaticStepEnergy = 100;
// The body's price: kBodyPricePerStep for every full kBodyHealthStep of
// missing health.
inline constexpr std::int32_t kBodyHealthStep = 100;
inline constexpr std::int32_t kBodyPricePerStep = 5;

// The price of the robot's body; 0 when it needs no repair.
std::int32_t BodyPrice(float fullHealth, float health);
// An item price as shown: the cost rounded up.
std::int32_t ShownItemsPrice(float cost);
// Whether the update of count `counter` (before it is counted) asks for a
// repair step.
bool IsAutomaticStepDue(std::uint32_t counter, float energy, float fullHealth, float health);
// Whether a repair slot takes the entity of an id: an item that is neither
// a design nor destroyed.
bool SlotTakesEntity(std::int32_t entityId);

} // namespace repair

// Puts the window's work functions into the registry.
void RegisterRepairWorkFunctions(DialogSystem& system);
