#pragma once

#include "classes/entities/entity.h"
#include "classes/entities/observers.h"

#include <cstdint>
#include <memory>
#include <vector>

class Entity;
class FileReader;

// How loading an entity file ended.
struct EntityFileResult {
    enum class Status { Ok, UnknownClassCode };

    Status status = Status::Ok;
    std::uint32_t classCode = 0; // the code that could not be made
    std::int32_t offset = 0;     // where that code stands in the file
    // Entities whose record named no usable prototype: their places stay
    // empty.
    std::int32_t droppedWithoutPrototype = 0;

    bool Ok() const { return status == Status::Ok; }
};

// The table behind entity ids: place p holds the entity of index p + 1.
class EntityStorage : public Observers {
public:
    // Pending removals wait until this many have gathered (mode 1).
    static constexpr std::size_t kPurgeBatch = 100;
    // Quality at which grass is left out.
    static constexpr std::int32_t kLowestQuality = 0;

    EntityStorage() = default;
    // Tells the observers (event 0), then deletes every entity.
    ~EntityStorage() override;

    // 1-based index; reuses the most recently freed place first.
    std::uint32_t Add(std::unique_ptr<Entity> entity);
    // The entity of a 1-based index (bit 31 ignored), null for 0, out of
    // range, an empty place or a deleted entity.
    Entity* Find(std::uint32_t id) const;
    Entity* At(std::size_t position) const { return position < entities_.size() ? entities_[position].get() : nullptr; }
    // The class code of the entity at a place, 0 for an empty one. A class
    // code never changes, so it is kept beside the places: a pass over every
    // place learns each one's class without reading the entity itself.
    std::uint32_t ClassCodeAt(std::size_t position) const {
        return position < classCodes_.size() ? classCodes_[position] : 0;
    }
    std::size_t Size() const { return entities_.size(); }

    // Queues the place of a removed entity for deletion.
    void MarkRemoved(std::uint32_t id);
    // Mode 1 deletes once kPurgeBatch wait, any other mode once any wait.
    void PurgeRemoved(std::int32_t mode);
    void Clear();

    // Reads an entity file: int32 count, then per entry an int32 class code
    // (0 an empty place) and that class's record. Stops at an unknown code.
    // Grass is left out at the client's graphics quality in effect.
    EntityFileResult Load(FileReader& reader);
    // The same into the world and at the quality the caller took earlier: a
    // loader off the main thread reads no client setting and no world list.
    EntityFileResult Load(FileReader& reader, const EntityLoadContext& context);

    const std::vector<std::uint32_t>& GetFreeIndices() const { return freeIndices_; }
    const std::vector<std::uint32_t>& GetPendingRemoval() const { return pendingRemoval_; }

private:
    class ClassCodeSync;

    void PlaceClassCode(std::size_t position);

    std::vector<std::unique_ptr<Entity>> entities_;
    // In step with entities_: set where a place is filled, 0 where it empties.
    std::vector<std::uint32_t> classCodes_;
    std::vector<std::uint32_t> freeIndices_;
    std::vector<std::uint32_t> pendingRemoval_;
};
