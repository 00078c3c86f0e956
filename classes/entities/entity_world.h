#pragma once

#include "engine/core/vec.h"

#include <cstdint>
#include <vector>

class Entity;
class Object;

// The cells of a world's passability grid as entities mark them: one uint16
// per cell. Bits 0 and 9 are the free-to-pass marks, bit 15 the shelter
// mark. The world's PassabilityGrid adds the file, the extent and the path
// search.
struct CellGrid {
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::uint32_t cellSize = 1;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint16_t> cells;

    // The cell of a point: column = ((int) x - origin x) / cell size, row
    // likewise; null outside the grid.
    std::uint16_t* CellAt(float x, float y);
    std::uint16_t* CellAtIndex(std::int32_t column, std::int32_t row);
    // The centre of a cell in world units, in integer arithmetic.
    engine::Vec3 CellCentre(std::int32_t column, std::int32_t row) const;
};

struct GridCell {
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool operator==(const GridCell&) const = default;
};

// What an entity asks of the world it lives in. The world implements it;
// tests double it.
class EntityWorld {
public:
    virtual ~EntityWorld() = default;

    // A new entity of the prototype at `index` (0 names the default
    // prototype), created, registered and announced; null when there is none.
    virtual Entity* CreateEntityFromPrototypeIndex(std::int32_t index) = 0;
    // Takes the entity out of the world; it is deleted later by its storage.
    virtual void RemoveEntity(Entity& entity) = 0;
    // False when the index could not take the object (it stays unfiled).
    virtual bool AddToSpatialIndex(Object& object) = 0;
    virtual void RemoveFromSpatialIndex(Object& object) = 0;
    // Called before the object stores its new position; false, the index
    // unchanged, when it cannot be refiled there: the object stays put.
    virtual bool MoveInSpatialIndex(Object& object, const engine::Vec3& newPosition) = 0;
    // Whether a sphere of the prototype's radius at the point lies in the
    // camera's view volume.
    virtual bool IsInView(std::int32_t prototypeIndex, const engine::Vec3& point) = 0;
    virtual float GetTerrainHeight(float x, float y) = 0;
    // Null when the world has no grid.
    virtual CellGrid* GetPassabilityGrid() = 0;
    // The "Range" of the world's description file.
    virtual float GetRange() const = 0;
    // Every active in the cells that cover the rectangle from a (lower
    // left) to b (upper right), appended to `out`, whose size is returned.
    virtual std::int32_t GetActivesInRect(const engine::Vec3& a, const engine::Vec3& b,
                                          std::vector<Object*>& out) const {
        (void)a;
        (void)b;
        return static_cast<std::int32_t>(out.size());
    }

    // The entity of an id in the world's own table (bit 31 clear); null for
    // none, an empty place or a removed entity.
    virtual Entity* FindOwnEntity(std::uint32_t id) const {
        (void)id;
        return nullptr;
    }

    // Whether a point lies in one of the world's enabled zones.
    virtual bool IsInEnabledZone(const engine::Vec3& point) const {
        (void)point;
        return false;
    }
    // The world's default equipment of the player's robot; false when the
    // robot has no equipment list.
    virtual bool EquipDefaultItems(Entity& robot) {
        (void)robot;
        return false;
    }

    // The i-th cell of the square spiral around a cell: i = 0 is the cell
    // itself, then runs of 1, 1, 2, 2, 3, 3, ... cells towards +x, -y, -x,
    // +y in turn.
    static GridCell SpiralCell(GridCell centre, std::int32_t i);
};

// An id as entities keep the ids of entities they made: with bit 31 it names
// one of the world manager's table, else one of `world`'s own table. Null for
// 0, for none and for a removed entity.
Entity* FindEntityOfWorld(const EntityWorld* world, std::uint32_t id);
