/*
 * Turns a robot's prototype, pilot, working items and item effects into numbered stats, each kept
 * as a base value and a full value with the effects applied. GetStat is the way in: when the cache
 * is stale it runs RecomputeStats, then answers from statCache_. Within the rebuild, Skill reads
 * back full values stored moments earlier, so the visiting order matters. Prices and the repair
 * bonus are worked out on each call instead. ApplyEffects and AppendEffectTexts gather their own
 * effect list each time and leave the cache alone.
 */
#include "classes/entities/item.h"
#include "classes/entities/robot.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/var_id.h"

#include <algorithm>
#include <array>
#include <vector>

// The robot's derived stats: rebuilt in one pass in a fixed order, so that
// later stats read the skills computed before them, and cached until a slot,
// the pilot or an item changes.

namespace {

// Pilot parameters behind the skills.
constexpr std::uint32_t kPilotPrecision = 2048;
constexpr std::uint32_t kPilotExtraction = 4096;
constexpr std::uint32_t kPilotTrade = 8192;
constexpr std::uint32_t kPilotEngineering = 0x4000;
constexpr std::uint32_t kPilotWeaponSkill = 0x8000;
constexpr std::uint32_t kPilotShieldSkill = 0x40000;
constexpr std::uint32_t kPilotArmourSkill = 0x80000;
constexpr std::uint32_t kPilotHold = 0x100000;
constexpr std::uint32_t kPilotEnergySkill = 0x200000;
// Read directly by GetStat, not during the rebuild.
constexpr std::uint32_t kPilotRepairPercent = 0x400000;

constexpr float kTradeCap = 696.0f;
// Applies to stats 14 and 15, and only while a defence upgrade is active.
constexpr float kDefenceCap = 300.0f;
// Each skill point adds 1.5 percent: a skill of 100 gives a factor of 2.5. The power factor below
// is half as steep and gives 1.75.
constexpr float kSkillFactor = 0.015f;
constexpr float kPowerSkillFactor = 0.0075f;
constexpr std::uint16_t kZoneCellBit = 0x10;

constexpr std::int32_t kStatRepairBonus = 37;
constexpr std::int32_t kStatFull = 38;
constexpr float kFullPercent = 100.0f;

// The order of the rebuild: every skill before the stats that read it.
constexpr std::int32_t kVisitOrder[] = {3,  4,  5, 6,  7,  8,  9,  10, 13, 12, 11, 14, 15, 16, 17, 34, 27, 28,
                                        29, 30, 2, 32, 33, 35, 36, 31, 26, 18, 19, 20, 21, 22, 23, 24, 25};
// The weapon skill behind each robot weapon stat 18..25.
constexpr std::int32_t kWeaponSkillOf[] = {7, 8, 9, 10, 13, 12, 11, 6};

// The slots whose items add to an item stat.
const std::vector<std::int32_t>& ItemStatSlots(std::int32_t itemStat) {
    // Slots 30 to 33 serve armour, shield, cargo and energy alike, but not mining. The lists are
    // static, so returning them by reference is valid.
    static const std::vector<std::int32_t> kArmour = {20, 21, 30, 31, 32, 33};
    static const std::vector<std::int32_t> kShield = {10, 11, 12, 30, 31, 32, 33};
    static const std::vector<std::int32_t> kCargo = {30, 31, 32, 33, 2, 3, 28, 29, 34, 35, 36, 37};
    static const std::vector<std::int32_t> kEnergy = {4, 5, 6, 7, 30, 31, 32, 33};
    static const std::vector<std::int32_t> kMining = {2, 3, 28, 29, 34, 35, 36, 37};
    static const std::vector<std::int32_t> kNone;
    switch (itemStat) {
    case stat_id::kArmour:
        return kArmour;
    case stat_id::kForcefield:
        return kShield;
    case stat_id::kCargo:
        return kCargo;
    case stat_id::kGeneratorCapacity:
    case stat_id::kAccumulatorCapacity:
        return kEnergy;
    case stat_id::kMining:
        return kMining;
    default:
        // A stat without slots gets an empty list, which sums to 0.
        return kNone;
    }
}

// Items count for the robot only while they have more than 1 hit point.
Item* WorkingItem(std::uint32_t id) {
    Item* item = AsItem(id != 0 ? entity_services::GetEntityById(id) : nullptr);
    return item != nullptr && item->GetHitPoints() > 1 ? item : nullptr;
}

void AppendItemEffects(Item& item, std::vector<EffectRecord>& records) {
    // Effects are refreshed on demand here, so merely collecting them can change the item.
    if (item.AreEffectsStale()) {
        item.RebuildEffects();
    }
    records.insert(records.end(), item.GetEffects().begin(), item.GetEffects().end());
}

// Applies a stat's records of a list in effect order: the list is sorted by
// stat first, so they stand together.
float ApplySortedEffects(const std::vector<EffectRecord>& sorted, std::int32_t stat, float value) {
    // The binary search needs the list sorted by stat; on an unsorted one it could miss records.
    auto record = std::lower_bound(sorted.begin(), sorted.end(), stat,
                                   [](const EffectRecord& r, std::int32_t s) { return r.stat < s; });
    for (; record != sorted.end() && record->stat == stat; ++record) {
        value = ApplyEffectRecord(*record, value);
    }
    return value;
}

// Where each robot stat's records stand in a sorted list, found in one pass
// so that the rebuild does not search the list once a stat.
class StatRecordRanges {
public:
    static constexpr std::size_t kStats = 37;

    explicit StatRecordRanges(const std::vector<EffectRecord>& sorted) : sorted_(sorted) {
        // Relies on the sorting: records of one stat are adjacent, so a begin and an end describe
        // them. For stats 5, 5, 14 the ranges are 0 to 2 for stat 5 and 2 to 3 for stat 14. Equal
        // ends mean that nothing has been found yet.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const std::int32_t stat = sorted[i].stat;
            // Records may name stats outside 0 to 36, which have no range here; they are passed
            // over to keep the index in bounds.
            if (stat < 0 || static_cast<std::size_t>(stat) >= kStats) {
                continue;
            }
            Range& range = ranges_[static_cast<std::size_t>(stat)];
            if (range.begin == range.end) {
                range.begin = i;
            }
            range.end = i + 1;
        }
    }

    // The stat must be within 0 to 36, as it is not checked. A stat without records has an empty
    // range and returns the value unchanged.
    float Apply(std::int32_t stat, float value) const {
        const Range& range = ranges_[static_cast<std::size_t>(stat)];
        for (std::size_t i = range.begin; i < range.end; ++i) {
            value = ApplyEffectRecord(sorted_[i], value);
        }
        return value;
    }

private:
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // Only a reference: the list must outlive this object and must not be changed or sorted again
    // while the ranges are in use.
    const std::vector<EffectRecord>& sorted_;
    std::array<Range, kStats> ranges_{};
};

// The working item of each slot, looked up once for a whole rebuild.
using WorkingItems = std::array<Item*, kRobotSlotCount>;

float SumItemStat(const WorkingItems& working, std::int32_t itemStat) {
    float sum = 0.0f;
    for (std::int32_t slot : ItemStatSlots(itemStat)) {
        if (Item* item = working[static_cast<std::size_t>(slot)]) {
            sum += item->GetStat(itemStat, 0.0f, true);
        }
    }
    return sum;
}

} // namespace

float Robot::PilotParam(std::uint32_t id) const {
    const Entity* pilot = GetPilot();
    return pilot != nullptr ? pilot->GetParam(id) : 0.0f;
}

// Reads the cache without computing anything, so a skill not yet visited in the rebuild counts as
// 0. Negative values are raised to 0, which keeps skill factors from falling below 1.
float Robot::Skill(std::int32_t stat) const {
    if (stat < 0 || static_cast<std::size_t>(stat) >= kCachedStatCount) {
        return 0.0f;
    }
    const float full = statCache_[static_cast<std::size_t>(stat)].full;
    return full > 0.0f ? full : 0.0f;
}

void Robot::StoreStat(std::int32_t stat, float base, float full) {
    statCache_[static_cast<std::size_t>(stat)] = RobotStat{base, full};
}

std::vector<EffectRecord> Robot::CollectEffects(std::int32_t slotCount) const {
    std::vector<EffectRecord> records;
    for (std::int32_t slot = 0; slot < slotCount; ++slot) {
        if (Item* item = WorkingItem(GetSlotItem(slot))) {
            AppendItemEffects(*item, records);
        }
    }
    // The stable sort leaves records that compare equal in slot order, so the same equipment gives
    // the same result each time.
    std::stable_sort(records.begin(), records.end(), EffectOrdersBefore);
    return records;
}

float Robot::ApplyEffects(std::int32_t stat, float value) {
    return ApplySortedEffects(CollectEffects(kRobotEffectSlotCount), stat, value);
}

void Robot::AppendEffectTexts(std::string& text, std::int32_t stat) {
    // Goes through kRobotSlotCount slots, while ApplyEffects stops at kRobotEffectSlotCount.
    for (const EffectRecord& record : CollectEffects(kRobotSlotCount)) {
        if (record.stat == stat) {
            text += FormatEffectValue(record);
        }
    }
}

// Every stat reads the same items and effects: they are gathered and sorted
// once for the whole rebuild, not once a stat.
void Robot::RecomputeStats() {
    // Without this a skill read too early would return the value of the previous rebuild instead
    // of 0.
    statCache_.fill(RobotStat{});
    const RobotPrototype* prototype = GetRobotPrototype();
    const Entity* pilot = GetPilot();
    const bool hasPilot = pilot != nullptr;
    auto pilotParam = [&](std::uint32_t id) { return hasPilot ? pilot->GetParam(id) : 0.0f; };
    WorkingItems working{};
    for (std::int32_t slot = 0; slot < kRobotSlotCount; ++slot) {
        working[static_cast<std::size_t>(slot)] = WorkingItem(GetSlotItem(slot));
    }
    // The list is a member, and clearing it keeps its memory for the next rebuild.
    rebuildEffects_.clear();
    for (std::int32_t slot = 0; slot < kRobotEffectSlotCount; ++slot) {
        if (Item* item = working[static_cast<std::size_t>(slot)]) {
            AppendItemEffects(*item, rebuildEffects_);
        }
    }
    std::stable_sort(rebuildEffects_.begin(), rebuildEffects_.end(), EffectOrdersBefore);
    // Built only after the sort, and the list stays untouched from here on.
    const StatRecordRanges effects(rebuildEffects_);
    // A skill factor counts only with a pilot.
    auto factor = [&](std::int32_t skill, float per) { return hasPilot ? 1.0f + Skill(skill) * per : 1.0f; };
    auto itemSum = [&](std::int32_t itemStat) { return SumItemStat(working, itemStat); };
    auto fromPrototype = [&](std::int32_t RobotPrototype::*field) {
        return prototype != nullptr ? static_cast<float>(prototype->*field) : 0.0f;
    };
    for (std::int32_t stat : kVisitOrder) {
        float base = 0.0f;
        std::int32_t effectStat = stat;
        bool capDefence = false;
        switch (stat) {
        case 2:
            base = prototype != nullptr ? prototype->speed : 0.0f;
            break;
        case 3:
            base = pilotParam(kPilotPrecision);
            break;
        case 4:
            base = pilotParam(kPilotExtraction);
            break;
        case 5:
            // Capped here for the base value and again after the effects for the full one.
            base = std::min(pilotParam(kPilotTrade), kTradeCap);
            break;
        case 6:
            base = pilotParam(kPilotEngineering);
            break;
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            base = pilotParam(kPilotWeaponSkill);
            break;
        case 14:
        case 15: {
            // With a skill of 250, an upgrade of 3 and a bonus of 20 the sum is 310 and is cut to
            // 300; a skill of 310 without an upgrade stays as it is. The cap comes before the
            // effects, which can still go beyond it.
            const float upgrade = static_cast<float>(DefenceUpgrade());
            const GameEntrySettings* settings = entity_services::GetGameEntrySettings();
            const float bonus = settings != nullptr ? static_cast<float>(settings->defenceBonus) : 0.0f;
            base = pilotParam(stat == 14 ? kPilotArmourSkill : kPilotShieldSkill) + upgrade * bonus;
            capDefence = upgrade != 0.0f;
            if (capDefence) {
                base = std::min(base, kDefenceCap);
            }
            break;
        }
        case 16:
            base = pilotParam(kPilotHold);
            break;
        case 17:
            base = pilotParam(kPilotEnergySkill);
            break;
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
            // These stats are multipliers, not amounts. Stat 22 looks up index 4 and uses skill
            // 13.
            base = factor(kWeaponSkillOf[stat - 18], kSkillFactor);
            break;
        case 26:
            // Starts from the precision skill with its effects already in, then gets the effects
            // of stat 26 on top.
            base = Skill(3);
            break;
        case 27:
            // The skill multiplies prototype and items together: 200 from the prototype and 100
            // from items with a skill of 20 give 300 * 1.3 = 390.
            base = (fromPrototype(&RobotPrototype::armourBase) + itemSum(stat_id::kArmour)) * factor(14, kSkillFactor);
            break;
        case 28:
            base =
                (fromPrototype(&RobotPrototype::shieldBase) + itemSum(stat_id::kForcefield)) * factor(15, kSkillFactor);
            break;
        case 29:
            base = (fromPrototype(&RobotPrototype::capacityBase) + itemSum(stat_id::kCargo)) * factor(16, kSkillFactor);
            break;
        case 30:
            // A zero base means there is no second hold. Going on would give the robot one from
            // its cargo items alone.
            if (prototype == nullptr || prototype->capacity2Base == 0) {
                StoreStat(stat, 0.0f, 0.0f);
                continue;
            }
            base =
                (fromPrototype(&RobotPrototype::capacity2Base) + itemSum(stat_id::kCargo)) * factor(16, kSkillFactor);
            // The second hold takes the effects of the first, stat 29, not records of its own.
            effectStat = 29;
            break;
        case 31:
            // Stored as summed, without passing through this robot's effects.
            StoreStat(stat, static_cast<float>(SumChildStat(false)), static_cast<float>(SumChildStat(true)));
            continue;
        case 32:
            base = itemSum(stat_id::kGeneratorCapacity) * factor(17, kPowerSkillFactor);
            break;
        case 33:
            base = itemSum(stat_id::kAccumulatorCapacity) * factor(17, kSkillFactor);
            break;
        case 34:
            base = prototype != nullptr ? static_cast<float>(prototype->maxHitPoints) : 0.0f;
            break;
        case 35:
            base = 0.0f;
            break;
        case 36:
            base = itemSum(stat_id::kMining);
            break;
        default:
            break;
        }
        float full = effects.Apply(effectStat, base);
        if (stat == 5) {
            full = std::min(full, kTradeCap);
        }
        StoreStat(stat, base, full);
    }
}

// The upgrade counts only for pilotable prototypes outside zones. It is read during a rebuild, so
// crossing a zone border shows in the cached defence skills only after the next one.
std::int32_t Robot::DefenceUpgrade() {
    if (prototype_ == nullptr || !prototype_->HasFlag(prototype_flag::kPilotable) || IsInZone()) {
        return 0;
    }
    return serverVars_.Get(vars::use_max_upgrade_hero_defence);
}

// Either source is enough: an enabled zone of the world at this position, or the zone bit of the
// grid cell.
bool Robot::IsInZone() {
    if (world_ == nullptr) {
        return false;
    }
    if (world_->IsInEnabledZone(position_)) {
        return true;
    }
    CellGrid* grid = world_->GetPassabilityGrid();
    const std::uint16_t* cell = grid != nullptr ? grid->CellAt(position_.x, position_.y) : nullptr;
    return cell != nullptr && (*cell & kZoneCellBit) != 0;
}

float Robot::GetStat(std::int32_t stat, float value, bool full) {
    if (statsStale_) {
        // Cleared before the rebuild, so a GetStat on this robot from within it reads the cache
        // instead of starting another rebuild.
        statsStale_ = false;
        RecomputeStats();
    }
    const RobotPrototype* prototype = GetRobotPrototype();
    const std::int32_t price = prototype != nullptr ? prototype->price : -1;
    const std::int32_t jetPrice = prototype != nullptr ? prototype->jetPrice : -1;
    switch (stat) {
    case stat_id::kPrice:
        // A price of -1 means none, and then the value alone counts. Neither case goes below 0: a
        // price of 500 with a value of -600 gives 0.
        return price == -1 ? std::max(value, 0.0f) : std::max(static_cast<float>(price) + value, 0.0f);
    case stat_id::kJetPrice: {
        const float sum = static_cast<float>(jetPrice) + value;
        // Unlike the price above, a missing jet price gives 0 whatever the value is.
        return jetPrice == -1 || sum < 0.0f ? 0.0f : sum;
    }
    case kStatRepairBonus:
        return value + PilotParam(kPilotRepairPercent);
    case kStatFull:
        return kFullPercent;
    default: {
        if (stat < 0 || static_cast<std::size_t>(stat) >= kCachedStatCount) {
            return 0.0f;
        }
        const RobotStat& cached = statCache_[static_cast<std::size_t>(stat)];
        // The value argument plays no part for cached stats. Negative results are reported as 0
        // although the cache keeps them.
        const float v = full ? cached.full : cached.base;
        return v > 0.0f ? v : 0.0f;
    }
    }
}

// Lets callers that hold a plain entity pass it on without checking its type; anything but a robot
// is ignored.
void MarkRobotStatsStale(Entity* entity) {
    if (Robot* robot = AsRobot(entity)) {
        robot->MarkStatsStale();
    }
}
