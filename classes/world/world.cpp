/*
 * Keeps a world's entities in step between their storages, the two spatial indexes and the view
 * lists, and switches groups of objects on and off. The prototype's global flag decides where an
 * entity lives: the shared active storage and the grid, or the world's own storage and the
 * quadtree. Removal runs through notices first and then queues the entity for its storage to
 * delete. The installed services and the scenery flag are common to every world.
 */
#include "classes/world/world.h"

#include "classes/entities/entity.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "classes/render/render_client_state.h"

#include "engine/core/log.h"

namespace {

WorldServices& Services() {
    // Built on the first call, so an owner may install its services during static start-up,
    // whatever the order of initialization between source files.
    static WorldServices services;
    return services;
}

// One flag for all worlds: raised when a grouped object that is not an effect changes visibility,
// lowered when it is taken.
bool staticSceneryChanged = false;

// Groups pick one of 32 mask bits.
constexpr std::int32_t kGroupBitMask = 31;

// An entity without a prototype counts as not global and so goes to the quadtree.
bool IsGlobal(const Entity& entity) {
    return entity.GetPrototype() != nullptr && entity.GetPrototype()->HasFlag(prototype_flag::kGlobal);
}

bool IsRobot(const Entity& entity) {
    return class_code::IsKindOf(entity.GetType(), class_code::kRobot);
}

// The object's own value wins unless it is 0, which falls through to the prototype: own 0 and
// prototype 5 give group 5. A result of 0 means no group.
std::int32_t GroupOf(const Object& object) {
    if (const VarMap* own = object.GetOwnVars(); own != nullptr) {
        if (const std::int32_t value = own->Get(vars::object_group); value != 0) {
            return value;
        }
    }
    return object.GetPrototype() != nullptr ? object.GetPrototype()->GetVars().Get(vars::object_group) : 0;
}

} // namespace

void SetWorldServices(WorldServices services) {
    // Replaces the whole set. An owner that adds one callback has to start from a copy of
    // GetWorldServices(), or the callbacks of the others are lost.
    Services() = std::move(services);
}

const WorldServices& GetWorldServices() {
    return Services();
}

bool IsListedRobotPrototype(const EntityPrototype&) {
    return false;
}

World::World(std::int32_t id, EntityStorage& activeEntities) : worldId(id), activeEntities_(activeEntities) {
    // The actives are filed on the passability grid's cells; it starts as
    // the unloaded grid over the whole map.
    activeGrid.SetGrid(&passability);
    skyBox.skyPrototypeIndex = kDefaultSkyPrototype;
}

const SkyBoxSettings& World::GetSkyBoxSettings() const {
    if (skyBox.loaded)
        return skyBox;
    const SkyBoxSettings* fallback = GetDefaultSkyBoxSettings();
    return fallback != nullptr ? *fallback : skyBox;
}

World::~World() {
    // These lists name entities that are deleted further down, so they are emptied before any
    // removal starts.
    visibleContainers.clear();
    visibleActives.clear();
    shadowActives.clear();
    visiblePassives.clear();
    nearPassives.clear();
    view.activeCandidates.clear();
    view.containerCandidates.clear();
    quadTreeHits.clear();
    GetRenderClientState().activeCandidates = 0;
    if (!activesDetached_) {
        for (std::size_t position = 0; position < activeEntities_.Size(); ++position) {
            if (Entity* entity = activeEntities_.At(position); entity != nullptr && !entity->IsDeleted()) {
                RemoveEntity(*entity);
            }
        }
        // Every active entity dies with the world.
        activeEntities_.PurgeRemoved(0);
        activeEntities_.Clear();
    }
    // Sent after the actives are gone but while the world's own entities still exist, so a
    // listener can still reach those.
    Notify(kEventDestroyed, ToNotifyWord(this), 0);
    shadowPassives.clear();
    groupedObjects.clear();
    tickedPassives.clear();
    activeGrid.FreeCells();
    // The world's own entities go last, after every index that names them.
    entities.Clear();
}

void World::DetachActives() {
    if (activesDetached_) {
        return;
    }
    // The view lists name actives too; none may outlive them.
    visibleActives.clear();
    shadowActives.clear();
    visibleContainers.clear();
    view.activeCandidates.clear();
    view.containerCandidates.clear();
    for (std::size_t position = 0; position < activeEntities_.Size(); ++position) {
        if (Entity* entity = activeEntities_.At(position); entity != nullptr && !entity->IsDeleted()) {
            // RemoveEntity is not used here because it also calls LeaveWorld and notifies the
            // world. Only the entity's own observers hear of its end, and it is flagged and queued
            // directly.
            entity->Notify(kEventDestroyed, ToNotifyWord(entity), 0);
            entity->AddFlags(entity_flag::kDeleted);
            activeEntities_.MarkRemoved(entity->GetId());
        }
    }
    activeEntities_.PurgeRemoved(0);
    activeEntities_.Clear();
    activesDetached_ = true;
}

Entity* World::CreateEntity(EntityPrototype& prototype, std::intptr_t data) {
    Entity* entity = prototype.CreateEntity();
    if (entity == nullptr) {
        engine::log("World::CreateEntity: prototype %d made no entity", prototype.GetId());
        return nullptr;
    }
    // The world is set before the prototype initializes the entity. The id follows only after
    // InitEntity, so code run from there cannot rely on GetId(), while OnCreated and the creation
    // notice can.
    entity->SetWorld(this);
    std::uint32_t id = 0;
    if (prototype.HasFlag(prototype_flag::kGlobal)) {
        // The storage takes ownership here. The added bit is what RemoveEntity later tests to
        // choose the storage.
        id = activeEntities_.Add(std::unique_ptr<Entity>(entity)) | kActiveIdBit;
    } else {
        id = entities.Add(std::unique_ptr<Entity>(entity));
        if (Services().countWorldEntity) {
            Services().countWorldEntity();
        }
    }
    prototype.InitEntity(*entity, data);
    entity->SetId(id);
    entity->OnCreated();
    Notify(kEventEntityCreated, ToNotifyWord(entity), 0);
    return entity;
}

Entity* World::CreateEntityFromPrototypeIndex(std::int32_t index) {
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
    return prototype != nullptr ? CreateEntity(*prototype, 0) : nullptr;
}

void World::RemoveEntity(Entity& entity) {
    if (entity.IsDeleted()) {
        // Queued once already: a second entry would free its place twice and
        // hand it to two later entities.
        return;
    }
    entity.LeaveWorld();
    entity.Notify(kEventDestroyed, ToNotifyWord(&entity), 0);
    Notify(kEventEntityRemoved, ToNotifyWord(&entity), 0);
    entity.AddFlags(entity_flag::kDeleted);
    DropFromViewLists(entity);
    if ((entity.GetId() & kActiveIdBit) != 0) {
        activeEntities_.MarkRemoved(entity.GetId());
    } else {
        entities.MarkRemoved(entity.GetId());
    }
}

bool World::AddToSpatialIndex(Object& object) {
    if (!IsGlobal(object)) {
        return quadTree.Add(object);
    }
    if (IsRobot(object)) {
        // The prototype needs no null check, since IsGlobal has already returned true for this
        // object.
        if (object.GetPrototype()->HasFlag(prototype_flag::kPilotable)) {
            interactiveRobots.insert(&object);
        } else if (IsListedRobotPrototype(*object.GetPrototype())) {
            listedRobots.insert(&object);
        }
    }
    return activeGrid.Add(object);
}

void World::RemoveFromRobotSets(Object& object) {
    // Erased from both, so a robot whose prototype changed is not left behind.
    interactiveRobots.erase(&object);
    listedRobots.erase(&object);
}

void World::RemoveFromSpatialIndex(Object& object) {
    if (!IsGlobal(object)) {
        quadTree.Remove(object);
        return;
    }
    RemoveFromRobotSets(object);
    activeGrid.Del(object);
}

bool World::MoveInSpatialIndex(Object& object, const engine::Vec3& newPosition) {
    return IsGlobal(object) ? activeGrid.Move(object, newPosition) : quadTree.MoveObject(object, newPosition);
}

float World::GetTerrainHeight(float x, float y) {
    return terrain.GetHeight(x, y);
}

void World::SetVariable(std::uint32_t id, std::int32_t value) {
    // Handled before the store, so the mask never lands in `variables` and neither service is told
    // of it.
    if (id == vars::object_group_show.value) {
        ApplyObjectGroupMask(static_cast<std::uint32_t>(value));
        return;
    }
    // Stored before the callbacks run, so readers that look the variable up again get the new
    // value.
    variables.Set(id, value);
    if (Services().refreshDialogTexts) {
        Services().refreshDialogTexts(id);
    }
    if (Services().invalidateWorldVariable) {
        Services().invalidateWorldVariable(id);
    }
}

bool World::ApplyObjectGroupMask(std::uint32_t mask) {
    for (Object* object : groupedObjects) {
        const std::int32_t group = GroupOf(*object);
        if (group != 0) {
            // Only the low five bits of the group pick the mask bit, so groups 1 and 33 both
            // follow bit 1, and a mask of 2 shows both. Group 32 follows bit 0 and is not mistaken
            // for no group, because the zero test uses the full number.
            ShowGroupedObject(*object, ((mask >> (group & kGroupBitMask)) & 1u) != 0);
        }
    }
    return true;
}

void World::ShowObjectGroup(std::int32_t group, bool shown) {
    if (group == 0) {
        return;
    }
    for (Object* object : groupedObjects) {
        // Compares the full group number, unlike the mask: showing group 1 leaves group 33 as it
        // is.
        if (GroupOf(*object) == group) {
            ShowGroupedObject(*object, shown);
        }
    }
}

void World::ShowGroupedObject(Object& object, bool shown) {
    RenderEntity& render = object.GetRenderEntity();
    // An unchanged object stops here, so repeating a mask neither ticks effects again nor raises
    // the scenery flag.
    if ((render.visible != 0) == shown) {
        return;
    }
    render.visible = shown ? 1 : 0;
    if (class_code::IsKindOf(object.GetType(), class_code::kEffect)) {
        if (shown) {
            // A shown effect is ticked at once instead of waiting for its next regular tick.
            object.Tick();
        } else if (Services().freeParticleSystem) {
            Services().freeParticleSystem(object);
        }
    } else {
        staticSceneryChanged = true;
    }
}

bool World::TakeStaticSceneryChanged() {
    const bool changed = staticSceneryChanged;
    staticSceneryChanged = false;
    return changed;
}
