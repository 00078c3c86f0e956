/*
 * Keeps the entities behind 1-based ids in a table whose places are reused, and fills that table
 * from an entity file. Removal takes two steps: a place is queued first, and a later purge
 * destroys its entity and hands the place to the free list that adding draws from. A parallel
 * array of class codes follows the same places through adding, purging, clearing and loading.
 * Because an id is a place plus one, filled places never move while the table is in use.
 */
#include "classes/entities/entity_storage.h"

#include "classes/common/file_helper.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"

#include "engine/core/log.h"

namespace {

constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;
constexpr std::int32_t kClassCodeBytes = 4;

// The name test is case-sensitive and matches "grass" anywhere in the prototype's name.
bool IsDroppedGrass(const Entity& entity, std::int32_t graphicsQuality) {
    return graphicsQuality == EntityStorage::kLowestQuality && entity.GetPrototype() != nullptr &&
           entity.GetPrototype()->GetName().find("grass") != std::string::npos;
}

} // namespace

// Brings the class codes in step with the places on every way out of a
// load, which fills the places in bulk.
class EntityStorage::ClassCodeSync {
public:
    // Must be created before a load's first return, since the work is done when it goes out of
    // scope.
    explicit ClassCodeSync(EntityStorage& storage) : storage_(storage) {}
    ~ClassCodeSync() {
        storage_.classCodes_.assign(storage_.entities_.size(), 0);
        for (std::size_t position = 0; position < storage_.entities_.size(); ++position) {
            storage_.PlaceClassCode(position);
        }
    }
    ClassCodeSync(const ClassCodeSync&) = delete;
    ClassCodeSync& operator=(const ClassCodeSync&) = delete;

private:
    EntityStorage& storage_;
};

EntityStorage::~EntityStorage() {
    // Observers are told first, while the entities still exist and can be looked up.
    Notify(kEventDestroyed, ToNotifyWord(this), 0);
    entities_.clear();
}

std::uint32_t EntityStorage::Add(std::unique_ptr<Entity> entity) {
    if (!freeIndices_.empty()) {
        const std::uint32_t position = freeIndices_.back();
        freeIndices_.pop_back();
        // A free index beyond the table's present end is discarded, and the entity is appended
        // instead.
        if (position < entities_.size()) {
            entities_[position] = std::move(entity);
            PlaceClassCode(position);
            return position + 1;
        }
    }
    entities_.push_back(std::move(entity));
    classCodes_.resize(entities_.size(), 0);
    PlaceClassCode(entities_.size() - 1);
    return static_cast<std::uint32_t>(entities_.size());
}

void EntityStorage::PlaceClassCode(std::size_t position) {
    const Entity* entity = entities_[position].get();
    classCodes_[position] = entity != nullptr ? entity->GetType() : 0;
}

Entity* EntityStorage::Find(std::uint32_t id) const {
    const std::uint32_t index = id & kIndexMask;
    // Index 0 must be turned away here, because subtracting 1 from it would wrap around.
    if (index == 0) {
        return nullptr;
    }
    Entity* entity = At(index - 1);
    // A deleted entity still occupies its place until the purge, so an occupied place alone is not
    // enough.
    return entity != nullptr && !entity->IsDeleted() ? entity : nullptr;
}

void EntityStorage::MarkRemoved(std::uint32_t id) {
    const std::uint32_t index = id & kIndexMask;
    if (index != 0 && index <= entities_.size()) {
        pendingRemoval_.push_back(index - 1);
    }
}

void EntityStorage::PurgeRemoved(std::int32_t mode) {
    const std::size_t needed = mode == 1 ? kPurgeBatch : 1;
    if (pendingRemoval_.size() < needed) {
        return;
    }
    // With places 4 and 9 queued in that order, the free list ends in 9, 4, so the next addition
    // takes place 4 and returns index 5.
    for (std::uint32_t position : pendingRemoval_) {
        if (position < entities_.size()) {
            entities_[position].reset();
            classCodes_[position] = 0;
        }
    }
    // The earliest removed place ends on top and is reused first.
    freeIndices_.insert(freeIndices_.end(), pendingRemoval_.rbegin(), pendingRemoval_.rend());
    pendingRemoval_.clear();
}

void EntityStorage::Clear() {
    pendingRemoval_.clear();
    freeIndices_.clear();
    entities_.clear();
    classCodes_.clear();
}

EntityFileResult EntityStorage::Load(FileReader& reader) {
    return Load(reader,
                EntityLoadContext{entity_services::GetFirstWorld(), entity_services::GetOptions().graphicsQuality});
}

EntityFileResult EntityStorage::Load(FileReader& reader, const EntityLoadContext& context) {
    const ClassCodeSync sync(*this);
    const std::int32_t graphicsQuality = context.graphicsQuality;
    EntityFileResult result;
    entities_.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // Each entry takes at least the four bytes of its class code, which bounds how many the
    // remaining data can hold before memory is reserved.
    count = CapCountByRemaining(reader, count, kClassCodeBytes);
    entities_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Taken before the code is read, so a reported offset points at the code itself.
        const std::int32_t offset = reader.GetPosition();
        std::uint32_t code = 0;
        if (!ReadLe(reader, code)) {
            break; // the data ends before the count's last entry
        }
        if (code == 0) {
            entities_.push_back(nullptr);
            continue;
        }
        std::unique_ptr<Entity> entity = AbstractFactory::Instance().CreateEntity(code);
        // Without the class the length of its record is unknown, so reading cannot resume at the
        // next entry. Entities read so far stay in the table.
        if (!entity) {
            result.status = EntityFileResult::Status::UnknownClassCode;
            result.classCode = code;
            result.offset = offset;
            engine::log("Entity file: unknown class code 0x%08x at offset %d", code, offset);
            return result;
        }
        entity->LoadWith(reader, context);
        // The record has been read by now, so the reader can go on to the next entry. Only the
        // first such entity is logged, while the result counts them all.
        if (entity->GetPrototype() == nullptr) {
            // Later ids must stay where the file puts them: keep the place.
            if (result.droppedWithoutPrototype++ == 0) {
                engine::log("Entity file: entity at offset %d names no usable prototype; its place stays empty",
                            offset);
            }
            entities_.push_back(nullptr);
            continue;
        }
        if (entity->IsDeleted() || IsDroppedGrass(*entity, graphicsQuality)) {
            continue;
        }
        entities_.push_back(std::move(entity));
    }
    return result;
}
