/*
 * Loads robot prototypes, applies network updates, advances a robot by one world step and files
 * items in numbered slots. Item ids sit in slots_ or overrides_, with 0 for an empty place, and
 * attaching or detaching marks the derived stats stale. SetHeadState starts a countdown that Tick
 * lowers, while ShowDamageText pushes texts that Tick raises and drops. Teleport objects and
 * damage markers share attachedIds_, each with a watcher beside it, so both are found and removed
 * through that list. Changes to what the label shows set labelStale_ instead of rebuilding it on
 * the spot.
 */
#include "classes/entities/robot.h"

#include "classes/common/dialog_services.h"
#include "classes/common/game_math.h"
#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/common/world_steps.h"
#include "classes/entities/effect.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/group.h"
#include "classes/entities/item.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

// Index of this file:
//   slot tables
//   RobotPrototype
//   Robot: world, parameters, network update, tick, slots, head state,
//          damage texts and markers, visibility
// The derived stats are in robot_stats.cpp.

namespace {

constexpr std::uint32_t kRobotKindMask = 0xFFFFF000u;
constexpr std::uint32_t kHeroKindMask = 0xFFFFF000u;
// Size of one 32-bit entry in the list that ends a prototype record; it bounds the entry count by
// the bytes left in the reader.
constexpr std::int32_t kDiscardedEntryBytes = 4;
// Robots lower than this (world units) that are pilotable or carry a big
// label sink by this fraction of their height a step.
constexpr float kSlowSinkHeight = 500.0f;
constexpr float kSlowSinkDivisor = 500.0f;
constexpr std::int32_t kSlotKindHeldByVehicle = 4;
// Slots 32 to 41 exist only when their bit is set; bit 0 of the variable stands for slot 32, bit 9
// for slot 41.
constexpr std::int32_t kFirstExtraSlot = 32;
constexpr std::int32_t kLastExtraSlot = 41;

// Nations whose robots are not the players' kind.

// Update flag bits.
constexpr std::uint8_t kUpdateHideFlag = 0x01;
constexpr std::uint8_t kUpdateOwnGroup = 0x02;
constexpr std::uint8_t kUpdateIsPlayer = 0x04;
constexpr std::uint8_t kUpdateMaxHealth = 0x08;
// Tells the reader that extra bytes follow: a state byte and a 32-bit time. The title, grade and
// maximum health bits likewise announce optional fields, so a bit and its field must be read
// together.
constexpr std::uint8_t kUpdateHeadState = 0x10;
constexpr std::uint8_t kUpdateTitle = 0x20;
constexpr std::uint8_t kUpdateGrade = 0x40;
constexpr std::uint8_t kUpdateFlag16 = 0x80;
constexpr float kDirectionScale = 127.0f;
constexpr const char* kPlayerName = "Player";

// Tick.
constexpr std::uint32_t kSlowPhaseKey = 0xFFC64E6Du;
// Keeps the phase within 24 bits, so it is non-negative and the modulo works on a plain unsigned
// number.
constexpr std::uint32_t kSlowPhaseMask = 0xFFFFFFu;
constexpr std::int32_t kDefaultReloadX34 = 3;
constexpr std::int32_t kDefaultReloadX56 = 5;
constexpr std::int32_t kDefaultReloadX78 = 7;
constexpr std::int32_t kMarkerPeriodSteps = 25;
// The larger the offset, the faster a text climbs: integer division adds nothing below 25, one
// extra unit from 25 and two from 50.
constexpr std::int32_t kDamageTextRiseDivisor = 25;
constexpr std::int32_t kDamageTextTop = 50;

// Damage markers.
constexpr std::int32_t kHeavyDamageMarker = 3850;
constexpr std::int32_t kLightDamageMarker = 3851;
constexpr float kHealthyRatio = 0.6f;
constexpr float kHeavyDamageRatio = 0.3f;
constexpr std::uint32_t kEffectKindMask = 0xFFF00000u;

// Head state.
constexpr std::int32_t kTeleportGroupPrototype = 1707;
constexpr std::int32_t kEventHeadState = 21;

// Damage texts.
constexpr std::uint32_t kHealColor = 0xFF64FA64u;     // (100, 250, 100, 255)
constexpr std::uint32_t kDamageColor = 0xFF9696FFu;   // (255, 150, 150, 255)
constexpr std::uint32_t kHeavyHitColor = 0xFF0000FFu; // (255, 0, 0, 255)
constexpr std::uint32_t kWordColor = 0xFFFFFFFFu;
constexpr std::int32_t kHeavyHit = -1000;
constexpr std::int32_t kWordChancePercent = 50;
constexpr const char* kJokeWords[] = {"Б У м", "Б Д Ы Щ", "Б А Б А Х Х Х", "т Ы д Ы щ", "б з д Ы н ь", "Ч п о н ь к"};

// The slots of each item category, in the order a free one is chosen, with
// the enable bit of the slots that exist only when their bit is set.
const std::vector<std::int32_t>& CategorySlots(std::int32_t category) {
    // The order inside a list matters, because InstallItem takes the first free enabled slot. For
    // category 5 the extra slots 34 to 37 are tried before 2 and 3, and are passed over while
    // their enable bits are clear.
    static const std::vector<std::int32_t> kSlots[] = {
        {},                               // 0
        {8, 9, 18, 19, 24, 25, 40, 41},   // 1 weapons
        {4, 5, 6, 7},                     // 2
        {10, 11, 12},                     // 3
        {0, 1, 26, 27},                   // 4
        {34, 35, 36, 37, 2, 3, 28, 29},   // 5
        {},                               // 6
        {14, 15, 16, 17, 22, 23, 38, 39}, // 7
        {20, 21},                         // 8
    };
    constexpr auto kCount = static_cast<std::int32_t>(std::size(kSlots));
    // A category outside the table gets the empty list of entry 0, so bad item data yields no
    // slots rather than a read past the array.
    return category >= 0 && category < kCount ? kSlots[category] : kSlots[0];
}

// Appended after an item's own slots, so they serve as a fallback. Slots 32 and 33 also need their
// enable bits; 30 and 31 do not.
const std::vector<std::int32_t> kUniversalSlots = {32, 33, 30, 31};

bool IsHeroEntity(const Entity* entity) {
    return entity != nullptr && (entity->GetType() & kHeroKindMask) == class_code::kHero;
}

std::int32_t VarOr(std::int32_t value, std::int32_t fallback) {
    return value != 0 ? value : fallback;
}

} // namespace

Robot* AsRobot(Entity* entity) {
    // The type's low 12 bits are ignored, so variants within the robot kind still match. The
    // static_cast relies on this comparison; widening the mask would let other classes through it.
    return entity != nullptr && (entity->GetType() & kRobotKindMask) == class_code::kRobot ? static_cast<Robot*>(entity)
                                                                                           : nullptr;
}

const Robot* AsRobot(const Entity* entity) {
    return AsRobot(const_cast<Entity*>(entity));
}

// Returns the candidate slots in order of preference, without looking at what is occupied. A
// prototype that is not an item stays in category 0 and gets an empty list.
std::vector<std::int32_t> RobotSlotsForItem(const EntityPrototype& itemPrototype) {
    std::int32_t category = 0;
    if (class_code::IsKindOf(itemPrototype.GetType(), class_code::PrototypeCodeOf(class_code::kItem))) {
        category = static_cast<const ItemPrototype&>(itemPrototype).category;
    }
    // Copied, since the universal slots are appended below and the shared static table must stay
    // as it is.
    std::vector<std::int32_t> slots = CategorySlots(category);
    // Categories 0, 6 and 7 never use the universal slots, and an item can opt out through its
    // variable. Category 8 normally ends up with 20, 21, 32, 33, 30, 31.
    const bool universal = category != 0 && category != 6 && category != 7 &&
                           itemPrototype.GetVars().Get(vars::param_item_no_universal) == 0;
    if (universal) {
        slots.insert(slots.end(), kUniversalSlots.begin(), kUniversalSlots.end());
    }
    return slots;
}

// ----- RobotPrototype -----

void RobotPrototype::Load(FileReader& reader) {
    // The base part comes first in the record. The reads below follow the stored layout one by
    // one, so moving, adding or resizing a field shifts everything after it.
    PersonPrototype::Load(reader);
    ReadLe(reader, armourBase);
    ReadLe(reader, shieldBase);
    ReadLe(reader, capacityBase);
    ReadLe(reader, capacity2Base);
    ReadLe(reader, byteA);
    ReadLe(reader, price);
    ReadLe(reader, jetPrice);
    ReadLe(reader, robotCase);
    ReadLe(reader, wordA);
    ReadLe(reader, invisibleShader);
    ReadLe(reader, wordB);
    ReadLe(reader, byteB);
    ReadLe(reader, labelSize);
    ReadLe(reader, wordD);
    ReadLe(reader, byteC);
    ReadLe(reader, restoreWithoutDeath);
    ReadLe(reader, wordE);
    ReadLe(reader, wordF);
    for (std::uint8_t& byte : bytesDToG) {
        ReadLe(reader, byte);
    }
    ReadLe(reader, restoreGroup);
    ReadLeVec3(reader, muzzleOffset1);
    ReadLeVec3(reader, muzzleOffset2);
    ReadLe(reader, byteH);
    std::int32_t count = 0;
    ReadLe(reader, count);
    // Capped before the loop, so a damaged count does not make it run far beyond the data that is
    // left.
    count = CapCountByRemaining(reader, count, kDiscardedEntryBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        // The values are read just to move the reader past them; nothing keeps them.
        std::int32_t discarded = 0;
        ReadLe(reader, discarded);
    }
}

Entity* RobotPrototype::CreateEntity() {
    // Gives null when memory runs out instead of throwing, so the caller has to check the result.
    return new (std::nothrow) Robot();
}

void RobotPrototype::InitEntity(Entity& entity, std::intptr_t data) {
    // The base goes first, then the prototype's speed becomes the robot's starting speed factor.
    // Notify is 0, so this initial value is not marked as a change. The entity must be a Robot, as
    // the cast does not check.
    PersonPrototype::InitEntity(entity, data);
    static_cast<Robot&>(entity).SetParam(param_id::kRobotSpeedFactor, speed, 0);
}

// ----- Robot: world -----

Robot::Robot() : slots_(kRobotSlotCount, 0), overrides_(kRobotSlotCount, 0) {}

Robot::~Robot() = default;

RobotPrototype* Robot::GetRobotPrototype() const {
    return PrototypeAs<RobotPrototype>(*this, class_code::PrototypeCodeOf(class_code::kRobot));
}

bool Robot::KeepsCell() const {
    return prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kNeverDead | prototype_flag::kKeepsCell);
}

bool Robot::RestoresWithoutDeath() const {
    return IsAlwaysRestoreNoDeath();
}

std::int32_t Robot::GetInvisibleShaderIndex() const {
    const RobotPrototype* prototype = GetRobotPrototype();
    return prototype != nullptr ? prototype->invisibleShader : 0;
}

bool Robot::IsAlwaysRestoreNoDeath() const {
    const RobotPrototype* prototype = GetRobotPrototype();
    return Active::IsAlwaysRestoreNoDeath() || (prototype != nullptr && prototype->restoreWithoutDeath != 0);
}

// Shows a text only when notify is exactly 1. The toZero flag is handed on as permission for a
// word in place of the number, so words are reserved for hits that bring the points to zero.
void Robot::OnHitPointsChanging(std::int32_t change, bool toZero, std::uint8_t notify) {
    if (notify == 1) {
        ShowDamageText(change, toZero);
    }
}

float Robot::GetSinkDivisor() const {
    const RobotPrototype* prototype = GetRobotPrototype();
    // Both conditions must hold: the robot is lower than 500 units, and it is pilotable or has a
    // label size above 1. Anything else sinks at the base class's rate.
    const bool slow = prototype != nullptr && GetHeightExtent() < kSlowSinkHeight &&
                      (prototype->HasFlag(prototype_flag::kPilotable) || prototype->labelSize > 1);
    return slow ? kSlowSinkDivisor : Active::GetSinkDivisor();
}

// A pilotable robot answers by whether it has a hero as pilot. Another robot passes the question
// up to its holder, but only when it sits in a slot of the vehicle kind; otherwise the answer is
// false.
bool Robot::TestHolderChain() const {
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPilotable)) {
        return GetPilot() != nullptr;
    }
    if (IsHeld() && slot_.kind == kSlotKindHeldByVehicle) {
        Entity* holder = slot_.GetHolder();
        return holder != nullptr && holder->TestHolderChain();
    }
    return false;
}

void Robot::LeaveWorld() {
    // Frees the cell only if this robot is recorded as occupying it, and clears the record so that
    // a second call does not free a cell someone else may have taken since.
    if (occupiesCell_ && !KeepsCell() && !IsHeld()) {
        SetCellFree(position_, true);
        occupiesCell_ = false;
    }
    // Its labels go back to the pool for the robots still in view.
    ReleaseLabelState();
    Person::LeaveWorld();
}

void Robot::Die() {
    // Leaving the head state first runs its cleanup, such as removing the teleport objects or
    // ending the drill, while the robot is still in its living state.
    SetHeadState(kHeadNone, 0);
    RemoveDamageMarkers();
    // A robot that is restored without death keeps its cell blocked, because it will stand there
    // again. A held robot has no cell of its own to give back.
    if (!KeepsCell() && !IsHeld() && !RestoresWithoutDeath()) {
        SetCellFree(position_, true);
        occupiesCell_ = false;
    }
    Person::Die();
}

void Robot::EnterWorld() {
    if (!KeepsCell()) {
        // The cell is blocked before the base class enters the world, and occupiesCell_ remembers
        // it for LeaveWorld.
        SetCellFree(position_, false);
        occupiesCell_ = true;
    }
    Person::EnterWorld();
}

void Robot::Refresh() {
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    // The default items are handed out only to the robot whose server id matches the holder in the
    // interface view, and only while it is in a world.
    if (HasServerId() && serverId_ == view.holderServerId && world_ != nullptr) {
        world_->EquipDefaultItems(*this);
    }
    statsStale_ = true;
    Person::Refresh();
}

void Robot::CopyTo(Entity& target) const {
    Person::CopyTo(target);
    // Copies the installed item ids but not the overrides. The target must be a Robot, since the
    // cast is unchecked.
    static_cast<Robot&>(target).slots_ = slots_;
}

// ----- Robot: parameters -----

float Robot::GetParamEx(std::uint32_t id) const {
    return id == param_id::kRobotSpeedFactor ? static_cast<float>(flag16_) : 0.0f;
}

float Robot::GetParam(std::uint32_t id) const {
    switch (id) {
    case param_id::kRobotValue8:
        return value8_;
    case param_id::kRobotSpeedFactor:
        return speedFactor_;
    case param_id::kRobotGrade:
        return static_cast<float>(grade_);
    case param_id::kRobotPilotLevel:
        return pilotLevel_;
    case param_id::kRobotClan:
        return static_cast<float>(clanId_);
    default:
        return Person::GetParam(id);
    }
}

void Robot::SetParamEx(std::uint32_t id, float value, std::uint8_t notify) {
    if (id != param_id::kRobotSpeedFactor) {
        return;
    }
    // Keeps the low 8 bits, so 256 would be stored as 0.
    const auto v = static_cast<std::uint8_t>(SaturatingInt(value));
    if (v == flag16_) {
        return;
    }
    flag16_ = v;
    if (notify != 0) {
        // Sets the same change bit as the speed factor itself, so a listener cannot tell from the
        // bit which of the two moved.
        changed_ |= param_id::kRobotSpeedFactor;
    }
}

// Stores the value in its field's own width and sets the id's bit in changed_ when the value
// differs and notify is not 0. Unknown ids go to the base class, which does its own change
// tracking, hence the early return.
void Robot::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    bool changed = false;
    switch (id) {
    case param_id::kRobotValue8: {
        // Clamped rather than cut, so 70000 becomes 65535 and a negative value becomes 0.
        const auto v = static_cast<std::uint16_t>(std::clamp(SaturatingInt(value), 0, 0xFFFF));
        changed = v != value8_;
        value8_ = v;
        break;
    }
    case param_id::kRobotSpeedFactor:
        changed = value != speedFactor_;
        speedFactor_ = value;
        break;
    case param_id::kRobotGrade: {
        const std::int32_t v = SaturatingInt(value);
        // A repeated value counts again unless it is 0 both times.
        changed = v != 0 || grade_ != 0;
        grade_ = v;
        break;
    }
    case param_id::kRobotPilotLevel: {
        // Cut to the low 8 bits, unlike the clamped value above: 300 is stored as 44.
        const auto v = static_cast<std::uint8_t>(SaturatingInt(value));
        changed = v != pilotLevel_;
        pilotLevel_ = v;
        break;
    }
    case param_id::kRobotClan: {
        const auto v = static_cast<std::uint32_t>(SaturatingInt(value));
        changed = v != clanId_;
        clanId_ = v;
        break;
    }
    default:
        Person::SetParam(id, value, notify);
        return;
    }
    if (changed && notify != 0) {
        changed_ |= id;
    }
}

// ----- Robot: network update -----

void Robot::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Person::ReadUpdate(stream, mask);
    std::uint8_t f = 0;
    // The flag byte comes right after the base class's part and decides which optional fields
    // follow, so it has to be read before any of them.
    if (stream.IsFailed() || !stream.ReadByte(f)) {
        return;
    }
    // These fields are in the stream only for pilotable prototypes. The prototype must therefore
    // be set before the update is read, or the bytes would be taken for the fields further down.
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPilotable)) {
        std::uint16_t value8 = 0;
        std::uint8_t speed = 0;
        if (!stream.ReadUInt16(value8) || !stream.ReadByte(speed)) {
            return;
        }
        // Notify is 0 here and in the calls below, so values coming from the server are not
        // flagged as local changes.
        SetParam(param_id::kRobotValue8, value8, 0);
        SetParam(param_id::kRobotSpeedFactor, speed, 0);
        if (f & kUpdateGrade) {
            std::uint32_t grade = 0;
            if (!stream.ReadUInt32(grade)) {
                return;
            }
            SetParam(param_id::kRobotGrade, static_cast<float>(static_cast<std::int32_t>(grade)), 0);
        }
        if (f & kUpdateFlag16) {
            SetParamEx(param_id::kRobotSpeedFactor, 1.0f, 0);
        }
        std::uint16_t clan = 0;
        if (!stream.ReadUInt16(clan)) {
            return;
        }
        SetParam(param_id::kRobotClan, clan, 0);
        if (f & kUpdateTitle) {
            // Read into a local first, so a broken string leaves the old title in place.
            std::string title;
            ReadBitStreamShortString(stream, title);
            if (stream.IsFailed()) {
                return;
            }
            title_ = std::move(title);
        }
        std::uint8_t value864 = 0;
        if (!stream.ReadByte(value864)) {
            return;
        }
        value864_ = value864;
    }
    std::uint8_t pilotLevel = 0;
    if (!stream.ReadByte(pilotLevel)) {
        return;
    }
    SetParam(param_id::kRobotPilotLevel, pilotLevel, 0);
    if (f & kUpdateHeadState) {
        std::uint8_t state = 0;
        std::uint32_t ms = 0;
        if (!stream.ReadByte(state) || !stream.ReadUInt32(ms)) {
            return;
        }
        SetHeadState(state, static_cast<std::int32_t>(ms));
    }
    std::uint8_t dx = 0;
    std::uint8_t dy = 0;
    if (!stream.ReadByte(dx) || !stream.ReadByte(dy)) {
        return;
    }
    // Each byte is a signed component scaled by 127: 127 gives 1.0, 0 gives 0.0 and 0x81, which is
    // -127, gives -1.0. The direction is planar, so z is 0.
    const engine::Vec3 direction(static_cast<float>(static_cast<std::int8_t>(dx)) / kDirectionScale,
                                 static_cast<float>(static_cast<std::int8_t>(dy)) / kDirectionScale, 0.0f);
    SetDirection(direction, false);
    // These three flags are replaced on each update that gets this far, so a clear bit switches
    // the flag off.
    hideFlag_ = (f & kUpdateHideFlag) != 0;
    ownGroup_ = (f & kUpdateOwnGroup) != 0;
    isPlayer_ = (f & kUpdateIsPlayer) != 0;
    // The player's own robot shows a fixed name in place of the one it had. The name's change bit
    // is set even when the text already matches.
    if (isPlayer_) {
        if (name_ != kPlayerName) {
            name_ = kPlayerName;
        }
        changed_ |= param_id::kName;
    }
    if (f & kUpdateMaxHealth) {
        std::uint32_t maxHealth = 0;
        if (!stream.ReadUInt32(maxHealth)) {
            return;
        }
        // Stored as a server variable, where ShownMaxHealth looks for it.
        SetServerVar(vars::robot_max_health, static_cast<std::int32_t>(maxHealth), false);
    }
}

// ----- Robot: tick -----

void Robot::PreloadTick() const {
    Person::PreloadTick();
    __builtin_prefetch(&headState_);
    __builtin_prefetch(&slots_);
    __builtin_prefetch(&damageTexts_);
}

void Robot::PreloadTickParts() const {
    Person::PreloadTickParts();
    // Reading data() touches the vector object, which PreloadTick has already requested; that is
    // why the two stages are separate.
    __builtin_prefetch(slots_.data());
}

bool Robot::Tick() {
    Person::Tick();
    if (headState_ != kHeadNone) {
        // Stops at 0 without leaving the state; a call to SetHeadState has to end it. The label is
        // refreshed on each step of a head state because the remaining time changes.
        if (headStepsLeft_ > 0) {
            --headStepsLeft_;
        }
        labelStale_ = true;
    }
    for (DamageText& text : damageTexts_) {
        // From offset 0 a text needs 25 steps to reach 25, then moves by 2 a step and passes 50
        // after 13 more, at 51.
        text.offset += text.offset / kDamageTextRiseDivisor + 1;
    }
    // Newest texts are at the front, so the last one is the highest. One is dropped per step at
    // most.
    if (!damageTexts_.empty() && damageTexts_.back().offset > kDamageTextTop) {
        damageTexts_.pop_back();
        labelStale_ = true;
    }
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kPilotable)) {
        // Slots 8 and 9 cool by one on each step, whereas the other weapon slots go through the
        // slower, phased path.
        CoolSlots({8, 9}, false);
        CoolSlowWeapons();
        // Markers are checked once in 25 steps, which spares the robot a health comparison and a
        // walk over its attached objects on the others.
        if (!IsHeld() && stepCount_ % kMarkerPeriodSteps == 0) {
            UpdateDamageMarkers();
        }
    }
    return true;
}

// Lowers each item's cooldown by one. Empty slots and unknown ids give no item and are skipped.
// The indices must be valid, since they are used unchecked.
void Robot::CoolSlots(std::initializer_list<std::int32_t> slots, bool slowly) {
    for (std::int32_t slot : slots) {
        Item* item = AsItem(entity_services::GetEntityById(slots_[static_cast<std::size_t>(slot)]));
        // The test for 0 also protects the subtraction: the counter is 16 bits wide and would wrap
        // from 0 to 65535.
        if (item == nullptr || item->GetCooldown() == 0 || (slowly && !CanCoolSlowly(*item))) {
            continue;
        }
        item->SetCooldown(static_cast<std::uint16_t>(item->GetCooldown() - 1));
    }
}

void Robot::CoolSlowWeapons() {
    // Mixing the id into the step count shifts robots against each other, so they do not all do
    // this work on the same step.
    const std::uint32_t phase = ((id_ ^ kSlowPhaseKey) + static_cast<std::uint32_t>(stepCount_)) & kSlowPhaseMask;
    const auto divisor = [this](std::uint32_t var, std::int32_t fallback) {
        const std::int32_t value = VarOr(GetVar(var), fallback);
        return static_cast<std::uint32_t>(value);
    };
    // A divisor the data sets to a negative value still divides by its
    // bits; only 0 falls back, and 0 never reaches the modulo.
    if (phase % divisor(vars::robot_reload_x34, kDefaultReloadX34) == 0) {
        CoolSlots({18, 19}, true);
    }
    if (phase % divisor(vars::robot_reload_x56, kDefaultReloadX56) == 0) {
        CoolSlots({24, 25}, true);
    }
    if (phase % divisor(vars::robot_reload_x78, kDefaultReloadX78) == 0) {
        CoolSlots({40, 41}, true);
    }
}

// Slow cooling needs an interactive robot and an installed weapon whose spread, with effects
// counted, is not exactly 1.
bool Robot::CanCoolSlowly(Item& item) const {
    if (!IsInteractive()) {
        return false;
    }
    return item.GetItemClass() == item_class::kWeapon && item.GetStat(stat_id::kSpread, 0.0f, true) != 1.0f &&
           item.GetSlot().kind == kSlotKindInstalled;
}

bool Robot::IsWeaponArmed(Item& item) const {
    if (GetNation() == kNeutralNationA || GetNation() == kNeutralNationB) {
        return false;
    }
    return item.GetItemClass() == item_class::kWeapon && item.GetStat(stat_id::kSpread, 0.0f, true) != 1.0f &&
           item.GetSlot().kind == kSlotKindInstalled;
}

// ----- Robot: slots -----

std::uint32_t Robot::GetSlotItem(std::int32_t index) const {
    if (index < 0 || index >= kRobotSlotCount) {
        return 0;
    }
    const auto i = static_cast<std::size_t>(index);
    // The installed item wins, and the override shows through only where the slot is empty. An
    // index outside the lists gives 0, the same answer as an empty slot.
    return slots_[i] != 0 ? slots_[i] : overrides_[i];
}

bool Robot::IsSlotEnabled(std::int32_t index) const {
    // Slots outside 32 to 41 need no permission. Slot 40, for example, is tested with bit 8 of the
    // variable.
    if (index < kFirstExtraSlot || index > kLastExtraSlot) {
        return true;
    }
    const auto bits = static_cast<std::uint32_t>(GetVar(vars::robot_slots_ex_enable));
    return (bits >> (index - kFirstExtraSlot) & 1u) != 0;
}

// Finds the hero among the children and remembers its id, so later calls need just one lookup. A
// remembered id that no longer names a hero is dropped and the children are searched again. Null
// means nobody is driving.
Entity* Robot::GetPilot() const {
    if (pilotId_ != 0) {
        Entity* cached = entity_services::GetEntityById(pilotId_);
        if (IsHeroEntity(cached)) {
            return cached;
        }
        pilotId_ = 0;
    }
    for (std::uint32_t id : children_) {
        Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
        if (IsHeroEntity(child)) {
            pilotId_ = id;
            return child;
        }
    }
    return nullptr;
}

// Hands out the lists themselves, not copies, so a caller that writes to one bypasses the stale
// marks and notifications of the attach and detach methods.
std::vector<std::uint32_t>* Robot::GetChildList(std::int32_t kind, std::int32_t sub) {
    switch (kind) {
    case 0:
        return Person::GetChildList(kind, sub);
    case kSlotKindInstalled:
        return &slots_;
    case kSlotKindOverride:
        return &overrides_;
    default:
        return nullptr;
    }
}

// Clears the place named by the item's own slot record, so it has to run before that record is
// overwritten. The other slot kinds are left to the base class.
void Robot::DetachFromSlot(Active& item) {
    statsStale_ = true;
    const SlotRecord& slot = item.GetSlot();
    if (slot.kind != kSlotKindInstalled && slot.kind != kSlotKindOverride) {
        Person::DetachFromSlot(item);
        return;
    }
    std::vector<std::uint32_t>& list = slot.kind == kSlotKindInstalled ? slots_ : overrides_;
    if (slot.index >= 0 && slot.index < kRobotSlotCount) {
        list[static_cast<std::size_t>(slot.index)] = 0;
    }
    // The cached pilot is forgotten, so the next GetPilot searches the children afresh.
    pilotId_ = 0;
    Notify(kEventChildDetached, ToNotifyWord(&item), 0);
}

void Robot::AttachToSlot(SlotRecord record, Active& item) {
    statsStale_ = true;
    if (record.kind != kSlotKindInstalled && record.kind != kSlotKindOverride) {
        Person::AttachToSlot(record, item);
        return;
    }
    // An index the lists do not have files the item nowhere: a server
    // record cannot write past the 43 slots.
    if (record.index >= 0 && record.index < kRobotSlotCount) {
        std::vector<std::uint32_t>& list = record.kind == kSlotKindInstalled ? slots_ : overrides_;
        list[static_cast<std::size_t>(record.index)] = item.GetId();
    }
    // The item gets its record after the list has its id. Keep both in step: DetachFromSlot trusts
    // the record to find the place it must clear.
    item.SetSlot(record);
    pilotId_ = 0;
    Notify(kEventChildAttached, ToNotifyWord(&item), 0);
}

// Adds up the weight of the items among the children and in the installed slots; overrides are not
// counted. Each weight is turned into an integer before it is added, so fractions are lost per
// item and not once at the end.
std::int32_t Robot::SumChildStat(bool withEffects) {
    std::int32_t sum = 0;
    auto add = [&](std::uint32_t id) {
        Entity* child = id != 0 ? entity_services::GetEntityById(id) : nullptr;
        if (AsItem(child) != nullptr) {
            sum += SaturatingInt(child->GetStat(stat_id::kWeight, 0.0f, withEffects));
        }
    };
    for (std::uint32_t id : children_) {
        add(id);
    }
    for (std::uint32_t id : slots_) {
        add(id);
    }
    return sum;
}

// Changes nothing locally: it sends the server a request to move the item. Without a suitable
// slot, a prototype or a known mode it returns silently.
void Robot::InstallItem(Item& item, std::int32_t mode, std::int32_t value) {
    // Index -1 leaves the choice of the slot to the server; it is replaced below when the client
    // picks one.
    SlotRecord to{kSlotKindInstalled, -1, value, id_};
    if (mode == kInstallIntoFreeSlot) {
        const EntityPrototype* prototype = item.GetPrototype();
        if (prototype == nullptr) {
            return;
        }
        bool found = false;
        for (std::int32_t slot : RobotSlotsForItem(*prototype)) {
            const auto i = static_cast<std::size_t>(slot);
            // A slot counts as free only if both lists are empty there, so an item is not sent to
            // a place covered by an override.
            if (slots_[i] == 0 && overrides_[i] == 0 && IsSlotEnabled(slot)) {
                to.index = slot;
                found = true;
                break;
            }
        }
        if (!found) {
            return;
        }
    } else if (mode != kInstallWhereServerChooses) {
        return;
    }
    // The request names only where the item goes, but the client sends it
    // only for an item taken from a holder the server knows: its own place.
    entity_services::SendReplaceItem(item.GetId(), 1, item.GetSlot(), to);
}

// Files a single item locally in an override slot. It refuses a bad index, a taken place and
// stacks of more than one, and the caller learns of it from the false result.
bool Robot::PutIntoOverride(Active& item, std::int32_t index) {
    if (index < 0 || index >= kRobotSlotCount || overrides_[static_cast<std::size_t>(index)] != 0 ||
        item.GetParam(param_id::kAmount) > 1.0f) {
        return false;
    }
    item.ApplySlotRecord(SlotRecord{kSlotKindOverride, index, 0, id_});
    return true;
}

// ----- Robot: head state -----

void Robot::LeaveHeadState() {
    if (headState_ == kHeadTeleportation) {
        for (std::uint32_t id : attachedIds_) {
            Entity* attached = AttachedObject(id);
            if (attached != nullptr && world_ != nullptr) {
                world_->RemoveEntity(*attached);
            }
        }
    } else if (headState_ == kHeadExtraction) {
        // The running motion is discarded before the closing drill motion is set, so the new one
        // starts from a clean record.
        motion_.reset();
        motionKind_ = kMotionNone;
        SetMotion(kMotionCleanDrill, 1);
    }
}

void Robot::EnterHeadState(std::int32_t state, std::int32_t ms) {
    if (state == kHeadTeleportation && world_ != nullptr) {
        // The teleport cloud is a group whose members follow the robot and
        // live as long as the state.
        Entity* cloud = world_->CreateEntityFromPrototypeIndex(kTeleportGroupPrototype);
        // The cloud is placed at height 0 under the robot, not at the robot's own height.
        const engine::Vec3 at(position_.x, position_.y, 0.0f);
        if (auto* group = dynamic_cast<Group*>(cloud)) {
            group->SetPosition(at, true);
            for (Entity* member : group->LiveMembers()) {
                auto* object = dynamic_cast<Object*>(member);
                if (object == nullptr) {
                    continue;
                }
                object->SetPosition(at, true);
                if (auto* effect = dynamic_cast<Effect*>(member)) {
                    // The members' life is set from the state's duration, so the effects run out
                    // along with it.
                    effect->SetLifeSteps(MsToWorldSteps(ms));
                }
                // Attached, so that leaving the state takes them away again.
                attachedIds_.push_back(object->GetId());
                attachedWatchers_.push_back(std::make_unique<ObserverEntity>(object, this));
            }
            // Entered last, once the members have their place and lifetime.
            group->EnterWorld();
        } else if (auto* object = dynamic_cast<Object*>(cloud)) {
            object->SetPosition(at, true);
            attachedIds_.push_back(object->GetId());
            attachedWatchers_.push_back(std::make_unique<ObserverEntity>(object, this));
            object->EnterWorld();
        }
    } else if (state == kHeadExtraction) {
        motion_.reset();
        motionKind_ = kMotionNone;
        SetMotion(kMotionSetDrill, 0);
    }
}

// Switches the state and restarts its countdown. Calling it again with the same state skips the
// leave and enter work but still sets the new time and notifies.
void Robot::SetHeadState(std::int32_t state, std::int32_t ms) {
    if (state != headState_) {
        LeaveHeadState();
        // Starting effects are created only when the robot comes from no head state at all.
        if (headState_ == kHeadNone) {
            EnterHeadState(state, ms);
        }
    }
    // Whole steps, rounded down, but any non-zero time shorter than a step still counts as one.
    // Two and a half steps' worth of milliseconds gives 2, and 0 gives 0.
    std::int32_t steps = 1;
    if (ms >= kWorldStepMs) {
        steps = ms / kWorldStepMs;
    } else if (ms == 0) {
        steps = 0;
    }
    headStepsTotal_ = steps;
    headStepsLeft_ = steps;
    if (state == kHeadNone) {
        headData_.fill(0);
    }
    headState_ = state;
    // Listeners receive the time after rounding to whole steps, which can differ from the ms
    // passed in.
    Notify(kEventHeadState, static_cast<NotifyWord>(state), static_cast<NotifyWord>(steps * kWorldStepMs));
    labelStale_ = true;
}

// ----- Robot: damage texts and markers -----

namespace {

// Scales the font by the size of the change, with separate limits for healing and damage. A hit of
// 50 gives 0.85, 5000 gives 1.0, 30000 gives 1.4 and 75000 gives 2.25; beyond 100000 it stays at
// 2.5.
float DamageSizeFactor(std::int32_t amount) {
    // Converted to double before taking the absolute value, because the lowest 32-bit integer has
    // no positive counterpart.
    const double m = std::fabs(static_cast<double>(amount));
    const double e1 = amount <= 0 ? 50000.0 : 40000.0;
    const double e2 = amount <= 0 ? 100000.0 : 80000.0;
    if (m <= 100.0) {
        return static_cast<float>(m / 100.0 * 0.3 + 0.7);
    }
    if (m <= 10000.0) {
        return 1.0f;
    }
    if (m <= e1) {
        return static_cast<float>((m - 10000.0) / e1 + 1.0);
    }
    if (m <= e2) {
        return static_cast<float>((m - e1) / e2 + 2.0);
    }
    return 2.5f;
}

std::int32_t DamageFontSize() {
    // Without the font set the size is 0, and a text made from it also has height 0.
    FontSet set;
    return GetDialogServices().FindFontSet(kDamageFontSet, set) ? set.size : 0;
}

} // namespace

void Robot::ShowDamageText(std::int32_t amount, bool allowWord) {
    if (amount < 0 && GetVar(vars::robot_is_firework) != 0) {
        return;
    }
    labelStale_ = true;
    // Put at the front, with the oldest dropped from the back once the limit is exceeded. Tick
    // relies on this order when it removes the text at the back.
    damageTexts_.push_front(DamageText{});
    if (static_cast<std::int32_t>(damageTexts_.size()) > kMaxDamageTexts) {
        damageTexts_.pop_back();
    }
    DamageText& text = damageTexts_.front();
    text.fontSize = static_cast<std::int32_t>(static_cast<float>(DamageFontSize()) * DamageSizeFactor(amount));
    // Zero counts as healing. A loss of 1000 still has the ordinary damage colour, and 1001 gets
    // the heavy one.
    text.colorRgba = amount >= 0 ? kHealColor : (amount >= kHeavyHit ? kDamageColor : kHeavyHitColor);
    const bool interactive = IsInteractive();
    if (amount < 0 && allowWord && !interactive && entity_services::IsAprilFirst() &&
        RandomRange(0, 100) > kWordChancePercent) {
        const std::int64_t r = GameRandom::Shared().NextDraw();
        // Maps the draw onto the six words; the cap at 5 covers a draw equal to the maximum, which
        // would otherwise give index 6.
        const auto index = std::min<std::int64_t>(r * 6 / GameRandom::kMaxDraw, 5);
        text.colorRgba = kWordColor;
        text.text = kJokeWords[index];
    } else {
        // Sixteen bytes are enough: the longest result, -2147483648, takes 11 characters and the
        // terminator.
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%+d", amount);
        text.text = buffer;
    }
    // Measured by the label once it is built; the font size stands for it.
    text.height = text.fontSize;
    // Makes room for the new text by lifting the older ones together, which keeps their spacing.
    // With a height of 30 and the next text at 12, all older ones move up by 18.
    if (damageTexts_.size() > 1 && text.height > damageTexts_[1].offset) {
        const std::int32_t grow = text.height - damageTexts_[1].offset;
        for (std::size_t i = 1; i < damageTexts_.size(); ++i) {
            damageTexts_[i].offset += grow;
        }
    }
}

void Robot::RemoveDamageMarkers() {
    // Walks a copy of the ids, so the loop stays valid if the list changes while objects are being
    // removed.
    for (std::uint32_t id : std::vector<std::uint32_t>(attachedIds_)) {
        Entity* attached = AttachedObject(id);
        if (attached == nullptr || (attached->GetType() & kEffectKindMask) != class_code::kEffect ||
            attached->GetPrototype() == nullptr) {
            continue;
        }
        const std::int32_t prototypeId = attached->GetPrototype()->GetId();
        if ((prototypeId == kHeavyDamageMarker || prototypeId == kLightDamageMarker) && world_ != nullptr) {
            world_->RemoveEntity(*attached);
        }
    }
}

// Makes sure the robot carries the marker prototypeId and not otherId. The other one is removed
// first, then an existing marker of the right kind ends the call, so repeated checks do not pile
// up markers.
void Robot::PlaceMarker(std::int32_t prototypeId, std::int32_t otherId) {
    EntityWorld* world = entity_services::GetFirstWorld();
    for (std::uint32_t id : std::vector<std::uint32_t>(attachedIds_)) {
        Entity* attached = AttachedObject(id);
        if (attached == nullptr || attached->GetPrototype() == nullptr) {
            continue;
        }
        if (attached->GetPrototype()->GetId() == otherId && world != nullptr) {
            world->RemoveEntity(*attached);
        }
    }
    for (std::uint32_t id : attachedIds_) {
        Entity* attached = AttachedObject(id);
        if (attached != nullptr && attached->GetPrototype() != nullptr &&
            attached->GetPrototype()->GetId() == prototypeId) {
            return;
        }
    }
    if (world == nullptr) {
        return;
    }
    auto* marker = dynamic_cast<Object*>(world->CreateEntityFromPrototypeIndex(prototypeId));
    if (marker == nullptr) {
        return;
    }
    attachedIds_.push_back(marker->GetId());
    // The watcher is added together with the id, as for the teleport objects; the two lists grow
    // in step.
    attachedWatchers_.push_back(std::make_unique<ObserverEntity>(marker, this));
    marker->SetPosition(GetPosition(), true);
    marker->EnterWorld();
}

// Chooses the maximum that health is measured against. The server's value is used for robots other
// than the player's. For the player's own it counts only when the entry settings give full
// parameters; otherwise, and whenever it is 0, the computed stat is used.
float Robot::ShownMaxHealth() {
    const auto maxHealth = static_cast<float>(serverVars_.Get(vars::robot_max_health));
    if (maxHealth != 0.0f && !IsPlayerRobot()) {
        return maxHealth;
    }
    const GameEntrySettings* settings = entity_services::GetGameEntrySettings();
    if (maxHealth == 0.0f || settings == nullptr || !settings->fullParams) {
        return GetStat(kStatMaxHitPoints, 0.0f, true);
    }
    return maxHealth;
}

void Robot::UpdateDamageMarkers() {
    if (!IsInteractive() || IsDead() || IsHeld()) {
        return;
    }
    const float maxHealth = ShownMaxHealth();
    // Guards the division below and leaves the markers as they are.
    if (maxHealth <= 0.0f) {
        return;
    }
    const float r = static_cast<float>(hitPoints_) / maxHealth;
    // With 1000 points at most, 700 removes the markers, 500 or 300 shows the light one and 299
    // the heavy one. At exactly 600 none of the branches applies and the present marker stays.
    if (r > kHealthyRatio) {
        RemoveDamageMarkers();
    } else if (r < kHeavyDamageRatio) {
        PlaceMarker(kHeavyDamageMarker, kLightDamageMarker);
    } else if (r < kHealthyRatio) {
        PlaceMarker(kLightDamageMarker, kHeavyDamageMarker);
    }
}

// ----- Robot: visibility and label colours -----

std::int32_t Robot::CompareColorWithPlayer() const {
    const std::int32_t own = serverVars_.Get(vars::color_rgba);
    const Active* player = dynamic_cast<const Active*>(entity_services::GetPlayerHolder());
    if (own == 0 || player == nullptr) {
        return 2;
    }
    const std::int32_t theirs = player->GetServerVars().Get(vars::color_rgba);
    if (theirs == 0) {
        return 2;
    }
    return own == theirs ? 0 : 1;
}

// Hiding applies only to robots whose variable asks for it, and each test below is a reason to
// show the robot anyway: it is the player's, flagged, selected, seen by a scout or of the player's
// colour.
bool Robot::IsHiddenFromPlayer() const {
    if (serverVars_.Get(vars::use_invisible) != 1) {
        return false;
    }
    const Entity* player = entity_services::GetPlayerHolder();
    if (player == this || ownGroup_ || hideFlag_) {
        return false;
    }
    if (entity_services::GetInterfaceView().selectedObjectId == id_) {
        return false;
    }
    const Robot* playerRobot = AsRobot(player);
    const RobotPrototype* playerPrototype = playerRobot != nullptr ? playerRobot->GetRobotPrototype() : nullptr;
    if (playerPrototype != nullptr && playerPrototype->robotCase == kRobotCaseScout) {
        return false;
    }
    if (CompareColorWithPlayer() == 0) {
        return false;
    }
    // A robot that passes all the tests is hidden only while it stands still; any other motion
    // makes it visible.
    return motionKind_ == kMotionNone || motionKind_ == kMotionStay;
}

void Robot::TextColorChanged(std::uint32_t) {
    labelStale_ = true;
}

void Robot::OutlineColorChanged(std::uint32_t) {
    labelStale_ = true;
}

void Robot::SetNameColor1(std::uint32_t value) {
    const std::uint32_t old = nameColor1_;
    nameColor1_ = value;
    // Reports a change only when the colour goes between none and some. Replacing one non-zero
    // colour with another stores it without marking the label stale.
    if ((old == 0) != (value == 0)) {
        TextColorChanged(old);
    }
}

void Robot::SetNameColor2(std::uint32_t value) {
    const std::uint32_t old = nameColor2_;
    nameColor2_ = value;
    if ((old == 0) != (value == 0)) {
        OutlineColorChanged(old);
    }
}
