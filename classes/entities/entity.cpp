/*
 * Holds what all entities and prototypes share: reading their records, reporting changes to
 * observers, copying, and looking up values with the prototype as fallback. A prototype creates
 * entities of its class, and an entity keeps a plain pointer to its prototype, so prototypes must
 * outlive their entities. Changes gather in changed_ and changedEx_ until FlushChanges sends them;
 * NotifyChanged and NotifyChangedEx send a mask at once and leave the gathered ones alone.
 */
#include "classes/entities/entity.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"
#include "classes/entities/prototypes_manager.h"

#include <new>

void EntityPrototype::Load(FileReader& reader) {
    ReadLe(reader, id_);
    name_ = ReadRecordString(reader);
    ReadLe(reader, flags_);
    vars_.LoadPairs(reader);
}

Entity* EntityPrototype::CreateEntity() {
    return new (std::nothrow) Entity();
}

void EntityPrototype::InitEntity(Entity& entity, std::intptr_t) {
    entity.SetPrototype(this);
}

// For an entity of kActive the prototype code is 0x11100000 and its level mask 0xFFF00000, so a
// hero prototype, 0x11111000, fits and a flare prototype, 0x11200000, doesn't.
bool PrototypeFitsEntity(const EntityPrototype& prototype, std::uint32_t entityCode) {
    return class_code::IsKindOf(prototype.GetType(), class_code::PrototypeCodeOf(entityCode));
}

void Entity::FlushChanges() {
    if (changed_ == 0 && changedEx_ == 0) {
        return;
    }
    const std::uint32_t changed = changed_;
    const std::uint32_t changedEx = changedEx_;
    Notify(kEventParamsChanged, changed, changedEx);
    // Cleared only after the event, so observers can still read the pending masks while they
    // handle it.
    changed_ = 0;
    changedEx_ = 0;
}

void Entity::NotifyChanged(std::uint32_t mask) {
    if (mask != 0) {
        Notify(kEventParamsChanged, mask, 0);
    }
}

void Entity::NotifyChangedEx(std::uint32_t mask) {
    if (mask != 0) {
        Notify(kEventParamsChanged, 0, mask);
    }
}

void Entity::LoadWith(FileReader& reader, const EntityLoadContext& context) {
    // Set before Load so that overrides of Load can already reach the world.
    world_ = context.world;
    Load(reader);
    ApplyLoadContext(context);
}

void Entity::Load(FileReader& reader) {
    name_ = ReadRecordString(reader);
    ReadLe(reader, flags_);
    flags_ &= ~entity_flag::kRunTimeMarks;
    std::int32_t reserved = 0;
    ReadLe(reader, reserved);
    // A record cut off before its index, or naming no prototype of a fitting
    // class, leaves the entity without one; the storage drops such entities.
    std::int32_t index = -1;
    ReadLe(reader, index);
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(index);
    // GetType is virtual, so the check uses the entity's real class; PrototypeAs can then rely on
    // the prototype's code for its cast.
    prototype_ = (prototype != nullptr && PrototypeFitsEntity(*prototype, GetType())) ? prototype : nullptr;
    if (HasFlag(entity_flag::kOwnVars)) {
        vars_ = std::make_unique<VarMap>();
        vars_->LoadPairs(reader);
    }
}

void Entity::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    if ((mask & 0x1) == 0) {
        return;
    }
    // Read into a local first, so a stream that fails midway leaves the old name and sets no
    // change mark.
    std::string name;
    ReadBitStreamShortString(stream, name);
    if (stream.IsFailed()) {
        return;
    }
    name_ = std::move(name);
    changed_ |= param_id::kName;
}

// The local id, the pending changes and the observers are not copied. The target gets a variable
// map of its own even when the source has none.
void Entity::CopyTo(Entity& target) const {
    target.flags_ = flags_ & ~entity_flag::kRunTimeMarks;
    target.serverId_ = serverId_;
    target.prototype_ = prototype_;
    target.world_ = world_;
    target.name_ = name_;
    target.vars_ = std::make_unique<VarMap>();
    if (vars_) {
        vars_->ForEach([&target](std::uint32_t id, std::int32_t value) { target.vars_->Set(id, value); });
    }
}

VarMap& Entity::MutableOwnVars() {
    if (!vars_) {
        vars_ = std::make_unique<VarMap>();
    }
    return *vars_;
}

std::int32_t Entity::GetVar(std::uint32_t id) const {
    if (vars_) {
        // An own value of 0 counts as absent: own 0 over a prototype's 7 gives 7.
        if (const std::int32_t own = vars_->Get(id); own != 0) {
            return own;
        }
    }
    return prototype_ ? prototype_->GetVars().Get(id) : 0;
}

std::string Entity::GetDisplayName() const {
    if (!name_.empty() || prototype_ == nullptr) {
        return name_;
    }
    return entity_services::GetPrototypeName(*prototype_);
}

const char* Entity::DebugString() const {
    static std::string text;
    StringFormat(text, "id%8d pr%4d %32s cl%5d index %8x", serverId_, prototype_ ? prototype_->GetId() : 0,
                 prototype_ ? prototype_->GetName().c_str() : "", serverId_, id_);
    return text.c_str();
}

Entity* Entity::Duplicate() const {
    if (prototype_ == nullptr) {
        return nullptr;
    }
    // The prototype picks the class of the copy, which the downcasts in CopyTo overrides depend
    // on.
    Entity* copy = prototype_->CreateEntity();
    if (copy == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Entity::Duplicate");
    }
    CopyTo(*copy);
    return copy;
}
