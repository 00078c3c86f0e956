#pragma once

// The game screen's two weapon panels (the robot's slots 8 and 9: reload and
// magazine bars, the lamps of the extra weapon slots) and the ammunition
// selector, a row of five entries that a key opens and steps; a second
// without a change loads the chosen kind into the weapon's ammunition slot.
// Sections: slots; bars; selector entries; the game screen's calls.

#include <array>
#include <cstdint>
#include <vector>

class Robot;

namespace hud {

// --- Slots -------------------------------------------------------------

// The ammunition slot of a weapon slot (8: 14, 9: 15).
std::int32_t AmmunitionSlotOf(std::int32_t weaponSlot);
// The slots of the three reload lamps of a weapon slot (8: 18, 24, 40; 9:
// 19, 25, 41).
std::array<std::int32_t, 3> LampSlotsOf(std::int32_t weaponSlot);

// --- Bars --------------------------------------------------------------

// A world step, which a weapon's reload counter counts.
inline constexpr std::uint32_t kReloadStepMs = 40;

// How far the reload has come: 1 when the counter is 0 or the weapon has no
// reload time, else 1 - counter / steps of its reload time (a reload
// shorter than one step takes one), kept in 0..1.
float ReloadBarValue(std::uint32_t reloadTimeMs, std::uint16_t reloadCounter);
// Rounds over capacity in 0..1; a capacity of 0 or less shows 0.
float AmmunitionBarValue(std::uint16_t rounds, std::int32_t capacity);

// --- Selector entries ----------------------------------------------------

inline constexpr std::size_t kSelectorEntries = 5;
// The entry whose kind is loaded when the selector is applied.
inline constexpr std::size_t kChosenEntry = 2;
// At most this many kinds are offered.
inline constexpr std::size_t kMaxAmmunitionKinds = 4;
// The prototype index of each entry, 0 for empty.
using SelectorEntries = std::array<std::int32_t, kSelectorEntries>;

// The kinds on offer in ascending order: the loaded one (0: none) first,
// then the carried ones in the order given, until kMaxAmmunitionKinds are
// gathered.
std::vector<std::int32_t> CollectAmmunitionKinds(std::int32_t loaded, const std::vector<std::int32_t>& carried);
// The entries of a newly opened selector: the loaded kind in the chosen
// entry and the others after it in ascending order, wrapping to the
// smallest; without a loaded kind the chosen entry stays empty and the kinds
// start right after it. The entries fill in the order 2, 3, 4, 0, 1.
SelectorEntries FillSelector(std::int32_t loaded, const std::vector<std::int32_t>& kinds);
// One press on an open selector: every entry moves one place on, the last
// to the first.
void RotateSelector(SelectorEntries& entries);

} // namespace hud

// --- The game screen's calls ----------------------------------------------

// Both panels for the player's robot (null: empty panels), once a frame.
void UpdateWeaponPanels(Robot* robot);
// Opens the selector of a robot slot, or steps it when it is open.
void StepAmmunitionSelector(std::int32_t slot);
// Sends the choice of the open selector (it stays open).
void ApplyAmmunitionSelector();
