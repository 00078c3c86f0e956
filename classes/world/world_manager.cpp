#include "classes/world/world_manager.h"

#include "classes/common/image_helper.h"
#include "classes/common/world_services.h"
#include "classes/common/xml_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/environment.h"

#include "engine/core/log.h"
#include "engine/image/image.h"

#include <tinyxml2.h>

namespace {

WorldManager* current = nullptr;

// Only these classes advance in the world manager's step; heroes, items and
// locations do not. An active ticks only while its prototype says so, which
// only the entity itself can tell.
enum class StepClass { kIdle, kTicked, kTickedByPrototype };

StepClass StepClassOf(std::uint32_t classCode) {
    switch (classCode) {
    case class_code::kPerson:
    case class_code::kRobot:
    case class_code::kGroup:
    case class_code::kEffect:
    case class_code::kLight:
    case class_code::kEmitter:
        return StepClass::kTicked;
    case class_code::kActive:
        return StepClass::kTickedByPrototype;
    default:
        return StepClass::kIdle;
    }
}

bool TicksNow(const Entity& entity, StepClass stepClass) {
    if (entity.IsDeleted()) {
        return false;
    }
    return stepClass == StepClass::kTicked ||
           (entity.GetPrototype() != nullptr && entity.GetPrototype()->HasFlag(prototype_flag::kPlainWhileFree));
}

// How many ticked entities ahead of the one ticking the step starts loading
// each, in three stages: the entity's first line (its class and flags), then
// the fields its tick reads, then what those point to. Each tick reads an
// entity that a large world keeps out of the cache; started this early, the
// loads have landed by the time the entity ticks.
constexpr std::size_t kPreloadFirstLine = 32;
constexpr std::size_t kPreloadFields = 16;
constexpr std::size_t kPreloadParts = 4;

// The places of the entities the step may tick, with the loads of those a
// few places ahead started early. Reads the storage afresh at every place: a
// tick may add or remove entities.
class TickCursor {
public:
    TickCursor(const EntityStorage& entities, std::size_t count) : entities_(entities), count_(count) {
        for (std::size_t i = 0; i < kPreloadFirstLine; ++i) {
            Preload();
        }
    }

    // The next place whose class may tick; false after the last.
    bool Next(std::size_t& position, StepClass& stepClass) {
        position_ = SkipIdle(position_);
        if (position_ >= count_) {
            return false;
        }
        position = position_++;
        stepClass = StepClassOf(entities_.ClassCodeAt(position));
        Preload();
        return true;
    }

private:
    std::size_t SkipIdle(std::size_t position) const {
        while (position < count_ && StepClassOf(entities_.ClassCodeAt(position)) == StepClass::kIdle) {
            ++position;
        }
        return position;
    }
    // The object at the next place a stage reaches, null past the last.
    const Object* Advance(std::size_t& stage) const {
        stage = SkipIdle(stage);
        if (stage >= count_) {
            return nullptr;
        }
        return static_cast<const Object*>(entities_.At(stage++));
    }
    void Preload() {
        if (const Object* object = Advance(firstLine_)) {
            __builtin_prefetch(object);
        }
        if (++preloads_ > kPreloadFirstLine - kPreloadFields) {
            if (const Object* object = Advance(fields_)) {
                object->PreloadTick();
            }
        }
        if (preloads_ > kPreloadFirstLine - kPreloadParts) {
            if (const Object* object = Advance(parts_)) {
                object->PreloadTickParts();
            }
        }
    }

    const EntityStorage& entities_;
    const std::size_t count_;
    std::size_t position_ = 0;
    std::size_t firstLine_ = 0;
    std::size_t fields_ = 0;
    std::size_t parts_ = 0;
    std::size_t preloads_ = 0;
};

constexpr std::uint32_t kRobotClassMask = 0xFFFFF000u;

// The prototypes whose indices the rules keep.
struct RulePrototype {
    const char* name;
    std::int32_t GameEntrySettings::*index;
};
constexpr RulePrototype kRulePrototypes[] = {
    {"NextCircle", &GameEntrySettings::nextCircleIndex},
    {"Ex_HeroMoney1", &GameEntrySettings::heroMoney1Index},
    {"Ex_HeroMoney2", &GameEntrySettings::heroMoney2Index},
    {"Ex_HeroSkillEngineering", &GameEntrySettings::heroSkillEngineeringIndex},
};

void EnqueueOnEnginePool(engine::WorkerTaskPool::TaskKind kind, engine::WorkerTaskPool::Task task,
                         engine::WorkerTaskPool::Completion completion, void* parameter) {
    engine::WorkerTaskPool::getInstance()->enqueue(kind, std::move(task), std::move(completion), parameter);
}

} // namespace

WorldManager::WorldManager() : prototypes(&PrototypesManager::Instance()) {
    ResetServerIds();
    environments.push_back(std::make_unique<NightEnvironment>());
    environments.push_back(std::make_unique<SkyBoxEnvironment>());
    current = this;
}

WorldManager::~WorldManager() {
    Release();
    environments.clear();
    prototypes->Release();
    if (current == this) {
        current = nullptr;
    }
}

WorldManager* WorldManager::Current() {
    return current;
}

void WorldManager::Init() {
    EntityServices services = GetEntityServices();
    services.getEntityById = [this](std::uint32_t id) { return GetEntityById(static_cast<std::int32_t>(id)); };
    services.getEntityByNetworkId = [this](std::int32_t serverId) { return GetEntityByNetworkId(serverId); };
    services.forgetEntityNetworkId = [this](std::int32_t serverId) { ForgetEntityNetworkId(serverId); };
    services.getFirstWorld = [this]() -> EntityWorld* { return GetCurrentWorld(); };
    services.loadTrafaretIcon = [this](const std::string& path, trafaret::Icon& icon) { return LoadIcon(path, icon); };
    services.getNation = [this](std::int32_t index) { return nations.GetNation(index); };
    services.getClan = [this](std::int32_t clanId) { return clans.GetClan(clanId); };
    SetEntityServices(std::move(services));
    servicesInstalled_ = true;
}

void WorldManager::Release() {
    if (servicesInstalled_) {
        EntityServices services = GetEntityServices();
        services.getEntityById = nullptr;
        services.getEntityByNetworkId = nullptr;
        services.forgetEntityNetworkId = nullptr;
        services.getFirstWorld = nullptr;
        services.loadTrafaretIcon = nullptr;
        services.getNation = nullptr;
        services.getClan = nullptr;
        SetEntityServices(std::move(services));
        servicesInstalled_ = false;
    }
    // The actives go first; the world then finds none to take out.
    entities.Clear();
    UnloadWorld();
}

PrototypeTableResult WorldManager::LoadPrototypes(const std::string& path) {
    const PrototypeTableResult result = prototypes->Load(path);
    if (result.Ok()) {
        for (const RulePrototype& rule : kRulePrototypes) {
            rules.*rule.index = prototypes->FindIndexByName(rule.name);
        }
    }
    return result;
}

bool WorldManager::LoadIcon(const std::string& path, trafaret::Icon& icon) {
    const ImageHelper* helper = images.addImage(path);
    const engine::Image* image = helper != nullptr ? helper->GetImage() : nullptr;
    // Only 32-bit pictures with alpha paint: the icon's alpha is its shape.
    if (image == nullptr || image->getRenderFormat() != engine::PixelFormat::RGBA8888 || image->getData() == nullptr) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(image->getWidth()) *
                              static_cast<std::size_t>(image->getHeight()) * trafaret::kPixelBytes;
    if (image->getWidth() <= 0 || image->getHeight() <= 0 || static_cast<std::size_t>(image->getDataLen()) < bytes) {
        return false;
    }
    icon.width = image->getWidth();
    icon.height = image->getHeight();
    icon.rgba.assign(image->getData(), image->getData() + bytes);
    return true;
}

Entity* WorldManager::GetEntityById(std::int32_t id) const {
    return entities.Find(static_cast<std::uint32_t>(id));
}

Entity* WorldManager::GetEntityByNetworkId(std::int32_t serverId) const {
    const auto found = serverIds.find(serverId);
    if (found == serverIds.end()) {
        return nullptr;
    }
    Entity* entity = found->second;
    if (entity == nullptr || entity->IsDeleted() || entity->GetServerId() != serverId) {
        return nullptr;
    }
    return entity;
}

void WorldManager::SetEntityNetworkId(std::int32_t serverId, Entity* entity) {
    serverIds[serverId] = entity;
}

void WorldManager::ForgetEntityNetworkId(std::int32_t serverId) {
    const auto found = serverIds.find(serverId);
    if (found == serverIds.end()) {
        return;
    }
    if (found->second != nullptr) {
        found->second->SetServerId(-1);
    }
    serverIds.erase(found);
}

EntityPrototype* WorldManager::GetPrototypeByIndex(std::int32_t index) const {
    return prototypes->GetPrototypeByIndex(index);
}

void WorldManager::ResetServerIds() {
    serverIds = std::unordered_map<std::int32_t, Entity*>(kServerIdBuckets);
    serverIds.max_load_factor(1.0f);
}

bool WorldManager::IsListedWorld(const World* world) const {
    for (const WorldListEntry& entry : worlds) {
        if (entry.world.get() == world) {
            return true;
        }
    }
    return false;
}

bool WorldManager::LoadWorld(const WorldLoadRequest& request) {
    UnloadWorld();
    auto world = std::make_shared<World>(request.worldId, entities);
    World* loaded = world.get();
    // Everything the task needs of the client is taken now: until the
    // completion the task owns the new world and reads nothing shared.
    loaded->loadSettings = request.settings;
    worlds.push_back({request.worldName, world, 0, 0});
    Notify(kEventNewWorld, ToNotifyWord(&loaded->entities), 0);
    loaded->loading = true;
    // The task reads the nation list while none is known; the completion
    // hands it over here, on the main thread, which reads the table.
    loaded->readNations = nations.Size() == 0;
    const WorldLoadTasks::Enqueue enqueue = loadTasks_.enqueue ? loadTasks_.enqueue : EnqueueOnEnginePool;
    auto loadAsync = loadTasks_.loadAsync ? loadTasks_.loadAsync : World::LoadAsync;
    WorldLoadTasks::FinishLoad finishLoad =
        loadTasks_.finishLoad ? loadTasks_.finishLoad : [](World& finished) { finished.FinishLoad(); };
    // Both halves hold the world, so an unload while the files are read frees
    // nothing under the task. The task lets go of its share before the
    // completion is posted: the world is always destroyed on the main thread.
    enqueue(
        engine::WorkerTaskPool::TaskKind::FILE_IO,
        [task = world, loadAsync, name = request.worldName]() mutable {
            loadAsync(name, *task);
            task.reset();
        },
        [held = world, finishLoad, alive = std::weak_ptr<const bool>(alive_), this](void*) mutable {
            // A world unloaded while its files were read, or a manager gone,
            // leaves nothing to finish.
            if (alive.lock() && IsListedWorld(held.get())) {
                finishLoad(*held);
            }
            held.reset();
        },
        loaded);
    return true;
}

void WorldManager::UnloadWorld() {
    // No thread resolves names through the world's map once it goes.
    PublishWorldFileOverrides(nullptr);
    for (WorldListEntry& entry : worlds) {
        if (entry.world.use_count() > 1) {
            // Its load task still holds it: the actives go now, the world
            // itself with the task's completion.
            entry.world->DetachActives();
        }
    }
    worlds.clear();
    ResetServerIds();
}

void WorldManager::DrawEnvironments() {
    for (const auto& environment : environments) {
        environment->OnFrame();
    }
}

void WorldManager::Step() {
    for (const auto& environment : environments) {
        environment->OnStep();
    }
    // Ticks may create entities: those wait for the next step.
    TickCursor cursor(entities, entities.Size());
    std::size_t position = 0;
    StepClass stepClass = StepClass::kIdle;
    while (cursor.Next(position, stepClass)) {
        Entity* entity = entities.At(position);
        if (entity != nullptr && TicksNow(*entity, stepClass)) {
            static_cast<Object*>(entity)->Tick();
        }
    }
    entities.PurgeRemoved(1);
    if (World* world = GetCurrentWorld()) {
        for (Object* object : world->tickedPassives) {
            object->Tick();
        }
    }
    ++steps;
}

void WorldManager::LoadNations() {
    if (nations.Size() == 0) {
        ReadNations(nations);
    }
}

bool WorldManager::ReadNations(NationList& into) {
    tinyxml2::XMLDocument document;
    if (!LoadXmlFile(document, kNationsFile)) {
        engine::log("%s could not be read; the nation list stays empty", kNationsFile);
        return false;
    }
    const tinyxml2::XMLElement* list = document.FirstChildElement("NationList");
    if (list == nullptr) {
        list = document.RootElement() != nullptr ? document.RootElement()->FirstChildElement("NationList") : nullptr;
    }
    if (list == nullptr) {
        return false;
    }
    into.Load(*list);
    return true;
}

void WorldManager::AdoptNations(NationList& loaded) {
    if (nations.Size() == 0) {
        nations = std::move(loaded);
    }
}

std::string MakeWorldPath(const char* worldName, const std::string& fileName) {
    std::string path = "worlds/";
    if (worldName != nullptr) {
        path += worldName;
        path += "/";
    }
    return path + fileName;
}

bool IsItem(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kItem);
}

bool IsLocation(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kLocation);
}

bool IsServerItem(const Entity* entity) {
    return entity != nullptr && entity->HasServerId() && IsItem(entity);
}

bool IsServerRobot(const Entity* entity) {
    return entity != nullptr && entity->HasServerId() && (entity->GetType() & kRobotClassMask) == class_code::kRobot;
}
