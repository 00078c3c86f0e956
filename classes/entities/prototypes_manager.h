#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EntityPrototype;
class FileReader;

// How reading the prototype table ended.
struct PrototypeTableResult {
    enum class Status {
        Loaded,
        Unreadable,    // no data: the file is missing or empty
        NewerVersion,  // written by a newer client; nothing was read
        UnknownTypeId, // an entry names a class the factory cannot make
    };

    Status status = Status::Loaded;
    std::int32_t version = 1;    // 1 for a file without the tag
    std::uint32_t typeId = 0;    // the type id that could not be made
    std::int32_t offset = 0;     // where that type id stands in the file
    std::int32_t droppedIds = 0; // records read whose id has no slot

    bool Ok() const { return status == Status::Loaded; }
};

// The prototype table: one place per prototype id 1..kLastIndex, filled once
// while the client starts and read by everything after.
class PrototypesManager {
public:
    static constexpr std::int32_t kSlotCount = 10000;
    static constexpr std::int32_t kLastIndex = kSlotCount - 1;
    // The newest table layout this client reads.
    static constexpr std::int32_t kNewestVersion = 2;
    // The prototype that walk requests are never sent for.
    static constexpr std::int32_t kImmobileFixIndex = 1011;
    static constexpr std::size_t kCollectReserve = 5000;

    static PrototypesManager& Instance();

    PrototypesManager();
    PrototypesManager(const PrototypesManager&) = delete;
    PrototypesManager& operator=(const PrototypesManager&) = delete;
    ~PrototypesManager();

    // The prototype of index 1..9999; null outside that range or for an
    // empty place.
    EntityPrototype* GetPrototypeByIndex(std::int32_t index) const;
    // As an entity record names it: index 0 stands for the default
    // prototype.
    EntityPrototype* GetPrototypeForRecord(std::int32_t index) const;
    // The index of the first prototype with that name, compared without
    // regard to case; 0 when none.
    std::int32_t FindIndexByName(std::string_view name) const;

    // Reads the table file (its ".gz" variant first): an optional "KQ" tag
    // with an int32 version, an int32 count, then per entry an int32 type id
    // (0 an empty entry) and that class's record. A later record of the same
    // id replaces an earlier one; records whose id has no slot are read and
    // dropped.
    PrototypeTableResult Load(const std::string& path);
    PrototypeTableResult Load(FileReader& reader);
    // Deletes every prototype.
    void Release();
    // Every prototype in index order.
    void CollectPrototypes(std::vector<EntityPrototype*>& out) const;

    // Stores a prototype under its id, replacing one there; false (and the
    // prototype deleted) when its id lies outside 1..9999.
    bool Store(std::unique_ptr<EntityPrototype> prototype);
    // Empties every place.
    void Clear();

private:
    // Fixes applied after every load.
    void ApplyCorrections();

    std::vector<std::unique_ptr<EntityPrototype>> slots_;
};

inline EntityPrototype* GetPrototypeByIndex(std::int32_t index) {
    return PrototypesManager::Instance().GetPrototypeByIndex(index);
}
