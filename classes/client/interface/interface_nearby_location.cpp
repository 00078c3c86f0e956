// The location near the player's robot, which the game screen's action
// button offers to enter or teleport from.
#include "classes/client/client.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

namespace {

// The search runs only on frames whose counter has these bits clear; the
// frames between give the last result.
constexpr std::int32_t kSearchFrameMask = 0x14;
// Added to the world's location radius for the half side of the square.
constexpr float kSearchMargin = 100.0f;

bool IsFriendlyLocation(const Active& location, const Robot& robot) {
    if (location.GetNation() == robot.GetNation()) {
        return true;
    }
    const Nation* nation = entity_services::GetNation(robot.GetNation());
    return nation != nullptr && nation->GetRelation(location.GetNation()) == Nation::kRelationFriend;
}

std::uint32_t SearchNearbyLocation(const World& world, Robot& robot, float radius) {
    const engine::Vec3 at = robot.GetPosition();
    const float half = radius + kSearchMargin;
    ActivePositionDispatcher::Rect square{at.x - half, at.y - half, at.x + half, at.y + half};
    std::vector<Object*> found;
    world.activeGrid.GetLocationsInRect(square, found);
    for (Object* object : found) {
        if (object != nullptr && !object->IsDeleted() &&
            class_code::IsKindOf(object->GetType(), class_code::kLocation) &&
            IsFriendlyLocation(static_cast<const Active&>(*object), robot)) {
            return object->GetId();
        }
    }
    return 0;
}

} // namespace

Entity* Interface::FindNearbyLocation() {
    Robot* robot = GetPlayerRobot();
    if (robot == nullptr || robot->IsHeld()) {
        nearbyLocation = 0;
        return nullptr;
    }
    const World* world = GetCurrentWorld();
    if ((frameCounter & kSearchFrameMask) == 0 && world != nullptr && client_.worldManager != nullptr) {
        const float radius = static_cast<float>(client_.worldManager->rules.locationRadius);
        nearbyLocation = SearchNearbyLocation(*world, *robot, radius);
    }
    if (nearbyLocation == 0 || client_.worldManager == nullptr) {
        return nullptr;
    }
    return client_.worldManager->GetEntityById(static_cast<std::int32_t>(nearbyLocation));
}
