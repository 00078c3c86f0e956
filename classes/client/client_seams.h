#pragma once

// What the network client's handlers call in the parts of the game that
// are not built yet: the robot's own state machine and its prototype's
// teleport effect, which the entity model does not describe. Each call is
// named as its owner names it; the base does nothing, and the change that
// builds an owner calls it directly and removes its seam here. Tests record
// them.

#include "classes/client/client_requests.h"
#include "classes/client/game_update_records.h"

#include "engine/core/log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Entity;
class NetBitStream;

class ClientSeams {
public:
    virtual ~ClientSeams() = default;

    // The robot's state machine of message 133.
    virtual void RobotSetState(Entity& /*robot*/, std::int32_t /*a*/, std::int32_t /*b*/) {}
    // The prototype index of the teleport effect a robot's prototype names,
    // 0 for none.
    virtual std::int32_t RobotTeleportEffect(Entity& /*robot*/) { return 0; }
};
