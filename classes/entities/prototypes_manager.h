#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class EntityPrototype;

// The prototype table: one place per prototype id 1..kLastIndex, filled once
// while the client starts and read by everything after.
class PrototypesManager {
public:
    static constexpr std::int32_t kSlotCount = 10000;
    static constexpr std::int32_t kLastIndex = kSlotCount - 1;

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

    // Stores a prototype under its id, replacing one there; false (and the
    // prototype deleted) when its id lies outside 1..9999.
    bool Store(std::unique_ptr<EntityPrototype> prototype);
    // Empties every place.
    void Clear();

private:
    std::vector<std::unique_ptr<EntityPrototype>> slots_;
};

inline EntityPrototype* GetPrototypeByIndex(std::int32_t index) {
    return PrototypesManager::Instance().GetPrototypeByIndex(index);
}
