#pragma once

#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Entity;

// A world for entity tests: it records every call an entity makes, answers
// from fields the test sets, and can stand as the world manager too
// (entities by id and by server id).
class RecordingEntityWorld : public EntityWorld {
public:
    struct Call {
        std::string name; // "Create", "Remove", "AddIndex", "RemoveIndex", "MoveIndex"
        const Entity* entity = nullptr;
        engine::Vec3 position;
        std::int32_t index = 0;
    };

    Entity* CreateEntityFromPrototypeIndex(std::int32_t index) override;
    void RemoveEntity(Entity& entity) override;
    bool AddToSpatialIndex(Object& object) override;
    void RemoveFromSpatialIndex(Object& object) override;
    bool MoveInSpatialIndex(Object& object, const engine::Vec3& newPosition) override;
    bool IsInView(std::int32_t prototypeIndex, const engine::Vec3& point) override;
    float GetTerrainHeight(float x, float y) override;
    CellGrid* GetPassabilityGrid() override { return hasGrid ? &grid : nullptr; }
    // Answers from `ownEntities`, as a world answers from its own table.
    Entity* FindOwnEntity(std::uint32_t id) const override;
    float GetRange() const override { return range; }
    // Answers with `activesInRect`, recording the rectangle.
    std::int32_t GetActivesInRect(const engine::Vec3& a, const engine::Vec3& b,
                                  std::vector<Object*>& out) const override;

    // The calls named `name`, in order.
    std::vector<Call> CallsNamed(const std::string& name) const;

    // Services that resolve ids through `entitiesById` and server ids
    // through `entitiesByServerId`, with the world as the first world.
    EntityServices MakeServices();

    std::vector<Call> calls;
    CellGrid grid;
    bool hasGrid = false;
    float terrainHeight = 0.0f;
    float range = 0.0f;
    bool inView = true;
    // What MoveInSpatialIndex answers.
    bool moveAccepted = true;
    // Made by CreateEntityFromPrototypeIndex; the test owns nothing of them.
    std::function<Entity*(std::int32_t index)> createEntity;
    // The world manager's table: looked up by index, bit 31 ignored.
    std::vector<std::pair<std::uint32_t, Entity*>> entitiesById;
    // The world's own table (ids without bit 31).
    std::vector<std::pair<std::uint32_t, Entity*>> ownEntities;
    std::vector<std::pair<std::int32_t, Entity*>> entitiesByServerId;
    std::vector<std::int32_t> forgottenServerIds;
    std::vector<Object*> activesInRect;
    mutable std::vector<std::pair<engine::Vec3, engine::Vec3>> rectQueries;
};
