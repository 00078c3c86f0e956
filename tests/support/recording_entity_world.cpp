/*
 * Stands in for a world by logging calls and answering from public fields. Calls that change the
 * world, and view checks, append a Call, while rectangle queries go to their own list.
 * MakeServices wraps the same object in the lookup functions entities use, so a test fills the
 * tables first and reads the logs afterwards.
 */
#include "tests/support/recording_entity_world.h"

#include "classes/entities/object.h"

Entity* RecordingEntityWorld::CreateEntityFromPrototypeIndex(std::int32_t index) {
    // Logged before the factory runs, so calls the new entity makes while being built follow
    // "Create".
    calls.push_back({"Create", nullptr, {}, index});
    return createEntity ? createEntity(index) : nullptr;
}

void RecordingEntityWorld::RemoveEntity(Entity& entity) {
    calls.push_back({"Remove", &entity, {}, 0});
    // The entity is only flagged, not destroyed; the lookups below skip it from then on because
    // they test IsDeleted.
    entity.AddFlags(entity_flag::kDeleted);
}

bool RecordingEntityWorld::AddToSpatialIndex(Object& object) {
    calls.push_back({"AddIndex", &object, {}, 0});
    return true;
}

void RecordingEntityWorld::RemoveFromSpatialIndex(Object& object) {
    calls.push_back({"RemoveIndex", &object, {}, 0});
}

bool RecordingEntityWorld::MoveInSpatialIndex(Object& object, const engine::Vec3& newPosition) {
    calls.push_back({"MoveIndex", &object, newPosition, 0});
    return moveAccepted;
}

bool RecordingEntityWorld::IsInView(std::int32_t prototypeIndex, const engine::Vec3& point) {
    calls.push_back({"IsInView", nullptr, point, prototypeIndex});
    return inView;
}

std::int32_t RecordingEntityWorld::GetActivesInRect(const engine::Vec3& a, const engine::Vec3& b,
                                                    std::vector<Object*>& out) const {
    rectQueries.emplace_back(a, b);
    out.insert(out.end(), activesInRect.begin(), activesInRect.end());
    // Counts what the caller already had in the list: two entries before and three actives added
    // give 5.
    return static_cast<std::int32_t>(out.size());
}

Entity* RecordingEntityWorld::FindOwnEntity(std::uint32_t id) const {
    for (const auto& [key, entity] : ownEntities) {
        // Compares the whole id, unlike getEntityById: 0x80000005 does not find key 5 here.
        if (key == id && !entity->IsDeleted()) {
            return entity;
        }
    }
    return nullptr;
}

float RecordingEntityWorld::GetTerrainHeight(float, float) {
    return terrainHeight;
}

std::vector<RecordingEntityWorld::Call> RecordingEntityWorld::CallsNamed(const std::string& name) const {
    std::vector<Call> named;
    for (const Call& call : calls) {
        if (call.name == name) {
            named.push_back(call);
        }
    }
    return named;
}

EntityServices RecordingEntityWorld::MakeServices() {
    // The lambdas capture this world by pointer, so it must outlive the services; they read the
    // tables at call time, so later changes to them are seen.
    EntityServices services;
    services.getFirstWorld = [this] { return this; };
    services.getEntityById = [this](std::uint32_t id) -> Entity* {
        // As the world manager's table: by index, bit 31 ignored.
        const std::uint32_t index = id & 0x7FFFFFFFu;
        for (const auto& [key, entity] : entitiesById) {
            // With the top bit masked off, 0x80000005 and 5 name the same entity. Index 0 finds
            // nothing, even if a key of 0 is in the table.
            if (index != 0 && (key & 0x7FFFFFFFu) == index && !entity->IsDeleted()) {
                return entity;
            }
        }
        return nullptr;
    };
    services.getEntityByNetworkId = [this](std::int32_t serverId) -> Entity* {
        for (const auto& [key, entity] : entitiesByServerId) {
            if (key == serverId && !entity->IsDeleted()) {
                return entity;
            }
        }
        return nullptr;
    };
    services.forgetEntityNetworkId = [this](std::int32_t serverId) { forgottenServerIds.push_back(serverId); };
    return services;
}
