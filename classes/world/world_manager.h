#pragma once

#include "classes/common/image_helper.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/nation.h"
#include "classes/entities/observers.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/trafaret_texture.h"
#include "classes/world/world.h"

#include "engine/core/worker_task_pool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Entity;
class EntityPrototype;
class Environment;

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// The world a hero's login data names; the client fills it from the login
// answer.
struct WorldLoadRequest {
    WorldLoadRequest() = default;
    WorldLoadRequest(std::string name, std::int32_t id, WorldLoadSettings loadSettings = {})
        : worldName(std::move(name)), worldId(id), settings(std::move(loadSettings)) {}

    std::string worldName;
    std::int32_t worldId = 0;
    // What the load needs of the client, taken when it is queued.
    WorldLoadSettings settings;
};

struct WorldListEntry {
    std::string name;
    // Shared with the world's load task while it runs.
    std::shared_ptr<World> world;
    std::int32_t valueA = 0;
    std::int32_t valueB = 0;
};

// What a world load runs. The loading of the world's files is installed by
// the world-loading code; the queue is the engine's worker pool unless a test
// gives its own.
struct WorldLoadTasks {
    using Enqueue = std::function<void(engine::WorkerTaskPool::TaskKind kind, engine::WorkerTaskPool::Task task,
                                       engine::WorkerTaskPool::Completion completion, void* parameter)>;

    using LoadAsync = std::function<void(const std::string& worldName, World& world)>;
    using FinishLoad = std::function<void(World& world)>;

    // On the worker: reads the world's files (World::LoadAsync unless set).
    LoadAsync loadAsync;
    // On the main thread, once the worker is done (World::FinishLoad unless set).
    FinishLoad finishLoad;
    Enqueue enqueue;
};

// What outlives a single world: the active entities and their server ids,
// the prototype table, the environments, the game rules and the current
// world. One instance, owned by the client and reached through Current().
class WorldManager : public Observers {
public:
    static constexpr std::int32_t kEventNewWorld = 39;
    static constexpr std::size_t kServerIdBuckets = 8;
    static constexpr float kDefaultCameraRangeMin = 300.0f; // world units
    static constexpr float kDefaultCameraRangeMax = 3000.0f;
    static constexpr float kDefaultCameraHeight = 375.0f;
    // The nations of every world.
    static constexpr const char* kNationsFile = "worlds/Nations.xml";

    WorldManager();
    ~WorldManager() override;
    WorldManager(const WorldManager&) = delete;
    WorldManager& operator=(const WorldManager&) = delete;

    // The world manager in force, null when there is none.
    static WorldManager* Current();

    // Installs the entity lookups of the entity model.
    void Init();
    // Takes them away, unloads the world and deletes every active entity.
    void Release();

    // Reads the prototype table and looks up the prototypes the rules name.
    PrototypeTableResult LoadPrototypes(const std::string& path);

    // By id, bit 31 ignored; null for index 0, out of range, an empty slot or
    // a removed entity.
    Entity* GetEntityById(std::int32_t id) const;
    // Null when absent, removed, or when the entity's server id changed.
    Entity* GetEntityByNetworkId(std::int32_t serverId) const;
    void SetEntityNetworkId(std::int32_t serverId, Entity* entity);
    // Sets the entity's server id to -1 and forgets the entry.
    void ForgetEntityNetworkId(std::int32_t serverId);
    EntityPrototype* GetPrototypeByIndex(std::int32_t index) const;

    // Replaces the current world by a new one and queues its load; true.
    bool LoadWorld(const WorldLoadRequest& request);
    void UnloadWorld();
    // One world step.
    void Step();
    // Once per rendered frame, from the world render pass.
    void DrawEnvironments();
    // Reads the nation list once, on the main thread; a file that cannot be
    // read leaves it empty for the next world to try.
    void LoadNations();
    // Reads the nation list into a table of the caller's; touches nothing
    // of the manager, so the world-loading task may call it. False when the
    // file gives no list.
    static bool ReadNations(NationList& into);
    // Takes a list a world load read, on the main thread, unless the table
    // was filled meanwhile.
    void AdoptNations(NationList& loaded);

    World* GetCurrentWorld() const { return worlds.empty() ? nullptr : worlds.front().world.get(); }
    void SetLoadTasks(WorldLoadTasks tasks) { loadTasks_ = std::move(tasks); }
    std::size_t NationCount() const { return nations.Size(); }
    // An icon's 32-bit RGBA picture from the image cache; false when it is
    // missing or has no alpha.
    bool LoadIcon(const std::string& path, trafaret::Icon& icon);

    GameEntrySettings rules;
    // The clans the server told of, by id.
    ClanDispatcher clans;
    // The nations of "worlds/Nations.xml", by position.
    NationList nations;
    // The pictures painted into trafarets, decoded once.
    ImageHelperCache images;
    PrototypesManager* prototypes = nullptr;
    std::vector<std::unique_ptr<Environment>> environments; // [0] night, [1] sky box
    EntityStorage entities;
    std::vector<WorldListEntry> worlds;
    std::uint32_t steps = 0;
    std::unordered_map<std::int32_t, Entity*> serverIds;
    float cameraRangeMin = kDefaultCameraRangeMin;
    float cameraRangeMax = kDefaultCameraRangeMax;
    float cameraHeight = kDefaultCameraHeight;

private:
    void ResetServerIds();
    bool IsListedWorld(const World* world) const;

    WorldLoadTasks loadTasks_;
    // Completions still queued when the manager goes find it expired.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    bool servicesInstalled_ = false;
};

// "worlds/" + (name + "/" when a name is given) + file name.
std::string MakeWorldPath(const char* worldName, const std::string& fileName);

// Kind tests used with the lookups.
bool IsItem(const Entity* entity);
bool IsLocation(const Entity* entity);
// Non-null, with a server id, and an item.
bool IsServerItem(const Entity* entity);
// Non-null, with a server id, and a robot (class code with the low 12 bits
// cleared).
bool IsServerRobot(const Entity* entity);
