#pragma once

// The craft window (dialog "LocCraft", a location's workshop): the player
// drops an item on its design slot, the window asks the server what making
// something of it costs (request 234 for a design, 224 otherwise), shows the
// answer (update 141 through CraftReceiveComponents, update 126 through
// CraftShowUpgrade and CraftShowUncraft) and its "Craft" button asks for the
// work (233 or 223). The window never changes the inventory itself. Its
// state is DlgWrk::MenuDataCraftMain.

#include <cstdint>
#include <utility>
#include <vector>

class DialogItem;
class DialogSystem;
class Item;

inline constexpr const char* kCraftDialog = "LocCraft";

// The building flags of a location's workshop.
namespace craft_building {
inline constexpr std::uint32_t kCraft = 0x200;
inline constexpr std::uint32_t kUncraft = 0x2000;
} // namespace craft_building

// The kinds of requests 223 and 224 (and of update 126) that this window
// sends and shows.
namespace craft_kind {
inline constexpr std::uint32_t kCraft = 100;
inline constexpr std::uint32_t kUncraft = 101;
} // namespace craft_kind

// How a workshop takes an item dropped on its design slot.
enum class CraftAcceptance : std::uint8_t {
    Refused,
    Craft,   // a design, an upgradable item, a destroyed rebuildable item
    Uncraft, // an item of an uncraft group
};

// The workshop row that takes the item under the location's building
// flags; the craft row is tested first.
CraftAcceptance AcceptCraftItem(const Item& item, std::uint32_t buildingFlags);

// (prototype id, amount) pairs of a requirement list, (modifier id, level)
// pairs of a modifier list.
using CraftPairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Update 141 for the open window: the design's components, money and regls.
void CraftReceiveComponents(std::int32_t design, std::int32_t money, std::int32_t regls, const CraftPairs& pairs);
// Update 126 of kind 100 (craft) or 101 (uncraft) for the open window: the
// requirements of the item `target` (a local entity id), which must be the
// one in the design slot.
void CraftShowUpgrade(std::int32_t target, const CraftPairs& requirements, const CraftPairs& modifiers);
void CraftShowUncraft(std::int32_t target, const CraftPairs& requirements, const CraftPairs& modifiers);

std::int32_t Menu_Craft(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
// The slot images of the craft and research windows: they delete the
// temporary item they show when they go.
std::int32_t Menu_CraftSlotItem(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterCraftWorkFunctions(DialogSystem& system);
