#include "classes/entities/prototypes_manager.h"

#include "classes/entities/entity.h"

#include <string>
#include <strings.h>

PrototypesManager& PrototypesManager::Instance() {
    static PrototypesManager table;
    return table;
}

PrototypesManager::PrototypesManager() : slots_(kSlotCount) {}

PrototypesManager::~PrototypesManager() = default;

EntityPrototype* PrototypesManager::GetPrototypeByIndex(std::int32_t index) const {
    if (index < 1 || index > kLastIndex) {
        return nullptr;
    }
    return slots_[static_cast<std::size_t>(index)].get();
}

EntityPrototype* PrototypesManager::GetPrototypeForRecord(std::int32_t index) const {
    return GetPrototypeByIndex(index == 0 ? EntityPrototype::kDefaultPrototypeIndex : index);
}

std::int32_t PrototypesManager::FindIndexByName(std::string_view name) const {
    for (std::int32_t index = 1; index <= kLastIndex; ++index) {
        const auto& slot = slots_[static_cast<std::size_t>(index)];
        if (slot && strcasecmp(slot->GetName().c_str(), std::string(name).c_str()) == 0) {
            return index;
        }
    }
    return 0;
}

bool PrototypesManager::Store(std::unique_ptr<EntityPrototype> prototype) {
    if (!prototype || prototype->GetId() < 1 || prototype->GetId() > kLastIndex) {
        return false;
    }
    slots_[static_cast<std::size_t>(prototype->GetId())] = std::move(prototype);
    return true;
}

void PrototypesManager::Clear() {
    for (auto& slot : slots_) {
        slot.reset();
    }
}
