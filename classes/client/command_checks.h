#pragma once

// What the context commands' checks ask of the game: the player's robot,
// other robots, premium time and the nations. Outside the game (no client,
// or the interface not in the game) every predicate is false and every
// look-up finds nothing.

#include <cstdint>

class Entity;
class Nation;

// The world manager's nation at a position; null for a negative one or one
// past the end.
const Nation* GetNation(std::int32_t index);
// The entity the player's hero is held by (the player's robot); null when
// the hero or its holder is missing.
Entity* GetPlayerRobot();
// Whether the id is the player's robot's entity id.
bool IsPlayerRobot(std::int32_t id);
// The undeleted robot of an entity id, the top bit ignored; null for 0 and
// for an entity of another class.
Entity* GetRobotById(std::int32_t id);
// Another robot than the player's, piloted by a player.
bool IsOtherInteractiveRobot(std::int32_t id);
// The player's hero has premium time left.
bool HasPremium();
// The player's hero; null outside the game.
Entity* GetPlayerHero();
