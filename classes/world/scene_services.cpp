/*
 * Connects the scene renderer to the entity services and to the terrain's debug probe, and
 * disconnects it again. Both functions copy the current service table, change their own entries
 * and set the whole table back, so entries installed by others survive.
 */
#include "classes/world/scene_services.h"

#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/terrain.h"
#include "classes/world/world.h"

namespace {

// A world object's far copies join the instanced batches of its own world;
// anything else is queued alone.
void AddToWorldBatch(RenderEntity& render) {
    const RenderInstance* own = render.OwnInstance();
    // The cast gives null when the owner is in no world or in one that is not a World; such an
    // entity then takes the single-model path.
    World* world = own != nullptr && own->owner != nullptr ? dynamic_cast<World*>(own->owner->GetWorld()) : nullptr;
    if (world != nullptr) {
        world->AddToRenderBatch(render);
    } else {
        r_AddModelToScene(render);
    }
}

} // namespace

void InstallSceneServices() {
    EntityServices services = GetEntityServices();
    r_InstallEntityRenderServices(services);
    services.addToWorldBatch = AddToWorldBatch;
    SetEntityServices(std::move(services));
    Terrain::SetCurrentViewMatrixSource([] { return GetRenderLayerState().currentView.viewMatrix; });
}

void RemoveSceneServices() {
    EntityServices services = GetEntityServices();
    services.updateOcclusion = nullptr;
    services.addModelToScene = nullptr;
    services.startParticleSystem = nullptr;
    services.updateParticleSystem = nullptr;
    services.freeParticleSystem = nullptr;
    services.isParticleTextureLoading = nullptr;
    services.addFrameLight = nullptr;
    services.createTrafaretTexture = nullptr;
    services.releaseTrafaretTexture = nullptr;
    services.addToWorldBatch = nullptr;
    SetEntityServices(std::move(services));
    // Without a source the probe falls back to the identity matrix.
    Terrain::SetCurrentViewMatrixSource(nullptr);
}
