/*
 * Loads group prototypes and lets a group entity make, find and move its members. A new group
 * creates one entity per member entry and keeps their ids, not pointers; every later operation
 * looks the ids up in the world again and passes its call on to the members found. Creation may
 * re-enter itself when a member is a group, so file-level counters bound the whole nest.
 */
#include "classes/entities/group.h"

#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "engine/core/log.h"

#include <new>

void GroupPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    members.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // With 30 bytes left and 13 per entry at most 2 entries are read, whatever count the file
    // gives.
    count = CapCountByRemaining(reader, count, GroupMember::kRecordBytes);
    members.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        GroupMember member;
        ReadLe(reader, member.prototypeId);
        ReadLe(reader, member.amount);
        ReadLe(reader, member.valueC);
        ReadLe(reader, member.valueD);
        members.push_back(member);
    }
}

Entity* GroupPrototype::CreateEntity() {
    return new (std::nothrow) Group();
}

namespace {

// Members may be groups, and the table may have a group name itself or an
// earlier one: the creations nest through the world's creation of each
// entity, so their depth, and the members one outermost group makes in all,
// are counted here.
constexpr std::int32_t kMaxGroupDepth = 8;
constexpr std::int32_t kMaxMembersMade = 4096;
std::int32_t groupNesting = 0;
std::int32_t membersMade = 0;
bool groupLimitReported = false;

void ReportGroupLimit(const GroupPrototype& group) {
    if (!groupLimitReported) {
        groupLimitReported = true;
        engine::log("Group prototype %d: members nest deeper than %d or number more than %d; the rest are not created",
                    group.GetId(), kMaxGroupDepth, kMaxMembersMade);
    }
}

} // namespace

void CreateGroupMembers(const GroupPrototype& group, EntityWorld& world, std::vector<Entity*>& created) {
    // Only the outermost call starts a new total; nested calls add to the one already running.
    if (groupNesting == 0) {
        membersMade = 0;
    }
    // Tested before the nesting goes up, so this early return has nothing to undo.
    if (groupNesting >= kMaxGroupDepth) {
        ReportGroupLimit(group);
        return;
    }
    ++groupNesting;
    for (const GroupMember& member : group.members) {
        if (member.prototypeId == 0) {
            continue;
        }
        if (membersMade >= kMaxMembersMade) {
            ReportGroupLimit(group);
            // Leaves the loop only: the nesting count below must still come down, or later groups
            // would start too deep.
            break;
        }
        // Counted before the creation, because a member that is a group adds its own members to
        // the total during that call. An entry whose creation yields null counts too.
        ++membersMade;
        if (Entity* entity = world.CreateEntityFromPrototypeIndex(member.prototypeId)) {
            created.push_back(entity);
        }
    }
    --groupNesting;
}

GroupPrototype* Group::GetGroupPrototype() const {
    return PrototypeAs<GroupPrototype>(*this, class_code::PrototypeCodeOf(class_code::kGroup));
}

std::vector<Entity*> Group::LiveMembers() const {
    std::vector<Entity*> members;
    for (std::uint32_t id : children_) {
        // An id whose entity is gone is skipped here but stays in the list.
        if (Entity* entity = FindEntityOfWorld(world_, id)) {
            members.push_back(entity);
        }
    }
    return members;
}

std::vector<Object*> Group::ObjectMembers() const {
    std::vector<Object*> objects;
    for (Entity* entity : LiveMembers()) {
        // The kind test is what makes the downcast valid; members that are not objects have no
        // position or scale to pass on.
        if (class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
            objects.push_back(static_cast<Object*>(entity));
        }
    }
    return objects;
}

void Group::OnCreated() {
    const GroupPrototype* prototype = GetGroupPrototype();
    // Without a prototype or a world the group simply stays empty.
    if (prototype == nullptr || world_ == nullptr) {
        return;
    }
    std::vector<Entity*> created;
    CreateGroupMembers(*prototype, *world_, created);
    for (Entity* member : created) {
        // Kept as ids, so a member removed from the world later leaves no dangling pointer behind.
        children_.push_back(member->GetId());
    }
}

void Group::EnterWorld() {
    // The members enter before the group itself does.
    for (Entity* member : LiveMembers()) {
        member->EnterWorld();
    }
    Active::EnterWorld();
}

void Group::LeaveWorld() {
    // The members stay where they are: only the group lets go of them.
    children_.clear();
    Active::LeaveWorld();
}

void Group::UpdateOrder(std::intptr_t a, std::intptr_t b) {
    for (Entity* member : LiveMembers()) {
        member->UpdateOrder(a, b);
    }
}

bool Group::Tick() {
    if (serverId_ != 0) {
        return true;
    }
    if (world_ != nullptr) {
        world_->RemoveEntity(*this);
    }
    return false;
}

bool Group::SetPosition(const engine::Vec3& position, bool quiet) {
    // Each member gets the very position given to the group, with no offset kept between them. The
    // other setters below pass their values on in the same way.
    for (Object* member : ObjectMembers()) {
        member->SetPosition(position, quiet);
    }
    return Object::SetPosition(position, quiet);
}

bool Group::SetOrientation(const Basis& basis, bool quiet) {
    for (Object* member : ObjectMembers()) {
        member->SetOrientation(basis, quiet);
    }
    // The result of the base call is not passed on; the caller gets true in any case.
    Object::SetOrientation(basis, quiet);
    return true;
}

bool Group::SetDirection(const engine::Vec3& direction, bool quiet) {
    for (Object* member : ObjectMembers()) {
        member->SetDirection(direction, quiet);
    }
    return Object::SetDirection(direction, quiet);
}

bool Group::SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet) {
    for (Object* member : ObjectMembers()) {
        member->SetPositionAndOrientation(position, basis, quiet);
    }
    return Object::SetPositionAndOrientation(position, basis, quiet);
}

void Group::SetScale(const engine::Vec3& scale) {
    for (Object* member : ObjectMembers()) {
        member->SetScale(scale);
    }
    Object::SetScale(scale);
}
