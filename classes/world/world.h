#pragma once

#include "classes/common/step_timer.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_storage.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/nation.h"
#include "classes/entities/observers.h"
#include "classes/entities/var_map.h"
#include "classes/vantor/renderer/render_settings.h"
#include "classes/world/active_position_dispatcher.h"
#include "classes/world/keyed_object_list.h"
#include "classes/world/passability_grid.h"
#include "classes/world/quad_tree.h"
#include "classes/world/render_batches.h"
#include "classes/world/terrain.h"
#include "classes/world/world_view.h"
#include "classes/world/zones.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

class Entity;
class EntityPrototype;
class Object;
struct RenderView;

// What the world calls of the dialog system, the interface, the particle
// layer and the client. Each owner installs its part; until then the calls
// do nothing.
struct WorldServices {
    // A world variable changed: texts that show it are refreshed.
    std::function<void(std::uint32_t variableId)> refreshDialogTexts;
    std::function<void(std::uint32_t variableId)> invalidateWorldVariable;
    // An effect hidden by its object group gives up its particle system.
    std::function<void(Object& effect)> freeParticleSystem;
    // The client's count of world-own entities, raised once per creation.
    std::function<void()> countWorldEntity;
    // A loaded world's count of its own entities, published by its load.
    std::function<void(std::int32_t count)> setWorldEntityCount;
    // The interface opens the player's chat history, named as given.
    std::function<void(const std::string& name)> openChatHistory;
    // A damaged entity file of the world. Unset, it ends the program with
    // fatal error 1, as an unknown entity class always has.
    std::function<void(const std::string& path, const EntityFileResult& result)> reportDamagedEntityFile;
};

void SetWorldServices(WorldServices services);
const WorldServices& GetWorldServices();

// A mark of the world map.
struct WorldMark {
    std::int32_t type = 0;
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// What a world load takes from the client, read when the load is queued so
// that the load task reads nothing shared with the main thread.
struct WorldLoadSettings {
    // Graphics quality (also the grass rule of the entity file), lighting
    // and normal mapping in effect.
    Terrain::LoadSettings terrain;
    // The player's hero: the server id that names its chat history, and the
    // start position the login answer gave, around which objects preload.
    std::int32_t heroServerId = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    // Prototype ids whose models and textures the login answer announced.
    std::vector<std::int32_t> announcedResources;
    float renderRangeSetting = 0.25f; // the client's "RenderRange"
    bool skipWait = false;            // the ".skip-wait" marker
    bool winterSeason = false;
    bool useAddedLowShadowMap = false; // the shadow quality in effect uses the added low map
};

// The robot prototype's list byte selects `listedRobots`; robot prototypes
// do not carry it yet, so no robot is listed.
bool IsListedRobotPrototype(const EntityPrototype& prototype);

// One loaded game world: its own entities, the passability grid, the world
// variables and the two spatial indexes through which objects are found by
// position (the quadtree of passive objects, the grid of actives). Active
// entities live in the world manager's storage, which the world is given.
class World : public Observers, public EntityWorld {
public:
    static constexpr float kDefaultScreenshotGamma = 0.7f;
    static constexpr std::int32_t kDefaultNation = 3;
    // Entities of the world manager's storage carry this bit in their id.
    static constexpr std::uint32_t kActiveIdBit = 0x80000000u;

    World(std::int32_t worldId, EntityStorage& activeEntities);
    ~World() override;

    // Creates, registers and announces an entity of the prototype; null when
    // the prototype gives none.
    Entity* CreateEntity(EntityPrototype& prototype, std::intptr_t data);
    // Index 0 stands for the default prototype; null for an empty slot.
    Entity* CreateEntityFromPrototypeIndex(std::int32_t index) override;
    Entity* FindOwnEntity(std::uint32_t id) const override { return entities.Find(id); }
    bool IsInEnabledZone(const engine::Vec3& point) const override;
    // Takes the entity out and queues it for deletion by its storage; an
    // entity already removed is left alone.
    void RemoveEntity(Entity& entity) override;
    // Equips the player's robot from its prototype's equipment list.
    bool EquipDefaultItems(Entity& robot) override;
    bool AddToSpatialIndex(Object& object) override;
    void RemoveFromSpatialIndex(Object& object) override;
    bool MoveInSpatialIndex(Object& object, const engine::Vec3& newPosition) override;
    // Whether a sphere of the prototype's bounding radius at the point (on
    // the ground) lies in the view volume; false for anything but an object
    // prototype. Index 0 stands for the default prototype.
    bool IsInView(std::int32_t prototypeIndex, const engine::Vec3& point) override;
    float GetTerrainHeight(float x, float y) override;
    PassabilityGrid* GetPassabilityGrid() override { return &passability; }
    float GetRange() const override { return renderRange; }

    // "object_group_show" applies the group mask and is not stored; any other
    // variable is stored (0 erases it) and its readers are told.
    void SetVariable(std::uint32_t id, std::int32_t value);
    // Shows the grouped objects whose group bit is set in the mask and hides
    // the others of a group; true.
    bool ApplyObjectGroupMask(std::uint32_t mask);
    // Shows or hides every grouped object of one group (0: none).
    void ShowObjectGroup(std::int32_t group, bool shown);

    // Whether the static scenery changed since the render pass last asked;
    // asking clears it.
    static bool TakeStaticSceneryChanged();

    EntityStorage& GetActiveEntities() { return activeEntities_; }

    // ----- queries, path search and zones (world_queries.cpp, path_search.cpp, zones.h) -----
    // Every active in the cells that cover the rectangle from a (lower left)
    // to b (upper right), clamped to the grid's extent, row by row; appended
    // to `out`, whose size is returned.
    std::int32_t GetActivesInRect(const engine::Vec3& a, const engine::Vec3& b,
                                  std::vector<Object*>& out) const override;
    // The robots of those cells; appended to `out`, whose size is returned.
    std::int32_t GetRobotsInRect(const engine::Vec3& a, const engine::Vec3& b, std::vector<Object*>& out) const;
    // The robots whose boxes the ray from `from` towards `to` enters ahead of
    // `from`, nearest first, replacing `out`; the distance to the nearest, 0
    // when none. Robots are sought in the segment's bounding rectangle, but
    // the segment's end does not limit the hits.
    float PickRobotsOnRay(const engine::Vec3& from, const engine::Vec3& to, std::vector<Object*>& out);
    // The passability grid's path search over this world's grid.
    void FindPath(const engine::Vec3& start, const engine::Vec3& target, std::vector<engine::Vec3>& route) const;
    std::int32_t GetCellDirection(const engine::Vec3& from, const engine::Vec3& to) const;
    // Whether the passability cell under (x, y) has bit 15; false outside
    // the grid.
    bool TestCellBit15(float x, float y) const;
    bool FindReachableFreeCell(engine::Vec3& point, std::int32_t count, bool straight) const;
    bool CanWalkStraight(const engine::Vec3& from, const engine::Vec3& to, engine::Vec3& out, float step,
                         float start) const;

    ZoneList zones; // read from "World.xml"
    // ----- end of queries, path search and zones -----

    std::set<Entity*> interactiveRobots; // robots whose prototype has flag 0x200
    std::set<Entity*> listedRobots;      // other robots whose prototype is listed
    EntityStorage entities;              // the world's own entities
    PassabilityGrid passability;
    std::string globalMapPath;
    std::vector<WorldMark> marks;
    float screenshotGamma = kDefaultScreenshotGamma;
    std::uint8_t screenshotLight[3] = {255, 255, 255};
    std::vector<Object*> tickedPassives;
    std::vector<Object*> groupedObjects; // every passive object loaded with the world, in load order
    std::vector<Object*> shadowPassives;
    float renderDistance = 0.0f; // 0 or less: the default distance
    float renderRange = 0.0f;    // 0 or less: the client's range setting
    std::unordered_map<std::string, std::string> fileMapper;
    VarMap variables;
    std::int32_t worldId = 0;
    std::int32_t nation = kDefaultNation;
    bool useWorldNationOnly = false;
    std::int32_t worldMaxLevel = 0;
    Terrain terrain;
    ActivePositionDispatcher activeGrid;
    QuadTree quadTree;
    std::string worldName;
    // The world's own sky box ("SkyBox" of "World.xml"); its sky prototype
    // starts as this one, which a valid "ProtID" replaces.
    static constexpr std::int32_t kDefaultSkyPrototype = 3936;
    SkyBoxSettings skyBox;
    // The world's sky box when "World.xml" gave one, else the client's
    // default (the sky-box seam's), else the world's own start values.
    const SkyBoxSettings& GetSkyBoxSettings() const;
    // What the load takes from the client, set when the load is queued.
    WorldLoadSettings loadSettings;

    // ----- loading (world_load.cpp) -----
    // Prototype ids fixed in every preload list: the sky of winter, and
    // those every world waits for.
    static constexpr std::int32_t kWinterPrototype = 134;
    static constexpr std::int32_t kNightSkyPrototype = 3937;
    static constexpr std::int32_t kFixedPreloadPrototypes[] = {131, 132, 1644};
    // A pending id of 0 stands for this prototype.
    static constexpr std::int32_t kDefaultPendingPrototype = 3924;
    // Preload square: objects within range x base + this of the start.
    static constexpr float kPreloadMargin = 15000.0f;
    static constexpr float kPreloadRadiusCap = 64000.0f;
    static constexpr float kPreloadDiagonal = 1.4143f;

    // The load task's body, on the file worker: description, passability,
    // terrain heights, passive entities, nations, each stage timed.
    static void LoadAsync(const std::string& name, World& world);
    // Reads "worlds/<name>/World.xml"; a file that cannot be read leaves
    // every value as it is.
    void LoadDescription(const std::string& name);
    // The same over a parsed document.
    void ReadDescription(const tinyxml2::XMLDocument& document, const std::string& name);
    // Reads path + ".bin" into the world's own entities and enters them.
    void LoadPassiveEntities(const std::string& path);
    // The load's completion on the main thread: the list of models and
    // textures to wait for, the file overrides, the chat history.
    void FinishLoad();
    // Once a frame while the player waits: true when the world can be shown.
    bool PollPendingResources();
    // An unloaded world whose load task still runs lets go of the world
    // manager's actives now, on the main thread, without touching its own
    // indexes, which the task may be filling; its destructor then leaves
    // them alone.
    void DetachActives();

    bool loading = false;
    std::int32_t loadStartTime = 0;
    // Prototype id -> the shader indexes of object render records still
    // loading (0: the prototype's own).
    std::map<std::int32_t, std::set<std::int32_t>> pendingResources;
    // How reading the passive entities ended; reported by FinishLoad.
    EntityFileResult passiveEntitiesResult;
    std::string passiveEntitiesPath;
    // The world's own entities, counted by the load and published with it.
    std::int32_t ownEntityCount = 0;
    // Whether the task reads the nation list (set when the load is queued,
    // while the manager knows none), and the list it read, which the
    // completion hands to the manager.
    bool readNations = false;
    NationList loadedNations;
    // ----- end of loading -----

    // ----- view and drawing (world_view.cpp, world_draw.cpp) -----
    // Once a frame, before any draw operation: the focus, the distances, the
    // light values, the frustum and the passive objects in view.
    void UpdateView(const GameCamera& camera);
    ViewDistances GetViewDistances() const;
    // B: how far the world is seen (range x base + 15000).
    float GetViewBaseDistance() const;
    // Asks the terrain's loader for the window around (x, y), clamped to
    // the grid; nothing while a window is on its way or when none is left.
    void UpdateTerrainWindow(float x, float y);

    void DrawPassives();
    void DrawNearPassives();
    void DrawUnflaggedPassives();
    // Re-filters the actives up to five times a second (or when the view
    // changed) and draws them; `rebuilt` is set when it re-filtered. A
    // shadow pass draws the casters near (shadowX, shadowY).
    void CollectAndDrawActives(bool& rebuilt, bool shadowPass, float shadowX, float shadowY, float shadowDistance);
    void CollectAndDrawContainers();
    // Object::Draw's way into the frame's instanced batches.
    void AddToRenderBatch(RenderEntity& entity);
    void DrawRenderBatches();
    void ResetRenderBatches();
    void DrawActiveLabels();
    void UpdateActiveLabels();
    void DrawDepthPrepass(const RenderView& renderView);
    // While the bounding-box debug view is on: the box and ground rectangle
    // of every visible passive object (world_debug_draw.cpp).
    void DrawPassiveBoxes();
    // The edges and side faces of a frustum, such as the frozen one.
    void DrawFrustumDebug(const ViewVolume& frustum);

    WorldView view;
    RenderBatches renderBatches;
    KeyedObjectList visiblePassives; // keyed by distance from the eye
    KeyedObjectList nearPassives;    // the visible ones that look large
    KeyedObjectList visibleActives;  // keyed by view distance
    std::vector<Object*> shadowActives;
    std::vector<Object*> visibleContainers;
    // The passive objects around the focus, asked of the quadtree when the
    // focus enters another cell. Kept per world, so no world reads objects
    // of another.
    std::vector<Object*> quadTreeHits;
    // ----- end of view and drawing -----

private:
    static constexpr std::int32_t kActiveStepsPerSecond = 5;
    static constexpr std::int32_t kContainerStepsPerSecond = 1;

    void ShowGroupedObject(Object& object, bool shown);
    void CollectPassives();
    void CollectPassivesForDebugView();
    struct PassiveLimits {
        bool highQuality = false;
        float farDistance = 0.0f;
        float halfBase = 0.0f;
    };
    bool KeepPassive(Object& object, const PassiveLimits& limits);
    void CollectActives(bool refill, float shadowX, float shadowY, float shadowDistance);
    bool ZoneRuleApplies() const;
    void DropFromViewLists(const Entity& entity);
    void RemoveFromRobotSets(Object& object);
    void CollectPreloadCandidates(std::vector<Object*>& candidates) const;

    EntityStorage& activeEntities_;
    bool activesDetached_ = false;
    engine::Vec3 focus_;
    StepTimer activeTimer_;
    StepTimer containerTimer_;
};
