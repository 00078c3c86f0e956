// The interface's own objects in the world render pass: the sky, the snow
// and the objects that follow the camera, the route and the click markers.
// Each queues its objects for the scene being drawn. Then what the pass's
// debug views draw of the interface: the held keys' arrow and points.

#include "classes/client/interface/interface.h"

#include "classes/entities/entity.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

namespace {

// The "wasd" view's arrow: its length, where its head's strokes end and
// how far to either side.
constexpr float kMoveArrowLength = 200.0f;
constexpr float kMoveArrowHeadBase = 180.0f;
constexpr float kMoveArrowHeadSide = 10.0f;

engine::Vec3 Along(const engine::Vec3& from, const engine::Vec3& direction, float length) {
    return {from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length};
}

void Queue(Entity* object, bool viewChanged) {
    if (object != nullptr) {
        object->Draw(viewChanged ? 1 : 0, 0);
    }
}

} // namespace

void Interface::DrawSkyObject(bool viewChanged) {
    if (GetCurrentWorld() == nullptr) {
        return;
    }
    CreateSkyObject();
    Queue(skyObject.get(), viewChanged);
}

void Interface::DrawSnowAndCameraObjects(bool viewChanged) {
    UpdateSnowObject();
    Queue(snowObject.get(), viewChanged);
    const World* world = GetCurrentWorld();
    if (worldCameraObjects.empty() && world != nullptr && !world->terrain.effects.empty()) {
        UpdateWorldCameraObjects();
    }
    for (CameraObject& follower : worldCameraObjects) {
        Queue(follower.object.get(), viewChanged);
    }
    // The old sky's layers show while they fade out; the new sky's appear
    // once the light has faded over to it.
    const bool lightFaded = lightFade.timer >= LightFade::kSeconds;
    for (CameraObject& layer : skyLayerObjects) {
        if (lightFaded || layer.fadeCounter > 0) {
            Queue(layer.object.get(), viewChanged);
        }
    }
}

void Interface::DrawMarkers(bool viewChanged) {
    if (player.inGameState != kInGame) {
        return;
    }
    for (const std::unique_ptr<Entity>& marker : clickMarkers) {
        Queue(marker.get(), viewChanged);
    }
}

void Interface::DrawRouteObjects(bool viewChanged) {
    if (player.inGameState != kInGame) {
        return;
    }
    for (const std::unique_ptr<Entity>& marker : routeObjects) {
        Queue(marker.get(), viewChanged);
    }
}

std::vector<std::array<engine::Vec3, 2>> Interface::MoveDirectionLines() {
    Robot* robot = GetPlayerRobot();
    engine::Vec3 direction;
    if (robot == nullptr || !GetKeyMoveDirection(direction, 0)) {
        return {};
    }
    engine::Vec3 centre = robot->GetPosition();
    centre.z += robot->GetHeightExtent() * 0.5f;
    const engine::Vec3 tip = Along(centre, direction, kMoveArrowLength);
    const engine::Vec3 base = Along(centre, direction, kMoveArrowHeadBase);
    const engine::Vec3 left(base.x - kMoveArrowHeadSide, base.y, base.z);
    const engine::Vec3 right(base.x + kMoveArrowHeadSide, base.y, base.z);
    return {{centre, tip}, {tip, left}, {tip, right}};
}

engine::Vec3 Interface::MoveVector() {
    engine::Vec3 direction;
    return GetKeyMoveDirection(direction, 0) ? direction : engine::Vec3();
}

std::array<engine::Vec3, 2> Interface::AimPoints() const {
    std::array<engine::Vec3, 2> points{moveTarget, engine::Vec3()};
    Entity* target = GetAimTarget();
    if (target != nullptr && class_code::IsKindOf(target->GetType(), class_code::kObject)) {
        points[1] = static_cast<Object*>(target)->GetPosition();
    }
    return points;
}
