// The interface's scenery: the sky box with its light cross-fade and its
// layers, the sky object, the objects that follow the camera, their tick,
// and the world-loading step of the loading screens.
//
// Sections: numbers; helpers; the sky box; the sky object; followers and
// their tick; the world-loading step.

#include "classes/client/interface/interface.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/common/client_services.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_settings.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/world/resource_list.h"
#include "classes/world/world.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// ----- numbers -----

// The sky prototype a world without one of its own stands for, and the
// default one, which stands on the ground rather than at the origin.
constexpr std::int32_t kFallbackSkyPrototype = 3924;
constexpr std::int32_t kGroundSkyPrototype = World::kDefaultSkyPrototype;
// Without fixed angles the sky turns by 0.7 turns and one turn per 21
// world numbers.
constexpr float kSkyTurns = 0.7f;
constexpr float kWorldsPerTurn = 21.0f;
constexpr float kDegreesPerTurn = 360.0f;
const engine::Vec3 kAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// ----- helpers -----

bool IsObject(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kObject);
}

ObjectPrototype* ObjectPrototypeOf(std::int32_t index) {
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeByIndex(index);
    if (prototype == nullptr ||
        !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kObject))) {
        return nullptr;
    }
    return static_cast<ObjectPrototype*>(prototype);
}

std::int32_t SkyPrototypeOf(const World* world) {
    const std::int32_t index = world != nullptr ? world->skyBox.skyPrototypeIndex : 0;
    return index != 0 ? index : kFallbackSkyPrototype;
}

// The name of an entry of the client's shader list; empty for none.
std::string ShaderResourceName(Client& client, std::int32_t index) {
    const ResourceListEntry* entry = index > 0 ? client.GetResourceLists().shaders.GetEntry(index) : nullptr;
    return entry != nullptr ? entry->name : std::string();
}

// The sky shader: the shader resource the sky prototype names; 0 for none.
std::int32_t FindSkyShader(Client& client, const World* world, std::string& name) {
    const ObjectPrototype* prototype = ObjectPrototypeOf(SkyPrototypeOf(world));
    name = prototype != nullptr ? ShaderResourceName(client, prototype->shader) : std::string();
    return name.empty() ? 0 : shader_FindShader(name);
}

// The sky settings in force: the world's own, else the client's.
const SkyBoxSettings* SkySettingsOf(const World* world) {
    if (world != nullptr && world->skyBox.loaded) {
        return &world->skyBox;
    }
    return GetDefaultSkyBoxSettings();
}

const std::vector<SkyEntry>& ListOf(const SkyBoxSettings& settings, bool listFlag) {
    return listFlag ? settings.skies : settings.anomalies;
}

// The world's own list of that kind when it has one with entries, else the
// client's; null when neither holds any.
const std::vector<SkyEntry>* ChooseSkyList(const World* world, bool listFlag) {
    if (world != nullptr && world->skyBox.loaded && !ListOf(world->skyBox, listFlag).empty()) {
        return &ListOf(world->skyBox, listFlag);
    }
    const SkyBoxSettings* client = GetDefaultSkyBoxSettings();
    if (client == nullptr || ListOf(*client, listFlag).empty()) {
        return nullptr;
    }
    return &ListOf(*client, listFlag);
}

void LightValuesOf(const SkyEntry& record, float (&values)[LightFade::kLightValues]) {
    for (std::size_t i = 0; i < 3; ++i) {
        values[i] = record.fogColour[i];
        values[3 + i] = record.lightColour[i];
    }
}

// Turns the object about a world axis by `turns` whole turns.
void Turn(Object& object, float turns, const engine::Vec3& axis) {
    Basis basis = object.GetBasis();
    for (engine::Vec3& v : basis) {
        v = RotateAxisAngle(v, turns * kDegreesPerTurn, axis);
    }
    object.SetOrientation(basis, true);
}

} // namespace

// ----- the sky box -----

void Interface::KeepStartLight() {
    const SkyColourState sky;
    const WorldViewDraw::PassEnvironment environment;
    const float start[LightFade::kLightValues] = {sky.colour[0],
                                                  sky.colour[1],
                                                  sky.colour[2],
                                                  environment.lightColour.x,
                                                  environment.lightColour.y,
                                                  environment.lightColour.z};
    for (std::size_t i = 0; i < LightFade::kLightValues; ++i) {
        lightFade.oldValues[i] = start[i];
        lightFade.newValues[i] = start[i];
        lightFade.currentValues[i] = start[i];
    }
}

void Interface::SetSkyBox(bool listFlag, std::uint32_t index) {
    if (sky.setOnce && sky.listFlag == listFlag && sky.index == index) {
        return;
    }
    World* world = GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    std::string shaderName;
    const std::int32_t shader = FindSkyShader(client_, world, shaderName);
    const std::vector<SkyEntry>* list = ChooseSkyList(world, listFlag);
    const SkyEntry* record = list != nullptr ? &(*list)[index % list->size()] : nullptr;
    std::string texture = record != nullptr ? record->textureName : std::string();
    const bool namedByRecord = !texture.empty();
    if (record != nullptr && texture.empty() && record->textureIndex != 0) {
        texture = ShaderResourceName(client_, record->textureIndex);
    }
    StartSkyLayers(record != nullptr ? record->effects : std::vector<EffectEntry>{});
    const bool first = !sky.setOnce;
    sky = SkyChoice{listFlag, index, true};
    lightFade.timer = 0.0f;
    if (record != nullptr && !texture.empty() && shader != 0) {
        ApplySkyPicture(shader, texture, namedByRecord, *record, first);
    }
}

void Interface::StartSkyLayers(const std::vector<EffectEntry>& layers) {
    for (CameraObject& layer : skyLayerObjects) {
        layer.fading = true;
        layer.fadeCounter = CameraObject::kFadeSteps;
    }
    for (const EffectEntry& layer : layers) {
        const auto offset = static_cast<float>(layer.deltaZ);
        std::unique_ptr<Entity> object =
            CreateObject(layer.prototypeId, engine::Vec3(camera.eye.x, camera.eye.y, camera.eye.z + offset));
        if (object == nullptr) {
            continue;
        }
        object->SetWorld(nullptr);
        object->OnCreated();
        skyLayerObjects.push_back(CameraObject{std::move(object), offset});
    }
}

void Interface::ApplySkyPicture(std::int32_t shader, const std::string& texture, bool namedByRecord,
                                const SkyEntry& record, bool first) {
    shader_SetSkyTextures(shader, texture, first);
    LightValuesOf(record, lightFade.newValues);
    if (first) {
        std::copy(std::begin(lightFade.newValues), std::end(lightFade.newValues), std::begin(lightFade.oldValues));
        lightFade.oldAngle = record.lightDelta;
        lightFade.timer = LightFade::kSeconds;
    } else {
        std::copy(std::begin(lightFade.currentValues), std::end(lightFade.currentValues),
                  std::begin(lightFade.oldValues));
        lightFade.oldAngle = lightFade.newAngle;
    }
    lightFade.newAngle = record.lightDelta;
    // A name the record gives is a path of its own; cached under it, the
    // stages find it there.
    if (namedByRecord) {
        r_LoadTexture(texture, shader_GetFirstStageFlags(shader) | texture_flag::kPath);
    }
    // The draw uses what registration loaded and never registers again: the
    // new stage textures load now.
    if (const ShaderScript* script = shader_GetShader(shader)) {
        r_RegisterShader(script->name, 0);
    }
}

// ----- the sky object -----

void Interface::CreateSkyObject() {
    World* world = GetCurrentWorld();
    if (world == nullptr || skyObject != nullptr) {
        return;
    }
    const std::int32_t prototype = world->skyBox.skyPrototypeIndex;
    engine::Vec3 at;
    if (prototype == kGroundSkyPrototype) {
        const ObjectPrototype* ground = ObjectPrototypeOf(kGroundSkyPrototype);
        at.z = world->terrain.minHeight + (ground != nullptr ? ground->size.z : 0.0f);
    }
    skyObject = CreateObject(prototype, at);
    if (!IsObject(skyObject.get())) {
        return;
    }
    skyObject->SetWorld(nullptr);
    auto& object = static_cast<Object&>(*skyObject);
    const SkyBoxSettings* settings = SkySettingsOf(world);
    if (settings == nullptr || !settings->rotate) {
        Turn(object, static_cast<float>(world->worldId) / kWorldsPerTurn + kSkyTurns, kAxes[2]);
        return;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (settings->rotation[axis] > 0.0f) {
            Turn(object, settings->rotation[axis], kAxes[axis]);
        }
    }
}

// ----- followers and their tick -----

void Interface::FollowCamera(std::vector<CameraObject>& objects) {
    for (CameraObject& follower : objects) {
        if (IsObject(follower.object.get())) {
            static_cast<Object&>(*follower.object)
                .SetPosition(engine::Vec3(camera.eye.x, camera.eye.y, camera.eye.z + follower.offset), true);
        }
    }
}

void Interface::UpdateWorldCameraObjects() {
    World* world = GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    if (!worldCameraObjects.empty()) {
        FollowCamera(worldCameraObjects);
        return;
    }
    for (const EffectEntry& entry : world->terrain.effects) {
        const auto offset = static_cast<float>(entry.deltaZ);
        std::unique_ptr<Entity> object =
            CreateObject(entry.prototypeId, engine::Vec3(camera.eye.x, camera.eye.y, camera.eye.z + offset));
        if (object == nullptr) {
            continue;
        }
        object->SetWorld(nullptr);
        object->OnCreated();
        worldCameraObjects.push_back(CameraObject{std::move(object), offset});
    }
}

void Interface::TickObjects() {
    if (IsObject(snowObject.get())) {
        static_cast<Object&>(*snowObject).Tick();
    }
    for (const std::unique_ptr<Entity>& marker : clickMarkers) {
        if (IsObject(marker.get())) {
            static_cast<Object&>(*marker).Tick();
        }
    }
    // The new sky's layers stand still until the light has come over.
    const bool lightFaded = lightFade.timer >= LightFade::kSeconds;
    for (auto layer = skyLayerObjects.begin(); layer != skyLayerObjects.end();) {
        bool gone = false;
        if (layer->fading) {
            gone = --layer->fadeCounter <= 0;
        } else if (!lightFaded) {
            ++layer;
            continue;
        }
        if (!gone && IsObject(layer->object.get())) {
            gone = !static_cast<Object&>(*layer->object).Tick();
        }
        layer = gone ? skyLayerObjects.erase(layer) : std::next(layer);
    }
}

// ----- the world-loading step -----

bool StepWorldLoading(const WorldLoadingChecks& checks) {
    if (!checks.prototypesReady()) {
        return false;
    }
    if (checks.terrainBuildStep()) {
        return false;
    }
    return checks.waitSkipped() || !checks.loadsPending();
}

WorldLoadingChecks WorldLoadingChecksOf(World& world) {
    WorldLoadingChecks checks;
    checks.prototypesReady = [&world] { return world.PollPendingResources(); };
    checks.terrainBuildStep = [&world] { return world.terrain.UpdateStreaming(); };
    checks.waitSkipped = [] { return IsWaitSkipped(); };
    checks.loadsPending = [] { return r_PendingTextureLoads() > 0 || r_ModelsInFlight() > 0; };
    return checks;
}

bool StepWorldLoading(World* world) {
    return world != nullptr && StepWorldLoading(WorldLoadingChecksOf(*world));
}
