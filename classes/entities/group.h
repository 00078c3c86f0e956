#pragma once

#include "classes/entities/active.h"

#include <cstdint>
#include <vector>

// One member entry of a group prototype, 13 bytes in the prototype table.
// Only the prototype id is read here; the rest is kept for the world.
struct GroupMember {
    static constexpr std::int32_t kRecordBytes = 13;

    std::int32_t prototypeId = 0;
    std::int32_t amount = -1;
    std::int32_t valueC = 0;
    std::uint8_t valueD = 0;
    bool operator==(const GroupMember&) const = default;
};

// A set of prototypes that a group entity makes when it is created.
class GroupPrototype : public ActivePrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kGroup); }
    // The active record, int32 count and that many member entries.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    std::vector<GroupMember> members;
};

// An invisible parent: it makes its members when it is created and carries
// them along when it moves, turns, scales or enters the world.
class Group : public Active {
public:
    std::uint32_t GetType() const override { return class_code::kGroup; }
    void OnCreated() override;
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateOrder(std::intptr_t a, std::intptr_t b) override;
    // A group the client made itself goes on its first step; its members
    // stay. One the server sent stays.
    bool Tick() override;
    bool SetPosition(const engine::Vec3& position, bool quiet) override;
    bool SetOrientation(const Basis& basis, bool quiet) override;
    bool SetDirection(const engine::Vec3& direction, bool quiet) override;
    bool SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet) override;
    void SetScale(const engine::Vec3& scale) override;

    GroupPrototype* GetGroupPrototype() const;
    // The members still in the world (missing and removed ones skipped).
    std::vector<Entity*> LiveMembers() const;

private:
    std::vector<Object*> ObjectMembers() const;
};

// Makes one entity in `world` for each member entry with a prototype id, in
// order, and appends the new entities to `created`. Groups within groups
// nest 8 deep at most and make 4096 members in all at most; further ones
// are not made (logged once).
void CreateGroupMembers(const GroupPrototype& group, EntityWorld& world, std::vector<Entity*>& created);
