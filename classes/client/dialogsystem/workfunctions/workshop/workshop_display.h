#pragma once

// What the workshop's windows show alike: a requirement as a number that is
// yellow while the hero has enough and red while not, and a component as a
// temporary item of its prototype in a slot, framed green while the player's
// robot carries enough of it and red while not.

#include "classes/client/dialogsystem/dialogitems/text_markup.h"

#include <cstdint>
#include <memory>

class Active;
class DialogImage;
class DialogText;
class Entity;
class EntityPrototype;
namespace DlgWrk {
struct WorkshopComponentSlot;
}

namespace workshop {

// The colours of a requirement that is met and of one that is not.
inline constexpr TextColor kRequirementMet{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr TextColor kRequirementNotMet{1.0f, 1.0f, 0.0f, 0.0f};

// The hero's parameters that requirements are compared with.
inline constexpr std::uint32_t kParamMoney = 1024;
inline constexpr std::uint32_t kParamRegls = 0x1000000;
inline constexpr std::uint32_t kParamEngineering = 0x4000;

// Empties a text and lays it out again; nothing without one.
void EmptyText(DialogText* text);
// Shows the needed value truncated and held to the 32-bit range (prices are
// a server's numbers times a share; SaturatingInt), red when it is above what
// the hero has, else yellow. True when it is met.
bool ShowRequirement(DialogText* text, float needed, float have);

// The prototype of an id when it is an item prototype; 0 stands for the
// default prototype. Null otherwise.
EntityPrototype* ItemPrototypeOf(std::int32_t id);
// A temporary item of an item prototype to show it: at full health and,
// for more than one, with the amount in its stack. Null when none is made.
std::unique_ptr<Entity> MakeShownItem(EntityPrototype& prototype, std::int32_t amount);
// The prototype's icon in an image, with its design overlay, shown.
void ShowPrototypeIcon(DialogImage* image, const EntityPrototype& prototype);

// Hides the slot's image and amount, deletes its item and gives its frame
// the look of `empty`.
void ClearComponentSlot(DlgWrk::WorkshopComponentSlot& slot, const DialogImage* empty);
// Shows `amount` of the item prototype in the slot; its frame takes the look
// of `green` when `robot` carries that many, else of `red`. True when it
// does.
bool ShowComponent(DlgWrk::WorkshopComponentSlot& slot, EntityPrototype& prototype, std::int32_t amount,
                   const Active* robot, const DialogImage* green, const DialogImage* red);

} // namespace workshop
