#pragma once

#include "classes/entities/observers.h"
#include "classes/entities/var_map.h"

#include <cstdint>
#include <memory>
#include <string>

class EntityWorld;
class FileReader;
class NetBitStream;

// Class codes: one hexadecimal digit per level of the class tree, 2 at the
// top for entities and 1 for prototypes. An entity class's code is its
// prototype class's code + kEntityCodeOffset.
namespace class_code {

inline constexpr std::uint32_t kEntityCodeOffset = 0x10000000u;

inline constexpr std::uint32_t kEntity = 0x20000000u;
inline constexpr std::uint32_t kModifier = 0x22000000u;
inline constexpr std::uint32_t kObject = 0x21000000u;
inline constexpr std::uint32_t kFlare = 0x21200000u;
inline constexpr std::uint32_t kEffect = 0x21300000u;
inline constexpr std::uint32_t kLight = 0x21400000u;
inline constexpr std::uint32_t kEmitter = 0x21500000u;
inline constexpr std::uint32_t kObjectComposite = 0x21600000u;
inline constexpr std::uint32_t kActive = 0x21100000u;
inline constexpr std::uint32_t kPerson = 0x21110000u;
inline constexpr std::uint32_t kHero = 0x21111000u;
inline constexpr std::uint32_t kRobot = 0x21112000u;
inline constexpr std::uint32_t kGroup = 0x21120000u;
inline constexpr std::uint32_t kDeposit = 0x21130000u;
inline constexpr std::uint32_t kItem = 0x21140000u;
inline constexpr std::uint32_t kLocation = 0x21150000u;
inline constexpr std::uint32_t kQuest = 0x21160000u;

constexpr std::uint32_t PrototypeCodeOf(std::uint32_t entityCode) {
    return entityCode - kEntityCodeOffset;
}

// The mask of a class's level: every digit down to its last non-zero one.
constexpr std::uint32_t LevelMask(std::uint32_t kindCode) {
    std::uint32_t mask = 0xF0000000u;
    for (int shift = 24; shift >= 0; shift -= 4) {
        if ((kindCode & (0xFFFFFFFFu >> (28 - shift))) == 0) {
            break;
        }
        mask |= 0xFu << shift;
    }
    return mask;
}

// Whether a dynamic class code is `kindCode`'s class or one below it; works
// for entity and prototype codes alike.
constexpr bool IsKindOf(std::uint32_t code, std::uint32_t kindCode) {
    return (code & LevelMask(kindCode)) == kindCode;
}

} // namespace class_code

// Prototype flag bits used by the core.
namespace prototype_flag {
inline constexpr std::uint32_t kGlobal = 0x1;
inline constexpr std::uint32_t kNegativeNetworkHeight = 0x38;
inline constexpr std::uint32_t kObject = 0x40;
inline constexpr std::uint32_t kPlainWhileFree = 0x100;
inline constexpr std::uint32_t kPilotable = 0x200;
inline constexpr std::uint32_t kNeverDead = 0x400;
inline constexpr std::uint32_t kExactNetworkPosition = 0x20000;
inline constexpr std::uint32_t kKeepsCell = 0x200000;
inline constexpr std::uint32_t kFixedLod = 0x800000;
} // namespace prototype_flag

// Entity flag bits used by the core.
namespace entity_flag {
inline constexpr std::uint32_t kDeleted = 0x1;
inline constexpr std::uint32_t kHitPointsFollowMax = 0x2;
inline constexpr std::uint32_t kRunTimeMarks = 0x270; // never from a file or a copy
inline constexpr std::uint32_t kNearCandidate = 0x80;
inline constexpr std::uint32_t kDestroyed = 0x400;
inline constexpr std::uint32_t kOwnScale = 0x800;
inline constexpr std::uint32_t kOwnShader = 0x1000;
inline constexpr std::uint32_t kAbsoluteHeight = 0x2000;
inline constexpr std::uint32_t kWatched = 0x4000;
inline constexpr std::uint32_t kHideMask = 0x8000;
inline constexpr std::uint32_t kRotating = 0x10000;
inline constexpr std::uint32_t kNoShadow = 0x20000;
inline constexpr std::uint32_t kOwnVars = 0x40000;
inline constexpr std::uint32_t kNotDistanceOrdered = 0x100000;
} // namespace entity_flag

// Parameter ids (single bits, so a set of changes is a mask).
namespace param_id {
inline constexpr std::uint32_t kName = 0x1; // the name change mark
inline constexpr std::uint32_t kHitPoints = 2;
inline constexpr std::uint32_t kLevel = 32;
inline constexpr std::uint32_t kNation = 0x20000000;
} // namespace param_id

inline constexpr std::int32_t kStatMaxHitPoints = 34;

class Entity;

// The root of every prototype. Loaded once from the prototype table and
// never changed afterwards.
class EntityPrototype {
public:
    // The prototype that index 0 of an entity record stands for.
    static constexpr std::int32_t kDefaultPrototypeIndex = 3924;

    EntityPrototype() = default;
    EntityPrototype(const EntityPrototype&) = delete;
    EntityPrototype& operator=(const EntityPrototype&) = delete;
    virtual ~EntityPrototype() = default;

    virtual std::uint32_t GetType() const { return 0x10000000u; }
    // id, name, flags, uint8 n and n (uint32 id, int32 value) pairs.
    virtual void Load(FileReader& reader);
    // A new entity of the prototype's entity class, not yet initialised.
    virtual Entity* CreateEntity();
    virtual void InitEntity(Entity& entity, std::intptr_t data);

    std::int32_t GetId() const { return id_; }
    const std::string& GetName() const { return name_; }
    std::uint32_t GetFlags() const { return flags_; }
    bool HasFlag(std::uint32_t flag) const { return (flags_ & flag) != 0; }
    const VarMap& GetVars() const { return vars_; }

    // For builders of prototypes in memory (tools and tests).
    void SetId(std::int32_t id) { id_ = id; }
    void SetName(std::string name) { name_ = std::move(name); }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    VarMap& MutableVars() { return vars_; }

protected:
    std::uint32_t flags_ = 0;
    std::int32_t id_ = 0;
    std::string name_;
    VarMap vars_;
};

// The root of every world object.
// What a load of entity records takes from the client when it is queued:
// the world the entities go into and the graphics quality in effect.
struct EntityLoadContext {
    EntityWorld* world = nullptr;
    std::int32_t graphicsQuality = 0;
};

class Entity : public Observers {
public:
    Entity() = default;
    ~Entity() override = default;

    virtual std::uint32_t GetType() const { return class_code::kEntity; }
    virtual bool IsHeld() const { return false; }
    virtual bool TestHolderChain() const { return false; }
    virtual bool IsNotEquipped() const { return true; }
    virtual void Draw(std::intptr_t, std::intptr_t) {}
    virtual void EnterWorldUnlessHeld() {}
    virtual void OnCreated() {}
    virtual void LeaveWorld() {}
    virtual void Die() {}
    virtual void EnterWorld() {}
    virtual void Refresh() {}
    // What depends on the load's settings, after Load.
    virtual void ApplyLoadContext(const EntityLoadContext&) {}
    virtual void UpdateOrder(std::intptr_t, std::intptr_t) {}
    virtual void OnObserverEvent(std::int32_t, ObserverEventArgs*) {}
    virtual float GetStat(std::int32_t, float base, bool) { return base; }
    virtual float GetParamEx(std::uint32_t) const { return 0.0f; }
    virtual float GetParam(std::uint32_t) const { return 0.0f; }
    virtual void SetParamEx(std::uint32_t, float, std::uint8_t) {}
    virtual void SetParam(std::uint32_t, float, std::uint8_t) {}
    // Sends the pending change masks as one event 1 and clears them.
    virtual void FlushChanges();
    virtual void NotifyChanged(std::uint32_t mask);
    virtual void NotifyChangedEx(std::uint32_t mask);
    // name, flags (run-time marks cleared), a reserved int32, the prototype
    // index, and with flag 0x40000 the own variables.
    virtual void Load(FileReader& reader);
    // Loads the record into the given world and applies what depends on the
    // settings the load was queued with, so that a loader off the main
    // thread reads none of the client's shared state.
    void LoadWith(FileReader& reader, const EntityLoadContext& context);
    // Mask bit 0: the name as a short string.
    virtual void ReadUpdate(NetBitStream& stream, std::uint8_t mask);
    // Copies into an entity of the same class.
    virtual void CopyTo(Entity& target) const;

    std::uint32_t GetId() const { return id_; }
    void SetId(std::uint32_t id) { id_ = id; }
    EntityPrototype* GetPrototype() const { return prototype_; }
    void SetPrototype(EntityPrototype* prototype) { prototype_ = prototype; }
    EntityWorld* GetWorld() const { return world_; }
    void SetWorld(EntityWorld* world) { world_ = world; }
    std::int32_t GetServerId() const { return serverId_; }
    void SetServerId(std::int32_t serverId) { serverId_ = serverId; }
    bool HasServerId() const { return serverId_ != 0 && serverId_ != -1; }
    std::uint32_t GetFlags() const { return flags_; }
    bool HasFlag(std::uint32_t flag) const { return (flags_ & flag) != 0; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    void AddFlags(std::uint32_t flags) { flags_ |= flags; }
    void ClearFlags(std::uint32_t flags) { flags_ &= ~flags; }
    bool IsDeleted() const { return HasFlag(entity_flag::kDeleted); }
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::uint32_t GetChanged() const { return changed_; }
    std::uint32_t GetChangedEx() const { return changedEx_; }
    void MarkChanged(std::uint32_t mask) { changed_ |= mask; }
    void MarkChangedEx(std::uint32_t mask) { changedEx_ |= mask; }
    const VarMap* GetOwnVars() const { return vars_.get(); }
    VarMap& MutableOwnVars();

    // The own value when present and not 0, else the prototype's.
    std::int32_t GetVar(std::uint32_t id) const;
    std::string GetDisplayName() const;
    // One shared text that the next call overwrites.
    const char* DebugString() const;
    // A new unregistered copy that the caller owns; null without a prototype.
    Entity* Duplicate() const;

protected:
    std::uint32_t flags_ = 0;
    std::uint32_t changed_ = 0;
    std::uint32_t changedEx_ = 0;
    std::string name_;
    EntityWorld* world_ = nullptr;
    EntityPrototype* prototype_ = nullptr;
    std::int32_t serverId_ = 0;
    std::uint32_t id_ = 0;
    std::unique_ptr<VarMap> vars_;
};

// The prototype of an entity class's level when the entity has one of that
// class or below, else null.
template <typename Prototype>
Prototype* PrototypeAs(const Entity& entity, std::uint32_t prototypeCode) {
    EntityPrototype* prototype = entity.GetPrototype();
    if (prototype == nullptr || !class_code::IsKindOf(prototype->GetType(), prototypeCode)) {
        return nullptr;
    }
    return static_cast<Prototype*>(prototype);
}

// Whether a prototype may stand behind an entity of a class: its class is
// the entity's prototype class or one below it.
bool PrototypeFitsEntity(const EntityPrototype& prototype, std::uint32_t entityCode);
