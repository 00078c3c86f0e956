#pragma once

#include "classes/client/queued_packet.h"

#include <cstdint>

class Entity;
class Item;

// Small questions the client's message handlers ask of a queued message and
// of the entities it names.
namespace dispatch_helpers {

// The message's length in whole bytes, as the logs and notices report it.
std::int32_t SizeOf(const QueuedPacket& packet);
// Whether the entity exists and is an active one or of a kind below it.
bool IsActive(const Entity* entity);
// Whether the entity exists and is a robot itself (its class code with the
// sub-kind bits cleared), not a kind derived from it.
bool IsRobot(const Entity* entity);
// The entity as an item when it is one; null otherwise (an item's class
// code alone does not make an Item object).
Item* AsItemObject(Entity* entity);

} // namespace dispatch_helpers
