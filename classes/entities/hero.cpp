/*
 * Keeps a hero's level, experience, points, money and skills as numbered parameters, takes them
 * from the server's update and manages the storage lists of its children. SetParam handles the
 * hero's own ids and leaves the rest to Active. One change can set off others: experience sets the
 * level and may raise the next-level mark, which may grant free points. A non-zero notify marks
 * the change bits and tells the slot's holder about some values; the update handler passes 0 and
 * so does neither. Storage lists hold entity ids, with 0 for an empty position.
 */
#include "classes/entities/hero.h"

#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/hero_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

// Index of this file:
//   HeroPrototype
//   Hero: parameters, extended parameters, changes, update, copies, slots

namespace {

// Any of these change bits makes FlushChanges mark the stats of the robot holding the hero as
// stale.
constexpr std::uint32_t kSkillBits =
    0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x40000 | 0x80000 | 0x100000 | 0x200000;
constexpr std::int32_t kStorageKindA = 3;
constexpr std::int32_t kStorageKindB = 4;
constexpr std::int32_t kMergedKindA = 5;
constexpr std::int32_t kMergedKindB = 6;
constexpr std::size_t kHeroStatsKeys = 13;
constexpr const char* kParamsDialog = "ParamsHero";
constexpr std::size_t kExWordIndex = 3;

struct SkillByte {
    std::uint32_t id;
    std::size_t index;
};
// Pairs a parameter id with its position in stats_.bytes. IsOwnParam, GetParam and SetOwnParam all
// walk this table, so an entry added here is served by all three.
constexpr SkillByte kSkillBytes[] = {
    {hero_param::kPrecision, 0}, {hero_param::kExtraction, 1}, {hero_param::kTrade, 2}, {hero_param::kEngineering, 3}};
// The same pairing for stats_.words, whose values are clamped to kSkillWordMax instead of
// kSkillByteMax.
constexpr SkillByte kSkillWords[] = {{hero_param::kWeaponSkill, 0},
                                     {hero_param::kShieldSkill, 1},
                                     {hero_param::kArmourSkill, 2},
                                     {hero_param::kHold, 3},
                                     {hero_param::kEnergySkill, 4}};
constexpr std::uint32_t kStatsExIds[] = {64,   128,    256,     512,     1024,    2048,    4096,
                                         8192, 0x4000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000};

// The integer part of a value clamped to lo..hi; not-a-number gives lo.
std::int64_t ClampedInteger(float value, std::int64_t lo, std::int64_t hi) {
    // Not-a-number is the one value unequal to itself. It would pass both range tests below and
    // reach the cast, which is undefined for it.
    if (!(value == value)) {
        return lo;
    }
    const double v = std::trunc(static_cast<double>(value));
    if (v <= static_cast<double>(lo)) {
        return lo;
    }
    // A hi of INT64_MAX / 2 rounds up to 2^62 as a double; whatever gets past this test is below
    // that and fits the cast.
    if (v >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<std::int64_t>(v);
}

std::int32_t SaturatedInt32(float value) {
    return static_cast<std::int32_t>(ClampedInteger(value, INT32_MIN, INT32_MAX));
}

// The low byte of the value's integer part, as the 32-bit conversion keeps it.
std::uint8_t LowByte(float value) {
    // Wraps instead of clamping: 300 gives 44 and -1 gives 255.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(ClampedInteger(value, INT64_MIN / 2, INT64_MAX / 2)) &
                                     0xFFu);
}

// Must name the same ids as SetOwnParam, because SetParam decides by this test and ignores
// SetOwnParam's result. An id handled there but missing here would go to Active.
bool IsOwnParam(std::uint32_t id) {
    using namespace hero_param;
    for (const SkillByte& skill : kSkillBytes) {
        if (skill.id == id) {
            return true;
        }
    }
    for (const SkillByte& skill : kSkillWords) {
        if (skill.id == id) {
            return true;
        }
    }
    switch (id) {
    case kLevel:
    case kExperience:
    case kNextLevelExperience:
    case kFreePoints:
    case kGrade:
    case kMoney:
    case kPaidAmount:
    case kPercent:
        return true;
    default:
        return false;
    }
}

bool IsStatsExId(std::uint32_t id) {
    return std::find(std::begin(kStatsExIds), std::end(kStatsExIds), id) != std::end(kStatsExIds);
}

// Takes over just the three fields a hero uses; the whole block cannot be copied, as it owns its
// requirement records through unique pointers. While there are no settings the defaults stand: 0
// free points, 70 percent and 5 points per level.
GameEntrySettings CurrentSettings() {
    const GameEntrySettings* settings = entity_services::GetGameEntrySettings();
    GameEntrySettings copy;
    if (settings != nullptr) {
        copy.startFreePoints = settings->startFreePoints;
        copy.defaultPercent = settings->defaultPercent;
        copy.pointsPerLevel = settings->pointsPerLevel;
    }
    return copy;
}

// Joins the lists in the map's bucket order and drops the zeros, so a position in the result says
// nothing about a child's slot index.
void MergeInto(const HashMap32<std::vector<std::uint32_t>>& map, std::vector<std::uint32_t>& out) {
    out.clear();
    map.ForEach([&out](std::uint32_t, const std::vector<std::uint32_t>& list) {
        for (std::uint32_t id : list) {
            if (id != 0) {
                out.push_back(id);
            }
        }
    });
}

} // namespace

// ----- HeroPrototype -----

void HeroPrototype::Load(FileReader& reader) {
    PersonPrototype::Load(reader);
    ReadLe(reader, extraWord);
}

Entity* HeroPrototype::CreateEntity() {
    return new (std::nothrow) Hero();
}

// ----- Hero: parameters -----

Hero::Hero() {
    // A new hero starts from the rules of the stay it was made in.
    const GameEntrySettings settings = CurrentSettings();
    freePoints_ = static_cast<std::uint16_t>(std::clamp(settings.startFreePoints, 0, 0xFFFF));
    percent_ = settings.defaultPercent;
}

float Hero::GetParam(std::uint32_t id) const {
    using namespace hero_param;
    for (const SkillByte& skill : kSkillBytes) {
        if (skill.id == id) {
            return stats_.bytes[skill.index];
        }
    }
    for (const SkillByte& skill : kSkillWords) {
        if (skill.id == id) {
            return stats_.words[skill.index];
        }
    }
    switch (id) {
    case kLevel:
        return level_;
    case kExperience:
        return experience_;
    case kNextLevelExperience:
        return nextLevelExperience_;
    case kFreePoints:
        return freePoints_;
    case kGrade:
        return static_cast<float>(grade_);
    case kMoney:
        return static_cast<float>(money_);
    case kPaidAmount:
        return static_cast<float>(paidAmount_);
    case kPercent:
        return percent_;
    default:
        return Active::GetParam(id);
    }
}

// Passes a value on to the entity whose slot holds the hero and flushes that entity at once. With
// notify 0 or no holder nothing happens, which keeps values from a server update from being passed
// on again.
void Hero::TellHolder(std::uint32_t id, float value, std::uint8_t notify, bool extended) {
    Entity* holder = notify != 0 ? slot_.GetHolder() : nullptr;
    if (holder == nullptr) {
        return;
    }
    if (extended) {
        holder->SetParamEx(id, value, notify);
    } else {
        holder->SetParam(id, value, notify);
    }
    holder->FlushChanges();
}

void Hero::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    using namespace hero_param;
    // Not one of the hero's own ids, but the holder has to hear of it. It gets nation_ as it
    // stands after Active has handled the call, not the raw argument.
    if (id == param_id::kNation) {
        Active::SetParam(id, value, notify);
        TellHolder(param_id::kNation, nation_, notify, false);
        return;
    }
    if (!IsOwnParam(id)) {
        Active::SetParam(id, value, notify);
        return;
    }
    // An equal value stops here, so it marks no change, tells no holder and sets off none of the
    // follow-up changes.
    if (GetParam(id) == value) {
        return;
    }
    SetOwnParam(id, value, notify);
    if (notify != 0) {
        changed_ |= id;
    }
}

// The hero's own parameters; false for the ids it leaves to Active.
bool Hero::SetOwnParam(std::uint32_t id, float value, std::uint8_t notify) {
    using namespace hero_param;
    for (const SkillByte& skill : kSkillBytes) {
        if (skill.id == id) {
            stats_.bytes[skill.index] = static_cast<std::uint8_t>(ClampedInteger(value, 0, kSkillByteMax));
            return true;
        }
    }
    for (const SkillByte& skill : kSkillWords) {
        if (skill.id == id) {
            stats_.words[skill.index] = static_cast<std::uint16_t>(ClampedInteger(value, 0, kSkillWordMax));
            return true;
        }
    }
    switch (id) {
    case kLevel:
        level_ = static_cast<std::uint8_t>(ClampedInteger(value, 0, kMaxHeroLevel));
        TellHolder(kHolderLevel, level_, notify, false);
        return true;
    case kExperience: {
        // Too large a value is refused, not clamped: experience, level and next-level mark all
        // stay as they were.
        if (value > kMaxExperience) {
            return true;
        }
        experience_ = value;
        // The level comes before the mark, because the table index below is taken from level_.
        SetParam(kLevel, static_cast<float>(LevelForExperience(value)), notify);
        if (value >= nextLevelExperience_) {
            // Level 3 takes the threshold at index 3; a level at or past the end of the table
            // takes the last one.
            const std::int32_t index = std::min<std::int32_t>(level_, kHeroLevelThresholds - 1);
            SetParam(kNextLevelExperience, HeroLevelThreshold(index), notify);
        }
        return true;
    }
    case kNextLevelExperience: {
        if (value > kMaxExperience) {
            return true;
        }
        // Points are granted only on a notifying change. A server update carries the free points
        // itself, so granting them there would count them twice.
        if (notify != 0) {
            const std::int32_t gained = LevelForExperience(value) - LevelForExperience(nextLevelExperience_);
            if (gained > 0) {
                // With 5 points per level, two levels gained add 10 points, or 8 when flag2_ is 1.
                const std::int32_t perLevel = CurrentSettings().pointsPerLevel - flag2_;
                SetParam(kFreePoints, static_cast<float>(freePoints_ + gained * perLevel), notify);
            }
        }
        // Stored last, since the levels gained are measured from the old mark.
        nextLevelExperience_ = value;
        return true;
    }
    case kFreePoints:
        freePoints_ = static_cast<std::uint16_t>(ClampedInteger(value, 0, 0xFFFF));
        return true;
    case kGrade:
        grade_ = SaturatedInt32(value);
        TellHolder(kGrade, value, notify, false);
        return true;
    case kMoney: {
        // Compared before the conversion, which is undefined for values
        // that do not fit.
        const double v = static_cast<double>(value);
        // The bounds lie one outside the range because the cast cuts off fractions: -0.5 is let in
        // and becomes 0. Not-a-number fails the test, and a refused value leaves the money
        // unchanged.
        if (!(v > -1.0 && v < kMaxMoney + 1.0)) {
            return true;
        }
        money_ = static_cast<std::int32_t>(v);
        return true;
    }
    case kPaidAmount:
        // Only the upper end is refused; a negative amount is stored, down to INT32_MIN.
        if (value > kMaxPaidAmount) {
            return true;
        }
        paidAmount_ = SaturatedInt32(value);
        return true;
    case kPercent:
        percent_ = static_cast<std::uint8_t>(ClampedInteger(value, 0, kMaxPercent));
        return true;
    default:
        return false;
    }
}

// ----- Hero: extended parameters -----

float Hero::GetParamEx(std::uint32_t id) const {
    using namespace hero_param;
    switch (id) {
    case kExLevel2:
        return level2_;
    case kExExperience2:
        return experience2_;
    case kExWord:
        // Read as unsigned, so a stored -1 comes out as about 4.29 billion and not as -1.
        return static_cast<float>(static_cast<std::uint32_t>(words_[kExWordIndex]));
    case kExFlag2:
        return flag2_;
    default:
        break;
    }
    if (IsStatsExId(id)) {
        // A key that was never set reads as 0.
        const std::int32_t* value = stats_.extra.Find(HeroStats::IndexOfParam(id));
        return value != nullptr ? static_cast<float>(*value) : 0.0f;
    }
    return 0.0f;
}

void Hero::SetParamEx(std::uint32_t id, float value, std::uint8_t notify) {
    using namespace hero_param;
    // Marked before any comparison, so unlike in SetParam an unchanged value still counts as a
    // change.
    if (notify != 0) {
        changedEx_ |= id;
    }
    switch (id) {
    case kExLevel2:
        // The value wraps to a byte before the cap applies: 256 becomes 0, not the maximum level.
        level2_ = std::min<std::uint8_t>(LowByte(value), kMaxHeroLevel);
        return;
    case kExExperience2:
        if (value > kMaxExperience2 || value == experience2_) {
            return;
        }
        experience2_ = value;
        // The second level follows from the second experience through the same table, but there is
        // no next-level mark and no points are granted.
        SetParamEx(kExLevel2, static_cast<float>(LevelForExperience(value)), notify);
        return;
    case kExWord:
        words_[kExWordIndex] =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(ClampedInteger(value, 0, UINT32_MAX)));
        return;
    case kExFlag2:
        // Any non-zero low byte becomes 1, so the flag takes at most one point per level in the
        // free-point sum.
        flag2_ = std::min<std::uint8_t>(LowByte(value), 1);
        TellHolder(kExHolderFlag2, flag2_, notify, true);
        return;
    default:
        break;
    }
    if (IsStatsExId(id) && !(value > kMaxExperience)) {
        const std::uint32_t key = HeroStats::IndexOfParam(id);
        // Keys 0 to 13 pass, fourteen in all, as many as kStatsExIds has ids.
        if (key <= kHeroStatsKeys) {
            stats_.extra.Set(key, SaturatedInt32(value));
        }
    }
}

void Hero::FlushChanges() {
    if ((changed_ & kSkillBits) != 0) {
        Entity* holder = slot_.GetHolder();
        // The kind test guards the cast to Person; a holder of any other kind is left alone.
        if (holder != nullptr && class_code::IsKindOf(holder->GetType(), class_code::kRobot)) {
            static_cast<Person*>(holder)->MarkStatsStale();
        }
    }
    Entity::FlushChanges();
}

void Hero::AddPremiumTime(std::int32_t minutes) {
    // Taking minutes from a zero balance does nothing and does not refresh the dialog. Any other
    // balance may go below zero: 10 and -30 give -20.
    if (minutes < 0 && premiumMinutes_ == 0) {
        return;
    }
    // Added in 64 bits, so the sum cannot overflow before it is clamped.
    premiumMinutes_ = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(premiumMinutes_) + minutes, INT32_MIN, INT32_MAX));
    entity_services::RefreshDialog(kParamsDialog);
}

// ----- Hero: update and copies -----

void Hero::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    using namespace hero_param;
    Person::ReadUpdate(stream, mask);
    std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, i = 0;
    std::uint16_t g = 0;
    std::uint8_t h = 0, j = 0;
    // All ten values are read before the first is applied, so a message that ends within them
    // leaves the hero's own fields untouched, though the Person part has been read by then.
    if (stream.IsFailed() || !stream.ReadUInt32(a) || !stream.ReadUInt32(b) || !stream.ReadUInt32(c) ||
        !stream.ReadUInt32(d) || !stream.ReadUInt32(e) || !stream.ReadUInt32(f) || !stream.ReadUInt16(g) ||
        !stream.ReadByte(h) || !stream.ReadUInt32(i) || !stream.ReadByte(j)) {
        return;
    }
    // The next-level mark first: an experience that has passed it raises it
    // from the table, one below it leaves the server's value.
    SetParam(kNextLevelExperience, std::bit_cast<float>(b), 0);
    // The level is not among the values read here; it follows from the experience inside this
    // call.
    SetParam(kExperience, std::bit_cast<float>(a), 0);
    SetParamEx(kExExperience2, std::bit_cast<float>(c), 0);
    SetParam(kFreePoints, g, 0);
    SetParam(kGrade, static_cast<float>(static_cast<std::int32_t>(d)), 0);
    SetParam(kMoney, static_cast<float>(e), 0);
    SetParam(kPercent, h, 0);
    SetParam(kPaidAmount, static_cast<float>(static_cast<std::int32_t>(f)), 0);
    // Kept as it came: four separate progress bytes, whose low ones a float
    // would round away.
    words_[kExWordIndex] = static_cast<std::int32_t>(i);
    SetParamEx(kExFlag2, j, 0);
    stats_.ReadBits(stream);
    updateFlag_ = (mask & 0x20) != 0;
    std::uint32_t minutes = 0;
    std::uint8_t kind = 0;
    // Stored only as a pair: if either is missing, both keep their former values.
    if (stream.ReadUInt32(minutes) && stream.ReadByte(kind)) {
        premiumMinutes_ = static_cast<std::int32_t>(minutes);
        premiumKind_ = kind;
    }
}

// Assigns the fields directly instead of through SetParam, so a copy marks no changes, tells no
// holder and grants no points. The target must be a Hero, as the cast is unchecked. The storage
// lists are copied as ids, so both heroes then name the same entities; the premium fields are not
// copied here.
void Hero::CopyTo(Entity& target) const {
    Person::CopyTo(target);
    auto& copy = static_cast<Hero&>(target);
    copy.level_ = level_;
    copy.userLevel_ = userLevel_;
    copy.experience_ = experience_;
    copy.nextLevelExperience_ = nextLevelExperience_;
    copy.level2_ = level2_;
    copy.experience2_ = experience2_;
    copy.freePoints_ = freePoints_;
    copy.grade_ = grade_;
    copy.money_ = money_;
    copy.paidAmount_ = paidAmount_;
    copy.stats_ = stats_;
    copy.percent_ = percent_;
    copy.flag2_ = flag2_;
    copy.words_ = words_;
    copy.storage3_ = storage3_;
    copy.storage4_ = storage4_;
    copy.storage3ByIndex_ = storage3ByIndex_;
    copy.storage4ByIndex_ = storage4ByIndex_;
}

// ----- Hero: slots -----

std::vector<std::uint32_t> Hero::CollectStorage(std::int32_t kind) const {
    std::vector<std::uint32_t> list;
    MergeInto(kind == kMergedKindA ? storage3ByIndex_ : storage4ByIndex_, list);
    return list;
}

// Finds the id list for a kind and a sub index. Kind 0 belongs to Active. Kinds 3 and 4 have one
// plain list for sub 0 and one mapped list for each other sub. Kinds 5 and 6 exist for sub 0 only
// and join the mapped lists of 3 and 4. Everything else gives null.
std::vector<std::uint32_t>* Hero::StorageList(std::int32_t kind, std::int32_t sub, bool create) {
    if (kind == 0) {
        return Active::GetChildList(kind, sub);
    }
    if (sub == 0) {
        switch (kind) {
        case kStorageKindA:
            return &storage3_;
        case kStorageKindB:
            return &storage4_;
        case kMergedKindA:
        case kMergedKindB: {
            // A snapshot rebuilt on each request: writing to it does not reach the storage, and
            // the next request for the same kind overwrites it.
            std::vector<std::uint32_t>& merged = merged_[static_cast<std::size_t>(kind - kMergedKindA)];
            MergeInto(kind == kMergedKindA ? storage3ByIndex_ : storage4ByIndex_, merged);
            return &merged;
        }
        default:
            return nullptr;
        }
    }
    if (kind != kStorageKindA && kind != kStorageKindB) {
        return nullptr;
    }
    HashMap32<std::vector<std::uint32_t>>& map = kind == kStorageKindA ? storage3ByIndex_ : storage4ByIndex_;
    const auto key = static_cast<std::uint32_t>(sub);
    if (std::vector<std::uint32_t>* list = map.Find(key)) {
        return list;
    }
    if (!create) {
        // A reader gets this shared empty list instead of null. It is cleared each time, so ids
        // put into it by one caller do not show up for the next.
        static std::vector<std::uint32_t> empty;
        empty.clear();
        return &empty;
    }
    map.Set(key, {});
    // The pointer lies inside the map's buckets, so it holds only until the next insertion or
    // removal there.
    return map.Find(key);
}

std::vector<std::uint32_t>* Hero::GetChildList(std::int32_t kind, std::int32_t sub) {
    // Looking up an unknown sub index here adds nothing to the maps; GetSlotList does add a list,
    // since its callers are about to write.
    return StorageList(kind, sub, false);
}

std::vector<std::uint32_t>* Hero::GetSlotList(std::int32_t kind, std::int32_t sub) {
    return StorageList(kind, sub, true);
}

void Hero::DetachFromSlot(Active& child) {
    const SlotRecord& slot = child.GetSlot();
    if (slot.kind != kStorageKindA && slot.kind != kStorageKindB) {
        Active::DetachFromSlot(child);
        return;
    }
    std::vector<std::uint32_t>* list = GetSlotList(slot.kind, slot.extra);
    // The position is set to 0 and not erased, so the children after it keep their slot indices.
    // An index outside the list changes nothing.
    if (list != nullptr && slot.index >= 0 && static_cast<std::size_t>(slot.index) < list->size()) {
        (*list)[static_cast<std::size_t>(slot.index)] = 0;
    }
    Notify(kEventChildDetached, ToNotifyWord(&child), 0);
}

void Hero::AttachToSlot(SlotRecord record, Active& child) {
    if (record.kind != kStorageKindA && record.kind != kStorageKindB) {
        Active::AttachToSlot(record, child);
        return;
    }
    std::vector<std::uint32_t>* list = GetSlotList(record.kind, record.extra);
    if (list == nullptr) {
        return;
    }
    // List and slot record are both in place before the event goes out, so a listener sees the
    // child already attached.
    PutIntoSlotList(*list, record, child.GetId());
    child.SetSlot(record);
    Notify(kEventChildAttached, ToNotifyWord(&child), 0);
}
