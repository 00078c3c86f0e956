#pragma once

// The handlers of the server's entity and world updates: created, changed,
// moved and replaced entities, variables, shots with their hit effects, the
// attached container and the teleportation of the player.

#include "engine/core/vec.h"

#include <cstdint>

class Client;
class Entity;
class ItemPrototype;
struct QueuedPacket;

// Whether a message about `entity` has to wait: it is watched while it plays
// an action. A watched person whose reflex was not yet forced this step runs
// it once now (so a pending shot lands at once) and is busy only when that
// left it watched.
bool IsEntityBusy(Entity& entity);

// Message 105: a shot of a robot, or a hit without a shooter.
struct UsedWeapon {
    // The hit effect of a weapon lands this high at most above the target.
    static constexpr float kMaxLift = 100.0f;

    static bool CreateHitEffect(Client& client, QueuedPacket& packet);

private:
    // Without a shooter: the weapon's hit effect at the target, lifted by a
    // random height, when it may be shown there.
    static void CreateLandingEffect(Client& client, const ItemPrototype& weapon, engine::Vec3 target);
};

// Puts the update handlers into the client's handler table.
void InstallEntityUpdateHandlers(Client& client);
