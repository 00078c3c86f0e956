/*
 * Connects the renderer's model functions to two sets of callbacks, the resource loaders and the
 * entity services. Installing and removing work alike: fetch a set, change its model members,
 * store it back, so that callbacks put there by others survive. Small adapters supply what the
 * callback signatures lack, such as load options and a level number.
 */
#include "classes/world/model_services.h"

#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/world/resource_list.h"

#include <tinyxml2.h>

namespace {

constexpr const char* kSmoothAngleAttribute = "AngelSmoothNormal";

ModelLoadOptions optionsOf(const ResourceListEntry& entry) {
    ModelLoadOptions options;
    options.flags = entry.flags;
    // An entry without an element keeps the default of ModelLoadOptions; an element without a
    // readable integer attribute gives 0.
    if (entry.element != nullptr)
        options.smoothAngleAttribute = entry.element->IntAttribute(kSmoothAngleAttribute, 0);
    return options;
}

std::int32_t levelCountOf(std::int32_t handle) {
    const ModelRecord* model = r_GetModel(handle);
    // A handle without a model record reports 0 levels, so callers need no null test.
    return model == nullptr ? 0 : model->lodCount;
}

// The services name no level: the first level's shaders.
void shadersOf(std::int32_t handle, std::vector<std::int32_t>& shaders) {
    std::int8_t level = 0;
    r_GetModelShaders(level, handle, shaders);
}

} // namespace

void InstallModelServices() {
    // The edits take effect only when SetResourceLoaders stores them.
    ResourceLoaders loaders = GetResourceLoaders();
    loaders.renderStarted = [] { return GetRenderLayerState().ready; };
    loaders.findModel = [](const std::string& name) { return r_FindModel(name); };
    loaders.loadModel = [](const ResourceListEntry& entry) { return r_LoadModel(entry.name, optionsOf(entry)); };
    loaders.freeAllModels = [] { r_FreeAllModels(); };
    SetResourceLoaders(std::move(loaders));

    EntityServices services = GetEntityServices();
    services.getModelShaders = shadersOf;
    services.modelLevelCount = levelCountOf;
    services.isModelLoaded = [](std::int32_t handle) { return r_IsModelLoaded(handle); };
    SetEntityServices(std::move(services));
}

void RemoveModelServices() {
    ResourceLoaders loaders = GetResourceLoaders();
    // These must match the members set in InstallModelServices; one added there needs clearing
    // here too.
    loaders.renderStarted = nullptr;
    loaders.findModel = nullptr;
    loaders.loadModel = nullptr;
    loaders.freeAllModels = nullptr;
    SetResourceLoaders(std::move(loaders));

    EntityServices services = GetEntityServices();
    services.getModelShaders = nullptr;
    services.modelLevelCount = nullptr;
    services.isModelLoaded = nullptr;
    SetEntityServices(std::move(services));
}
