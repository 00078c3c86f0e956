#include "classes/world/scene_services.h"

#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/terrain.h"

void InstallSceneServices() {
    EntityServices services = GetEntityServices();
    r_InstallEntityRenderServices(services);
    SetEntityServices(std::move(services));
    Terrain::SetCurrentViewMatrixSource([] { return GetRenderLayerState().currentView.viewMatrix; });
}

void RemoveSceneServices() {
    EntityServices services = GetEntityServices();
    services.updateOcclusion = nullptr;
    services.addModelToScene = nullptr;
    SetEntityServices(std::move(services));
    Terrain::SetCurrentViewMatrixSource(nullptr);
}
