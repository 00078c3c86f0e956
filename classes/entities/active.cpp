/*
 * Active objects are read from files and server updates, hung into each other's slots, animated
 * and drawn here. A server update stages its slot in pendingSlot_, and Refresh later applies it
 * together with scale and disguise. Slot membership has two halves, the id in the holder's list
 * and the child's own SlotRecord, which must change together. Tick advances the frame of the
 * current motion, whose phases trigger sounds, follow-up motions and the sinking of the dead; Draw
 * turns that frame into render data. Server variables can replace motions, scale and prototype
 * while the object lives.
 */
#include "classes/entities/active.h"

#include "classes/common/game_math.h"
#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/world_steps.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/item.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"

#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

// Index of this file:
//   names and priorities, SlotRecord
//   ActivePrototype: record, motion lookup, action sounds
//   Active: record, network update, parameters, slots, world, motions,
//           server variables, drawing

namespace {

// The position in the table is the motion kind, so the order must match the kind constants and the
// priority table below.
constexpr const char* kMotionNames[kMotionKindCount] = {
    "none",     "Stay",      "Walk",        "Shoot", "Death",  "Open", "Close",      "On",    "Off", "Hit",
    "Dyn.Stay", "set_drill", "clean_drill", "drill", "Attack", "Run",  "ShootRight", "Dance", "Jump"};
// A motion cannot interrupt one of higher priority: Walk (0) is refused during Shoot (1), while
// Hit (2) breaks into it. Equal priorities replace each other.
constexpr std::int32_t kMotionPriorities[kMotionKindCount] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1, 0, 1, 0, 0};
constexpr const char* kActionNames[kActionKindCount] = {"none", "Shot", "Hit",   "Death", "Move1", "Move2", "Idle",
                                                        "Work", "Open", "Close", "On",    "Off",   "Pick",  "Use"};

// A list entry cut short still counts (its missing words keep the previous
// entry's values), so any byte left can start one.
constexpr std::int32_t kMinMotionEntryBytes = 1;
constexpr std::int32_t kMinActionEntryBytes = 1;
constexpr std::int32_t kChildIdBytes = 4;
// Idle sounds are considered every this many steps (a mask).
constexpr std::int32_t kIdleStepMask = 63;
constexpr std::int32_t kIdleChance = 5;
// The blend weight starts at 1 and loses this much per step, so a change of motion is smoothed
// over about five steps.
constexpr float kBlendStep = 0.2f;
// Persons faster than this run instead of walking.
constexpr float kRunSpeed = 15.0f;
// The remnant of a death lands up to this far off.
constexpr float kRemnantScatter = 50.0f;
// Bodies sink by their height over this many steps.
constexpr float kSinkSteps = 50.0f;
// Sounds fade out over this distance and are not played below this volume.
constexpr float kSoundFadeDistance = 6000.0f;
constexpr float kMinSoundVolume = 0.1f;
// Passability marks.
constexpr std::uint16_t kCellFreeBit = 0x200;
constexpr std::uint16_t kCellFreeAltBit = 0x1;
constexpr std::uint16_t kShelterBit = 0x8000;
// Slot places beyond this index are not made: a forged index would
// otherwise grow the list without bound.
constexpr std::int32_t kMaxSlotIndex = 0xFFFF;
// Motion overrides from a variable's bytes: speed = (byte + 1) / this.
constexpr float kOverrideSpeedDivisor = 128.0f;
constexpr std::int32_t kMaxPlayCount = 255;
// Seconds before a disguise is put on or taken off.
constexpr float kDisguiseDelay = 1.0f;
constexpr float kUndisguiseDelay = 2.0f;
constexpr float kUndisguiseSpread = 3.0f;
constexpr std::int32_t kInvisibleForDisguise = 2;
// Stat summed over the children.
constexpr std::int32_t kChildSumStat = 56;

// The product is taken in 64 bits before the division, since a draw times the scale may not fit in
// 32. The division rounds down: with a scale of 5, draws in the lowest fifth of the range give 0.
std::int32_t DrawScaled(std::int32_t scale) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(GameRandom::Shared().NextDraw()) * scale /
                                     GameRandom::kMaxDraw);
}

float Length(const engine::Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The class code is checked before the cast, so null and objects of other classes both come back
// as null.
Active* AsActive(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive)
               ? static_cast<Active*>(entity)
               : nullptr;
}

bool IsRobot(const Entity& entity) {
    return class_code::IsKindOf(entity.GetType(), class_code::kRobot);
}
bool IsPerson(const Entity& entity) {
    return class_code::IsKindOf(entity.GetType(), class_code::kPerson);
}

} // namespace

// The match is exact, including case. The result -1 tells the loader to drop the entry.
std::int32_t MotionKindOfName(const std::string& name) {
    for (std::int32_t kind = 0; kind < kMotionKindCount; ++kind) {
        if (name == kMotionNames[kind]) {
            return kind;
        }
    }
    return -1;
}

std::int32_t ActionKindOfName(const std::string& name) {
    for (std::int32_t kind = 0; kind < kActionKindCount; ++kind) {
        if (name == kActionNames[kind]) {
            return kind;
        }
    }
    return -1;
}

std::int32_t MotionPriority(std::int32_t kind) {
    return kind >= 0 && kind < kMotionKindCount ? kMotionPriorities[kind] : 0;
}

// The holder is stored as an id and looked up on each call, so the result has to be tested for
// null even when a holder is recorded.
Entity* SlotRecord::GetHolder() const {
    return HasHolder() ? entity_services::GetEntityById(holder) : nullptr;
}

// ----- ActivePrototype -----

ActivePrototype::ActivePrototype() {
    flags_ |= prototype_flag::kGlobal;
}

// The order of the reads is the file format. Both lists are emptied first, so loading again
// replaces the entries and does not add to them.
void ActivePrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    ReadLe(reader, maxHitPoints);
    extraText = ReadRecordString(reader);
    motions.clear();
    actions.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // The count comes from the file; limiting it by the bytes left keeps a damaged one from
    // driving a huge loop.
    count = CapCountByRemaining(reader, count, kMinMotionEntryBytes);
    // A word cut short keeps the previous entry's value.
    MotionRecord motion;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = ReadRecordString(reader);
        ReadLe(reader, motion.start);
        ReadLe(reader, motion.end);
        ReadLe(reader, motion.speed);
        ReadLe(reader, motion.weight);
        motion.kind = MotionKindOfName(name);
        // The entry's words have been read by now, so an entry with an unknown name is dropped
        // without shifting the ones after it.
        if (motion.kind >= 0) {
            motions.push_back(motion);
        }
    }
    count = 0;
    ReadLe(reader, count);
    count = CapCountByRemaining(reader, count, kMinActionEntryBytes);
    ActionRecord action;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = ReadRecordString(reader);
        action.kind = ActionKindOfName(name);
        if (action.kind < 0) {
            continue;
        }
        ReadLe(reader, action.sound);
        ReadLe(reader, action.weight);
        actions.push_back(action);
    }
    ReadLe(reader, deathPrototype);
    ReadLe(reader, icon);
    ReadLe(reader, defaultNation);
    ReadLe(reader, altCellBit);
}

Entity* ActivePrototype::CreateEntity() {
    // Out of memory gives null here, not an exception, so the caller has to test the result.
    return new (std::nothrow) Active();
}

void ActivePrototype::InitEntity(Entity& entity, std::intptr_t data) {
    ObjectPrototype::InitEntity(entity, data);
    auto& active = static_cast<Active&>(entity);
    // Hit points come before the motion because SetMotion asks IsDead for robots: with none yet, a
    // robot that is restored without death would get the motion's kind but no frames. Notify 0
    // leaves changed_ unmarked.
    active.SetParam(param_id::kHitPoints, static_cast<float>(maxHitPoints), 0);
    active.SetMotion(kMotionStay, 1);
    active.SetParam(param_id::kNation, static_cast<float>(defaultNation), 0);
}

// Picks one record at random in proportion to its weight plus one, so that a weight of 0 still has
// a share. Weights 0 and 2 give shares 1 and 3 and a total of 4; an x of 3 is above the first
// running sum, 1, and picks the second record at 4. No candidate gives null, and a single one is
// returned without using up a random number.
template <typename Record>
static const Record* DrawByWeight(const std::vector<const Record*>& candidates) {
    if (candidates.empty()) {
        return nullptr;
    }
    if (candidates.size() == 1) {
        return candidates.front();
    }
    std::int64_t total = 0;
    for (const Record* record : candidates) {
        total += static_cast<std::int64_t>(record->weight) + 1;
    }
    const std::int64_t x = GameRandom::Shared().NextDraw() * total / GameRandom::kMaxDraw;
    std::int64_t running = 0;
    for (const Record* record : candidates) {
        running += static_cast<std::int64_t>(record->weight) + 1;
        if (running >= x) {
            return record;
        }
    }
    // If no running sum reaches x, the first candidate still makes a non-empty list give a record.
    return candidates.front();
}

// With several records of the kind, two calls may give different ones. The pointer leads into the
// given list and dies when that list changes, so a motion that is to be kept has to be copied.
const MotionRecord* ActivePrototype::FindMotion(const std::vector<MotionRecord>& list, std::int32_t kind) {
    std::vector<const MotionRecord*> candidates;
    for (const MotionRecord& record : list) {
        if (record.kind == kind) {
            candidates.push_back(&record);
        }
    }
    return DrawByWeight(candidates);
}

void ActivePrototype::PlayActionSound(std::int32_t kind, const engine::Vec3& position) const {
    const EntityClientOptions options = entity_services::GetOptions();
    // Tested before the draw, so no random number is spent on a sound that cannot be heard.
    if (!options.audioAvailable) {
        return;
    }
    std::vector<const ActionRecord*> candidates;
    for (const ActionRecord& record : actions) {
        if (record.kind == kind) {
            candidates.push_back(&record);
        }
    }
    const ActionRecord* action = DrawByWeight(candidates);
    if (action == nullptr) {
        return;
    }
    const ResourceEntry* sound = entity_services::GetResource(ResourceKind::Sounds, action->sound);
    if (sound == nullptr) {
        return;
    }
    const engine::Vec3 listener = entity_services::GetInterfaceView().listenerPosition;
    const float distance =
        Length(engine::Vec3(position.x - listener.x, position.y - listener.y, position.z - listener.z));
    // Volume falls in a straight line with distance and is scaled by the option in percent: at a
    // distance of 3000 with the option at 80 it is 0.5 * 0.8 = 0.4.
    const float volume = (1.0f - std::min(distance, kSoundFadeDistance) / kSoundFadeDistance) *
                         (static_cast<float>(options.soundVolume) / 100.0f);
    if (volume < kMinSoundVolume) {
        return;
    }
    entity_services::PlaySound(sound->name, false, volume);
}

// ----- Active: record and update -----

Active::Active() {
    // The staged slot starts from the same defaults as the real one. Updates are laid over it, so
    // a field that an update leaves out keeps its staged value.
    pendingSlot_ = slot_;
}

ActivePrototype* Active::GetActivePrototype() const {
    return PrototypeAs<ActivePrototype>(*this, 0x11100000u);
}

void Active::Load(FileReader& reader) {
    Object::Load(reader);
    // Seeded with the present value, so a record that ends early leaves it as it was. Going
    // through SetParam also runs the hit point hook, and notify 0 reports no change.
    std::int32_t nation = nation_;
    ReadLe(reader, nation);
    SetParam(param_id::kNation, static_cast<float>(nation), 0);
    std::int32_t hitPoints = hitPoints_;
    ReadLe(reader, hitPoints);
    SetParam(param_id::kHitPoints, static_cast<float>(hitPoints), 0);
    // The string is read only to reach the words behind it; its text is dropped.
    ReadRecordString(reader);
    ReadLe(reader, stepCount_);
    ReadLe(reader, slot_.holder);
    ReadLe(reader, slot_.kind);
    ReadLe(reader, slot_.index);
    ReadLe(reader, slot_.extra);
    children_.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    // The limit has to come before the reserve, or a damaged count could ask for a huge block of
    // memory.
    count = CapCountByRemaining(reader, count, kChildIdBytes);
    children_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t child = 0;
        ReadLe(reader, child);
        // Ids of 0 are kept too: the position in the list is the slot index, and 0 marks an empty
        // place.
        children_.push_back(child);
    }
}

// A failed read returns at once: fields already applied stay, later ones keep their old values,
// and the motion overrides are not rebuilt. The reads must follow the order in which the server
// writes them, as the stream carries no field names.
void Active::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Object::ReadUpdate(stream, mask);
    std::uint8_t nation = 0;
    if (stream.IsFailed() || !stream.ReadByte(nation)) {
        return;
    }
    SetParam(param_id::kNation, nation, 0);
    std::int32_t hitPoints = 0;
    // This bit announces the short form, two unsigned bytes for 0 to 65535; without it a full
    // signed 32-bit value follows.
    if (mask & 0x8) {
        std::uint16_t shortHitPoints = 0;
        if (!stream.ReadUInt16(shortHitPoints)) {
            return;
        }
        hitPoints = shortHitPoints;
    } else if (!stream.ReadInt32(hitPoints)) {
        return;
    }
    SetParam(param_id::kHitPoints, static_cast<float>(hitPoints), 0);
    if ((mask & 0x4) == 0) {
        // No slot in the update means that the object stands free, and Refresh will put it into
        // the world.
        pendingSlot_.kind = 0;
        pendingSlot_.index = -1;
        pendingSlot_.holder = 0;
    } else {
        // The record is filled as a copy and stored at the end, so a read that fails halfway
        // leaves the staged slot whole.
        SlotRecord record = pendingSlot_;
        std::uint8_t f = 0;
        if (!stream.ReadByte(f)) {
            return;
        }
        const EntityInterfaceView view = entity_services::GetInterfaceView();
        std::int32_t holder = 0;
        // Two common holders are sent as a single bit, which saves the four bytes of an id. When
        // both bits are set the first one counts.
        if (f & 0x1) {
            holder = view.playerServerId;
        } else if (f & 0x2) {
            holder = view.holderServerId;
        } else if (!stream.ReadInt32(holder)) {
            return;
        }
        std::uint8_t kindByte = 0;
        // Four frequent kinds have a bit each, tested in this order; the others follow as a byte.
        if (f & 0x8) {
            record.kind = 0;
        } else if (f & 0x10) {
            record.kind = 1;
        } else if (f & 0x20) {
            record.kind = 3;
        } else if (f & 0x40) {
            record.kind = 4;
        } else if (stream.ReadByte(kindByte)) {
            record.kind = kindByte;
        } else {
            return;
        }
        if ((f & 0x4) && !stream.ReadInt32(record.extra)) {
            return;
        }
        // The index is sent one higher, so 0 arrives as -1, which makes PutIntoSlotList choose a
        // free place. This bit selects the one-byte form, enough for indices up to 254.
        if (f & 0x80) {
            std::uint8_t index = 0;
            if (!stream.ReadByte(index)) {
                return;
            }
            record.index = static_cast<std::int32_t>(index) - 1;
        } else {
            std::uint16_t index = 0;
            if (!stream.ReadUInt16(index)) {
                return;
            }
            record.index = static_cast<std::int32_t>(index) - 1;
        }
        record.holder = static_cast<std::uint32_t>(holder);
        // The server sends its own id, while slots hold local ones. It is translated when the
        // entity is known and otherwise stays as sent.
        if (holder != 0) {
            if (Entity* entity = entity_services::GetEntityByNetworkId(holder)) {
                record.holder = entity->GetId();
            }
        }
        pendingSlot_ = record;
    }
    if (mask & 0x10) {
        std::uint8_t count = 0;
        if (!stream.ReadByte(count)) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            std::int32_t id = 0;
            std::int32_t value = 0;
            if (!stream.ReadInt32(id) || !stream.ReadInt32(value)) {
                return;
            }
            // Zeros are skipped, so this list cannot clear a variable. The values go in without
            // OnVarChanged; the rebuild below and Refresh later act on the motion, scale and
            // disguise variables.
            if (value != 0) {
                serverVars_.Set(static_cast<std::uint32_t>(id), value);
            }
        }
    }
    BuildMotionOverrides();
}

void Active::CopyTo(Entity& target) const {
    Object::CopyTo(target);
    auto& copy = static_cast<Active&>(target);
    copy.hitPoints_ = hitPoints_;
    copy.nation_ = nation_;
    // Only the ids are copied: both objects then list the same children, whose own records still
    // name their old holder.
    copy.children_ = children_;
    copy.slot_ = slot_;
    copy.serverVars_ = serverVars_;
}

// ----- parameters -----

float Active::GetStat(std::int32_t id, float base, bool) {
    const ActivePrototype* prototype = GetActivePrototype();
    // The prototype's maximum is added to the base, so callers that want the plain maximum pass a
    // base of 0.
    if (id == kStatMaxHitPoints && prototype != nullptr) {
        return base + static_cast<float>(prototype->maxHitPoints);
    }
    return base;
}

float Active::GetParam(std::uint32_t id) const {
    if (id == param_id::kHitPoints) {
        return static_cast<float>(hitPoints_);
    }
    if (id == param_id::kNation) {
        return static_cast<float>(nation_);
    }
    return 0.0f;
}

// Notify 0 is used for values from files and from the server, which are stored without a mark; any
// other value also sets the parameter's bit in changed_. A value equal to the present one has no
// effect, apart from the case of hit points that follow their maximum.
void Active::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    if (id == param_id::kHitPoints) {
        // With this flag a notified change ignores the given value and fills up to the maximum,
        // with neither the hook nor a mark.
        if (notify != 0 && HasFlag(entity_flag::kHitPointsFollowMax)) {
            hitPoints_ = SaturatingInt(GetStat(kStatMaxHitPoints, 0.0f, true));
            return;
        }
        const std::int32_t v = SaturatingInt(value);
        if (v == hitPoints_) {
            return;
        }
        // Server values span the whole int32 range: the change saturates.
        const std::int64_t change = static_cast<std::int64_t>(v) - hitPoints_;
        // The hook runs before the store, so it still sees the old hit points. Going from 100 to
        // 30 passes a change of -70, and the next argument is true only when the new value is 0.
        OnHitPointsChanging(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(change, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max())),
            v == 0, notify);
        hitPoints_ = v;
        if (notify != 0) {
            changed_ |= param_id::kHitPoints;
        }
    } else if (id == param_id::kNation) {
        // Only the low eight bits are kept, so 258 would be stored as 2.
        const auto v = static_cast<std::uint8_t>(SaturatingInt(value));
        if (v == nation_) {
            return;
        }
        nation_ = v;
        if (notify != 0) {
            changed_ |= param_id::kNation;
        }
    }
}

bool Active::IsDead() const {
    // Deletion is tested first, so a deleted object counts as dead even when its prototype has the
    // never-dead flag.
    if (IsDeleted()) {
        return true;
    }
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kNeverDead)) {
        return false;
    }
    return hitPoints_ <= 0;
}

bool Active::IsAlwaysRestoreNoDeath() const {
    return serverVars_.Get(vars::always_restore_no_death) != 0 || GetVar(vars::always_restore_no_death) != 0;
}

bool Active::IsInteractive() const {
    return prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPilotable) && nation_ != kNeutralNationA &&
           nation_ != kNeutralNationB;
}

// Grades the parameter from 0 to 3: below zero gives 0, exactly zero 1, up to and including the
// threshold 2, above it 3. Without loaded settings the threshold is the default of the settings
// type.
std::int32_t Active::GradeParam512() const {
    const float value = GetParam(kCrimeParam);
    if (value < 0.0f) {
        return 0;
    }
    if (value == 0.0f) {
        return 1;
    }
    const GameEntrySettings* settings = entity_services::GetGameEntrySettings();
    const std::int32_t threshold = settings != nullptr ? settings->gradeThreshold : GameEntrySettings{}.gradeThreshold;
    return value <= static_cast<float>(threshold) ? 2 : 3;
}

// Adds up the amounts of the direct children made from this prototype. Empty places and children
// without a prototype are passed over, and a minimum of 0 is met even by an empty list.
bool Active::HasItemAmount(std::int32_t prototypeId, std::int64_t minimum) const {
    double total = 0.0;
    for (std::uint32_t id : children_) {
        const Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
        const EntityPrototype* prototype = child != nullptr ? child->GetPrototype() : nullptr;
        if (prototype != nullptr && prototype->GetId() == prototypeId) {
            total += child->GetParam(param_id::kAmount);
        }
    }
    return total >= static_cast<double>(minimum);
}

// ----- slots -----

bool Active::TestHolderChain() const {
    // The question climbs from holder to holder; when this object has no holder to ask, the answer
    // is false.
    Entity* holder = slot_.GetHolder();
    return holder != nullptr ? holder->TestHolderChain() : false;
}

// Null means that there is no list for this kind, and callers that go through the kinds skip it.
std::vector<std::uint32_t>* Active::GetChildList(std::int32_t kind, std::int32_t sub) {
    return kind == 0 && sub == 0 ? &children_ : nullptr;
}

std::vector<std::uint32_t>* Active::GetSlotList(std::int32_t kind, std::int32_t sub) {
    return GetChildList(kind, sub);
}

std::int32_t Active::SumChildStat(bool withEffects) {
    std::int32_t sum = 0;
    for (std::uint32_t id : children_) {
        if (Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr) {
            sum += SaturatingInt(child->GetStat(kChildSumStat, 0.0f, withEffects));
        }
    }
    return sum;
}

// The place is set to 0 and not erased, because the other children remember their index and would
// be off by one after a shift. The child's own record is left to the caller.
void Active::DetachFromSlot(Active& child) {
    std::vector<std::uint32_t>* list = GetSlotList(child.slot_.kind, 0);
    const std::int32_t index = child.slot_.index;
    if (list != nullptr && index >= 0 && static_cast<std::size_t>(index) < list->size()) {
        (*list)[static_cast<std::size_t>(index)] = 0;
    }
    Notify(kEventChildDetached, ToNotifyWord(&child), 0);
}

// Without a usable index the child takes the first empty place or a new one at the end: in {7, 0,
// 9} it gets index 1. A given index beyond the end grows the list with empty places. The chosen
// index is written back into the record.
void Active::PutIntoSlotList(std::vector<std::uint32_t>& list, SlotRecord& record, std::uint32_t childId) {
    if (record.index < 0 || record.index > kMaxSlotIndex) {
        const auto free = std::find(list.begin(), list.end(), 0u);
        // Worked out before push_back, which may move the list and leave the iterator invalid.
        record.index = static_cast<std::int32_t>(free - list.begin());
        if (free == list.end()) {
            list.push_back(0);
        }
    } else if (static_cast<std::size_t>(record.index) >= list.size()) {
        list.resize(static_cast<std::size_t>(record.index) + 1, 0);
    }
    list[static_cast<std::size_t>(record.index)] = childId;
}

void Active::AttachToSlot(SlotRecord record, Active& child) {
    std::vector<std::uint32_t>* list = GetSlotList(0, 0);
    if (list == nullptr) {
        return;
    }
    PutIntoSlotList(*list, record, child.GetId());
    // Stored after the list call, so the child remembers the place it really got and not the one
    // asked for.
    child.slot_ = record;
    Notify(kEventChildAttached, ToNotifyWord(&child), 0);
}

// Moves the object in three stages: out of the old holder or out of the world's index, then into
// the new holder or back into the world, and last the event. The old slot is copied first because
// the middle stage overwrites slot_. If the recorded old holder can no longer be found, there is
// nothing to leave.
void Active::ApplySlotRecord(const SlotRecord& record) {
    const SlotRecord old = slot_;
    Active* oldHolder = AsActive(slot_.GetHolder());
    if (IsHeld() && oldHolder != nullptr) {
        oldHolder->DetachFromSlot(*this);
    } else if (old.holder == 0) {
        // A free robot blocks its cell, which has to be released as it leaves the ground, unless
        // its prototype keeps the cell.
        if (IsRobot(*this) && prototype_ != nullptr &&
            !prototype_->HasFlag(prototype_flag::kNeverDead | prototype_flag::kKeepsCell)) {
            SetCellFree(position_, true);
        }
        if (world_ != nullptr) {
            world_->RemoveFromSpatialIndex(*this);
        }
    }
    Active* newHolder = AsActive(record.GetHolder());
    // A holder that is unknown, is not an Active or is the object itself is not accepted; the
    // object then stands free in the world.
    if (newHolder != nullptr && newHolder != this) {
        newHolder->AttachToSlot(record, *this);
        RestartWeaponCooldown(old, record, *newHolder);
    } else {
        slot_ = {0, -1, 0, 0};
        EnterWorld();
    }
    // The event carries the address of a local variable, so a receiver may use it during the call
    // but must not keep it.
    Notify(kEventSlotChanged, ToNotifyWord(&old), 0);
}

void Active::RestartWeaponCooldown(const SlotRecord& old, const SlotRecord& record, Active& holder) {
    // The weapon slots of a robot's installed list.
    constexpr std::array<std::int32_t, 8> kWeaponSlots = {8, 9, 18, 19, 24, 25, 40, 41};
    constexpr std::uint32_t kFireTimeStat = 51;
    Item* item = AsItem(this);
    Robot* robot = AsRobot(&holder);
    if (item == nullptr || robot == nullptr || record.kind != kSlotKindInstalled ||
        std::find(kWeaponSlots.begin(), kWeaponSlots.end(), record.index) == kWeaponSlots.end()) {
        return;
    }
    // A slow weapon moved between slots keeps cooling where it was.
    if (old.kind != 0 && robot->CanCoolSlowly(*item)) {
        return;
    }
    constexpr float kLongestFireTime = 2147483520.0f;
    // The upper limit is the largest float below 2^31, so the conversion to a 32-bit integer stays
    // defined.
    const float fireTimeMs = std::clamp(item->GetStat(kFireTimeStat, 0.0f, true), 0.0f, kLongestFireTime);
    // A fire time of 1000 ms gives 1000 / 40 = 25 steps.
    item->SetCooldown(static_cast<std::uint16_t>(MsToWorldSteps(static_cast<std::int32_t>(fireTimeMs))));
}

// ----- world -----

void Active::SetCellFree(const engine::Vec3& position, bool free) {
    CellGrid* grid = world_ != nullptr ? world_->GetPassabilityGrid() : nullptr;
    std::uint16_t* cell = grid != nullptr ? grid->CellAt(position.x, position.y) : nullptr;
    if (cell == nullptr) {
        return;
    }
    const ActivePrototype* prototype = GetActivePrototype();
    // The prototype decides which of the two bits this object sets and clears; the cell's other
    // bits stay as they are.
    const std::uint16_t bit = prototype != nullptr && prototype->altCellBit ? kCellFreeAltBit : kCellFreeBit;
    *cell = free ? static_cast<std::uint16_t>(*cell | bit) : static_cast<std::uint16_t>(*cell & ~bit);
}

void Active::SetShelterMarks(const engine::Vec3& position, bool set) {
    const std::int32_t count = prototype_ != nullptr ? prototype_->GetVars().Get(vars::active_set_shelter) : 0;
    CellGrid* grid = world_ != nullptr ? world_->GetPassabilityGrid() : nullptr;
    // A zero cell size would divide by zero below, and a coordinate that is not finite has no
    // cell.
    if (count <= 0 || grid == nullptr || grid->cellSize == 0 || !IsFiniteCoordinate(position.x) ||
        !IsFiniteCoordinate(position.y)) {
        return;
    }
    const std::int64_t dx = static_cast<std::int64_t>(SaturatingInt(position.x)) - grid->originX;
    const std::int64_t dy = static_cast<std::int64_t>(SaturatingInt(position.y)) - grid->originY;
    // Tested before the division, which rounds towards zero and would otherwise place a point just
    // outside the grid in its first cell.
    if (dx < 0 || dy < 0) {
        return;
    }
    const GridCell centre{static_cast<std::int32_t>(dx / grid->cellSize),
                          static_cast<std::int32_t>(dy / grid->cellSize)};
    // A spiral wider than twice the grid covers nothing more.
    const std::int64_t side = 2 * static_cast<std::int64_t>(std::max(grid->columns, grid->rows)) + 1;
    const std::int32_t limit = static_cast<std::int32_t>(std::min<std::int64_t>(count, side * side));
    for (std::int32_t i = 0; i < limit; ++i) {
        const GridCell cell = EntityWorld::SpiralCell(centre, i);
        // Parts of the spiral may lie outside the grid; those cells come back as null and are
        // skipped.
        if (std::uint16_t* mark = grid->CellAtIndex(cell.column, cell.row)) {
            *mark = set ? static_cast<std::uint16_t>(*mark | kShelterBit)
                        : static_cast<std::uint16_t>(*mark & ~kShelterBit);
        }
    }
}

// Makes the object free-standing. The ground rect is brought up to date before the object joins
// the spatial index, where others can find it.
void Active::EnterWorld() {
    slot_.holder = 0;
    SetShelterMarks(position_, true);
    UpdateGroundRect();
    if (world_ != nullptr) {
        world_->AddToSpatialIndex(*this);
    }
    UpdateShadowFlag();
}

// Undoes EnterWorld or a slot membership. Children leave first, while this object is still in
// place, then the object leaves its holder or the index.
void Active::LeaveWorld() {
    for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(kChildListKinds); ++kind) {
        const std::vector<std::uint32_t>* list = GetChildList(kind, 0);
        if (list == nullptr) {
            continue;
        }
        const std::vector<std::uint32_t> ids = *list; // removal may change the list
        for (std::uint32_t id : ids) {
            Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
            if (child != nullptr && child->GetWorld() != nullptr) {
                child->GetWorld()->RemoveEntity(*child);
            }
        }
    }
    if (Active* holder = IsHeld() ? AsActive(slot_.GetHolder()) : nullptr) {
        holder->DetachFromSlot(*this);
    }
    SetShelterMarks(position_, false);
    // Only a free object is taken out of the spatial index; a held one left it when it was
    // attached.
    if (!IsHeld() && slot_.holder == 0 && world_ != nullptr) {
        world_->RemoveFromSpatialIndex(*this);
    }
    render_.Clear();
    // Clearing the render data also drops the level-of-detail mode, so a fixed one has to be set
    // again.
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kFixedLod)) {
        render_.lodMode = RenderEntity::kLodModeFixed;
    }
}

// Starts the death but removes nothing: the body stays in the world until DeathStep has let it
// sink. The shelter marks go at once.
void Active::Die() {
    lifeStage_ = kLifeDead;
    SetMotion(kMotionDeath, 1);
    SetShelterMarks(position_, false);
}

// Carries out what ReadUpdate stored. The disguise comes last, so the scale and slot steps before
// it work with the prototype that the object arrived with.
void Active::Refresh() {
    ApplyScaleVariable(false);
    ApplySlotRecord(pendingSlot_);
    FlushChanges();
    UpdateShadowFlag();
    ApplyDisguise();
}

void Active::ApplyDisguise() {
    const std::int32_t fake = serverVars_.Get(vars::active_fake_prot_id);
    EntityPrototype* prototype = GetPrototypeByIndex(fake);
    if (prototype == nullptr || prototype_ == nullptr || !class_code::IsKindOf(prototype->GetType(), 0x11000000u) ||
        prototype->GetType() != prototype_->GetType()) {
        return;
    }
    // Noted before the change, since prototype_ points to the disguise afterwards;
    // OnFakePrototypeChanged needs this id to change back.
    serverVars_.Set(vars::active_real_prot_id, prototype_->GetId());
    ChangePrototype(prototype);
}

// ----- motions -----

bool Active::IsPlayerRobot() const {
    const Entity* holder = entity_services::GetPlayerHolder();
    return holder != nullptr && holder->GetServerId() == serverId_;
}

float Active::GetSinkDivisor() const {
    return kSinkSteps;
}

// An override of the same kind wins over the prototype's record. The result points into one of the
// two lists and must be copied before either changes.
const MotionRecord* Active::FindMotionWithOverrides(std::int32_t kind) const {
    const ActivePrototype* prototype = GetActivePrototype();
    const MotionRecord* record = prototype ? ActivePrototype::FindMotion(prototype->motions, kind) : nullptr;
    if (motionOverrides_) {
        if (const MotionRecord* own = ActivePrototype::FindMotion(*motionOverrides_, kind)) {
            record = own;
        }
    }
    return record;
}

// True means that the motion is running or has been accepted, false that it lost on priority or
// has no record. Mode 3 jumps to the last frame without blending; other modes start at the first
// frame and blend over from the present one.
bool Active::SetMotion(std::int32_t kind, std::int32_t mode) {
    if (kind == motionKind_ || (motionKind_ == kMotionRun && kind == kMotionWalk)) {
        return true;
    }
    if (kind == kMotionNone) {
        motionKind_ = kMotionNone;
        return true;
    }
    // For a dead robot that is to be restored only the kind is noted; its frames stay where they
    // are.
    if (IsRobot(*this) && IsDead() && IsAlwaysRestoreNoDeath()) {
        if (MotionPriority(kind) < MotionPriority(motionKind_)) {
            return false;
        }
        motionKind_ = kind;
        return true;
    }
    if (MotionPriority(kind) < MotionPriority(motionKind_)) {
        return false;
    }
    const MotionRecord* record = FindMotionWithOverrides(kind);
    if (record == nullptr) {
        return false;
    }
    // A fast person gets the frames of the run, but the kind stays Walk, so the next request to
    // walk finds it already running.
    if (kind == kMotionWalk && IsPerson(*this) && GetMoveSpeed() > kRunSpeed) {
        if (const MotionRecord* run = FindMotionWithOverrides(kMotionRun)) {
            record = run;
        }
    }
    motionKind_ = kind;
    // A copy, because the record may sit in the override list, which can be emptied while the
    // motion plays.
    motion_ = *record;
    if (mode == 3) {
        blendFrame_ = 0.0f;
        blendWeight_ = 0.0f;
        frame_ = static_cast<float>(record->end);
    } else {
        blendFrame_ = frame_;
        blendWeight_ = 1.0f;
        frame_ = static_cast<float>(record->start);
    }
    return true;
}

void Active::PlayActionSound(std::int32_t kind) {
    if (const ActivePrototype* prototype = GetActivePrototype()) {
        prototype->PlayActionSound(kind, GetPosition());
    }
}

void Active::PreloadTick() const {
    // These are hints that load the cache lines Tick is about to touch; they change no state.
    __builtin_prefetch(&prototype_);
    __builtin_prefetch(&motion_);
    __builtin_prefetch(&stepCount_);
    __builtin_prefetch(&serverVars_);
}

bool Active::Tick() {
    ++stepCount_;
    MotionStep();
    return true;
}

// Finds the phase of the step first: 1 on the first frame, 2 when crossing the middle, 3 when
// reaching the end, else 0. Sounds and follow-up motions depend on it, and the frame moves on
// afterwards. With frames 10 to 20 and speed 1, frame 10 gives phase 1, frame 14 gives 2 and frame
// 19 gives 3.
void Active::MotionStep() {
    if (!motion_) {
        return;
    }
    const float s = motion_->speed;
    const float f = frame_;
    const std::int32_t a = motion_->start;
    const std::int32_t e = motion_->end;
    std::int32_t phase = 0;
    const std::int32_t now = SaturatingInt(f);
    const std::int32_t next = SaturatingInt(f + s);
    if (next >= e) {
        phase = 3;
    } else {
        const std::int32_t middle = static_cast<std::int32_t>((static_cast<std::int64_t>(e) + a) / 2);
        phase = (now < middle && middle <= next) ? 2 : (now == a ? 1 : 0);
    }
    switch (motionKind_) {
    case kMotionNone:
        return;
    case kMotionStay:
        if (phase == 1) {
            PlayActionSound(kActionWork);
            break;
        }
        // Considered on every 64th step, and then played for about one draw in five.
        if ((stepCount_ & kIdleStepMask) == 0 && DrawScaled(kIdleChance) == 0) {
            PlayActionSound(kActionIdle);
        }
        if (phase == 3) {
            const std::int32_t count = serverVars_.Get(vars::active_play_motion_as_stay_count);
            // A count of 2 or more goes down by one; at 1, or below zero, the overrides are
            // dropped and the prototype's own Stay returns at the next start. A count of 0 leaves
            // overrides alone, as those from the active_change_motion variables have no limit.
            if (count >= 2) {
                serverVars_.Set(vars::active_play_motion_as_stay_count, count - 1);
            } else if (count == 1 || count < 0) {
                serverVars_.Set(vars::active_play_motion_as_stay_count, 0);
                if (motionOverrides_) {
                    motionOverrides_->clear();
                }
            }
        }
        break;
    case kMotionWalk:
    case kMotionRun:
        // Step sounds are played for the player's own robot alone, one at the start of the cycle
        // and one at its middle.
        if (IsPlayerRobot()) {
            if (phase == 1) {
                PlayActionSound(kActionMove1);
            } else if (phase == 2) {
                PlayActionSound(kActionMove2);
            }
        }
        break;
    case kMotionDeath:
        DeathStep(phase, s);
        break;
    case kMotionSetDrill:
        if (phase == 3) {
            motionKind_ = kMotionNone;
            SetMotion(kMotionDrill, 1);
        }
        break;
    case kMotionShoot:
    case kMotionHit:
    case kMotionDynStay:
    case kMotionCleanDrill:
    case kMotionAttack:
    case kMotionShootRight:
        if (phase == 3) {
            // Without this Stay, which has the lowest priority, would be refused after a shot or a
            // hit.
            motionKind_ = kMotionNone;
            SetMotion(kMotionStay, 1);
        }
        break;
    default:
        break;
    }
    // motion_ is read afresh here, because the switch may have started another motion with other
    // frames and speed.
    if (motion_) {
        frame_ += motion_->speed;
        if (frame_ < static_cast<float>(motion_->start)) {
            frame_ = static_cast<float>(motion_->start);
        }
        if (frame_ > static_cast<float>(motion_->end)) {
            const std::int32_t kind = motionKind_;
            // Cleared so that SetMotion does not take the same kind as already running. Each new
            // round may thus draw another record of that kind. At frame 20.5 of 10 to 20 the blend
            // starts from 10.5 and the new round from its first frame.
            motionKind_ = kMotionNone;
            frame_ -= static_cast<float>(motion_->end - motion_->start);
            SetMotion(kind, 1);
        }
    }
    blendWeight_ = std::max(0.0f, blendWeight_ - kBlendStep);
}

// On the first frame come the sound and the remnant; once the last frame is reached, each further
// step lowers the body until it is below the ground.
void Active::DeathStep(std::int32_t phase, float speed) {
    const ActivePrototype* prototype = GetActivePrototype();
    if (phase == 1) {
        PlayActionSound(kActionDeath);
        const bool mayShow = entity_services::GetOptions().canShowEffect || IsPlayerRobot();
        if (prototype != nullptr && prototype->deathPrototype != 0 && mayShow && world_ != nullptr) {
            float dx = 0.0f;
            float dy = 0.0f;
            if (!prototype->HasFlag(prototype_flag::kPlainWhileFree)) {
                dx = static_cast<float>(DrawScaled(static_cast<std::int32_t>(kRemnantScatter)));
                dy = static_cast<float>(DrawScaled(static_cast<std::int32_t>(kRemnantScatter)));
            }
            const engine::Vec3 place(position_.x + dx, position_.y + dy, 0.0f);
            // Asked before anything is created, so a remnant out of view costs no entity.
            if (world_->IsInView(prototype->deathPrototype, place)) {
                Entity* remnant = world_->CreateEntityFromPrototypeIndex(prototype->deathPrototype);
                if (remnant != nullptr && class_code::IsKindOf(remnant->GetType(), class_code::kObject)) {
                    // The position is set before the remnant enters the world, so it is registered
                    // at the right place.
                    static_cast<Object*>(remnant)->SetPosition(place, true);
                    remnant->EnterWorld();
                }
            }
        }
        // The test for 0 keeps an object without an id from matching an empty selection.
        if (entity_services::GetInterfaceView().selectedObjectId == id_ && id_ != 0) {
            entity_services::SelectObject(nullptr);
        }
        return;
    }
    if (phase != 3 || !motion_) {
        return;
    }
    // One step short of the end, because MotionStep adds the speed again after this call: the
    // frame lands on the last one and does not wrap to the beginning.
    frame_ = static_cast<float>(motion_->end) - speed;
    const float extent = GetHeightExtent();
    // The body has to sink by its whole height. With a height of 100 and a divisor of 50 it falls
    // 2 per step. Robots that are restored without death skip the sinking.
    if (position_.z < -extent || (IsRobot(*this) && IsAlwaysRestoreNoDeath())) {
        if (HasFlag(entity_flag::kWatched)) {
            entity_services::UnwatchEntity(*this);
        }
        // An object known to the server is not removed here; its motion stops and OnDeathSettled
        // takes over. A purely local one leaves the world at once.
        if (HasServerId()) {
            motionKind_ = kMotionNone;
            OnDeathSettled();
        } else if (world_ != nullptr) {
            world_->RemoveEntity(*this);
        }
        return;
    }
    if (HasServerId()) {
        entity_services::ForgetEntityNetworkId(serverId_);
    }
    engine::Vec3 sunk = position_;
    sunk.z -= extent / GetSinkDivisor();
    SetPosition(sunk, false);
}

void Active::ChangePrototype(EntityPrototype* prototype) {
    // Taken before the change, since afterwards the same call returns the new prototype. Both are
    // needed to carry the position in the motion over.
    const ActivePrototype* oldPrototype = GetActivePrototype();
    EntityPrototype* before = prototype_;
    Object::ChangePrototype(prototype);
    if (prototype_ == before || motionKind_ == kMotionNone) {
        return;
    }
    const ActivePrototype* newPrototype = GetActivePrototype();
    const MotionRecord* r = newPrototype ? ActivePrototype::FindMotion(newPrototype->motions, motionKind_) : nullptr;
    const MotionRecord* o = oldPrototype ? ActivePrototype::FindMotion(oldPrototype->motions, motionKind_) : nullptr;
    // Without a record on both sides there is no position to carry over, so Stay is requested.
    if (r == nullptr || o == nullptr) {
        SetMotion(kMotionStay, 1);
        return;
    }
    if (motionKind_ == kMotionWalk && IsPerson(*this) && GetMoveSpeed() > kRunSpeed) {
        if (const MotionRecord* run = ActivePrototype::FindMotion(newPrototype->motions, kMotionRun)) {
            r = run;
            motionKind_ = kMotionRun;
        }
    }
    motion_ = *r;
    blendWeight_ = 1.0f;
    // The share of the motion already played is kept: frame 15 of 10 to 20 is halfway and becomes
    // frame 40 of 30 to 50.
    const std::int32_t span = o->end - o->start;
    // An old motion of one frame has no phase to carry over.
    frame_ = span == 0 ? static_cast<float>(r->start)
                       : (frame_ - static_cast<float>(o->start)) / static_cast<float>(span) *
                                 static_cast<float>(r->end - r->start) +
                             static_cast<float>(r->start);
    blendFrame_ = frame_;
}

// ----- server variables -----

void Active::SetServerVar(std::uint32_t id, std::int32_t value, bool notify) {
    // Stored before the handlers run, because some of them, such as the scale, read the variable
    // back. Without notify nothing else follows.
    serverVars_.Set(id, value);
    if (notify) {
        Notify(kEventServerVarChanged, id, static_cast<NotifyWord>(static_cast<std::uint32_t>(value)));
        OnVarChanged(id, value);
    }
}

void Active::OnVarChanged(std::uint32_t id, std::int32_t value) {
    if (id == vars::object_scale) {
        ApplyScaleVariable(true);
    } else if (id == vars::color_rgba) {
        render_.color = static_cast<std::uint32_t>(value);
    } else if (id == vars::object_shader) {
        // Marks the render entity as not built, so the next Draw builds it with the new shader.
        render_.built = 0;
    } else if (id == vars::active_fake_prot_id) {
        OnFakePrototypeChanged(value);
    } else if (id == vars::active_change_motion1 || id == vars::active_change_motion2 ||
               id == vars::active_change_motion3 || id == vars::active_change_motion4) {
        BuildMotionOverrides();
    } else if (id == vars::active_play_motion_as_stay) {
        OnPlayMotionAsStay(value);
    }
}

// Schedules the change into a disguise, or back when the value is 0. A candidate must have the
// same class code as the present prototype, since the C++ object stays the same.
void Active::OnFakePrototypeChanged(std::int32_t value) {
    auto fits = [this](EntityPrototype* candidate) {
        return candidate != nullptr && prototype_ != nullptr &&
               class_code::IsKindOf(candidate->GetType(), 0x11000000u) && candidate->GetType() == prototype_->GetType();
    };
    if (value != 0) {
        EntityPrototype* fake = GetPrototypeByIndex(value);
        if (!fits(fake) || fake == prototype_) {
            return;
        }
        // Noted only when empty, so going from one disguise straight to another keeps the true
        // prototype on record.
        if (serverVars_.Get(vars::active_real_prot_id) == 0) {
            serverVars_.Set(vars::active_real_prot_id, prototype_->GetId());
        }
        // A random share of up to a second is added, so the change comes 1 to 2 seconds later;
        // changing back takes 2 to 5 seconds.
        const float delay = kDisguiseDelay + static_cast<float>(GameRandom::Shared().NextDraw()) / GameRandom::kMaxDraw;
        entity_services::SchedulePrototypeChange(*this, fake, delay);
    } else {
        EntityPrototype* real = GetPrototypeByIndex(serverVars_.Get(vars::active_real_prot_id));
        if (fits(real)) {
            const float delay = kUndisguiseDelay + static_cast<float>(GameRandom::Shared().NextDraw()) *
                                                       kUndisguiseSpread / GameRandom::kMaxDraw;
            entity_services::SchedulePrototypeChange(*this, real, delay);
        }
        serverVars_.Set(vars::active_real_prot_id, 0);
    }
    // The present visibility is saved before it is overwritten below, and a value saved earlier is
    // not replaced.
    if (serverVars_.Get(vars::use_invisible_for_fake_prot) == 0) {
        SetServerVar(vars::use_invisible_for_fake_prot, serverVars_.Get(vars::use_invisible), true);
    }
    SetServerVar(vars::use_invisible, kInvisibleForDisguise, true);
}

// Callers may add to the list without testing it, as it exists after this call. Dropping the
// running motion as well lets the next SetMotion pick up the new records, whatever priority was
// playing.
void Active::ResetMotionOverrides() {
    if (!motionOverrides_) {
        motionOverrides_ = std::make_unique<std::vector<MotionRecord>>();
    }
    motionOverrides_->clear();
    motion_.reset();
    motionKind_ = kMotionNone;
}

void Active::OnPlayMotionAsStay(std::int32_t value) {
    // Cleared directly and not through SetServerVar, so OnVarChanged is not entered again.
    serverVars_.Set(vars::active_play_motion_as_stay, 0);
    ResetMotionOverrides();
    // The lowest byte is a motion kind, the next two are the first and last frame, used when the
    // kind is 0, and the top byte is the count. 0x03140A00 means frames 10 to 20 with a count of
    // 3.
    const auto bits = static_cast<std::uint32_t>(value);
    std::int32_t count = static_cast<std::int32_t>(bits >> 24);
    if (count == 0) {
        count = 1;
    }
    if (motionKind_ == kMotionStay && count < kMaxPlayCount) {
        ++count;
    }
    const std::int32_t kind = static_cast<std::int32_t>(bits & 0xFF);
    if (kind != 0) {
        const ActivePrototype* prototype = GetActivePrototype();
        const MotionRecord* record = prototype ? ActivePrototype::FindMotion(prototype->motions, kind) : nullptr;
        if (record == nullptr) {
            return;
        }
        MotionRecord stay = *record;
        // Relabelled, so that a request for Stay finds these frames.
        stay.kind = kMotionStay;
        motionOverrides_->push_back(stay);
    } else {
        motionOverrides_->push_back({kMotionStay, static_cast<std::int32_t>((bits >> 8) & 0xFF),
                                     static_cast<std::int32_t>((bits >> 16) & 0xFF), 1.0f, 0});
    }
    serverVars_.Set(vars::active_play_motion_as_stay_count, count);
}

void Active::BuildMotionOverrides() {
    // The first variable is the switch: while it is 0 the other three are ignored and existing
    // overrides stay.
    if (serverVars_.Get(vars::active_change_motion1) == 0) {
        return;
    }
    ResetMotionOverrides();
    for (const VarId* id : {&vars::active_change_motion1, &vars::active_change_motion2, &vars::active_change_motion3,
                            &vars::active_change_motion4}) {
        const auto bits = static_cast<std::uint32_t>(serverVars_.Get(*id));
        if (bits == 0) {
            continue;
        }
        // From the lowest byte up: kind, first frame, last frame, speed. 0x7F281402 gives kind 2
        // (Walk), frames 20 to 40 and speed (127 + 1) / 128 = 1.
        motionOverrides_->push_back({static_cast<std::int32_t>(bits & 0xFF),
                                     static_cast<std::int32_t>((bits >> 8) & 0xFF),
                                     static_cast<std::int32_t>((bits >> 16) & 0xFF),
                                     static_cast<float>((bits >> 24) + 1) / kOverrideSpeedDivisor, 0});
    }
}

// The lowest byte is a common divisor, and the others are the x, y and z factors: 0x2814140A means
// 20/10, 20/10 and 40/10, so 2, 2 and 4. With force, a value of 0 returns to the prototype's
// scale; without it, 0 changes nothing.
void Active::ApplyScaleVariable(bool force) {
    const auto bits = static_cast<std::uint32_t>(serverVars_.Get(vars::object_scale));
    if (bits == 0 && !force) {
        return;
    }
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype == nullptr) {
        return;
    }
    auto byteOf = [bits](int n) { return bits == 0 ? 1.0f : static_cast<float>((bits >> (8 * n)) & 0xFF); };
    const float divisor = byteOf(0);
    if (divisor == 0.0f) {
        engine::log("object_scale 0x%08x of entity %u has divisor 0: ignored", bits, id_);
        return;
    }
    const engine::Vec3 factor(byteOf(1) / divisor, byteOf(2) / divisor, byteOf(3) / divisor);
    float height = position_.z;
    // The height above the ground grows with the scale, so the old factor is divided out first. A
    // z of 10 at factor 2 goes back to 5 and becomes 15 at factor 3; without this, repeated
    // changes would add up.
    if (force && HasFlag(entity_flag::kOwnScale)) {
        const float oldFactor = scale_.z / prototype->scale.z;
        if (oldFactor != 0.0f) {
            height /= oldFactor;
        }
    }
    scale_ = {factor.x * prototype->scale.x, factor.y * prototype->scale.y, factor.z * prototype->scale.z};
    flags_ |= entity_flag::kOwnScale;
    radius_ = Length(GetSize());
    render_.built = 0;
    SetPosition(engine::Vec3(position_.x, position_.y, height * factor.z), true);
}

// ----- drawing -----

void Active::Draw(std::intptr_t context, std::intptr_t toWorldBatch) {
    // Free objects with this flag, other than locations, are drawn as plain objects without
    // animation frames.
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPlainWhileFree) &&
        !class_code::IsKindOf(GetType(), class_code::kLocation) && !IsHeld()) {
        Object::Draw(context, toWorldBatch);
        return;
    }
    ActivePrototype* prototype = GetActivePrototype();
    if (!render_.visible || prototype == nullptr) {
        return;
    }
    bool builtNow = false;
    if (!render_.built) {
        // While resources are not ready the object is not drawn; built stays 0, so the next call
        // tries again.
        if (!prototype->IsReady(GetShaderIndex())) {
            return;
        }
        BuildRenderEntity(false);
        builtNow = true;
    }
    // The transform is rebuilt only after a move, a turn or a fresh build.
    if (builtNow || moved_ || rotated_) {
        moved_ = 0;
        rotated_ = 0;
        RebuildTransform();
    }
    entity_services::UpdateOcclusion(render_, 2, GetPosition());
    // The whole part selects two neighbouring frames and the rest blends between them. Frame 12.25
    // gives 12 and 13 with a fraction of 0.25, packed as 0x0C0D0000.
    const std::int32_t i = SaturatingInt(frame_);
    render_.frameA = i;
    render_.frameB = i + 1;
    render_.packedFrames = (static_cast<std::uint32_t>(i) * 256u + static_cast<std::uint32_t>(i) + 1u) << 16;
    render_.frameFraction = frame_ - static_cast<float>(i);
    entity_services::AddModelToScene(render_);
}
