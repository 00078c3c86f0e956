/*
 * Answers questions about a queued message's length and an entity's kind from bit counts and class
 * codes, and keeps no state. The entity tests accept null and answer false or null for it.
 */
#include "classes/client/dispatch_helpers.h"

#include "classes/entities/entity.h"
#include "classes/entities/item.h"

namespace dispatch_helpers {

namespace {

// The class-code bits of a kind; the low twelve name its sub-kinds.
constexpr std::uint32_t kRobotClassMask = 0xFFFFF000u;
constexpr std::size_t kBitsPerByte = 8;

} // namespace

std::int32_t SizeOf(const QueuedPacket& packet) {
    // The integer division drops a partial last byte: 20 used bits report 2.
    return static_cast<std::int32_t>(packet.stream.GetNumberOfBitsUsed() / kBitsPerByte);
}

bool IsActive(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive);
}

bool IsRobot(const Entity* entity) {
    return entity != nullptr && (entity->GetType() & kRobotClassMask) == class_code::kRobot;
}

Item* AsItemObject(Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kItem)) {
        return nullptr;
    }
    return dynamic_cast<Item*>(entity);
}

} // namespace dispatch_helpers
