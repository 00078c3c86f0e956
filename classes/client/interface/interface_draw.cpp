// The interface's own objects in the world render pass: the sky, the snow
// and the objects that follow the camera, the route and the click markers.
// Each queues its objects for the scene being drawn.

#include "classes/client/interface/interface.h"

#include "classes/entities/entity.h"
#include "classes/world/world.h"

namespace {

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
