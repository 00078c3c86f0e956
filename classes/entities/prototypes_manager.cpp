/*
 * Reads a binary prototype table into a fixed array of slots and answers lookups by id or name.
 * Load parses the header, has AbstractFactory make a prototype for each type id, lets that
 * prototype read its own record, and hands it to Store, which files it under the id just read.
 * ApplyCorrections runs once the last record is in. The slots own the prototypes, so a pointer
 * from a lookup is borrowed and dies on Clear, Release or replacement of its id.
 */
#include "classes/entities/prototypes_manager.h"

#include "classes/common/file_helper.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/entity.h"
#include "classes/entities/file_read.h"
#include "classes/entities/group.h"

#include "engine/core/log.h"

#include <string>
#include <strings.h>

namespace {

// As the low half of a count these two bytes would be 0x514B, 20811, which is more than the table
// has slots.
constexpr std::uint8_t kTag[2] = {'K', 'Q'};
// The smallest possible entry: an empty one is its type id and nothing else.
constexpr std::int32_t kTypeIdBytes = 4;
// Added to the flags of the prototype in the immobile fix slot: walk requests
// for its robots are not sent.
constexpr std::uint32_t kImmobileFlag = 0x400;

struct TableHeader {
    std::int32_t version = 1; // a file without the tag
    std::int32_t count = 0;
};

// The tag and version when present, then the count. Without the tag the two
// bytes already read are the low half of the count.
TableHeader ReadHeader(FileReader& reader) {
    TableHeader header;
    std::uint8_t first[2] = {};
    if (!reader.Read(first, 2)) {
        ReadLe(reader, header.count);
        return header;
    }
    if (first[0] == kTag[0] && first[1] == kTag[1]) {
        ReadLe(reader, header.version);
        ReadLe(reader, header.count);
        return header;
    }
    // The count is little-endian: bytes 10 27 00 00 in hex give 0x10 | 0x2700 | 0, which is 10000.
    // The unsigned casts keep the shifts clear of the sign bit.
    std::uint16_t high = 0;
    if (ReadLe(reader, high)) {
        header.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(first[0]) |
                                                 (static_cast<std::uint32_t>(first[1]) << 8) |
                                                 (static_cast<std::uint32_t>(high) << 16));
    }
    return header;
}

} // namespace

PrototypesManager& PrototypesManager::Instance() {
    static PrototypesManager table;
    return table;
}

// The vector gets its full size here and keeps it, so an id serves directly as its index; place 0
// stays empty.
PrototypesManager::PrototypesManager() : slots_(kSlotCount) {}

PrototypesManager::~PrototypesManager() = default;

EntityPrototype* PrototypesManager::GetPrototypeByIndex(std::int32_t index) const {
    // Ids come from loaded data, so the range is tested before indexing. Index 0 gives null, which
    // lets callers use it for "none".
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
        // strcasecmp needs a terminated string and a string_view may lack the terminator, hence
        // the copy.
        if (slot && strcasecmp(slot->GetName().c_str(), std::string(name).c_str()) == 0) {
            return index;
        }
    }
    return 0;
}

PrototypeTableResult PrototypesManager::Load(const std::string& path) {
    FileReader reader;
    if (!reader.Open(path)) {
        engine::log("Prototype table %s: no data", path.c_str());
        PrototypeTableResult result;
        result.status = PrototypeTableResult::Status::Unreadable;
        return result;
    }
    return Load(reader);
}

PrototypeTableResult PrototypesManager::Load(FileReader& reader) {
    PrototypeTableResult result;
    if (!reader.HasData()) {
        result.status = PrototypeTableResult::Status::Unreadable;
        return result;
    }
    const TableHeader header = ReadHeader(reader);
    result.version = header.version;
    // Tested before the first record, so a newer table leaves the slots as they were.
    if (result.version > kNewestVersion) {
        engine::log("Prototype table: version %d is newer than %d", result.version, kNewestVersion);
        result.status = PrototypeTableResult::Status::NewerVersion;
        return result;
    }
    const std::int32_t count = CapCountByRemaining(reader, header.count, kTypeIdBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        // Taken before the type id is read, so that messages point at the id itself.
        const std::int32_t offset = reader.GetPosition();
        std::uint32_t typeId = 0;
        if (!ReadLe(reader, typeId)) {
            break; // the data ends before the count's last entry
        }
        // An empty entry has no record behind it; the next four bytes are already another type id.
        if (typeId == 0) {
            continue;
        }
        std::unique_ptr<EntityPrototype> prototype = AbstractFactory::Instance().CreateEntityPrototype(typeId);
        // Only the class knows how long its record is, so an unknown one cannot be skipped and
        // reading stops. Slots filled so far stay, and the corrections are not applied.
        if (!prototype) {
            engine::log("Prototype table: unknown type id 0x%08x at offset %d", typeId, offset);
            result.status = PrototypeTableResult::Status::UnknownTypeId;
            result.typeId = typeId;
            result.offset = offset;
            return result;
        }
        prototype->Load(reader);
        // Read before Store takes the prototype away, because the message below still needs it.
        const std::int32_t id = prototype->GetId();
        if (!Store(std::move(prototype))) {
            engine::log("Prototype table: record at offset %d has id %d, outside 1..%d; dropped", offset, id,
                        kLastIndex);
            ++result.droppedIds;
        }
    }
    // Waits for the whole table, since a group may name a prototype whose record comes later.
    ApplyCorrections();
    return result;
}

void PrototypesManager::ApplyCorrections() {
    if (EntityPrototype* immobile = GetPrototypeByIndex(kImmobileFixIndex)) {
        immobile->SetFlags(immobile->GetFlags() | kImmobileFlag);
    }
    // Groups make no lights: a member entry naming one is dropped.
    const std::uint32_t groupCode = class_code::PrototypeCodeOf(class_code::kGroup);
    const std::uint32_t lightCode = class_code::PrototypeCodeOf(class_code::kLight);
    for (const auto& slot : slots_) {
        if (!slot || !class_code::IsKindOf(slot->GetType(), groupCode)) {
            continue;
        }
        std::vector<GroupMember>& members = static_cast<GroupPrototype&>(*slot).members;
        std::erase_if(members, [&](const GroupMember& member) {
            // An entry naming id 0 or an empty slot is kept; only one that resolves to a light
            // goes.
            const EntityPrototype* named = member.prototypeId != 0 ? GetPrototypeByIndex(member.prototypeId) : nullptr;
            return named != nullptr && class_code::IsKindOf(named->GetType(), lightCode);
        });
    }
}

void PrototypesManager::Release() {
    Clear();
}

void PrototypesManager::CollectPrototypes(std::vector<EntityPrototype*>& out) const {
    // Appends to what the caller already has, so the reserve is added to the current size.
    out.reserve(out.size() + kCollectReserve);
    for (const auto& slot : slots_) {
        if (slot) {
            out.push_back(slot.get());
        }
    }
}

bool PrototypesManager::Store(std::unique_ptr<EntityPrototype> prototype) {
    if (!prototype || prototype->GetId() < 1 || prototype->GetId() > kLastIndex) {
        return false;
    }
    // std::move only casts here; ownership passes inside the assignment, after GetId has chosen
    // the slot.
    slots_[static_cast<std::size_t>(prototype->GetId())] = std::move(prototype);
    return true;
}

void PrototypesManager::Clear() {
    // Resets each slot in place instead of clearing the vector, so lookups stay in range and
    // return null.
    for (auto& slot : slots_) {
        slot.reset();
    }
}
